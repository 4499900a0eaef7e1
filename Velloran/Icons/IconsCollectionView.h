#pragma once

#include "Icons/IconsCollectionProvider.h"

#include <QScrollArea>

#include <functional>
#include <optional>

class IconButton;
class QPushButton;

// The entry icon picker: "Remove Current Icon" above every collection of the provider, each a titled
// section of icon buttons in rows of six. A press reports the icon's name (none for the remove
// button); the picker changes nothing itself. For a group, names holding "-" or ":" are greyed out:
// a group's icon is written inside its group line, which cannot carry them.
class IconsCollectionView : public QScrollArea {
    Q_OBJECT

public:
    using ChooseAction = std::function<void(const std::optional<QString>& icon)>;

    IconsCollectionView(const IconsCollectionProvider& iconsProvider, ChooseAction chooseAction, bool forGroup = false,
        QWidget* parent = nullptr);

    // Whether a group's icon may be that name.
    static bool allowedForGroup(const QString& icon);
    // The names cut into rows of six, in order.
    static QList<QStringList> rows(const QStringList& icons);

    QPushButton* removeButton() const { return m_remove; }
    IconButton* button(const QString& icon) const;
    QList<IconButton*> buttons() const;

    QSize sizeHint() const override;

private:
    ChooseAction m_chooseAction;
    QPushButton* m_remove = nullptr;
};
