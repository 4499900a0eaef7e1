#include "TestPaths.h"

#include "Platform/System/AgentProcess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The live processes started with this environment entry ("NAME=value"); an ended one that waits to be
// reaped has no environment any more.
int processesWith(const QByteArray& entry)
{
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() > 0
            && TestSupport::readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(entry)) {
            ++count;
        }
    }
    return count;
}

} // namespace

TEST(AgentProcess, StartingTwiceLeavesOneAgentAndStopEndsIt)
{
    TestSupport::TempHome home;
    const QString log = home.filePath(QStringLiteral("agent.log"));
    qputenv("VELLORAN_FAKE_AGENT_LOG", QFile::encodeName(log));
    // Marks the agents of this test among every process of the machine.
    const QByteArray mine = "VELLORAN_FAKE_AGENT_LOG=" + QFile::encodeName(log);
    const auto lines = [&](const char* word) { return TestSupport::readFile(log).count(word); };
    const AgentProcess agent(QStringLiteral(FAKE_AGENT));
    EXPECT_FALSE(agent.isRunning());

    QString error;
    ASSERT_TRUE(agent.start(&error)) << error.toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return agent.isRunning(); }));
    // Running already: nothing new is started, so the running agent's socket stays untouched.
    ASSERT_TRUE(agent.start(&error));
    ASSERT_TRUE(agent.stop());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !agent.isRunning() && processesWith(mine) == 0; }));
    EXPECT_EQ(lines("acquired"), 1);

    // Two starts racing each other still leave one agent: a second one gives up on the lock. start()
    // returns once the program it started runs, so every agent started is seen here until it ends.
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return processesWith(mine) == 1 && agent.isRunning() && lines("acquired") == 2;
    })) << TestSupport::readFile(log).constData();
    EXPECT_LE(lines("refused"), 1) << TestSupport::readFile(log).constData();
    EXPECT_EQ(lines("\n"), lines("acquired") + lines("refused")) << TestSupport::readFile(log).constData();

    EXPECT_TRUE(agent.stop());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !agent.isRunning() && processesWith(mine) == 0; }));
    EXPECT_FALSE(agent.stop()) << "nothing left to stop";
    EXPECT_EQ(lines("acquired"), 2) << TestSupport::readFile(log).constData();
    qunsetenv("VELLORAN_FAKE_AGENT_LOG");
}

TEST(AgentProcess, MissingProgramIsReported)
{
    TestSupport::TempHome home;
    const AgentProcess agent(QStringLiteral("/nonexistent/VelloranAgent"));
    QString error;
    EXPECT_FALSE(agent.start(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(agent.isRunning());
}

// A Unix socket bound at the path; listening (accepting and never answering) or not (a file left
// behind by an agent that is gone).
int boundSocket(const QString& path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || (listening && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Only a program that speaks the ssh-agent protocol on the socket counts as answering.
TEST(AgentProcess, OnlyAnAgentThatSpeaksTheProtocolAnswers)
{
    TestSupport::TempHome home;
    const QString socket = home.filePath(QStringLiteral("agent.sock"));
    QString error;
    EXPECT_FALSE(AgentProcess::answers(socket, 300, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Nothing listens"))) << error.toStdString();

    const int stale = boundSocket(socket, false);
    ASSERT_GE(stale, 0);
    EXPECT_FALSE(AgentProcess::answers(socket, 300, &error));
    ::close(stale);
    QFile::remove(socket);
    const int silent = boundSocket(socket, true);
    ASSERT_GE(silent, 0);
    EXPECT_FALSE(AgentProcess::answers(socket, 300, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("in time"))) << error.toStdString();
    ::close(silent);
    QFile::remove(socket);

    const QString sshAgent = QStandardPaths::findExecutable(QStringLiteral("ssh-agent"));
    if (sshAgent.isEmpty()) {
        GTEST_SKIP() << "ssh-agent is not installed";
    }
    QProcess agent;
    agent.start(sshAgent, { QStringLiteral("-D"), QStringLiteral("-a"), socket });
    ASSERT_TRUE(agent.waitForStarted(TestSupport::hangCapMs));
    const AgentProcess process(QStringLiteral("/nonexistent/VelloranAgent"), {}, socket);
    EXPECT_TRUE(process.waitUntilAnswering(10000, &error)) << error.toStdString();
    agent.kill();
    agent.waitForFinished(TestSupport::hangCapMs);
}
