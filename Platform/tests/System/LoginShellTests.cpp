/*
 * Tests LoginShell with small /bin/sh scripts that stand in for the user's shell. They check that
 * the arguments are passed through unchanged, that the time limit kills a shell that keeps
 * waiting, and that an empty or missing shell path gives a start error.
 */
#include "Platform/System/LoginShell.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes the shebang line followed by the body, then makes the file owner-executable so it can be
// run directly as the shell.
QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(LoginShell, UserShellComesFromTheUserDatabase)
{
    const QString shell = LoginShell::userShell();
    // The user database may give no shell, so an empty string is accepted. Any shell it does give
    // must be an absolute path.
    EXPECT_TRUE(shell.isEmpty() || shell.startsWith(QLatin1Char('/')));
}

TEST(LoginShell, RunsTheShellWithTheArguments)
{
    QTemporaryDir dir;
    const LoginShell shell(writeScript(dir, QStringLiteral("bash"), "printf '%s|' \"$@\"\n"));
    // The script prints each argument followed by "|", so the output shows the arguments arrive in
    // order, with "printenv X" kept as one argument.
    const auto result = shell.run({ QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("printenv X") });
    EXPECT_EQ(result.output, "-i|-c|printenv X|");
}

TEST(LoginShell, AShellThatWaitsIsKilledAtTheTimeLimit)
{
    QTemporaryDir dir;
    // Reads its input (empty) and then waits, as an rc file that hangs would.
    const LoginShell shell(writeScript(dir, QStringLiteral("zsh"), "cat; sleep 30\n"), std::chrono::milliseconds(300));
    QElapsedTimer timer;
    timer.start();
    const auto result = shell.run({});
    EXPECT_TRUE(result.timedOut);
    EXPECT_LT(timer.elapsed(), 20000) << "the shell was not killed";
}

TEST(LoginShell, EmptyOrMissingShellFailsWithoutStopping)
{
    // Neither an empty path nor a missing program starts anything; each comes back with a
    // startError.
    EXPECT_FALSE(LoginShell(QString()).run({}).startError.isEmpty());
    EXPECT_FALSE(LoginShell(QStringLiteral("/nonexistent/fish")).run({}).startError.isEmpty());
}
