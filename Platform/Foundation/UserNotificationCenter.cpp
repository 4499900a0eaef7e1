/*
 * Shows desktop notifications by calling Notify on the freedesktop notification service over the
 * session bus. add() copies the center and queues send() on a utility-priority global queue,
 * resolving the future with its result. send() builds the hints and escaped body, blocks for at
 * most kCallTimeoutMs, and turns a missing bus, an error reply or an empty reply into a failure
 * text.
 */
#include "Platform/Foundation/UserNotificationCenter.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/DispatchQueue.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QVariantMap>

namespace {
Q_LOGGING_CATEGORY(lcUserNotificationCenter, "org.quorvex.osx.velloran.log.core.UserNotificationCenter", QtInfoMsg)

// Long enough for a server that is started on demand; only a caller of send() waits for it.
constexpr int kCallTimeoutMs = 5000;

// Only &, < and > are replaced; quotes pass through. E.g. "a<b & c" gives "a&lt;b &amp; c".
QString escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            result += QStringLiteral("&amp;");
            break;
        case '<':
            result += QStringLiteral("&lt;");
            break;
        case '>':
            result += QStringLiteral("&gt;");
            break;
        default:
            result += c;
        }
    }
    return result;
}
} // namespace

UserNotificationCenter::UserNotificationCenter(const QString& applicationName, const QString& desktopEntry)
    : m_applicationName(applicationName)
    , m_desktopEntry(desktopEntry)
{
}

UserNotificationCenter& UserNotificationCenter::current()
{
    // Built once on first use; an application name that is empty at that moment is replaced by a
    // fixed name, which stays even if the name is set later.
    static UserNotificationCenter center(QCoreApplication::applicationName().isEmpty()
            ? QStringLiteral("Velloran")
            : QCoreApplication::applicationName(),
        QString::fromLatin1(AppPaths::applicationId));
    return center;
}

QString UserNotificationCenter::bodyText(const UserNotificationContent& content)
{
    if (content.subtitle) {
        return escaped(*content.subtitle) + '\n' + escaped(content.body);
    }
    return escaped(content.body);
}

Future<quint32, QString> UserNotificationCenter::add(const UserNotificationContent& content) const
{
    // The copy is captured by value, so the queued work does not depend on this object still
    // existing.
    const UserNotificationCenter center = *this;
    return Future<quint32, QString>([=](Future<quint32, QString>::Promise promise) {
        DispatchQueue::global(DispatchQueue::QualityOfService::utility).async([=] { promise(center.send(content)); });
    });
}

Result<quint32, QString> UserNotificationCenter::send(const UserNotificationContent& content) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcUserNotificationCenter) << "No session bus: notification not shown";
        return Result<quint32, QString>::failure(QStringLiteral("No session bus"));
    }
    QVariantMap hints { { QStringLiteral("desktop-entry"), m_desktopEntry } };
    // silent takes precedence over a name; no name and no silent flag send no sound hint, leaving
    // the choice to the server.
    if (content.sound.silent) {
        hints.insert(QStringLiteral("suppress-sound"), true);
    } else if (!content.sound.name.isEmpty()) {
        hints.insert(QStringLiteral("sound-name"), content.sound.name);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
        QString::fromLatin1(interface), QStringLiteral("Notify"));
    // Notify's arguments in order: sender name, replaces-id 0 for a new notification, no icon,
    // summary, body, no actions, hints, and an expiry of -1 for the server's default.
    call << m_applicationName << quint32(0) << QString() << content.title << bodyText(content) << QStringList() << hints
         << qint32(-1);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcUserNotificationCenter).noquote() << "Notification not shown:" << reply.errorMessage();
        // A time-out or empty reply without an error message reports "No answer".
        return Result<quint32, QString>::failure(
            reply.errorMessage().isEmpty() ? QStringLiteral("No answer") : reply.errorMessage());
    }
    // The first reply argument is the id the server gave the notification.
    return Result<quint32, QString>::success(reply.arguments().first().toUInt());
}
