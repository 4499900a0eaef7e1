#pragma once

#include "VelloranCore/Model/ConfigEntryTag.h"

#include <QWidgetAction>

class QMenu;
class TagsMenuItemView;
class TagsMenuManager;

// The tags item of the entry actions menu: a row of the favourite tags' dots, followed by the
// "Tags..." line. Each time its menu opens it asks the window's responders ("populateTagsMenuItem:")
// for the selected entry's tags, which refreshes the row.
class TagsMenuItem : public QWidgetAction {
    Q_OBJECT

public:
    explicit TagsMenuItem(QObject* parent = nullptr);

    // Adds a new item at the end of the menu and keeps it current whenever the menu opens.
    static TagsMenuItem* addTo(QMenu* menu);

    TagsMenuManager* menuManager() const { return m_menuManager; }
    TagsMenuItemView* rowView() const { return m_view; }

    // Puts the "Tags..." line right after this item in its menus, once.
    void insertLabelItem();
    // The window's responders call this with the selected entry's tags.
    void refresh(const QList<ConfigEntryTag>& selectedTags);

private:
    void menuAboutToShow(QMenu* menu);

    TagsMenuManager* m_menuManager = nullptr;
    TagsMenuItemView* m_view = nullptr;
};
