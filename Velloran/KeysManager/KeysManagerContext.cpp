/*
 * Keeps the keys manager window's model: the key-store and key-folder lists, the selected key, and
 * the background work that changes them. Every key operation goes through schedule, which runs
 * work with the providers on the context's own queue and applies the resulting Listing on the GUI
 * thread through publish. The providers and the cached key-store answer sit in a shared State, so
 * queued work keeps them alive even if the context is destroyed first. Copying to hosts runs
 * ssh-copy-id on a global queue and finishes per host through ExitStatusWatcher and copyEnded,
 * while agent actions use a generation counter so that only the newest answer lands.
 */
#include "KeysManager/KeysManagerContext.h"

#include "KeysManager/ExitStatusWatcher.h"
#include "KeysManager/SshCopyIdLauncher.h"

#include "Platform/System/AgentProcess.h"
#include "Vaultine/KeyStoreService.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

namespace {

Logger logger()
{
    return Logger::app(QStringLiteral("KeysManagerContext"));
}

// Builds the text for errorOccurred. An AppError gives its localized description, followed by a
// space and the recovery suggestion when there is one. A KeyStoreService::Error gives its message,
// and any other exception gives what() decoded as local 8-bit text.
QString describe(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        const QString suggestion = appError->recoverySuggestion();
        return suggestion.isEmpty() ? appError->localizedDescription()
                                    : appError->localizedDescription() + QLatin1Char(' ') + suggestion;
    }
    if (const auto* vaultError = dynamic_cast<const KeyStoreService::Error*>(&error)) {
        return vaultError->message();
    }
    return QString::fromLocal8Bit(error.what());
}

// Linear search by isSameKey that returns the first match's position, or -1 when the key is not
// listed.
int indexOf(const QList<KeyEntry>& list, const KeyInfo& key)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).isSameKey(key)) {
            return int(i);
        }
    }
    return -1;
}

} // namespace

// One pass of listing, carried from the worker to the GUI thread by value. available stays false
// unless the key store answered during that pass.
struct KeysManagerContext::Listing {
    bool available = false;
    QList<KeyEntry> keyStore;
    QList<KeyEntry> fileSystem;
    QStringList errors;
};

// Owned through a shared_ptr that each scheduled job captures, so the providers outlive the
// context while work is still queued. Only the worker touches factory output and the cached
// answer.
struct KeysManagerContext::State {
    ProvidersFactory factory;
    Providers made;
    std::optional<bool> available;

    // Calls the factory lazily, on the worker, the first time a job needs providers. The test is
    // on the file-system provider, so a factory that returns none is asked again by the next job.
    Providers& providers(const QList<Location>& locations)
    {
        if (!made.fileSystem) {
            made = factory(locations);
        }
        return made;
    }

    // Whether the key store answers; asked once, since asking may take a while.
    bool isAvailable()
    {
        // The first answer is kept for the State's whole life, so a key store that appears later
        // is not seen through this method. With no key-store provider the answer is false.
        if (!available) {
            available = made.keyStore && made.keyStore->isAvailable();
        }
        return *available;
    }
};

KeysManagerContext::ProvidersFactory KeysManagerContext::defaultProvidersFactory()
{
    // The default factory builds both providers. The key-store provider receives the same false
    // flag that the constructor passes to its agent-only provider.
    return [](const QList<Location>& locations) {
        Providers providers;
        providers.keyStore = std::make_unique<KeyStoreKeysProvider>(false);
        providers.fileSystem = std::make_unique<FileSystemKeysProvider>(locations);
        return providers;
    };
}

// Passes an empty AgentBackend, so the other constructor builds the agent functions itself.
KeysManagerContext::KeysManagerContext(
    SshCopyIdLauncher::Runner sshCopyId, Configurations configurations, QObject* parent)
    : KeysManagerContext(defaultProvidersFactory(), {}, std::move(sshCopyId), std::move(configurations), parent)
{
}

KeysManagerContext::KeysManagerContext(ProvidersFactory providers, AgentBackend agent,
    SshCopyIdLauncher::Runner sshCopyId, Configurations configurations, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
    , m_queue(QStringLiteral("org.quorvex.osx.velloran.keys-manager"))
    , m_agent(std::move(agent))
    , m_sshCopyId(std::move(sshCopyId))
    , m_configurations(std::move(configurations))
{
    // With no configurations given, an empty list stands in, so later calls can invoke
    // m_configurations without testing it first.
    if (!m_configurations) {
        m_configurations = [] { return QList<ConfigFile*>(); };
    }
    m_state->factory = std::move(providers);
    if (!m_agent.collect) {
        // The agent's functions of the core, on a provider of their own that lists nothing: they only
        // use its login shell and agent process, and run on the core's background queue. Their
        // failures are shown in the agent panel.
        auto provider = std::make_shared<KeyStoreKeysProvider>(false, KeyStoreKeysProvider::Dependencies());
        // All three lambdas share one provider through shared_ptr, so it lives as long as any copy
        // of them does.
        m_agent.collect
            = [provider](std::function<void(AgentInfo)> done) { provider->collectAgentInfo(std::move(done)); };
        m_agent.install
            = [provider](std::function<void(AgentActionResult)> done) { provider->installAgent(std::move(done)); };
        m_agent.disable
            = [provider](std::function<void(AgentActionResult)> done) { provider->disableAgent(std::move(done)); };
    }
    // Must run before reload: schedule captures m_locations, and the first factory call uses it.
    m_locations = Settings::manager().identityKeysLocations<Location>();
    reload();
}

KeysManagerContext::~KeysManagerContext() = default;

// The worker job copies m_state and m_locations, so it sees the locations as they were when it was
// scheduled. The GUI half is skipped when the context is gone, and apply runs after the busy count
// drops.
template <class Work, class Apply> void KeysManagerContext::schedule(Work work, Apply apply)
{
    setBusy(+1);
    QPointer<KeysManagerContext> self(this);
    m_queue.async([state = m_state, locations = m_locations, self, work, apply]() mutable {
        Providers& providers = state->providers(locations);
        auto result = work(providers, *state);
        DispatchQueue::main().async([self, apply, result]() mutable {
            if (!self) {
                return;
            }
            self->setBusy(-1);
            apply(*self, result);
        });
    });
}

// busyChanged fires only when the count crosses zero. Going 0→1 emits and 1→2 stays silent; 2→1
// stays silent and 1→0 emits again.
void KeysManagerContext::setBusy(int delta)
{
    const bool was = isBusy();
    m_pending += delta;
    if (was != isBusy()) {
        emit busyChanged();
    }
}

// Keys are read only from providers that exist, and the key store only when it answers now. That
// check asks the provider directly rather than through State's cached answer.
KeysManagerContext::Listing KeysManagerContext::listingOf(Providers& providers, const QStringList& errors)
{
    Listing listing;
    listing.errors = errors;
    if (providers.keyStore && providers.keyStore->isAvailable()) {
        listing.available = true;
        listing.keyStore = KeyEntry::load(providers.keyStore->keys());
    }
    if (providers.fileSystem) {
        listing.fileSystem = KeyEntry::load(providers.fileSystem->keys());
    }
    return listing;
}

void KeysManagerContext::reload()
{
    // Each provider's reload failure is recorded separately, so one failing provider still leaves
    // the other's keys listed. The failures are reported after the listing has been published.
    schedule(
        [](Providers& providers, State& state) {
            QStringList errors;
            if (state.isAvailable()) {
                try {
                    providers.keyStore->loadKeys();
                } catch (const std::exception& error) {
                    errors.append(describe(error));
                }
            }
            try {
                providers.fileSystem->reloadKeys();
            } catch (const std::exception& error) {
                errors.append(describe(error));
            }
            return listingOf(providers, errors);
        },
        [](KeysManagerContext& self, const Listing& listing) { self.publishReportingErrors(listing); });
}

void KeysManagerContext::presentKeys(
    bool keyStoreAvailable, const QList<KeyInfo>& keyStoreKeys, const QList<KeyInfo>& fileSystemKeys)
{
    // Never touches the queue or the busy count, so the lists change at once on the calling
    // thread.
    Listing listing;
    listing.available = keyStoreAvailable;
    listing.keyStore = KeyEntry::load(keyStoreKeys);
    listing.fileSystem = KeyEntry::load(fileSystemKeys);
    publish(listing);
}

void KeysManagerContext::publishReportingErrors(const Listing& listing)
{
    publish(listing);
    if (!listing.errors.isEmpty()) {
        emit errorOccurred(tr("Some keys cannot be listed"), listing.errors.join(QLatin1Char('\n')));
    }
}

void KeysManagerContext::publish(const Listing& listing)
{
    // The selection is resolved against the old lists before they are replaced, so the comparison
    // after the swap can detect a change.
    const std::optional<KeyEntry> before = selectedKey();
    m_loaded = true;
    m_keyStoreAvailable = listing.available;
    m_keyStoreKeys = listing.keyStore;
    m_fileSystemKeys = listing.fileSystem;
    emit keysChanged();
    const std::optional<KeyEntry> after = selectedKey();
    // The selection names a key, not a listed value: it follows the key into the new lists.
    if (!after) {
        m_selection.reset();
    }
    // Selection changes are compared by key id. For example, a selected key that is still listed
    // after the reload emits nothing, while one that has disappeared goes from a value to none and
    // emits.
    if (before.has_value() != after.has_value() || (before && before->info.id() != after->info.id())) {
        emit selectedKeyChanged();
    }
}

std::optional<KeyEntry> KeysManagerContext::entryFor(const KeyInfo& key) const
{
    // Only the list matching the key's storage type is searched. A file key never matches a
    // key-store entry, even when both share a public-key file.
    const QList<KeyEntry>& list
        = key.storageType() == KeyInfo::StorageType::keyStore ? m_keyStoreKeys : m_fileSystemKeys;
    const int index = indexOf(list, key);
    return index < 0 ? std::nullopt : std::optional<KeyEntry>(list.at(index));
}

std::optional<KeyEntry> KeysManagerContext::selectedKey() const
{
    if (!m_selection) {
        return std::nullopt;
    }
    const QList<KeyEntry>& list
        = m_selection->first == KeyInfo::StorageType::keyStore ? m_keyStoreKeys : m_fileSystemKeys;
    for (const KeyEntry& entry : list) {
        // Matching on the public-key URL within the stored storage list lets the selection survive
        // reloads that build fresh KeyEntry values.
        if (entry.info.publicKeyURL() == m_selection->second) {
            return entry;
        }
    }
    return std::nullopt;
}

void KeysManagerContext::setSelectedKey(const std::optional<KeyInfo>& key)
{
    const std::optional<KeyEntry> before = selectedKey();
    // A key that is not listed clears the selection instead of keeping an unknown key, so
    // selectedKey never names anything outside the lists.
    if (key && entryFor(*key)) {
        m_selection = std::pair(key->storageType(), key->publicKeyURL());
    } else {
        m_selection.reset();
    }
    const std::optional<KeyEntry> after = selectedKey();
    if (before.has_value() != after.has_value() || (before && !before->isSameKey(after->info))) {
        emit selectedKeyChanged();
    }
}

void KeysManagerContext::deleteKey(const KeyInfo& key)
{
    const bool inKeyStore = key.storageType() == KeyInfo::StorageType::keyStore;
    // The position is taken now, from the lists the window shows, and is used after the delete to
    // choose the next selection. A key that is not listed starts no work.
    const int index = indexOf(inKeyStore ? m_keyStoreKeys : m_fileSystemKeys, key);
    if (index < 0) {
        return;
    }
    struct Outcome {
        Listing listing;
        QString error;
    };
    schedule(
        [key, inKeyStore](Providers& providers, State&) {
            Outcome outcome;
            QStringList errors;
            if (inKeyStore) {
                // Key-store deletion is checked by listing again. A key still present afterwards
                // becomes the error, even if the call returned normally.
                providers.keyStore->deleteKey(key, {});
                const QList<KeyInfo> left = providers.keyStore->keys();
                if (std::any_of(
                        left.begin(), left.end(), [&](const KeyInfo& k) { return KeyEntry::isSameKey(k, key); })) {
                    outcome.error = tr("The key store did not delete the key.");
                }
            } else if (!key.privateKeyURL()) {
                outcome.error = tr("The key has no private key file.");
            } else {
                // Qt uses the home trash only when the data folder above it exists.
                QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
                // The private file is trashed first, then the public one. A file that is already
                // missing is skipped, and the first failure stops the loop, so the public file
                // stays if the private one could not be moved.
                for (const QString& path : { key.privateKeyURL()->toLocalFile(), key.publicKeyURL().toLocalFile() }) {
                    QFile file(path);
                    if (file.exists() && !file.moveToTrash()) {
                        outcome.error = tr("“%1” cannot be moved to the trash: %2").arg(path, file.errorString());
                        break;
                    }
                }
                try {
                    // The folders are listed again even after a trash failure, so the published
                    // listing shows whichever files did go.
                    providers.fileSystem->reloadKeys();
                } catch (const std::exception& error) {
                    errors.append(describe(error));
                }
            }
            outcome.listing = listingOf(providers, errors);
            return outcome;
        },
        [key, inKeyStore, index](KeysManagerContext& self, const Outcome& outcome) {
            // Options are removed only after a successful deletion of a file key. A key-store key
            // leaves the configurations as they are.
            if (outcome.error.isEmpty() && !inKeyStore) {
                // The configurations live on the GUI thread: their IdentityFile options go here.
                for (ConfigFile* document : self.m_configurations()) {
                    // A read-only configuration takes no change; its lines stay as they are.
                    if (Store* store = document->managedObjectContext(); store && !document->isReadOnly()) {
                        try {
                            FileSystemKeysProvider::removeIdentityFileOptions(
                                key.privateKeyURL()->toLocalFile(), *store);
                        } catch (const std::exception& error) {
                            logger().error(error);
                        }
                    }
                }
            }
            // Published before any error is reported, so the lists and selection match the
            // providers even when the delete failed.
            self.publish(outcome.listing);
            if (!outcome.error.isEmpty()) {
                emit self.errorOccurred(tr("The key “%1” cannot be deleted").arg(key.title()), outcome.error);
                return;
            }
            const QList<KeyEntry>& list = inKeyStore ? self.m_keyStoreKeys : self.m_fileSystemKeys;
            // The old position picks the successor. For example, deleting index 1 of [a, b, c]
            // leaves [a, c], and index 1 now selects c. Deleting c at index 2 leaves two keys, so
            // the new last key, b, is selected.
            if (index < list.size()) {
                self.setSelectedKey(list.at(index).info);
            } else if (!list.isEmpty()) {
                self.setSelectedKey(list.last().info);
            } else {
                self.setSelectedKey(std::nullopt);
            }
        });
}

void KeysManagerContext::selectKey(const QString& title)
{
    // The key store is searched first, using the lists already published, so a match selects at
    // once without any background work.
    for (const KeyEntry& entry : std::as_const(m_keyStoreKeys)) {
        if (entry.info.title() == title) {
            setSelectedKey(entry.info);
            return;
        }
    }
    schedule(
        [](Providers& providers, State&) {
            try {
                // A reload failure is only logged here and not reported. The search then runs on
                // whatever the folder provider still lists.
                providers.fileSystem->reloadKeys();
            } catch (const std::exception& error) {
                logger().error(error);
            }
            return listingOf(providers);
        },
        [title](KeysManagerContext& self, const Listing& listing) {
            self.publish(listing);
            // The first folder key whose title matches exactly is selected. When none matches, the
            // selection stays as publish left it.
            for (const KeyEntry& entry : std::as_const(self.m_fileSystemKeys)) {
                if (entry.info.title() == title) {
                    self.setSelectedKey(entry.info);
                    return;
                }
            }
        });
}

bool KeysManagerContext::containsKeyStoreKey(const QString& title) const
{
    return std::any_of(m_keyStoreKeys.begin(), m_keyStoreKeys.end(),
        [&](const KeyEntry& entry) { return entry.info.title() == title; });
}

void KeysManagerContext::createKeyStoreKey(
    const QString& title, bool authentication, std::function<void(const std::optional<QString>& error)> done)
{
    struct Outcome {
        Listing listing;
        std::optional<QString> error;
    };
    schedule(
        [title, authentication](Providers& providers, State& state) {
            Outcome outcome;
            // When the key store does not answer, nothing is listed, and the empty listing in this
            // outcome is never published.
            if (!state.isAvailable()) {
                outcome.error = tr("The key store is not available: no Secret Service answers.");
                return outcome;
            }
            try {
                providers.keyStore->create(title, authentication);
            } catch (const std::exception& error) {
                logger().error(error);
                outcome.error = describe(error);
            }
            outcome.listing = listingOf(providers);
            return outcome;
        },
        [title, done](KeysManagerContext& self, const Outcome& outcome) {
            // A listing is published only when it is real: either the key store answered, or
            // creation succeeded. This keeps a failed attempt from clearing the shown lists.
            if (outcome.listing.available || !outcome.error) {
                self.publish(outcome.listing);
            }
            if (!outcome.error) {
                // The new key is looked up by its title. If another key-store key already has that
                // title, the first one listed is selected instead.
                self.selectKey(title);
            }
            // done runs after the selection attempt, on the GUI thread. It receives the error
            // text, or nullopt on success.
            if (done) {
                done(outcome.error);
            }
        });
}

void KeysManagerContext::setLocations(const QList<Location>& locations)
{
    // The locations are stored before scheduling, so this job and every later job capture the new
    // list. A fresh folder provider then replaces the old one on the worker.
    Settings::manager().setIdentityKeysLocations(locations);
    m_locations = locations;
    schedule(
        [locations](Providers& providers, State&) {
            QStringList errors;
            providers.fileSystem = std::make_unique<FileSystemKeysProvider>(locations);
            try {
                providers.fileSystem->reloadKeys();
            } catch (const std::exception& error) {
                errors.append(describe(error));
            }
            return listingOf(providers, errors);
        },
        [](KeysManagerContext& self, const Listing& listing) { self.publishReportingErrors(listing); });
    // Emitted at once for the new locations(); the keys themselves arrive later through
    // publishReportingErrors.
    emit keysChanged();
}

QList<KeysManagerContext::Host> KeysManagerContext::sshCopyIdHosts() const
{
    QList<Host> hosts;
    // Only the first configuration supplies hosts, and value(0) returns null when none is open.
    ConfigFile* document = m_configurations().value(0);
    if (!document) {
        return hosts;
    }
    for (const ConfigEntry* entry : document->fetch(FetchConfiguration<>::activeNonGroupEntriesSorted().fetchRequest)) {
        if (entry->canBeUsedForConnection()) {
            // Only the first line of the trimmed comment is kept. For example, "  web\nold "
            // becomes "web".
            const QString comment = entry->comment().value_or(QString()).trimmed();
            hosts.append({ entry->objectID(), entry->alias(), comment.section(QLatin1Char('\n'), 0, 0) });
        }
    }
    return hosts;
}

void KeysManagerContext::sshCopyId(const QList<ObjectID>& hostIds)
{
    // The copy silently does nothing when there is no selection, when a file key has no private
    // key file, or when no configuration is open.
    const std::optional<KeyEntry> key = selectedKey();
    if (!key) {
        return;
    }
    const bool inKeyStore = key->info.storageType() == KeyInfo::StorageType::keyStore;
    if (!inKeyStore && !key->info.privateKeyURL()) {
        return;
    }
    const QString publicPath = Utils::normalizePath(key->info.publicKeyURL().toLocalFile());
    // The path written to IdentityFile afterwards is the private file for a folder key and the
    // public file for a key-store key. In both cases the path is normalized.
    const QString identityPath
        = inKeyStore ? publicPath : Utils::normalizePath(key->info.privateKeyURL()->toLocalFile());
    QPointer<ConfigFile> document = m_configurations().value(0);
    if (!document) {
        return;
    }
    struct Job {
        ObjectID id;
        QString alias;
        std::optional<HostConnection> host;
        std::optional<QString> command;
        // Waits for the command's exit status in a folder of its own, made here before the run.
        QPointer<ExitStatusWatcher> watcher = {};
        QString statusFile = {};
        QString folderError = {};
    };
    QList<Job> jobs;
    for (const ObjectID& id : hostIds) {
        if (const ConfigEntry* entry = document->configEntry(id)) {
            const HostConnection host(*entry);
            // command is empty when the host cannot be turned into a command. Such a job is still
            // kept, so its failure is reported under its alias.
            Job job { id, entry->alias(), host, SshCopyIdLauncher::command(host, publicPath) };
            if (job.command) {
                // Watchers are made on the GUI thread and parented to the context; the worker only
                // reads the status file path. An empty path, together with errorString, means the
                // watcher's folder could not be made.
                job.watcher = new ExitStatusWatcher(this);
                job.statusFile = job.watcher->statusFile();
                job.folderError = job.watcher->errorString();
            }
            jobs.append(job);
        }
    }
    QPointer<KeysManagerContext> self(this);
    setBusy(+1);
    // Jobs run one after another on the global queue, each waiting only for its terminal to
    // launch. The runner is copied in, so the worker never reaches the context.
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([self, document, jobs, identityPath, runner = m_sshCopyId] {
            QList<std::pair<Job, SshCopyIdLauncher::Result>> results;
            for (const Job& job : jobs) {
                SshCopyIdLauncher::Result result;
                if (!job.command) {
                    result = { SshCopyIdLauncher::Result::Kind::failed,
                        tr("Its host name or user cannot be passed to a command.") };
                } else if (job.statusFile.isEmpty()) {
                    result = { SshCopyIdLauncher::Result::Kind::failed,
                        tr("No folder for the command's result can be made: %1").arg(job.folderError) };
                } else {
                    result = SshCopyIdLauncher::run(runner, *job.host, *job.command, job.statusFile);
                }
                results.append({ job, result });
            }
            DispatchQueue::main().async([self, document, results, identityPath] {
                if (!self) {
                    return;
                }
                // The busy count covers only the launching. Copies that are still running in
                // terminals no longer count as busy.
                self->setBusy(-1);
                QStringList failures;
                for (const auto& [job, result] : results) {
                    // Only a launched job keeps its watcher, which now waits for the exit status.
                    // Every other watcher is deleted here.
                    if (job.watcher && result.kind != SshCopyIdLauncher::Result::Kind::launched) {
                        delete job.watcher;
                    }
                    switch (result.kind) {
                    case SshCopyIdLauncher::Result::Kind::launched:
                        // The key is the host's only once ssh-copy-id has copied it: its exit status says so.
                        if (job.watcher) {
                            // The connection uses self as its context, so it is dropped when the
                            // context is destroyed. Once the command ends, copyEnded receives the
                            // status.
                            QObject::connect(job.watcher, &ExitStatusWatcher::finished, self,
                                [self, document, job, identityPath](int status) {
                                    self->copyEnded(document, job.id, job.alias, identityPath, status);
                                });
                            job.watcher->start();
                        }
                        break;
                    case SshCopyIdLauncher::Result::Kind::failed:
                        logger().error(QStringLiteral("SSH-copy-id command=") + job.command.value_or(QString())
                            + QStringLiteral(" failed ") + result.error);
                        failures.append(job.alias + QStringLiteral(": ") + result.error);
                        break;
                    case SshCopyIdLauncher::Result::Kind::noTerminal:
                        // Reached only for a job that had a command, because jobs without one are
                        // given the failed kind on the worker.
                        emit self->copyCommandReady(*job.command);
                        break;
                    }
                }
                if (!failures.isEmpty()) {
                    emit self->errorOccurred(
                        tr("The public key cannot be copied to every host"), failures.join(QLatin1Char('\n')));
                }
                // Emitted after every job has been handled, while launched copies may still be
                // running.
                emit self->copyFinished();
            });
        });
}

void KeysManagerContext::copyEnded(const QPointer<ConfigFile>& document, const ObjectID& id, const QString& alias,
    const QString& identityPath, int status)
{
    // A non-zero status changes nothing in the configuration and is reported with the status
    // number.
    if (status != 0) {
        logger().error(QStringLiteral("SSH-copy-id for ") + alias + QStringLiteral(" ended with status ")
            + QString::number(status));
        emit errorOccurred(tr("The public key was not copied to %1").arg(alias),
            tr("ssh-copy-id ended with status %1; its terminal shows why. The host's options were not changed.")
                .arg(status));
        return;
    }
    // The entry may have gone while ssh-copy-id ran: look it up again.
    ConfigEntry* entry = document ? document->configEntry(id) : nullptr;
    QString failure;
    if (!entry) {
        failure = tr("%1: the host was removed meanwhile.").arg(alias);
    } else if (const EntryEdit::Result added = EntryEdit::addLiteralOption(*entry, Keyword::IdentityFile, identityPath);
               !added.done()) {
        failure = alias + QStringLiteral(": ") + added.refusal;
    }
    if (!failure.isEmpty()) {
        emit errorOccurred(tr("The public key was copied, but the host was not changed"), failure);
    }
}

void KeysManagerContext::refreshAgent()
{
    // Every call takes a new generation, and only the answer that still carries the current one is
    // stored. For example, refreshes A (generation 1) and B (generation 2) can finish in either
    // order, and A's answer is always dropped.
    const quint64 generation = ++m_agentGeneration;
    QPointer<KeysManagerContext> self(this);
    m_agent.collect([self, generation](AgentInfo info) {
        // A collection that started before a newer one, or before an install or disable, is stale.
        if (!self || generation != self->m_agentGeneration) {
            return;
        }
        self->m_agentInfo = info;
        emit self->agentInfoChanged();
    });
}

void KeysManagerContext::installAgent()
{
    runAgentAction(m_agent.install);
}

void KeysManagerContext::disableAgent()
{
    runAgentAction(m_agent.disable);
}

void KeysManagerContext::runAgentAction(const std::function<void(std::function<void(AgentActionResult)>)>& action)
{
    // A second install or disable is ignored while one runs; it does not queue behind it.
    if (m_agentBusy) {
        return;
    }
    // Any collection still running describes the agent as it was before the action.
    ++m_agentGeneration;
    m_agentBusy = true;
    m_agentFailures.clear();
    // Emitted before the action starts, so the window can show the busy state and the cleared
    // failures.
    emit agentInfoChanged();
    QPointer<KeysManagerContext> self(this);
    action([self](const AgentActionResult& result) {
        if (!self) {
            return;
        }
        // The action ends by looking at the agent: that state is shown at once, with no second run of
        // the login shell.
        ++self->m_agentGeneration;
        self->m_agentBusy = false;
        self->m_agentFailures = result.failures;
        self->m_agentInfo = result.info;
        emit self->agentInfoChanged();
    });
}
