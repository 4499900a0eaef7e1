/*
 * Exercises the pid-file lock of AgentInstance. A holder writes its own pid into a file with mode
 * 0600, and a second instance is turned away until the first is destroyed. An unreachable path
 * fails with a reason, and destroying the holder leaves the file empty. runningPid and stop report
 * an agent only when the file is locked and its pid runs the given executable. Each test gets a
 * fresh temporary directory from the fixture.
 */
#include "Platform/System/AgentInstance.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class AgentInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    // Members are built in declaration order, so m_dir must stay above this line: the path is
    // taken from an already constructed directory.
    QString m_pidFile = m_dir.filePath(QStringLiteral("agent.pid"));
    // The test program stands in for the agent's executable.
    QString m_self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
};

TEST_F(AgentInstanceTest, OnlyOneHolderAtATime)
{
    // Held through unique_ptr so reset() can destroy the holder mid-test and free the lock for the
    // second instance.
    auto first = std::make_unique<AgentInstance>(m_pidFile);
    ASSERT_EQ(first->acquire(), AgentInstance::LockResult::acquired) << first->errorString().toStdString();
    EXPECT_EQ(TestSupport::readFile(m_pidFile).trimmed(), QByteArray::number(::getpid()));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(m_pidFile).constData(), &info), 0);
    // Only the permission bits are compared: 0600 means read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    AgentInstance second(m_pidFile);
    EXPECT_EQ(second.acquire(), AgentInstance::LockResult::alreadyRunning);
    EXPECT_FALSE(second.holdsLock());

    first.reset();
    // The same object that was refused retries, and now succeeds.
    EXPECT_EQ(second.acquire(), AgentInstance::LockResult::acquired);
}

TEST_F(AgentInstanceTest, UnreachablePidFileFails)
{
    // acquire does not create the missing folder, so it must report failed and give a non-empty
    // reason.
    AgentInstance instance(m_dir.filePath(QStringLiteral("missing/agent.pid")));
    EXPECT_EQ(instance.acquire(), AgentInstance::LockResult::failed);
    EXPECT_FALSE(instance.errorString().isEmpty());
}

TEST_F(AgentInstanceTest, RunningCheckTrustsOnlyALockedFileOfTheAgentsExecutable)
{
    EXPECT_FALSE(AgentInstance::runningPid(m_pidFile, m_self).has_value()) << "no file";
    {
        AgentInstance instance(m_pidFile);
        ASSERT_EQ(instance.acquire(), AgentInstance::LockResult::acquired);
        EXPECT_EQ(AgentInstance::runningPid(m_pidFile, m_self), ::getpid());
        // This process is not named VelloranAgent, nor is it /bin/sh.
        EXPECT_FALSE(AgentInstance::runningPid(m_pidFile).has_value());
        EXPECT_FALSE(AgentInstance::runningPid(m_pidFile, QStringLiteral("/bin/sh")).has_value());

        // Each content is written over the still locked file: a pid no process has, text, a
        // negative number and an empty file all yield no pid.
        for (const QByteArray& content :
            { QByteArray("999999999\n"), QByteArray("garbage"), QByteArray("-1"), QByteArray() }) {
            QFile file(m_pidFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
            file.close();
            EXPECT_FALSE(AgentInstance::runningPid(m_pidFile, m_self).has_value()) << content.constData();
        }
    }
    // A file nobody locks names no agent, even when its pid is alive.
    ASSERT_TRUE(TestSupport::writeFile(m_pidFile, QByteArray::number(::getpid())));
    EXPECT_FALSE(AgentInstance::runningPid(m_pidFile, m_self).has_value());
    // stop follows the same rule and returns false for a file nobody locks.
    EXPECT_FALSE(AgentInstance::stop(m_pidFile, m_self));
}

TEST_F(AgentInstanceTest, ReleasingClearsThePid)
{
    {
        AgentInstance instance(m_pidFile);
        ASSERT_EQ(instance.acquire(), AgentInstance::LockResult::acquired);
    }
    EXPECT_TRUE(QFile::exists(m_pidFile));
    // The file stays on disk but holds no pid any more.
    EXPECT_TRUE(TestSupport::readFile(m_pidFile).isEmpty());
}

} // namespace
