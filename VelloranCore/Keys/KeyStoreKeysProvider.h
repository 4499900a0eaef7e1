#pragma once

#include "Platform/System/AgentProcess.h"
#include "Platform/System/LoginShell.h"
#include "Vaultine/KeyStoreService.h"
#include "VelloranCore/Keys/KeysProvider.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The keys of the key store (Vaultine), with their public-key files in ~/.ssh/velloran/, and the
// installation of the agent that serves them to ssh: its login item, its process and the line in the
// user's shell start-up file that points SSH_AUTH_SOCK at its socket.
class KeyStoreKeysProvider final : public KeysProvider {
public:
    // What the agent looks like from a new shell of the user.
    struct AgentInfo {
        bool isRunning = false;
        QString authSockEnv; // SSH_AUTH_SOCK as the login shell sets it; empty when unset
        QString shell; // path of the login shell; empty when the user database has none
        QString executable = {}; // the running agent's program; empty when none runs
        // Why the agent's socket is given to no program the application starts (another user could
        // put a socket of their own in its place); none when its folders are the user's own.
        std::optional<QString> untrustedSocketFolder = {};

        // The agent's socket path.
        static QString correctAuthSockPath();

        bool isAuthSockEnvCorrect() const { return authSockEnv == correctAuthSockPath(); }
        // "~/.zshrc", "~/.bashrc" or "~/.config/fish/config.fish" by the end of shell; nothing for
        // other shells.
        std::optional<QString> rcFileLocation() const;
        // The line that sets SSH_AUTH_SOCK for that shell: "export SSH_AUTH_SOCK=<path>" for zsh and
        // bash, "set -gx SSH_AUTH_SOCK <path>" for fish; the path quoted when the shell needs it.
        // Nothing for other shells, and for a path with a line break (it would not stay one line).
        std::optional<QString> authSockSetCommand() const;
        // Whether the running agent's program lies outside an installation's libexec folder (it was
        // installed from a build folder, and runs only while that folder stays).
        bool runsFromBuildFolder() const;
        // The lines removed when disabling: the command, and for fish also the older form
        // "set -x SSH_AUTH_SOCK=<path>".
        QStringList authSockCommandsToRemove() const;
        // rcFileLocation with "~" expanded (fish: under $XDG_CONFIG_HOME when set).
        std::optional<QString> rcFilePath() const;
    };

    // What an install or disable did: every step that failed, in words for the user (empty when all
    // was done), and the agent's state seen at the end.
    struct AgentActionResult {
        QStringList failures;
        AgentInfo info;
    };

    // Shows an alert (message, informative text) to the user; the application shows it on the main
    // thread.
    using AlertHandler = std::function<void(const QString& message, const QString& informativeText)>;

    struct Dependencies {
        const KeyStoreService* service = nullptr; // nullptr: KeyStoreService::shared()
        LoginShell loginShell;
        AgentProcess agent;
        AlertHandler alertHandler;
    };

    explicit KeyStoreKeysProvider(bool loadKeys);
    KeyStoreKeysProvider(bool loadKeys, Dependencies dependencies);
    ~KeyStoreKeysProvider() override;

    QString title() const override { return QStringLiteral("Key Store"); }
    bool isAvailable() const override;

    // The public-key file of a key title: <home>/.ssh/velloran/<title>.pub.
    static QUrl publicKeyURL(const QString& title);

    // Reads the key list again and publishes it; missing public-key files are then written in the
    // background (from a copy of the list).
    void loadKeys();

    // Makes a new key. Throws AppError::keychainAccess for a keyring failure; other errors of the key
    // store as it throws them.
    void create(const QString& title, bool authentication);

    bool containsKey(const QString& name) const;

    // Removes the key from the store and its public-key file; failures are logged.
    void deleteKey(const KeyInfo& key, const QList<ConfigFile*>& documents) override;

    // Runs the login shell (time-limited) and looks for the agent's process. Blocks for the shell.
    AgentInfo collectAgentInfo() const;
    // Registers the agent's login item, starts it unless it runs and waits until it answers on its
    // socket; only then adds the shell line (a line naming a dead socket breaks every ssh of every new
    // shell). A step that fails stops the install and undoes the login item; the failures are
    // returned. Never throws. Blocks while the agent starts and the login shell runs.
    AgentActionResult installAgent();
    // Removes the login item, stops the agent and removes the shell lines that installing writes
    // (exactly those). Never throws. Blocks while the login shell runs.
    AgentActionResult disableAgent();

    // The same three on a background queue, so the login shell never holds the main thread; done
    // runs on the main thread afterwards, alerts are shown there too. The work keeps its own copy of
    // the dependencies, so the provider may go away meanwhile.
    void collectAgentInfo(std::function<void(AgentInfo)> done) const;
    void installAgent(std::function<void(AgentActionResult)> done);
    void disableAgent(std::function<void(AgentActionResult)> done);

private:
    struct Shared;

    const KeyStoreService& service() const;
    void writeMissingPublicKeys();

    Dependencies m_dependencies;
    std::shared_ptr<Shared> m_shared;
};
