/*
 * Resolves which ActionRouter a widget inside a menu or popup should use, by climbing from each
 * window to the widget that owns it. send() and validate() share this lookup and fall back to
 * other routes when no router is found.
 */
#include "Tags/WindowRouting.h"

#include "App/ActionRouter.h"

#include <QApplication>
#include <QWidget>

namespace WindowRouting {

ActionRouter* routerFor(const QWidget* widget)
{
    // Each step moves from the current widget's window to that window's parent widget. The climb
    // ends at the first window with a router, or at a top-level window with no parent.
    for (const QWidget* current = widget; current; current = current->window()->parentWidget()) {
        if (ActionRouter* router = ActionRouter::forWindow(current)) {
            return router;
        }
    }
    return nullptr;
}

bool send(const QWidget* from, const QString& selector, const QVariant& value)
{
    if (ActionRouter* router = routerFor(from)) {
        // The router's result is returned as it is; the application-wide route is used only when
        // no router is found.
        return router->send(selector, value);
    }
    return ActionRouter::sendAction(selector, value);
}

bool validate(const QWidget* from, const QString& selector)
{
    if (ActionRouter* router = routerFor(from)) {
        return router->validate(selector);
    }
    // validate() first tries the active window's router, then the first application responder that
    // answers the selector, and otherwise returns false.
    if (ActionRouter* router = ActionRouter::forWindow(QApplication::activeWindow())) {
        return router->validate(selector);
    }
    for (Responder* responder : ActionRouter::applicationResponders()) {
        if (responder->respondsTo(selector)) {
            return responder->validate(selector, nullptr);
        }
    }
    return false;
}

} // namespace WindowRouting
