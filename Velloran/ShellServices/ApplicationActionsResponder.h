#pragma once

#include "App/Responder.h"

#include "VelloranCore/Network/HostConnection.h"
#include "VelloranCore/Network/PortKnockingService.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

// The commands of the tray menu that belong to no window, answered for the whole application:
// connecting a host ("openConnection:"), knocking one of its port sequences ("runPortSequence:") and
// opening the settings of this computer's ssh server ("switchRemoteLogin:"). Their validation also
// shows live port states in the menu: the "sshd" item checks the local ssh port each time it is
// validated, and a knocking host's "port_knocking_connect" item checks the host. Results arrive later
// on the main thread and change only items that still exist. Main thread only.
class ApplicationActionsResponder : public Responder {
    Q_OBJECT

public:
    // What the commands use of the rest of the program; tests put stand-ins here.
    struct Services {
        using CheckCallback = std::function<void(bool available)>;
        // Queues a check of a port on a host; the callback runs once, on the main thread.
        std::function<void(int64_t port, const QString& host, CheckCallback callback)> checkPort;
        // Queues a check of the connection's host; the callback runs once, on the main thread.
        std::function<void(const HostConnection& connection, CheckCallback callback)> checkHost;
        // Knocks a sequence; blocks, so it is called on a worker.
        std::function<void(const HostConnection& connection, PortKnockingService::KnockingSequenceType type)> knock;
        // Opens the connection in the user's terminal (returns at once).
        std::function<void(const HostConnection& connection)> connect;
        // Opens the desktop's settings of the local ssh server, or tells the user why it cannot.
        std::function<void()> openRemoteLoginSettings;
        // The port of this computer's ssh server.
        std::function<int()> sshPort;
    };

    // The real checks, knocking and settings program; `connect` is left to the caller.
    static Services defaultServices();

    ApplicationActionsResponder(Services services, QObject* parent);

    // The connection a menu item carries as its data(); none for anything else.
    static QVariant representedObject(const HostConnection& connection);
    static std::optional<HostConnection> hostConnection(const QVariant& value);

    // Opens the Sharing panel of GNOME Settings, else KDE System Settings; says so when neither can be
    // started.
    static void openRemoteLoginSettings();

private:
    bool validateRemoteLogin(QAction* item) const;
    bool validateConnect(QAction* item) const;
    static bool validateSequence(QAction* item);
    void runPortSequence(const ActionSender& sender) const;

    Services m_services;
};
