// Stands in for the agent: takes the agent lock, notes that it did, and waits for SIGTERM.
// Its pid file is the agent's own (under XDG_DATA_HOME); it appends to the file named by
// VELLORAN_FAKE_AGENT_LOG.

#include "Platform/Foundation/AppPaths.h"
#include "Platform/System/AgentInstance.h"

#include <QFile>
#include <QString>

#include <csignal>
#include <unistd.h>

int main()
{
    // SIGTERM waits until the line is written: a stop that comes as soon as the lock is seen taken must
    // not end the process before it has said so.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigprocmask(SIG_BLOCK, &termination, nullptr);
    AppPaths::ensureDataFolder(QString::fromLatin1(AppPaths::agentId));
    AgentInstance instance;
    const AgentInstance::LockResult result = instance.acquire();
    QFile log(qEnvironmentVariable("VELLORAN_FAKE_AGENT_LOG"));
    if (log.open(QIODevice::Append)) {
        log.write(result == AgentInstance::LockResult::acquired       ? "acquired\n"
                : result == AgentInstance::LockResult::alreadyRunning ? "refused\n"
                                                                      : "failed\n");
        log.close();
    }
    if (result != AgentInstance::LockResult::acquired) {
        return 1;
    }
    int received = 0;
    sigwait(&termination, &received);
    return 0;
}
