/*
 * Checks launchAndRead, which runs a program with its arguments and gives back its exit status and
 * its standard output and error as text, and launch, which hands back the running QProcess. Most
 * cases run small scripts through /bin/sh -c to produce a nonzero status, bytes that are not
 * UTF-8, a mebibyte on each stream, no input, a missing program, a signal and arguments full of
 * shell characters.
 */
#include "VelloranCore/Foundation/NSTask.h"
#include "tests/support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

NSTask::Result shell(const QString& script)
{
    return NSTask::launchAndRead("/bin/sh", { "-c", script });
}

TEST(NSTask, ReturnsStatusOutputAndErrorText)
{
    // Output and error are kept apart: "a" went to standard output and "b" to standard error.
    const NSTask::Result result = shell("printf a; printf b >&2; exit 3");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, QStringLiteral("a"));
    EXPECT_EQ(result.error, QStringLiteral("b"));

    const NSTask::Result silent = shell("exit 0");
    EXPECT_EQ(silent.status, 0);
    EXPECT_TRUE(silent.output.isEmpty());
    EXPECT_TRUE(silent.error.isEmpty());
}

TEST(NSTask, OutputThatIsNotUtf8BecomesEmpty)
{
    // The first two bytes are not valid UTF-8, so output comes back empty; standard error holds
    // valid UTF-8 and is decoded to the expected text.
    const NSTask::Result result = shell("printf '\\377\\376'; printf 'ok \\342\\234\\223' >&2");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_EQ(result.error, QStringLiteral("ok \u2713"));
}

TEST(NSTask, ChildWritingAMebibyteToEachStreamCompletes)
{
    // Far more than a pipe holds: a reader that waited for the exit before draining would stall.
    const NSTask::Result result = shell("head -c 1048576 /dev/zero | tr '\\0' a; "
                                        "head -c 1048576 /dev/zero | tr '\\0' b >&2; exit 0");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.size(), 1048576);
    EXPECT_EQ(result.error.size(), 1048576);
    EXPECT_EQ(result.output.count('a'), 1048576);
    EXPECT_EQ(result.error.count('b'), 1048576);
}

TEST(NSTask, StandardInputIsNeverAnOpenPipe)
{
    // cat copies its standard input until the end: with an open pipe it would never finish.
    const NSTask::Result result = NSTask::launchAndRead("/bin/cat", {});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.isEmpty());
}

TEST(NSTask, MissingProgramGivesAStatusAndAReason)
{
    const NSTask::Result direct = NSTask::launchAndRead("/nonexistent/velloran-no-such-program", { "x" });
    // A program that cannot be started gives status 127 and an error text naming its path.
    EXPECT_EQ(direct.status, 127);
    EXPECT_TRUE(direct.error.contains("/nonexistent/velloran-no-such-program")) << direct.error.toStdString();

    // Through env the failed lookup is env's own, so only a nonzero status and some error text are
    // expected.
    const NSTask::Result throughEnv = NSTask::launchAndRead("/usr/bin/env", { "velloran-no-such-program" });
    EXPECT_NE(throughEnv.status, 0);
    EXPECT_FALSE(throughEnv.error.isEmpty());
}

TEST(NSTask, ChildKilledByASignalReportsTheSignal)
{
    // A child ended by SIGTERM reports the signal's number as its status, not an exit code.
    EXPECT_EQ(shell("kill -TERM $$").status, SIGTERM);
}

TEST(NSTask, ArgumentsReachTheProgramAsTheyAre)
{
    // No shell stands between: $(id), spaces and backticks arrive as they are, and printf repeats
    // its format once per argument, giving one "|" after each.
    const NSTask::Result result = NSTask::launchAndRead("/usr/bin/env", { "printf", "%s|", "$(id)", "a b", "`x`;y" });
    EXPECT_EQ(result.output, QStringLiteral("$(id)|a b|`x`;y|"));
}

TEST(NSTask, LaunchReturnsARunningProcess)
{
    std::unique_ptr<QProcess> process = NSTask::launch("/bin/sh", { "-c", "exit 4" });
    // The wait is bounded by hangCapMs, so a child that never ends fails the test instead of
    // stalling it.
    ASSERT_TRUE(process->waitForFinished(TestSupport::hangCapMs));
    EXPECT_EQ(process->exitCode(), 4);
}

} // namespace
