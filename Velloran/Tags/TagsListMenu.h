#pragma once

#include <QMenu>

// The "Tags" submenu of the application options: "Tags..." to open the tags manager, then one item
// per tag with its colour dot, each sending "toggleTag:" with its tag. Built when it is made.
class TagsListMenu : public QMenu {
    Q_OBJECT

public:
    explicit TagsListMenu(QWidget* parent = nullptr);

    // A fresh menu built from the tags as they are now.
    TagsListMenu* copy(QWidget* parent = nullptr) const;
    // The tag's colour dot as a 10 x 10 image for menu items.
    static QIcon dotIcon(const QString& color);

private:
    void populate();
};
