/*
 * Tests for ChildProcess::run, mostly through the sh helper, which runs a /bin/sh script. Each
 * test sets a few fields of ChildProcess::Options and checks the matching fields of the Result:
 * captured output and error, exit status or signal, the time limit, start errors, environment
 * changes, inherited descriptors and the new session. Only the environment test changes this
 * process's own state, and it restores that state before it returns.
 */
#include "Platform/System/ChildProcess.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// Passes the script to /bin/sh -c and forwards the timeout and session flag unchanged. The tests
// that depend on a time limit pass one explicitly.
ChildProcess::Result sh(
    const QString& script, std::chrono::milliseconds timeout = std::chrono::milliseconds(0), bool newSession = false)
{
    ChildProcess::Options options;
    options.program = QStringLiteral("/bin/sh");
    options.arguments = { QStringLiteral("-c"), script };
    options.timeout = timeout;
    options.newSession = newSession;
    return ChildProcess::run(options);
}

} // namespace

TEST(ChildProcess, CollectsOutputErrorAndStatus)
{
    // Standard output and standard error are collected apart. Exit 3 comes back as status 3 with
    // crashed false, and any nonzero status makes succeeded() false.
    const auto result = sh(QStringLiteral("printf 'out'; printf 'err' >&2; exit 3"));
    EXPECT_EQ(result.output, "out");
    EXPECT_EQ(result.error, "err");
    EXPECT_EQ(result.status, 3);
    EXPECT_FALSE(result.crashed);
    EXPECT_FALSE(result.succeeded());
}

TEST(ChildProcess, ArgumentsAreNotInterpretedByAShell)
{
    ChildProcess::Options options;
    options.program = QStringLiteral("printf");
    // printf reuses its format for each argument, so the four arguments give "a b|", "$(id)|" and
    // "|" for the empty one. "$(id)" comes back literally, so no shell ran, and the empty QString
    // still arrives as an argument of its own.
    options.arguments = { QStringLiteral("%s|"), QStringLiteral("a b"), QStringLiteral("$(id)"), QString() };
    const auto result = ChildProcess::run(options);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output, "a b|$(id)||");
}

TEST(ChildProcess, StandardInputIsEmpty)
{
    // cat reads until end of input. "done" is printed only because the child's standard input ends
    // at once; an input left open would keep cat waiting.
    const auto result = sh(QStringLiteral("cat; echo done"));
    EXPECT_EQ(result.output, "done\n");
}

TEST(ChildProcess, LargeOutputOnBothPipesDoesNotBlock)
{
    // 300000 bytes on each stream is far beyond a pipe's usual buffer. A parent that drained one
    // pipe and waited for the other would deadlock with the child blocked in write.
    const auto result = sh(QStringLiteral("head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"));
    EXPECT_EQ(result.output.size(), 300000);
    EXPECT_EQ(result.error.size(), 300000);
}

TEST(ChildProcess, ReportsTheSignalThatEndedTheChild)
{
    // The shell sends SIGTERM to itself. When a signal ends the child, status carries the signal
    // number instead of an exit code.
    const auto result = sh(QStringLiteral("kill -TERM $$"));
    EXPECT_TRUE(result.crashed);
    EXPECT_EQ(result.status, SIGTERM);
}

TEST(ChildProcess, MissingProgramIsAStartError)
{
    ChildProcess::Options options;
    options.program = QStringLiteral("/nonexistent/program");
    // The program does not exist, so the result carries a startError, and no exit status counts as
    // success.
    const auto result = ChildProcess::run(options);
    EXPECT_FALSE(result.startError.isEmpty());
    EXPECT_FALSE(result.succeeded());
}

TEST(ChildProcess, EnvironmentChangesApplyToTheChildOnly)
{
    qputenv("VELLORAN_TEST_REMOVED", "present");
    ChildProcess::Options options;
    options.program = QStringLiteral("/bin/sh");
    options.arguments
        = { QStringLiteral("-c"), QStringLiteral("echo \"${VELLORAN_TEST_SET}-${VELLORAN_TEST_REMOVED}\"") };
    // A value with a space reaches the child as one value. A std::nullopt entry removes the
    // variable from the child's environment even though this process has it set.
    options.environment[QStringLiteral("VELLORAN_TEST_SET")] = QStringLiteral("x y");
    options.environment[QStringLiteral("VELLORAN_TEST_REMOVED")] = std::nullopt;
    const auto result = ChildProcess::run(options);
    EXPECT_EQ(result.output, "x y-\n");
    // The parent's own environment still holds the removed variable, so the change applied to the
    // child only.
    EXPECT_EQ(qgetenv("VELLORAN_TEST_REMOVED"), "present");
    qunsetenv("VELLORAN_TEST_REMOVED");
}

TEST(ChildProcess, InheritedDescriptorIsNumberedFromThreeAndOthersAreClosed)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Seven bytes, "secret\n", are written and the write end is closed, so the child's read on
    // descriptor 3 gets one line and then end of file.
    ASSERT_EQ(::write(fds[1], "secret\n", 7), 7);
    ::close(fds[1]);
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0); // not marked close-on-exec: must still not reach the child
    ChildProcess::Options options;
    options.program = QStringLiteral("/bin/sh");
    options.arguments = { QStringLiteral("-c"),
        QStringLiteral("read -r line <&3; echo \"$line\"; ls /proc/self/fd | sort -n | tr '\\n' ' '") };
    // fds[0] is the only descriptor passed on. It shows up in the child as descriptor 3 whatever
    // its number is here.
    options.inheritedDescriptors = { fds[0] };
    const auto result = ChildProcess::run(options);
    ::close(fds[0]);
    ::close(leaked[0]);
    ::close(leaked[1]);
    // mid(7) skips the 7 bytes of "secret\n", so what is counted is only the ls listing of
    // /proc/self/fd.
    EXPECT_TRUE(result.output.startsWith("secret\n")) << result.output.constData();
    // 0-2, the inherited 3, and the descriptor ls opens for /proc/self/fd.
    EXPECT_EQ(result.output.mid(7).trimmed().split(' ').size(), 5) << result.output.constData();
}

TEST(ChildProcess, TimeLimitKillsTheWholeSession)
{
    QElapsedTimer timer;
    timer.start();
    // The grandchild would keep the pipes open for a minute if the session were not killed.
    const auto result = sh(QStringLiteral("sleep 60 & echo started; wait"), std::chrono::milliseconds(300), true);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    // Output the child wrote before the kill is kept in the result, even though the run timed out.
    EXPECT_EQ(result.output, "started\n");
    // 30000 ms is far below the 60-second sleep, so a run that waited for the grandchild fails
    // here.
    EXPECT_LT(timer.elapsed(), 30000) << "the grandchild kept the pipes open";
}

TEST(ChildProcess, NewSessionHasNoControllingTerminal)
{
    // ps prints the shell's session id and echo prints its pid. With newSession set, the two are
    // equal because the shell leads its own session.
    const auto result = sh(QStringLiteral("ps -o sid= -p $$; echo $$"), std::chrono::milliseconds(5000), true);
    const QList<QByteArray> lines = result.output.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), lines[1].trimmed()) << "the child leads its own session";
}
