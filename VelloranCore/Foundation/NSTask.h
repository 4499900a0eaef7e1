#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

// Runs external programs. The program is always a path and its arguments a list, never a shell text.
class NSTask {
public:
    // What a finished child left behind.
    struct Result {
        // The exit status, or the number of the signal that ended the child. A program that could not be
        // started at all gives 127, as a shell does.
        qint64 status = 0;
        // Everything the child wrote to standard output, as UTF-8; empty when the bytes are not UTF-8.
        QString output;
        // Everything it wrote to standard error, decoded the same way; for a program that could not be
        // started, the reason.
        QString error;
    };

    // Runs the program to completion and returns its result; blocks the calling thread until the child
    // has exited. Both output pipes are drained while the child runs, so any amount of output arrives.
    // The child's standard input is /dev/null: it runs in the background and must never wait for, or
    // take, input meant for the terminal that started the application. Never throws.
    static Result launchAndRead(const QString& process, const QStringList& with);

    // Starts the program and returns the running process at once; it shares the caller's standard
    // input, output and error. Nothing is started (and the process reports an error) when the program
    // cannot be run.
    static std::unique_ptr<QProcess> launch(const QString& process, const QStringList& with);
};
