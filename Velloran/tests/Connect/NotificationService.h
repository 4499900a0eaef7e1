#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>

namespace ConnectTest {

// Whether a notification service answers on the test's session bus, or would be started there: a
// failure is then told by it, and not in a window.
inline bool notificationServiceAnswers()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString notifications = QStringLiteral("org.freedesktop.Notifications");
    return bus.isConnected()
        && (bus.interface()->isServiceRegistered(notifications)
            || bus.interface()->activatableServiceNames().value().contains(notifications));
}

} // namespace ConnectTest
