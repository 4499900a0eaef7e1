#pragma once

#include "Platform/System/AgentInstance.h"
#include "agent/SocketController.h"
#include "agent/TerminationWatcher.h"

#include <QObject>

#include <memory>

// Starts the agent: takes the single-instance lock, creates the socket controller on the agent's
// socket and stops the event loop cleanly on SIGTERM or SIGINT.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Runs once, before the event loop. Returns 0 when the agent serves, else the exit status, after
    // telling the user why: another agent runs, the data folder or the socket cannot be made, or the
    // socket path does not fit a Unix socket address.
    int applicationDidFinishLaunching();

private:
    AgentInstance m_instance;
    TerminationWatcher m_terminationWatcher;
    std::unique_ptr<SocketController> m_socketController;
};
