/*
 * Builds menus whose items are dispatched by selector through the ActionRouter of the anchor's
 * window, not through direct slots. The router is looked up each time an item is triggered or
 * validated. With no router found, a triggered item does nothing and validation disables it.
 * Submenus share the same anchor, and validate() leaves items without a selector as they are.
 */
#include "Options/RoutedMenu.h"

#include "App/ActionRouter.h"

#include <QAction>

RoutedMenu::RoutedMenu(QWidget* anchor, QWidget* parent)
    : QMenu(parent)
    , m_anchor(anchor)
{
    connect(this, &QMenu::aboutToShow, this, &RoutedMenu::validate);
}

QAction* RoutedMenu::addCommand(
    const QString& title, const QString& selector, const QString& identifier, const QVariant& value)
{
    auto* action = addAction(title);
    action->setObjectName(identifier);
    action->setProperty(ActionRouter::selectorProperty, selector);
    action->setData(value);
    connect(action, &QAction::triggered, this, [this, action] {
        if (ActionRouter* router = ActionRouter::forWindow(m_anchor)) {
            // The selector is read from the property at trigger time, so changing it after
            // addCommand() takes effect.
            router->send(action->property(ActionRouter::selectorProperty).toString(), action->data(), action);
        }
    });
    return action;
}

RoutedMenu* RoutedMenu::addRoutedMenu(const QString& title, const QString& identifier)
{
    auto* menu = new RoutedMenu(m_anchor, this);
    menu->setTitle(title);
    menu->menuAction()->setObjectName(identifier);
    addMenu(menu);
    return menu;
}

void RoutedMenu::validate()
{
    ActionRouter* router = ActionRouter::forWindow(m_anchor);
    for (QAction* action : actions()) {
        const QString selector = action->property(ActionRouter::selectorProperty).toString();
        if (!selector.isEmpty()) {
            action->setEnabled(router && router->validate(selector, action));
        }
    }
}
