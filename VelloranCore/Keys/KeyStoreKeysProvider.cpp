/*
 * Lists the key store's secrets as KeyInfo entries whose public key is built on first use from the
 * secret's fields, publishes them, and then writes any missing public-key files under
 * ~/.ssh/velloran on a utility queue. The queue's worker reaches a mutex owned by the provider
 * through a weak pointer, so it does nothing once the provider is gone. The same provider installs
 * and disables the agent. install registers the login item, starts the agent and waits until it
 * answers, and only then adds an SSH_AUTH_SOCK line to the shell start-up file, recording that
 * file in Settings. disable removes the login item, stops the agent and removes exactly those
 * lines from the recorded files. collect runs the login shell to see what a new shell would set,
 * and each agent action has a blocking form and a background form that reports back on the main
 * thread.
 */
#include "KeyStoreKeysProvider.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/System/LoginItem.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/ShellQuote.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Keys/AgentSocket.h"
#include "VelloranCore/Keys/ShellStartupFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <unistd.h>

namespace {

const Logger& logger()
{
    // A function-local static, so the logger is built once, on first use, and that first use may
    // come from any thread.
    static const Logger instance = Logger::core(QStringLiteral("SecureEnclaveKeysProvider"));
    return instance;
}

const QLatin1String bashSuffix("/bash");
const QLatin1String zshSuffix("/zsh");
const QLatin1String fishSuffix("/fish");

enum class ShellKind { zsh, bash, fish, other };

// Goes by the path's ending alone: "/usr/local/bin/zsh" is zsh, while "/bin/rbash" and "/bin/ksh"
// are other because they do not end in "/bash" or "/zsh".
ShellKind shellKind(const QString& shell)
{
    if (shell.endsWith(zshSuffix)) {
        return ShellKind::zsh;
    }
    if (shell.endsWith(bashSuffix)) {
        return ShellKind::bash;
    }
    if (shell.endsWith(fishSuffix)) {
        return ShellKind::fish;
    }
    return ShellKind::other;
}

// Only a path made wholly of these characters goes bare; a space, a quote or a "$" forces quoting.
// The "+" means an empty path also counts as needing quotes.
bool needsQuotes(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    return !plain.match(path).hasMatch();
}

QString tr(const char* text)
{
    return QCoreApplication::translate("KeyStoreKeysProvider", text);
}

// Checks for any character below 0x20 plus DEL, not only line breaks; any one of them keeps the
// path out of a start-up file.
bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// How long a freshly started agent may take to answer on its socket.
constexpr int agentAnswerTimeoutMs = 5000;

// Inside fish single quotes only the backslash and the single quote are special, so those two are
// escaped. For example, /tmp/it's becomes '/tmp/it\'s'.
QString quotedForFish(const QString& path)
{
    if (!needsQuotes(path)) {
        return path;
    }
    QString quoted = path;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// The provider holds the only strong pointer, and workers hold weak ones. Once the provider is
// destroyed, a queued worker's lock fails and it writes nothing.
struct KeyStoreKeysProvider::Shared {
    std::mutex mutex; // serialises the background writers of public-key files
};

QString KeyStoreKeysProvider::AgentInfo::correctAuthSockPath()
{
    return AppPaths::agentSocketPath();
}

std::optional<QString> KeyStoreKeysProvider::AgentInfo::rcFileLocation() const
{
    switch (shellKind(shell)) {
    case ShellKind::zsh:
        return QStringLiteral("~/.zshrc");
    case ShellKind::bash:
        return QStringLiteral("~/.bashrc");
    case ShellKind::fish:
        return QStringLiteral("~/.config/fish/config.fish");
    case ShellKind::other:
        break;
    }
    return std::nullopt;
}

std::optional<QString> KeyStoreKeysProvider::AgentInfo::authSockSetCommand() const
{
    // This check runs before the shell is looked at, so no shell gets a command for such a path.
    if (hasControlCharacter(correctAuthSockPath())) {
        return std::nullopt;
    }
    switch (shellKind(shell)) {
    case ShellKind::zsh:
    case ShellKind::bash:
        // If ShellQuote::quoted gives nothing, zsh and bash fall through and get no command.
        if (const auto path = ShellQuote::quoted(correctAuthSockPath())) {
            return QStringLiteral("export SSH_AUTH_SOCK=") + *path;
        }
        break;
    case ShellKind::fish:
        // fish has no "name=value" form: "set -x SSH_AUTH_SOCK=..." fails as an invalid name.
        return QStringLiteral("set -gx SSH_AUTH_SOCK ") + quotedForFish(correctAuthSockPath());
    case ShellKind::other:
        break;
    }
    return std::nullopt;
}

// The current command comes first. For fish the older "name=value" form follows unquoted, exactly
// as it would have been written, because removal matches lines exactly.
QStringList KeyStoreKeysProvider::AgentInfo::authSockCommandsToRemove() const
{
    QStringList commands;
    if (const auto command = authSockSetCommand()) {
        commands << *command;
    }
    if (shellKind(shell) == ShellKind::fish) {
        commands << QStringLiteral("set -x SSH_AUTH_SOCK=") + correctAuthSockPath();
    }
    return commands;
}

bool KeyStoreKeysProvider::AgentInfo::runsFromBuildFolder() const
{
    // No running agent (empty executable) counts as not running from a build folder.
    return !executable.isEmpty() && !QFileInfo(executable).absolutePath().endsWith(QLatin1String("/libexec/velloran"));
}

std::optional<QString> KeyStoreKeysProvider::AgentInfo::rcFilePath() const
{
    const std::optional<QString> location = rcFileLocation();
    if (!location) {
        return std::nullopt;
    }
    // A relative or empty XDG_CONFIG_HOME is ignored, and ~/.config/fish/config.fish is used
    // instead.
    if (shellKind(shell) == ShellKind::fish) {
        // fish reads its configuration from $XDG_CONFIG_HOME/fish when that is set.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (QDir::isAbsolutePath(config)) {
            return QDir::cleanPath(config + QStringLiteral("/fish/config.fish"));
        }
    }
    // mid(2) drops the "~/" of the location. With home "/home/u", "~/.bashrc" becomes
    // "/home/u/.bashrc"; cleanPath also folds a doubled slash if the home ends in one.
    return QDir::cleanPath(Utils::homeDir() + QLatin1Char('/') + location->mid(2));
}

KeyStoreKeysProvider::KeyStoreKeysProvider(bool loadKeys)
    : KeyStoreKeysProvider(loadKeys, Dependencies())
{
}

KeyStoreKeysProvider::KeyStoreKeysProvider(bool load, Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
    , m_shared(std::make_shared<Shared>())
{
    if (load) {
        loadKeys();
    }
}

KeyStoreKeysProvider::~KeyStoreKeysProvider() = default;

const KeyStoreService& KeyStoreKeysProvider::service() const
{
    // An injected service takes precedence; without one, the process-wide shared service is used.
    return m_dependencies.service ? *m_dependencies.service : KeyStoreService::shared();
}

bool KeyStoreKeysProvider::isAvailable() const
{
    return service().isAvailable();
}

QUrl KeyStoreKeysProvider::publicKeyURL(const QString& title)
{
    // The title goes into the path as it is; loadKeys lists only keys whose title
    // KeyStoreService::isValidTitle accepts.
    return QUrl::fromLocalFile(Utils::homeDir() + QStringLiteral("/.ssh/velloran/") + title + QStringLiteral(".pub"));
}

void KeyStoreKeysProvider::loadKeys()
{
    if (!isAvailable()) {
        // An unavailable store publishes an empty list rather than leaving the last one in place.
        setKeys({});
        return;
    }
    QList<KeyInfo> keys;
    for (const KeyStoreService::Secret& secret : service().getSecrets()) {
        const std::optional<KeyType> type = KeyType::fromSecKey(secret);
        // A secret of a type fromSecKey does not know, or one with no label, is logged and left
        // out of the list.
        if (!type || secret.label.isEmpty()) {
            logger().error(QStringLiteral("Skipping a key item of unsupported type %1 with bits %2")
                               .arg(secret.keyType, QString::number(secret.sizeInBits)));
            continue;
        }
        // Any program of the user can add items to the keyring: a title such as "../id_ed25519" would
        // make the key's public file, and its later deletion, reach a file outside the key folder.
        if (!KeyStoreService::isValidTitle(secret.label)) {
            logger().error(QStringLiteral("Skipping a key item whose title is not a plain file name"));
            continue;
        }
        // An empty applicationLabel is passed as no key id, and deleteKey refuses a key without
        // one.
        const std::optional<QByteArray> keyId
            = secret.applicationLabel.isEmpty() ? std::nullopt : std::optional<QByteArray>(secret.applicationLabel);
        // The builder captures the secret's fields by value, so it stays usable after the list of
        // secrets is gone. It runs only when the key's public key is first asked for.
        keys.append(KeyInfo(secret.label, publicKeyURL(secret.label), std::nullopt, secret.creationDate,
            KeyInfo::StorageType::keyStore, [keyId, type = *type, point = secret.value, title = secret.label] {
                return OpenSSHPublicKey(keyId, type, point, title);
            }));
    }
    setKeys(keys);
    // Runs after setKeys so the worker's snapshot is the list just published.
    writeMissingPublicKeys();
}

void KeyStoreKeysProvider::writeMissingPublicKeys()
{
    // The worker gets its own copy of the list and of the service; the KeyInfo copies share their
    // (locked) public-key caches with the published list.
    const QList<KeyInfo> snapshot = keys();
    const KeyStoreService service = this->service();
    DispatchQueue::global(DispatchQueue::QualityOfService::utility)
        .async([weak = std::weak_ptr<Shared>(m_shared), snapshot, service] {
            // If the provider has been destroyed, nothing is written.
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared) {
                return;
            }
            // The lock keeps two workers from consecutive loads from writing the same file at
            // once.
            std::lock_guard lock(shared->mutex);
            for (const KeyInfo& key : snapshot) {
                if (QFileInfo::exists(key.publicKeyURL().toLocalFile())) {
                    continue;
                }
                // Nothing comes back when the builder failed; such a key simply gets no file.
                if (const auto publicKey = key.publicKey()) {
                    try {
                        service.savePublicKey(*publicKey, key.publicKeyURL());
                    } catch (...) {
                        // Tried again at the next loading.
                    }
                }
            }
        });
}

void KeyStoreKeysProvider::create(const QString& title, bool authentication)
{
    try {
        service().create(title, authentication, publicKeyURL(title));
    } catch (const KeyStoreService::Error& error) {
        // Only keyring (errSec) errors are turned into AppError::keychainAccess with their status;
        // every other case is rethrown unchanged.
        if (error.errorCase() == KeyStoreService::Error::Case::errSec) {
            throw AppError::keychainAccess(error.status());
        }
        throw;
    }
    // Reloads so the new key appears in the published list.
    loadKeys();
}

bool KeyStoreKeysProvider::containsKey(const QString& name) const
{
    const QList<KeyInfo> current = keys();
    // Titles are compared exactly and case-sensitively, against a copy of the published list.
    return std::any_of(current.begin(), current.end(), [&](const KeyInfo& key) { return key.title() == name; });
}

void KeyStoreKeysProvider::deleteKey(const KeyInfo& key, const QList<ConfigFile*>&)
{
    const std::optional<OpenSSHPublicKey> publicKey = key.publicKey();
    // The store is addressed by the key id carried in the public key, so a key whose public key
    // cannot be built, or has no id, stays where it is.
    if (!publicKey || !publicKey->keyId()) {
        logger().error(
            QStringLiteral("Cannot delete key ") + key.description() + QStringLiteral(" without enclave id."));
        return;
    }
    try {
        service().deleteKey(*publicKey->keyId());
    } catch (const KeyStoreService::Error& error) {
        const QString reason = error.errorCase() == KeyStoreService::Error::Case::errSec
            ? AppError::keychainAccess(error.status()).message()
            : QStringLiteral("unknown error ") + error.message();
        logger().error(QStringLiteral("Cannot delete key ") + key.description()
            + QStringLiteral(" from the key store, ") + reason);
        return;
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Cannot delete key ") + key.description()
            + QStringLiteral(" from the key store, unknown error ") + QString::fromUtf8(error.what()));
        return;
    }
    // The file goes only after the store deleted the key; a failed store deletion returns earlier
    // and leaves both in place.
    QFile::remove(key.publicKeyURL().toLocalFile());
    loadKeys();
}

namespace {

using AgentInfo = KeyStoreKeysProvider::AgentInfo;
using Dependencies = KeyStoreKeysProvider::Dependencies;

AgentInfo collect(const Dependencies& dependencies)
{
    AgentInfo info;
    info.shell = dependencies.loginShell.path();
    logger().debug([&] { return QStringLiteral("Collect agent info for shell=") + info.shell; });
    // The shell runs interactively (-i), so the start-up files that set SSH_AUTH_SOCK are read. On
    // a timeout, authSockEnv stays empty.
    const ChildProcess::Result result = dependencies.loginShell.run(
        { QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("printenv SSH_AUTH_SOCK") });
    if (result.timedOut) {
        logger().error(QStringLiteral("The login shell %1 did not finish in time").arg(info.shell));
    } else {
        QString value = QString::fromUtf8(result.output).trimmed();
        if (shellKind(info.shell) == ShellKind::zsh) {
            // zsh may print terminal title sequences (ending in BEL) around the value: keep what
            // follows the last BEL that is not at the very end.
            const auto trimBells = [](QString text) {
                while (text.startsWith(QChar(0x07))) {
                    text.remove(0, 1);
                }
                while (text.endsWith(QChar(0x07))) {
                    text.chop(1);
                }
                return text;
            };
            // For example, the output "T<BEL>/run/a.sock<BEL>" loses its trailing BEL, and the
            // text after the last remaining BEL is "/run/a.sock". Without any BEL, lastIndexOf
            // gives -1 and mid(0) keeps the whole value.
            value = trimBells(value);
            value = trimBells(value.mid(value.lastIndexOf(QChar(0x07)) + 1));
        }
        info.authSockEnv = value;
    }
    logger().debug([&] { return QStringLiteral("Collect agent info SSH_AUTH_SOCK=") + info.authSockEnv; });
    info.executable = dependencies.agent.runningExecutable();
    info.isRunning = !info.executable.isEmpty();
    if (info.isRunning) {
        // The socket folder is checked against this process's user only when an agent runs.
        info.untrustedSocketFolder
            = AgentSocket::untrustedFolder(dependencies.agent.socketPath(), AppPaths::homeFolder(), ::getuid());
    }
    return info;
}

using AgentActionResult = KeyStoreKeysProvider::AgentActionResult;

AgentActionResult install(const Dependencies& dependencies)
{
    AgentActionResult result;
    // Each failure is logged and recorded, and the agent's state is collected again, so the result
    // shows the state at the point where the install stopped.
    const auto failed = [&](const QString& failure) {
        logger().error(failure);
        result.failures.append(failure);
        result.info = collect(dependencies);
        return result;
    };
    const QString executable = dependencies.agent.executable();
    if (executable.isEmpty()) {
        const QString notFound = tr("VelloranAgent was not found. It is looked for beside the application and in "
                                    "the application's installation folder: %1.")
                                     .arg(AgentProcess::searchFolders().join(QStringLiteral(", ")));
        // The alert is optional; the failure is returned either way.
        if (dependencies.alertHandler) {
            dependencies.alertHandler(tr("Cannot install VelloranAgent"), notFound);
        }
        return failed(notFound);
    }
    QString error;
    const LoginItem item = LoginItem::agent(executable);
    // The login item comes first. If it cannot be written, nothing has been started.
    if (!item.setEnabled(true, &error)) {
        return failed(tr("The autostart entry of VelloranAgent cannot be written: %1").arg(error));
    }
    // Idempotent: an agent that already runs keeps running, so its socket stays in place.
    if (!dependencies.agent.start(&error) || !dependencies.agent.waitUntilAnswering(agentAnswerTimeoutMs, &error)) {
        // An entry that starts nothing usable at every login is worse than none.
        item.setEnabled(false);
        return failed(tr("VelloranAgent (%1) did not start: %2").arg(executable, error));
    }
    logger().debug([&] { return QStringLiteral("Running info VelloranAgent from url=") + executable; });

    // From here on the files this install writes to are recorded, none included: a line that was
    // there before (the user's own) is never one that disabling removes.
    Settings& settings = Settings::manager();
    // An empty list, unlike no record at all, makes a later disable remove lines only from files
    // recorded here.
    if (!settings.agentShellStartupFiles()) {
        settings.setAgentShellStartupFiles({});
    }
    const AgentInfo info = collect(dependencies);
    result.info = info;
    // When new shells already point at the socket, no line is written and no file is recorded.
    if (info.isAuthSockEnvCorrect()) {
        return result;
    }
    const auto location = info.rcFileLocation();
    const auto path = info.rcFilePath();
    // Shells other than zsh, bash and fish end the install without a failure.
    if (!location || !path) {
        // The panel shows what to set by hand for any other shell.
        logger().error(QStringLiteral("Cannot automatically set env SSH_AUTH_SOCK for shell ") + info.shell);
        return result;
    }
    const auto command = info.authSockSetCommand();
    // Reached for a socket path with a control character, or when zsh or bash quoting gives
    // nothing.
    if (!command) {
        return failed(tr("The agent's socket path “%1” holds a line break or another control character: it is not "
                         "written into %2.")
                          .arg(KeyStoreKeysProvider::AgentInfo::correctAuthSockPath(), *location));
    }
    bool added = false;
    if (!ShellStartupFile(*path).addLine(*command, &error, &added)) {
        logger().error(QStringLiteral("Cannot open shell config file at path ") + *location);
        return failed(tr("The line “%1” cannot be added to %2: %3").arg(*command, *location, error));
    }
    // The file is recorded only when addLine reports that it added the line, and only once however
    // many installs add to it.
    if (added) {
        QStringList files = settings.agentShellStartupFiles().value_or(QStringList());
        if (!files.contains(*path)) {
            files.append(*path);
            settings.setAgentShellStartupFiles(files);
        }
    }
    // Collected again so the result shows whether new shells now see the line.
    result.info = collect(dependencies);
    return result;
}

AgentActionResult disable(const Dependencies& dependencies)
{
    // Every step runs even after an earlier one fails; the failures accumulate.
    AgentActionResult result;
    QString error;
    if (!LoginItem::agent(dependencies.agent.executable()).setEnabled(false, &error)) {
        logger().error(error);
        result.failures.append(tr("The autostart entry of VelloranAgent cannot be removed: %1").arg(error));
    }
    dependencies.agent.stop();
    // The agent is checked again after stop, and a survivor is reported.
    if (dependencies.agent.isRunning()) {
        result.failures.append(tr("VelloranAgent is still running."));
    }

    // Only the lines installing writes go, whatever new shells report: after the agent stopped they
    // could only name a dead socket. They go from the files an install recorded writing to; a line
    // that was there before stays the user's. Without a record (an earlier version installed the
    // agent) they go from the current shell's start-up file.
    AgentInfo info = collect(dependencies);
    Settings& settings = Settings::manager();
    const std::optional<QStringList> recorded = settings.agentShellStartupFiles();
    QStringList commands;
    if (recorded) {
        // The shell may have changed since: the line of any shell, each one exactly as written.
        for (const char* shell : { "/bin/bash", "/bin/zsh", "/usr/bin/fish" }) {
            for (const QString& command :
                AgentInfo { false, {}, QString::fromLatin1(shell) }.authSockCommandsToRemove()) {
                if (!commands.contains(command)) {
                    commands.append(command);
                }
            }
        }
    } else {
        commands = info.authSockCommandsToRemove();
    }
    QStringList files;
    if (recorded) {
        files = *recorded;
    } else if (const auto path = info.rcFilePath()) {
        files = { *path };
    }
    QStringList kept;
    bool removed = false;
    for (const QString& file : files) {
        // A missing file is skipped, and since it is not added to kept, it also drops out of the
        // record.
        if (!QFileInfo::exists(file)) {
            continue;
        }
        if (!ShellStartupFile(file).removeLines(commands, &error)) {
            logger().error(QStringLiteral("Cannot update file ") + file + QStringLiteral(", error: ") + error);
            result.failures.append(tr("The SSH_AUTH_SOCK line cannot be removed from %1: %2").arg(file, error));
            // A file that could not be updated stays recorded, so a later disable tries it again.
            kept.append(file);
        } else {
            removed = true;
        }
    }
    // Recorded from now on, so that a later disable never falls back to removing by the shell alone.
    settings.setAgentShellStartupFiles(kept);
    // The shell is run again only when some line went and new shells still pointed at the socket;
    // otherwise the earlier state stands.
    if (removed && info.isAuthSockEnvCorrect()) {
        info = collect(dependencies);
    }
    if (info.isAuthSockEnvCorrect()) {
        result.failures.append(tr("New shells still set SSH_AUTH_SOCK to the agent's socket: remove that line from "
                                  "your shell's start-up files."));
    }
    result.info = info;
    return result;
}

// A copy of the dependencies for work on another thread: alerts go to the main thread.
Dependencies forBackground(const Dependencies& dependencies)
{
    // The copy carries the same service pointer and process objects. The alert handler is wrapped
    // so each alert is posted to the main queue, holding its own copy of the handler and texts.
    Dependencies copy = dependencies;
    if (copy.alertHandler) {
        copy.alertHandler = [handler = copy.alertHandler](const QString& message, const QString& informativeText) {
            DispatchQueue::main().async([handler, message, informativeText] { handler(message, informativeText); });
        };
    }
    return copy;
}

// The work runs on a user-initiated queue with a copy of the dependencies. Its result sits in a
// shared_ptr, so the main-queue task copies a pointer. A missing done skips the hop back.
template <class Result>
void runInBackground(
    const Dependencies& dependencies, std::function<Result(const Dependencies&)> work, std::function<void(Result)> done)
{
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([copy = forBackground(dependencies), work = std::move(work), done = std::move(done)] {
            auto result = std::make_shared<Result>(work(copy));
            if (done) {
                DispatchQueue::main().async([done, result] { done(*result); });
            }
        });
}

} // namespace

KeyStoreKeysProvider::AgentInfo KeyStoreKeysProvider::collectAgentInfo() const
{
    return collect(m_dependencies);
}

void KeyStoreKeysProvider::collectAgentInfo(std::function<void(AgentInfo)> done) const
{
    // The dependencies are copied at this call, and collect then runs on the background queue.
    runInBackground<AgentInfo>(m_dependencies, collect, std::move(done));
}

KeyStoreKeysProvider::AgentActionResult KeyStoreKeysProvider::installAgent()
{
    return install(m_dependencies);
}

void KeyStoreKeysProvider::installAgent(std::function<void(AgentActionResult)> done)
{
    runInBackground<AgentActionResult>(m_dependencies, install, std::move(done));
}

KeyStoreKeysProvider::AgentActionResult KeyStoreKeysProvider::disableAgent()
{
    return disable(m_dependencies);
}

void KeyStoreKeysProvider::disableAgent(std::function<void(AgentActionResult)> done)
{
    runInBackground<AgentActionResult>(m_dependencies, disable, std::move(done));
}
