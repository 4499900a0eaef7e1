#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

// Runs a program with an argument vector (never through a shell) and collects what it prints.
//
// Standard input is /dev/null, so a child that reads it sees the end at once instead of hanging.
// Output and error are read concurrently, so a chatty child never blocks on a full pipe. With a time
// limit the child (its whole process group when it runs in a session of its own) is killed once the
// limit passes. Safe to call from any thread.
class ChildProcess final {
public:
    struct Options {
        QString program; // absolute path, or a name looked up in PATH
        QStringList arguments; // argv[1...]
        // Variables set (value) or removed (nullopt) on top of this process's environment.
        std::map<QString, std::optional<QString>> environment;
        // Descriptors of this process handed to the child, where they become 3, 4, ... in this order.
        // Every other descriptor above 2 is closed in the child.
        std::vector<int> inheritedDescriptors;
        // Runs the child in a new session (setsid): it has no controlling terminal, and it and
        // everything it starts are killed together when the time limit passes.
        bool newSession = false;
        // Zero: wait as long as it takes.
        std::chrono::milliseconds timeout { 0 };
    };

    struct Result {
        // Exit status; for a child ended by a signal, the signal number.
        int status = -1;
        bool crashed = false; // ended by a signal
        bool timedOut = false; // killed because the time limit passed
        QString startError; // non-empty when the program could not be started at all
        QByteArray output;
        QByteArray error;

        bool succeeded() const { return startError.isEmpty() && !crashed && !timedOut && status == 0; }
    };

    static Result run(const Options& options);
};
