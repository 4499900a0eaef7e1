#include "agent/KeyringWatcher.h"

#include "agent/AgentLog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");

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
    m_serviceWatcher = serviceWatcher;
    connect(serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &KeyringWatcher::changed);
}

bool KeyringWatcher::synchronize()
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        secretsService, secretsPath, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ping, QDBus::Block, 5000);
    // Announcements reach this thread as posted events; handle those of the watchers now, ahead of
    // the request that asked for the synchronisation.
    QCoreApplication::sendPostedEvents(this);
    if (m_serviceWatcher != nullptr) {
        QCoreApplication::sendPostedEvents(m_serviceWatcher);
    }
    return reply.type() == QDBusMessage::ReplyMessage;
}

void KeyringWatcher::keyringAnnounced(const QDBusMessage& message)
{
    qCDebug(lcAgent).noquote() << "Keyring changed:" << message.interface() + '.' + message.member() << message.path();
    emit changed();
}
