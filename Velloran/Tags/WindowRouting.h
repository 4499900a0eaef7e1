#pragma once

#include <QString>
#include <QVariant>

class ActionRouter;
class QWidget;

// Commands sent from inside menus and popups, which are windows of their own: they go to the router
// of the window the menu or popup belongs to.
namespace WindowRouting {

// The router of the widget's window, or of the window that owns the menu or popup it is in.
ActionRouter* routerFor(const QWidget* widget);
// Sends the command there; to the active window (or the application) when there is none. Returns
// whether it ran.
bool send(const QWidget* from, const QString& selector, const QVariant& value = {});
// Whether send() would run the command now.
bool validate(const QWidget* from, const QString& selector);

} // namespace WindowRouting
