#pragma once

#include "Tags/TagsManager.h"

#include "VelloranCore/Model/ConfigEntryTag.h"

#include <QList>
#include <QObject>

class QAction;
class QWidget;

// The model of the tags menu item: the favourite tags shown as a row of dots, the tags of the selected
// entry, and the "Tags..." line under the row, which names the hovered dot's action while the pointer
// is over it.
class TagsMenuManager : public QObject {
    Q_OBJECT

public:
    TagsMenuManager(
        const QList<ConfigEntryTag>& tags, const QList<ConfigEntryTag>& selectedTags, QObject* parent = nullptr);
    ~TagsMenuManager() override;

    // "Tags...", Ctrl+Shift+T, identifier "tags_label"; it opens the tags manager.
    QAction* labelItem() const { return m_labelItem; }
    const QList<ConfigEntryTag>& tags() const { return m_tags; }
    const QList<ConfigEntryTag>& selectedTags() const { return m_selectedTags; }

    // Takes the selected entry's tags and reloads the favourites.
    void update(const QList<ConfigEntryTag>& selectedTags);
    bool isSelected(qsizetype index) const;
    // Retitles the label line once the hover event has been handled.
    void hover(qsizetype index, bool ended);
    void updateLabelItem(qsizetype index, bool ended);

    // Shows the tags manager over the sender's window; its manager works on the `documents`.
    static void openTagsManagerWindow(QWidget* sender, const TagsManager::Documents& documents);

signals:
    void changed();

private:
    QAction* m_labelItem = nullptr;
    QList<ConfigEntryTag> m_tags;
    QList<ConfigEntryTag> m_selectedTags;
};
