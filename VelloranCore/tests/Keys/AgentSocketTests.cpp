#include "Platform/Foundation/AppPaths.h"
#include "Platform/System/AgentProcess.h"
#include "Platform/System/LoginItem.h"
#include "VelloranCore/Keys/AgentSocket.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A Unix socket bound at `path` that listens (or, after close(), leaves only its file behind) and
// never answers.
int boundSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

TEST(AgentSocket, OnlyAnInstalledAgentWhoseSocketAnswersIsGiven)
{
    const TestSupport::TempHome home;
    const QString path = AppPaths::agentSocketPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const LoginItem item = LoginItem::agent(QStringLiteral("/usr/libexec/velloran/VelloranAgent"));

    // Installed, but no agent has ever run.
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_FALSE(AgentSocket::installedAndAnswering());

    // The file of an agent that has gone: connecting is refused.
    ::close(boundSocket(path));
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(AgentProcess::answers(path, 1000));
    EXPECT_FALSE(AgentSocket::installedAndAnswering());

    // Something takes connections but never answers.
    QFile::remove(path);
    const int silent = boundSocket(path);
    EXPECT_FALSE(AgentProcess::answers(path, 200));
    ::close(silent);
    QFile::remove(path);

    // A real agent on the socket.
    const QString sshAgent = QStandardPaths::findExecutable(QStringLiteral("ssh-agent"));
    if (sshAgent.isEmpty()) {
        GTEST_SKIP() << "ssh-agent is not installed";
    }
    QProcess agent;
    agent.start(sshAgent, { QStringLiteral("-D"), QStringLiteral("-a"), path });
    ASSERT_TRUE(agent.waitForStarted());
    // The socket file comes a moment before the agent listens on it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return AgentProcess::answers(path, 1000); }));
    EXPECT_EQ(AgentSocket::installedAndAnswering(), path);

    // The same agent without the login item: not the application's installed agent.
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(AgentSocket::installedAndAnswering());
    EXPECT_TRUE(AgentProcess::answers(path, 1000));

    agent.terminate();
    agent.waitForFinished();
}

// An agent-speaking socket of another user (one that user put in place of the agent's) is never
// handed to the programs the application starts. Taking on another uid needs root.
TEST(AgentSocket, AnAgentOfAnotherUserIsNeverGiven)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "listening as another user needs root";
    }
    const TestSupport::TempHome home;
    const QString path = AppPaths::agentSocketPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(LoginItem::agent(QStringLiteral("/usr/libexec/velloran/VelloranAgent")).setEnabled(true));

    // Bound here, listening as "nobody": the connection's peer is whoever called listen().
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0) {
            ::_exit(1);
        }
        // Answers every request as an agent does: SSH_AGENT_FAILURE.
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            char request[64];
            if (client >= 0 && ::read(client, request, sizeof(request)) > 0) {
                const char failure[] = { 0, 0, 0, 1, 5 };
                (void)!::write(client, failure, sizeof(failure));
            }
            ::close(client);
        }
    }
    ::close(fd);
    struct StopChild {
        pid_t pid;
        ~StopChild()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } stopChild { child };

    QString error;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        AgentProcess::answers(path, 1000, &error);
        return error.contains(QStringLiteral("another user"));
    })) << error.toStdString();
    EXPECT_FALSE(AgentSocket::installedAndAnswering());
}

} // namespace
