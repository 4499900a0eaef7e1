#pragma once

#include "KeysManager/KeyEntry.h"
#include "KeysManager/SshCopyIdLauncher.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Store/ObjectID.h"
#include "VelloranCore/Keys/FileSystemKeysProvider.h"
#include "VelloranCore/Keys/KeyStoreKeysProvider.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ConfigFile;

// The model of the keys manager window: the keys of the key folders and of the key store, the
// selected key, and the operations the window starts (delete, create, copy to hosts, select by
// title, edit the key folders, install or disable the agent).
//
// The providers live on a worker of their own: listing folders, asking whether the key store is
// there (up to 1.5 s), reading keys and creating them (which may wait for the keyring to be unlocked)
// never hold the window. The GUI thread keeps copies of the lists, with every public key already
// read. The selection is kept as the key's storage and public-key file, never as a listed value (each
// listing makes new values), so after every reload it still names the same key, or none when that
// key is gone.
class KeysManagerContext : public QObject {
    Q_OBJECT

public:
    using AgentInfo = KeyStoreKeysProvider::AgentInfo;
    using AgentActionResult = KeyStoreKeysProvider::AgentActionResult;
    using Location = FileSystemKeysProvider::Location;

    // The two providers, made on the context's worker by the factory.
    struct Providers {
        std::unique_ptr<KeyStoreKeysProvider> keyStore;
        std::unique_ptr<FileSystemKeysProvider> fileSystem;
    };
    // Makes the providers for the key locations (called on the worker).
    using ProvidersFactory = std::function<Providers(const QList<Location>& locations)>;

    // The agent's state and its two actions, each running in the background and answering on the GUI
    // thread.
    struct AgentBackend {
        std::function<void(std::function<void(AgentInfo)>)> collect;
        std::function<void(std::function<void(AgentActionResult)>)> install;
        std::function<void(std::function<void(AgentActionResult)>)> disable;
    };

    // The application's open configurations, the main one first.
    using Configurations = std::function<QList<ConfigFile*>()>;

    // A host that can receive a key.
    struct Host {
        ObjectID id;
        QString alias;
        QString comment;
    };

    // The application's providers and the core's agent functions. sshCopyId: runs the ssh-copy-id
    // commands in a terminal (none: there is no terminal to run them in). configurations: where a
    // deleted key's IdentityFile options go from and the hosts a key is copied to come from (none: no
    // configuration is open).
    explicit KeysManagerContext(
        SshCopyIdLauncher::Runner sshCopyId = {}, Configurations configurations = {}, QObject* parent = nullptr);
    KeysManagerContext(ProvidersFactory providers, AgentBackend agent, SshCopyIdLauncher::Runner sshCopyId = {},
        Configurations configurations = {}, QObject* parent = nullptr);
    ~KeysManagerContext() override;

    static ProvidersFactory defaultProvidersFactory();

    // True once the first listing has arrived.
    bool isLoaded() const { return m_loaded; }
    // True while work on the keys runs.
    bool isBusy() const { return m_pending > 0; }
    bool isKeyStoreAvailable() const { return m_keyStoreAvailable; }
    const QList<KeyEntry>& keyStoreKeys() const { return m_keyStoreKeys; }
    const QList<KeyEntry>& fileSystemKeys() const { return m_fileSystemKeys; }
    const QList<Location>& locations() const { return m_locations; }

    std::optional<KeyEntry> selectedKey() const;
    void setSelectedKey(const std::optional<KeyInfo>& key);
    // The listed key that is the same key as `key` (same storage, same public-key file).
    std::optional<KeyEntry> entryFor(const KeyInfo& key) const;

    // Lists both providers again.
    void reload();
    // Shows the given keys as if they had been listed, public keys read at once (pictures of the
    // window; the providers are left alone).
    void presentKeys(bool keyStoreAvailable, const QList<KeyInfo>& keyStoreKeys, const QList<KeyInfo>& fileSystemKeys);
    // Deletes the key; the selection moves to the key that takes its place, else the provider's new
    // last key, else none. A file key's IdentityFile options go from the open configurations.
    // Failures are reported through errorOccurred.
    void deleteKey(const KeyInfo& key);
    // Selects the key-store key with exactly that title, else the file key after listing the folders
    // again; nothing when none has it.
    void selectKey(const QString& title);
    bool containsKeyStoreKey(const QString& title) const;
    // Creates a key-store key, then selects it. done gets the error text, none on success.
    void createKeyStoreKey(
        const QString& title, bool authentication, std::function<void(const std::optional<QString>& error)> done);
    // Stores the key folders and lists them.
    void setLocations(const QList<Location>& locations);

    // The hosts of the first open configuration that can be used for a connection, sorted by alias.
    QList<Host> sshCopyIdHosts() const;
    // Copies the selected key's public key to the hosts (ssh-copy-id in a terminal, on a worker); each
    // host whose ssh-copy-id ended with status 0 gets the key as IdentityFile. Failures (a terminal
    // that cannot start, a copy that failed) are reported; a host without a terminal that takes
    // commands gets the command to copy (copyCommandReady). copyFinished comes once every terminal
    // has started; each copy's outcome follows when its command ends.
    void sshCopyId(const QList<ObjectID>& hosts);

    const std::optional<AgentInfo>& agentInfo() const { return m_agentInfo; }
    bool isAgentBusy() const { return m_agentBusy; }
    // What went wrong in the last install or disable; empty when it did everything.
    const QStringList& agentFailures() const { return m_agentFailures; }
    // Collects the agent's state in the background; only the newest collection lands.
    void refreshAgent();
    void installAgent();
    void disableAgent();

signals:
    void keysChanged();
    void selectedKeyChanged();
    void busyChanged();
    void agentInfoChanged();
    void errorOccurred(const QString& message, const QString& informativeText);
    // No terminal can take the command: the user copies it from the command sheet.
    void copyCommandReady(const QString& command);
    // A copy to hosts has ended (every host handled).
    void copyFinished();

private:
    struct Listing;
    struct State;

    // Runs work with the providers on the worker, then `apply` with its result on the GUI thread.
    template <class Work, class Apply> void schedule(Work work, Apply apply);
    void publish(const Listing& listing);
    // Publishes the listing, then reports the failures that came with it.
    void publishReportingErrors(const Listing& listing);
    // The providers' keys as listed now, with the failures met while listing them.
    static Listing listingOf(Providers& providers, const QStringList& errors = {});
    void setBusy(int delta);
    // A copy's ssh-copy-id has ended with the status: on 0 the host gets the key as IdentityFile.
    void copyEnded(const QPointer<ConfigFile>& document, const ObjectID& id, const QString& alias,
        const QString& identityPath, int status);
    // Marks the agent busy while an install or disable runs, then collects its new state.
    void runAgentAction(const std::function<void(std::function<void(AgentActionResult)>)>& action);

    std::shared_ptr<State> m_state;
    DispatchQueue m_queue;
    AgentBackend m_agent;
    SshCopyIdLauncher::Runner m_sshCopyId;
    Configurations m_configurations;
    bool m_loaded = false;
    int m_pending = 0;
    bool m_keyStoreAvailable = false;
    QList<KeyEntry> m_keyStoreKeys;
    QList<KeyEntry> m_fileSystemKeys;
    QList<Location> m_locations;
    std::optional<std::pair<KeyInfo::StorageType, QUrl>> m_selection;
    std::optional<AgentInfo> m_agentInfo;
    quint64 m_agentGeneration = 0;
    bool m_agentBusy = false;
    QStringList m_agentFailures;
};
