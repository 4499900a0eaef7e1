#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// The one agent of this user, found through its pid file "agent.pid" in the agent's data folder.
//
// The agent holds an exclusive flock on the pid file for as long as it runs and writes its pid into it;
// a second agent fails to take the lock and exits before it touches the socket. The application reads
// the pid back and trusts it only while the file is still locked, the process is alive and its
// executable is the agent's, so a stale file or a reused pid never makes it signal a stranger.
class AgentInstance final {
public:
    enum class LockResult {
        acquired, // this process is now the agent of record
        alreadyRunning, // another process holds the lock
        failed, // the pid file could not be opened or written; see errorString()
    };

    // Agent side. pidFilePath defaults to AppPaths::agentPidFilePath().
    explicit AgentInstance(QString pidFilePath = {});
    // Clears the pid written by acquire() and releases the lock.
    ~AgentInstance();
    AgentInstance(const AgentInstance&) = delete;
    AgentInstance& operator=(const AgentInstance&) = delete;

    // Creates the pid file (mode 0600) when missing, takes the lock without waiting and writes this
    // process's pid into it. The lock is held until the object is destroyed or the process ends.
    LockResult acquire();
    bool holdsLock() const { return m_fd >= 0; }
    QString pidFilePath() const { return m_pidFilePath; }
    // Why acquire() failed, for the user.
    QString errorString() const { return m_error; }

    // Application side. The pid of the running agent, or nothing when none runs: the pid file must be
    // locked by someone, name a live process, and that process's executable (/proc/<pid>/exe) must be
    // agentExecutable when given, else a file named "VelloranAgent".
    static std::optional<pid_t> runningPid(const QString& pidFilePath = {}, const QString& agentExecutable = {});
    static bool isRunning(const QString& pidFilePath = {}, const QString& agentExecutable = {})
    {
        return runningPid(pidFilePath, agentExecutable).has_value();
    }
    // Sends SIGTERM to the running agent verified as by runningPid(); returns false when none runs or
    // the signal could not be sent. Does not wait for the agent to end.
    static bool stop(const QString& pidFilePath = {}, const QString& agentExecutable = {});

    // The program name of the agent's executable.
    static constexpr const char* executableName = "VelloranAgent";

private:
    QString m_pidFilePath;
    QString m_error;
    int m_fd = -1;
};
