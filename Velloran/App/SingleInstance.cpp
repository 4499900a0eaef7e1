#include "App/SingleInstance.h"

#include "Platform/Keychain/Keychain.h"
#include "VelloranCore/Foundation/Logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

// How long a second start waits for the running instance to take its arguments.
constexpr int handOverTimeoutMs = 10000;

Logger logger()
{
    return Logger::app(QStringLiteral("SingleInstance"));
}

// Without a session bus address libdbus starts a bus of its own (dbus-launch --autolaunch) for the
// first connection, and it outlives the program. Qt keeps its first session-bus connection, failed or
// not, for every later asker, its own parts included (the accessibility bridge asks when the event
// loop starts): that first attempt is made to fail at once, then the environment is put back as it
// was for the programs started later.
void keepOffAnAutolaunchedBus()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "none:");
    QDBusConnection::sessionBus();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

QString SingleInstance::unavailableMessage()
{
    return QCoreApplication::translate("SingleInstance",
        "No D-Bus session bus: running as the only instance without single-instance hand-over, scripting, "
        "desktop search or stored passwords.");
}

QStringList SingleInstance::urisFromArguments(const QStringList& arguments, QStringList* rejected)
{
    QStringList uris;
    for (const QString& argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("ssh")) {
            uris.append(url.toString(QUrl::FullyEncoded));
        } else if (url.isValid() && url.scheme() == QLatin1String("file") && url.isLocalFile()
            && QFileInfo(url.toLocalFile()).isFile()) {
            uris.append(url.toString(QUrl::FullyEncoded));
        } else if (!argument.startsWith(u'-') && QFileInfo(argument).isFile()) {
            uris.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()).toString(QUrl::FullyEncoded));
        } else if (rejected) {
            rejected->append(argument);
        }
    }
    return uris;
}

SingleInstance::Role SingleInstance::start(const QStringList& uris)
{
    // Without an address, asking Qt for the bus could start an autolaunch daemon or wait; never do.
    if (!Keychain::hasSessionBusAddress()) {
        keepOffAnAutolaunchedBus();
        return Role::alone;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return Role::alone;
    }
    new SingleInstanceAdaptor(this);
    if (!bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors)) {
        logger().error(QStringLiteral("Cannot register %1 on the session bus").arg(QLatin1String(objectPath)));
    }
    const auto reply = bus.interface()->registerService(QString::fromLatin1(serviceName),
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return Role::primary;
    }
    bus.unregisterObject(QString::fromLatin1(objectPath));
    QDBusMessage call
        = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
            QString::fromLatin1(interfaceName), uris.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!uris.isEmpty()) {
        call << uris;
    }
    call << QVariantMap();
    const QDBusMessage answer = bus.call(call, QDBus::Block, handOverTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        logger().error(
            QStringLiteral("The running instance did not take the arguments: %1").arg(answer.errorMessage()));
        return Role::failed;
    }
    return Role::handedOver;
}

SingleInstanceAdaptor::SingleInstanceAdaptor(SingleInstance* instance)
    : QDBusAbstractAdaptor(instance)
    , m_instance(instance)
{
}

void SingleInstanceAdaptor::Activate(const QVariantMap&)
{
    // Answer first, act on the next turn: the caller must not wait for a window to open.
    QTimer::singleShot(0, m_instance, [instance = m_instance] {
        if (instance->onActivate) {
            instance->onActivate();
        }
    });
}

void SingleInstanceAdaptor::Open(const QStringList& uris, const QVariantMap&)
{
    QTimer::singleShot(0, m_instance, [instance = m_instance, uris] {
        if (instance->onOpen) {
            instance->onOpen(uris);
        }
    });
}

void SingleInstanceAdaptor::ActivateAction(const QString& actionName, const QVariantList&, const QVariantMap&)
{
    logger().info(QStringLiteral("Unknown application action %1 ignored").arg(actionName));
}
