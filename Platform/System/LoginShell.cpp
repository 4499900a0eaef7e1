/*
 * Looks up the current user's shell in the user database and runs it as a child process in a new
 * session with a time limit, so a start-up file that hangs cannot block the caller indefinitely.
 */
#include "LoginShell.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>
#include <vector>

QString LoginShell::userShell()
{
    // getpwuid_r: this may run on a worker thread.
    passwd entry {};
    passwd* found = nullptr;
    // A fixed buffer: if the entry needs more room, getpwuid_r fails with a nonzero return, and
    // the user is treated as having no shell.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell) {
        return {};
    }
    return QFile::decodeName(found->pw_shell);
}

LoginShell::LoginShell(QString path, std::chrono::milliseconds timeout)
    : m_path(std::move(path))
    , m_timeout(timeout)
{
}

ChildProcess::Result LoginShell::run(const QStringList& arguments) const
{
    // Returns a start error without starting anything, so an empty path never reaches ChildProcess
    // as a program name.
    if (m_path.isEmpty()) {
        ChildProcess::Result result;
        result.startError = QStringLiteral("The user has no login shell");
        return result;
    }
    ChildProcess::Options options;
    options.program = m_path;
    options.arguments = arguments;
    // The new session detaches the shell from the caller's terminal, so it cannot stop on it.
    options.newSession = true;
    options.timeout = m_timeout;
    return ChildProcess::run(options);
}
