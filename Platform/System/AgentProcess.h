#pragma once

#include <QString>
#include <QStringList>

// Starting and stopping the user's agent program from the application.
//
// There is one agent per user: it holds the lock of its pid file while it runs (AgentInstance), so
// start() first asks whether one runs and starts nothing then; an agent started twice in a race
// still leaves one, because the second exits before it touches the socket.
class AgentProcess final {
public:
    // executable: the agent program; empty means locateExecutable(). socketPath: empty means
    // AppPaths::agentSocketPath().
    explicit AgentProcess(QString executable = {}, QString pidFilePath = {}, QString socketPath = {});

    // The agent next to this program's executable, else in the install's libexec folder
    // (<prefix>/libexec/velloran); empty when neither exists.
    static QString locateExecutable();
    // The folders locateExecutable() looks in, in its order.
    static QStringList searchFolders();

    const QString& executable() const { return m_executable; }
    QString socketPath() const;

    bool isRunning() const;
    // The executable of the running agent (its /proc/<pid>/exe); empty when none runs.
    QString runningExecutable() const;

    // Whether an ssh-agent of this user answers on the socket within the time: the program that takes
    // the connection runs with this process's uid (SO_PEERCRED of the connection), and replies to an
    // extension query as an agent does (a refusal included). The query reads no key, so asking costs
    // the agent nothing. Blocks up to timeoutMs; fills error when it does not answer.
    static bool answers(const QString& socketPath, int timeoutMs, QString* error = nullptr);
    // Waits up to timeoutMs for the agent just started to answer on its socket.
    bool waitUntilAnswering(int timeoutMs, QString* error = nullptr) const;

    // Starts the agent detached from this process (own session, no terminal, standard streams on
    // /dev/null) unless one runs already. Returns false and fills error when it cannot be started.
    bool start(QString* error = nullptr) const;

    // Asks the running agent to end (SIGTERM to its verified pid) and waits up to 3 s for it to go;
    // false when none runs.
    bool stop() const;

private:
    QString m_executable;
    QString m_pidFilePath;
    QString m_socketPath;
};
