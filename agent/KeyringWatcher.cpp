#include "agent/KeyringWatcher.h"

#include "Platform/Keychain/Keychain.h"
#include "Vaultine/SecureEnclaveService.h"
#include "agent/AgentLog.h"
#include "agent/SecretsCache.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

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

// Sends a question to the keyring and waits at most the agent's time limit for the reply. Throws when
// no reply came: the keyring is stopped, hung or gone and could not be started again in time.
QDBusMessage ask(const QDBusMessage& question)
{
    const auto limit = static_cast<int>(SecretsCache::keyringTimeLimit.count());
    const QDBusMessage reply = QDBusConnection::sessionBus().call(question, QDBus::Block, limit);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        switch (QDBusError(reply).type()) {
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
        case QDBusError::ServiceUnknown:
        case QDBusError::Disconnected:
        case QDBusError::NoServer:
            qCWarning(lcAgent).noquote() << "The keyring did not answer:" << reply.errorMessage();
            throw SecureEnclaveService::Error::errSec(Keychain::Statuses::notAvailable);
        default:
            break;
        }
    }
    return reply;
}

} // namespace

KeyringWatcher::KeyringWatcher(QObject* parent)
    : QObject(parent)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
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

QString KeyringWatcher::privateKeyItemPath(const QByteArray& keyId) const
{
    // The attributes under which the keychain stores a private key item; libsecret adds the schema name.
    const QMap<QString, QString> attributes {
        { QStringLiteral("xdg:schema"), QString::fromLatin1(Keychain::keySchema) },
        { QStringLiteral("class"), QString::fromLatin1(Keychain::keyClassPrivate) },
        { QStringLiteral("applabel"), QString::fromLatin1(keyId.toHex()) },
    };
    QDBusMessage search = QDBusMessage::createMethodCall(
        secretsService, secretsPath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = ask(search);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return {};
    }
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    return unlocked.size() == 1 ? unlocked.first().path() : QString();
}

bool KeyringWatcher::isItemUnlocked(const QString& itemPath) const
{
    QDBusMessage read = QDBusMessage::createMethodCall(
        secretsService, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    read << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Locked");
    const QDBusMessage reply = ask(read);
    // A deleted item answers with an error: the object is gone.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
        && !qdbus_cast<QDBusVariant>(reply.arguments().at(0)).variant().toBool();
}

void KeyringWatcher::keyringAnnounced(const QDBusMessage& message)
{
    qCDebug(lcAgent).noquote() << "Keyring changed:" << message.interface() + '.' + message.member() << message.path();
    emit changed();
}
