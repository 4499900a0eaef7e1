#include "TestPaths.h"

#include "Platform/System/AgentProcess.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(AgentProcess, StartingTwiceLeavesOneAgentAndStopEndsIt)
{
    TestSupport::TempHome home;
    const QString log = home.filePath(QStringLiteral("agent.log"));
    qputenv("VELLORAN_FAKE_AGENT_LOG", QFile::encodeName(log));
    const AgentProcess agent(QStringLiteral(FAKE_AGENT));
    EXPECT_FALSE(agent.isRunning());

    QString error;
    ASSERT_TRUE(agent.start(&error)) << error.toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return agent.isRunning(); }, std::chrono::seconds(10)));
    // Running already: nothing new is started, so the running agent's socket stays untouched.
    ASSERT_TRUE(agent.start(&error));
    // Two starts racing each other still leave one agent: the second one gives up on the lock.
    ASSERT_TRUE(agent.stop());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !agent.isRunning(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(agent.start());
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return TestSupport::readFile(log).count('\n') >= 2 && agent.isRunning(); }, std::chrono::seconds(10)));
    // Wait a little for a possible straggler of the racing pair.
    TestSupport::waitUntil([&] { return TestSupport::readFile(log).count('\n') >= 3; }, std::chrono::seconds(2));
    const QByteArray lines = TestSupport::readFile(log);
    EXPECT_EQ(lines.count("acquired"), 2) << lines.constData();
    EXPECT_LE(lines.count("refused"), 1) << lines.constData();

    EXPECT_TRUE(agent.stop());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !agent.isRunning(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(agent.stop()) << "nothing left to stop";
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
