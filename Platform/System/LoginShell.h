#pragma once

#include "Platform/System/ChildProcess.h"

#include <QString>
#include <QStringList>

#include <chrono>

// The user's login shell, run as a child process to learn what a new shell of the user sees.
//
// The shell runs in a session of its own with standard input from /dev/null, so it cannot stop on
// the terminal or wait for input, and with a time limit after which it and everything it started
// are killed: a start-up file that hangs costs the caller at most that long.
class LoginShell final {
public:
    static constexpr std::chrono::milliseconds defaultTimeout { 10000 };

    // The login shell of the current user from the user database; empty when the user has no entry.
    static QString userShell();

    explicit LoginShell(QString path = userShell(), std::chrono::milliseconds timeout = defaultTimeout);

    const QString& path() const { return m_path; }

    // Runs the shell with the arguments and waits for it (at most the time limit). An empty path
    // gives a result with a start error.
    ChildProcess::Result run(const QStringList& arguments) const;

private:
    QString m_path;
    std::chrono::milliseconds m_timeout;
};
