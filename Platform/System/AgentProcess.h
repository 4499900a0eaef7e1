#pragma once

#include <QString>

// Starting and stopping the user's agent program from the application.
//
// There is one agent per user: it holds the lock of its pid file while it runs (AgentInstance), so
// start() first asks whether one runs and starts nothing then; an agent started twice in a race
// still leaves one, because the second exits before it touches the socket.
class AgentProcess final {
public:
    // executable: the agent program; empty means locateExecutable().
    explicit AgentProcess(QString executable = {}, QString pidFilePath = {});

    // The agent next to this program's executable, else in the install's libexec folder
    // (<prefix>/libexec/velloran); empty when neither exists.
    static QString locateExecutable();

    const QString& executable() const { return m_executable; }

    bool isRunning() const;

    // Starts the agent detached from this process (own session, no terminal, standard streams on
    // /dev/null) unless one runs already. Returns false and fills error when it cannot be started.
    bool start(QString* error = nullptr) const;

    // Asks the running agent to end (SIGTERM to its verified pid) and waits up to 3 s for it to go;
    // false when none runs.
    bool stop() const;

private:
    QString m_executable;
    QString m_pidFilePath;
};
