#pragma once

#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <functional>

// A toolbar button that pulls down a menu made anew each time it opens, so menus that list what is
// current (templates, the most-used options) never show a stale list. The button shows the menu
// indicator even between two openings, when it holds no menu.
class PullDownButton : public QToolButton {
    Q_OBJECT

public:
    using MenuFactory = std::function<QMenu*(QWidget* parent)>;

    explicit PullDownButton(QWidget* parent = nullptr);

    void setMenuFactory(MenuFactory factory) { m_factory = std::move(factory); }
    // A new menu from the factory, owned by the button; none without a factory.
    QMenu* makeMenu();
    // The menu shown right now; none while it is closed.
    QMenu* openMenu() const { return m_open; }

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override;

private:
    void pullDown();

    MenuFactory m_factory;
    QPointer<QMenu> m_open;
};
