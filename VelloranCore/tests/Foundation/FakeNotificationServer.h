/*
 * Stands in for a desktop notification server in tests. It opens its own named connection to the
 * session bus, exports its slots at the standard object path and takes the standard service name,
 * then records what each Notify call asks to show. shown() returns a copy under the mutex, so a
 * test can poll it while calls arrive. The destructor gives the name and path back and closes the
 * named connection, so a later instance can register again.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <vector>

// A notification server on its own connection to the session bus, recording what it is asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString applicationName;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    FakeNotificationServer()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")))
    {
        // True only if both the object and the service name were registered; a name already held
        // by another server makes it false.
        m_registered = m_bus.registerObject(
                           QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    bool isRegistered() const { return m_registered; }

    std::vector<Shown> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

public slots:
    // The parameter list must match the standard Notify method for the bus to route calls here;
    // the return value counts up from 1 with each call recorded.
    uint Notify(const QString& applicationName, uint, const QString&, const QString& summary, const QString& body,
        const QStringList&, const QVariantMap& hints, int)
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back({ applicationName, summary, body, hints });
        return static_cast<uint>(m_shown.size());
    }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    mutable std::mutex m_mutex;
    std::vector<Shown> m_shown;
};
