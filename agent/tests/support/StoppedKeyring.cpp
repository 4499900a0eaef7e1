/*
 * Controls the session's Secret Service daemon for tests. The guard finds the process that owns
 * the service's bus name, freezes it with SIGSTOP and sends SIGCONT on destruction, but only if
 * the stop succeeded. The static helpers make blocking calls on the session bus.
 * unlockLoginCollection unlocks the login collection through a gnome-keyring interface.
 * shareEnvironmentForActivation copies selected variables from a daemon's environment into the
 * bus's activation environment.
 */
#include "StoppedKeyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QMap>

#include <csignal>

StoppedKeyring::StoppedKeyring()
{
    const pid_t pid = daemonPid();
    // m_pid is recorded only when the signal was delivered, so the destructor never resumes a
    // process this guard did not stop.
    if (pid > 0 && ::kill(pid, SIGSTOP) == 0) {
        m_pid = pid;
    }
}

StoppedKeyring::~StoppedKeyring()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGCONT);
    }
}

pid_t StoppedKeyring::daemonPid()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (bus == nullptr) {
        return 0;
    }
    const QDBusReply<uint> pid = bus->servicePid(QStringLiteral("org.freedesktop.secrets"));
    // An invalid reply, like a missing bus interface, gives 0, which the constructor treats as not
    // found.
    return pid.isValid() ? static_cast<pid_t>(pid.value()) : 0;
}

bool StoppedKeyring::unlockLoginCollection()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage open = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("OpenSession"));
    // OpenSession with the plain algorithm takes an empty string in a variant; the reply's second
    // argument is the session path that the secret struct below needs.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus.call(open);
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) {
        return false;
    }
    const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
    // The struct follows the Secret Service secret layout: session path, empty parameters, the
    // password bytes and the content type.
    QDBusArgument secret;
    secret.beginStructure();
    secret << session << QByteArray() << QByteArray("test") << QStringLiteral("text/plain");
    secret.endStructure();
    QDBusMessage unlock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")))
           << QVariant::fromValue(secret);
    // Success only means the call got a reply rather than an error.
    return bus.call(unlock).type() == QDBusMessage::ReplyMessage;
}

bool StoppedKeyring::shareEnvironmentForActivation(pid_t daemon)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(daemon));
    if (!environ.open(QIODevice::ReadOnly)) {
        return false;
    }
    static const QList<QByteArray> shared { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
        "XDG_RUNTIME_DIR", "GNOME_KEYRING_CONTROL" };
    QMap<QString, QString> variables;
    // /proc environ holds NUL-separated NAME=VALUE entries; entries with no '=' or starting with
    // one are skipped.
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0 && shared.contains(entry.left(equals))) {
            variables.insert(QString::fromLocal8Bit(entry.left(equals)), QString::fromLocal8Bit(entry.mid(equals + 1)));
        }
    }
    // Without HOME nothing is sent and the call answers false.
    if (!variables.contains(QStringLiteral("HOME"))) {
        return false;
    }
    // The map type has to be registered with Qt D-Bus before it can be marshalled as a
    // string-to-string dictionary.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("UpdateActivationEnvironment"));
    update << QVariant::fromValue(variables);
    return QDBusConnection::sessionBus().call(update).type() == QDBusMessage::ReplyMessage;
}
