#pragma once

#include "VelloranCore/Network/HostConnection.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class ConfigEntry;
class ConnectionCommand;
class PassphraseProvider;
class ScriptService;

// The one routine that opens a host in the user's terminal. Every way of connecting (the sidebar, the
// tray menu, search results, the known-hosts editor, scripting, handed-in URLs) builds a
// HostConnection and calls open() on the application's connector, which the wiring makes at start-up.
//
// open() only decides between a new tab and a new window and returns; the rest runs on a worker:
// the command and the terminal are chosen, the host's ports are knocked and its ssh port is given up
// to two seconds to open, and the command is handed to the terminal: a URL command as a URL to a
// terminal that handles ssh:// (GNOME Terminal and Konsole do not: they run `ssh <url>`), a command
// line through the terminal's script. A host with a stored password has its command run inside the
// connect wrapper, and the password port is armed with the password's account: the password itself
// never appears in an argument list, the environment or a log. Whatever keeps a connection from
// opening is shown to the user as a notification that names the cause, or in the window when no
// notification service answers. A command that fails keeps its terminal open until Enter is pressed.
class HostConnector {
public:
    // What the connector uses of the rest of the application; tests put stand-ins here.
    struct Services {
        // The scripts; ScriptService::shared() when none.
        ScriptService* scripts = nullptr;
        // The password port; PassphraseProvider::shared() when none.
        PassphraseProvider* passwords = nullptr;
        // Tells the user something went wrong; a desktop notification when none, and when no
        // notification service answers, showInWindow.
        std::function<void(const QString& title, const QString& body)> notify;
        // Shows a failure that no notification service took (in a window); only logged when none.
        std::function<void(const QString& title, const QString& body)> showInWindow = {};
        // The socket of the application's agent that the programs started get as SSH_AUTH_SOCK; none
        // leaves their environment as it is. AgentSocket::installedAndAnswering() when not set.
        std::function<std::optional<QString>()> agentSocket = {};
        // The main file of the document an entry (by its entryURL) belongs to; runs on the GUI thread.
        // No -F is passed when not set.
        std::function<std::optional<QString>(const QUrl& entryURL)> configFileOf = {};
    };

    // How long a knocked host's ssh port is given to open, and how its checks are repeated.
    static constexpr std::chrono::milliseconds portWaitTimeout { 2000 };
    static constexpr std::chrono::milliseconds checkRetryDelay { 300 };
    static constexpr int maxCheckRetries = 5;

    HostConnector();
    explicit HostConnector(Services services);

    // Opens the connection on a worker and returns at once. optionKey: whether Alt chose the alternate
    // command (a new window when tabs are the default); none reads the keyboard.
    void open(const HostConnection& connection, std::optional<bool> optionKey = std::nullopt);

    // The background part of a connection; blocks until the terminal was started or the attempt
    // failed. configFile: the main file of the connection's document, passed to ssh with -F unless it
    // is the user's standard config. Never call it on the GUI thread.
    void launch(
        const HostConnection& connection, bool blankWindow, const std::optional<QString>& configFile = std::nullopt);

    // Runs a command line (such as the one sshCopyId() gives) for the host `alias` in a new tab of the
    // user's terminal (GNOME Terminal or Konsole), on a worker; failures are notified as for open().
    void runCommand(const QString& commandLine, const QString& alias);
    enum class Launch { started, failed, noTerminal };
    // Runs a command line in a new tab of the user's terminal as runCommand() does, but waits until the
    // terminal was started and tells the caller instead of the user; `cause` says why it failed. Once
    // the command has ended, its exit status is written to `statusFile` (when given). Blocks: never
    // call it on the GUI thread.
    Launch runCommandAndWait(const QString& commandLine, QString* cause, const QString& statusFile = {});
    // Runs a program with its arguments, each passed on as one word (no shell), in a new tab of the
    // same terminal, on a worker; failures to start it are notified under `failureTitle`. False, with
    // nothing run, when no installed terminal can run programs.
    bool runProgram(const QStringList& program, const QString& failureTitle);

    // The ssh options that make a connection reach what the user looks at: -F with the document's main
    // file unless it is ~/.ssh/config (both compared with links resolved), and -p with the port of a
    // bare host without an entry (a known host such as "[h.example]:2222") when the command does not
    // name the port itself.
    static QStringList sshOptions(
        const HostConnection& connection, const ConnectionCommand& command, const std::optional<QString>& configFile);
    // A shell program (/bin/sh -c TEXT [ARGUMENT...]) whose `ssh` runs with the ssh options; any other
    // program, or no options, as it is.
    static QStringList withSshOptions(QStringList shellProgram, const QStringList& sshOptions);
    // The file given with -F in the ssh options, if any.
    static std::optional<QString> optionFile(const QStringList& sshOptions);

    // The ssh-copy-id command line that copies the key file's public key to the entry's host: the path
    // (with "~/" expanded) and every value quoted for the shell. None when a value cannot be used
    // (it begins with "-" or holds NUL).
    static std::optional<QString> sshCopyId(const ConfigEntry& entry, const QString& keyPath);

private:
    ScriptService& scripts() const;
    PassphraseProvider& passwords() const;
    void warnAboutAliases(const QString& alias, const ConnectionCommand& command) const;
    // Knocks the open sequence and waits up to portWaitTimeout for the ssh port.
    void knockAndWait(const HostConnection& connection) const;
    // Runs the program in the terminal through its script; reports failures under the title.
    void runInTerminal(
        const QString& terminal, bool blankWindow, const QStringList& program, const QString& failureTitle) const;
    // Runs the program in the terminal through its script; why it could not be started, none when it was.
    std::optional<QString> startInTerminal(
        const QString& terminal, bool blankWindow, const QStringList& program, const QString& statusFile = {}) const;
    // The SSH_AUTH_SOCK assignment for the programs started, empty when their environment stays as it is.
    QStringList agentEnvironment() const;
    void openURL(const QString& terminal, const QUrl& url, const QString& alias) const;
    // Tells the user that the connection to the alias failed, and why.
    void fail(const QString& alias, const QString& cause) const;
    void notifyFailure(const QString& title, const QString& cause) const;

    Services m_services;
};
