#pragma once

#include <QString>

#include <functional>
#include <optional>

class HostConnection;

// Copying a public key to a host with ssh-copy-id. The command is built here; running it in a
// terminal belongs to the application's connector, which the keys manager is handed as its runner.
// Runs are made on workers, never on the GUI thread.
class SshCopyIdLauncher {
public:
    struct Result {
        enum class Kind {
            launched, // a terminal runs the command
            failed, // the terminal could not be started; `error` says why
            noTerminal, // no terminal can take commands: the user gets the command to copy
        };
        Kind kind = Kind::noTerminal;
        QString error;
    };
    // statusFile: where the terminal writes the command's exit status once it has ended; empty when
    // nobody waits for it.
    using Runner = std::function<Result(const HostConnection& host, const QString& command, const QString& statusFile)>;
    // Starts the terminal application named by its desktop-file id, for the user to paste a command
    // into; false, with the reason in `error`, when it cannot.
    using TerminalStarter = std::function<bool(const QString& desktopId, QString* error)>;

    // "ssh-copy-id -f -i <key> [-p <port>] [<user>@]<host>", each value one shell word; none when a
    // value cannot be passed safely (a host or user starting with "-", a NUL).
    static std::optional<QString> command(const HostConnection& host, const QString& publicKeyPath);

    // Runs the command with the runner (blocking; call it on a worker). Without a runner the result is
    // noTerminal. statusFile: where the command's exit status is to be written once it has ended
    // (ExitStatusWatcher::statusFile()); empty when nobody waits for it.
    static Result run(
        const Runner& runner, const HostConnection& host, const QString& command, const QString& statusFile = {});
};
