/*
 * Registers the three application-wide tray-menu commands, each with a performer and a validator,
 * and supplies the default services they call. The validators of the "sshd" and
 * "port_knocking_connect" items queue an asynchronous port check and repaint the item through
 * StatusImage when the callback comes back. They hold the item in a QPointer, because a rebuild of
 * the menu can delete it in the meantime. Items carry their HostConnection in data() as a QVariant
 * written by representedObject and read back by hostConnection; anything else gives none, and the
 * command then does nothing. Knocking is handed to a global userInitiated queue, so the caller
 * returns at once.
 */
#include "ShellServices/ApplicationActionsResponder.h"

#include "App/Alert.h"
#include "App/InterfaceIdentifier.h"
#include "Connect/ScriptService.h"
#include "ShellServices/StatusImage.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "VelloranCore/Network/PortAvailabilityService.h"

#include <QAction>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {

// These selectors are matched against the ActionRouter selector property of menu items, so each
// must equal, trailing colon included, the string StatusBarMenu puts on its items.
const QString openConnectionSelector = QStringLiteral("openConnection:");
const QString runPortSequenceSelector = QStringLiteral("runPortSequence:");
const QString switchRemoteLoginSelector = QStringLiteral("switchRemoteLogin:");
// The local ssh server is checked on the loopback address, as a client on this computer reaches it.
const QString localHost = QStringLiteral("127.0.0.1");

} // namespace

ApplicationActionsResponder::Services ApplicationActionsResponder::defaultServices()
{
    using Callback = ApplicationActionsResponder::Services::CheckCallback;
    ApplicationActionsResponder::Services services;
    // Both checks use the interactive priority of the shared PortAvailabilityService and reduce
    // its result to a bool with isSuccess(). The callback is captured by copy so that it outlives
    // this call.
    services.checkPort = [](int64_t port, const QString& host, Callback callback) {
        PortAvailabilityService::defaultService().addCheck(port, host, PortAvailabilityService::Priority::interactive,
            [callback](const PortAvailabilityService::CheckResult& result) { callback(result.isSuccess()); });
    };
    services.checkHost = [](const HostConnection& connection, Callback callback) {
        PortAvailabilityService::defaultService().addCheck(connection, PortAvailabilityService::Priority::interactive,
            [callback](const PortAvailabilityService::CheckResult& result) { callback(result.isSuccess()); });
    };
    services.knock = [](const HostConnection& connection, PortKnockingService::KnockingSequenceType type) {
        PortKnockingService::defaultService().knock(connection, type);
    };
    // Plain function pointers convert to the std::function members; the ssh port comes from
    // ScriptService.
    services.openRemoteLoginSettings = &ApplicationActionsResponder::openRemoteLoginSettings;
    services.sshPort = &ScriptService::sshPort;
    return services;
}

ApplicationActionsResponder::ApplicationActionsResponder(Services services, QObject* parent)
    : Responder(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("applicationActionsResponder"));
    // Each validator's result becomes the item's enabled state, because StatusBarMenu sets
    // isEnabled from validate.
    addAction(
        openConnectionSelector,
        [this](const ActionSender& sender) {
            // An item whose data holds no HostConnection connects nothing.
            if (const std::optional<HostConnection> connection = hostConnection(sender.value)) {
                m_services.connect(*connection);
            }
        },
        [this](QAction* item) { return validateConnect(item); });
    addAction(
        runPortSequenceSelector, [this](const ActionSender& sender) { runPortSequence(sender); },
        [](QAction* item) { return validateSequence(item); });
    addAction(
        switchRemoteLoginSelector, [this](const ActionSender&) { m_services.openRemoteLoginSettings(); },
        [this](QAction* item) { return validateRemoteLogin(item); });
}

QVariant ApplicationActionsResponder::representedObject(const HostConnection& connection)
{
    return QVariant::fromValue(connection);
}

std::optional<HostConnection> ApplicationActionsResponder::hostConnection(const QVariant& value)
{
    // Compares the exact metatype: an empty QVariant, or one holding a merely convertible type,
    // gives none rather than a converted value.
    if (value.metaType() != QMetaType::fromType<HostConnection>()) {
        return std::nullopt;
    }
    return *static_cast<const HostConnection*>(value.constData());
}

bool ApplicationActionsResponder::validateRemoteLogin(QAction* item) const
{
    // Every other item passes unchanged, so this validator only acts on the "sshd" item.
    if (!item || item->objectName() != InterfaceIdentifier::sshd) {
        return true;
    }
    // The item shows the server's state: unknown while the check runs, then on or off.
    StatusImage::setState(item, StatusImage::State::mixed);
    // The item stays disabled while the check runs, and returning false below keeps the caller
    // from enabling it. For example, the menu opens showing a mixed image, disabled, with
    // "checking..."; when the port answers, the image turns on and the item is enabled.
    item->setEnabled(false);
    item->setText(tr("Local SSH (checking...)"));
    const QPointer<QAction> guarded(item);
    // Each validation, that is each time the menu opens, queues a fresh check of the local ssh
    // port.
    m_services.checkPort(m_services.sshPort(), localHost, [guarded](bool available) {
        // A rebuild of the menu may have deleted the item meanwhile.
        if (!guarded) {
            return;
        }
        StatusImage::setState(guarded, available ? StatusImage::State::on : StatusImage::State::off);
        guarded->setText(tr("Change Local SSH Status"));
        guarded->setEnabled(true);
    });
    return false;
}

bool ApplicationActionsResponder::validateConnect(QAction* item) const
{
    if (!item || item->objectName() != InterfaceIdentifier::portKnockingConnect) {
        return true;
    }
    // Clears the previous availability image so that no stale result shows while the new check
    // runs; the item stays enabled throughout.
    StatusImage::setImage(item, StatusImage::Name::none);
    if (const std::optional<HostConnection> connection = hostConnection(item->data())) {
        const QPointer<QAction> guarded(item);
        m_services.checkHost(*connection, [guarded](bool available) {
            if (guarded) {
                StatusImage::setImage(
                    guarded, available ? StatusImage::Name::available : StatusImage::Name::unavailable);
            }
        });
    }
    return true;
}

// Static: it decides from the item's data alone and calls no service.
bool ApplicationActionsResponder::validateSequence(QAction* item)
{
    if (!item) {
        return true;
    }
    // Knocking an empty sequence would do nothing: its item stays disabled.
    const std::optional<HostConnection> connection = hostConnection(item->data());
    if (!connection || !connection->portKnocking()) {
        return false;
    }
    const PortKnockingConfiguration& knocking = *connection->portKnocking();
    // An item named "open" tests the opening sequence and any other name tests the closing one,
    // the same split runPortSequence uses.
    return item->objectName() == InterfaceIdentifier::open ? !knocking.openSequence().empty()
                                                           : !knocking.closeSequence().empty();
}

void ApplicationActionsResponder::runPortSequence(const ActionSender& sender) const
{
    const std::optional<HostConnection> connection = hostConnection(sender.value);
    if (!connection) {
        return;
    }
    // Only the item named "open" knocks the opening sequence; every other sender closes.
    const auto type = sender.item && sender.item->objectName() == InterfaceIdentifier::open
        ? PortKnockingService::KnockingSequenceType::open
        : PortKnockingService::KnockingSequenceType::close;
    // The knock function and the connection are copied into the task, so the worker does not touch
    // this responder.
    auto knock = m_services.knock;
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated).async([knock, connection, type] {
        knock(*connection, type);
    });
}

void ApplicationActionsResponder::openRemoteLoginSettings()
{
    // Tried in order: the GNOME sharing panel first, then KDE System Settings with no arguments.
    const QList<std::pair<QString, QStringList>> programs = {
        { QStringLiteral("gnome-control-center"), { QStringLiteral("sharing") } },
        { QStringLiteral("systemsettings"), {} },
    };
    for (const auto& [program, arguments] : programs) {
        const QString path = QStandardPaths::findExecutable(program);
        // If a program is found but startDetached fails, the loop moves on to the next candidate.
        if (!path.isEmpty() && QProcess::startDetached(path, arguments)) {
            return;
        }
    }
    // Reached only when both programs are missing or fail to start. The alert has no parent
    // window.
    Alert::inform(nullptr, QStringLiteral("remoteLoginSettingsAlert"),
        tr("The settings of the local ssh server cannot be opened"),
        tr("Neither GNOME Settings (gnome-control-center) nor KDE System Settings (systemsettings) could be "
           "started."));
}
