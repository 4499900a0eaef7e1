#include "MainWindow/PullDownButton.h"

#include <QMenu>
#include <QStyleOptionToolButton>

PullDownButton::PullDownButton(QWidget* parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    connect(this, &QToolButton::pressed, this, &PullDownButton::pullDown);
}

QMenu* PullDownButton::makeMenu()
{
    return m_factory ? m_factory(this) : nullptr;
}

void PullDownButton::pullDown()
{
    if (m_open) {
        return;
    }
    QMenu* menu = makeMenu();
    if (!menu) {
        setDown(false);
        return;
    }
    m_open = menu;
    // QToolButton shows its menu and returns when it is closed; the menu is then dropped so that the
    // next press makes a current one.
    setMenu(menu);
    showMenu();
    setMenu(nullptr);
    m_open = nullptr;
    menu->deleteLater();
}

void PullDownButton::initStyleOption(QStyleOptionToolButton* option) const
{
    QToolButton::initStyleOption(option);
    option->features |= QStyleOptionToolButton::HasMenu;
}
