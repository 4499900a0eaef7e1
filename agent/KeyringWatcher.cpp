#include "agent/KeyringWatcher.h"

#include "agent/AgentLog.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");

struct Announcement {
    const char* interface;
    const char* member;
};

constexpr Announcement announcements[] = {
    { "org.freedesktop.Secret.Collection", "ItemCreated" },
    { "org.freedesktop.Secret.Collection", "ItemDeleted" },
    { "org.freedesktop.Secret.Collection", "ItemChanged" },
    { "org.freedesktop.Secret.Service", "CollectionCreated" },
    { "org.freedesktop.Secret.Service", "CollectionDeleted" },
    { "org.freedesktop.Secret.Service", "CollectionChanged" },
    // Locking and unlocking a collection change its "Locked" property.
    { "org.freedesktop.DBus.Properties", "PropertiesChanged" },
};

} // namespace

KeyringWatcher::KeyringWatcher(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCCritical(lcAgent) << "No session bus: keyring changes cannot be followed";
        return;
    }
    for (const Announcement& announcement : announcements) {
        bus.connect(secretsService, QString(), QString::fromLatin1(announcement.interface),
            QString::fromLatin1(announcement.member), this, SLOT(keyringAnnounced(QDBusMessage)));
    }
    auto* serviceWatcher = new QDBusServiceWatcher(secretsService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &KeyringWatcher::changed);
}

void KeyringWatcher::keyringAnnounced(const QDBusMessage& message)
{
    qCDebug(lcAgent).noquote() << "Keyring changed:" << message.interface() + '.' + message.member() << message.path();
    emit changed();
}
