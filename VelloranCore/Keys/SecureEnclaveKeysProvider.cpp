/*
 * Feeds the keys manager with keys from the secure enclave service and manages the SSH agent that
 * serves them. loadKeys turns the service's secrets into KeyInfo entries, skipping unsupported
 * types and unsafe titles. It publishes them, then writes any missing public-key files on a
 * background queue. create and deleteKey change the enclave and reload. The agent functions enable
 * the login item, start or stop the agent, ask the login shell for SSH_AUTH_SOCK, and add or
 * remove the export line in the shell's startup file. Each of these has a synchronous form and a
 * background form whose completion runs on the main thread.
 */
#include "SecureEnclaveKeysProvider.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/System/LoginItem.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/ShellQuote.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Keys/ShellStartupFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::core(QStringLiteral("SecureEnclaveKeysProvider"));
    return instance;
}

// Matched against the end of the shell path, so "/bin/zsh" and "/opt/homebrew/bin/zsh" both count.
// A bare "zsh" with no slash matches nothing.
const QLatin1String bashSuffix("/bash");
const QLatin1String zshSuffix("/zsh");
const QLatin1String fishSuffix("/fish");

enum class ShellKind { zsh, bash, fish, other };

// Example: "/usr/local/bin/fish" is fish. "/bin/sh" and "/bin/tcsh" are other, and other has no rc
// file or command.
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

bool needsQuotes(const QString& path)
{
    // The + needs at least one character, so an empty path also needs quotes and comes out as ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    return !plain.match(path).hasMatch();
}

// Inside fish single quotes only the backslash and the single quote are special. Backslashes are
// doubled first so that the backslashes added for quotes are not doubled again. Example: "/a
// b/it's" becomes '/a b/it\'s'.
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

struct SecureEnclaveKeysProvider::Shared {
    std::mutex mutex; // serialises the background writers of public-key files
};

QString SecureEnclaveKeysProvider::AgentInfo::correctAuthSockPath()
{
    return AppPaths::agentSocketPath();
}

std::optional<QString> SecureEnclaveKeysProvider::AgentInfo::rcFileLocation() const
{
    // These are home-relative "~/" forms, used in messages; rcFilePath gives the real path.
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

std::optional<QString> SecureEnclaveKeysProvider::AgentInfo::authSockSetCommand() const
{
    switch (shellKind(shell)) {
    case ShellKind::zsh:
    case ShellKind::bash:
        // When ShellQuote::quoted gives nothing, the break leads to nullopt, and install then logs
        // that it cannot set the variable.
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

QStringList SecureEnclaveKeysProvider::AgentInfo::authSockCommandsToRemove() const
{
    QStringList commands;
    // For fish the list also holds the unquoted "set -x SSH_AUTH_SOCK=path" form, so lines of that
    // shape are removed as well.
    if (const auto command = authSockSetCommand()) {
        commands << *command;
    }
    if (shellKind(shell) == ShellKind::fish) {
        commands << QStringLiteral("set -x SSH_AUTH_SOCK=") + correctAuthSockPath();
    }
    return commands;
}

std::optional<QString> SecureEnclaveKeysProvider::AgentInfo::rcFilePath() const
{
    const std::optional<QString> location = rcFileLocation();
    if (!location) {
        return std::nullopt;
    }
    if (shellKind(shell) == ShellKind::fish) {
        // fish reads its configuration from $XDG_CONFIG_HOME/fish when that is set.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // Only an absolute XDG_CONFIG_HOME is honoured. For example, "/x/cfg" gives
        // "/x/cfg/fish/config.fish", while an empty or relative value falls back to the home
        // folder.
        if (QDir::isAbsolutePath(config)) {
            return QDir::cleanPath(config + QStringLiteral("/fish/config.fish"));
        }
    }
    // mid(2) drops the "~/": "~/.zshrc" becomes home + "/.zshrc", and cleanPath folds any doubled
    // slash.
    return QDir::cleanPath(Utils::homeDir() + QLatin1Char('/') + location->mid(2));
}

SecureEnclaveKeysProvider::SecureEnclaveKeysProvider(bool loadKeys)
    : SecureEnclaveKeysProvider(loadKeys, Dependencies())
{
}

SecureEnclaveKeysProvider::SecureEnclaveKeysProvider(bool load, Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
    , m_shared(std::make_shared<Shared>())
{
    // Loading here publishes the list synchronously and queues the background public-key writer.
    if (load) {
        loadKeys();
    }
}

SecureEnclaveKeysProvider::~SecureEnclaveKeysProvider() = default;

const SecureEnclaveService& SecureEnclaveKeysProvider::service() const
{
    // A null injected service means the shared one, looked up again on each call.
    return m_dependencies.service ? *m_dependencies.service : SecureEnclaveService::shared();
}

bool SecureEnclaveKeysProvider::isAvailable() const
{
    return service().isAvailable();
}

QUrl SecureEnclaveKeysProvider::publicKeyURL(const QString& title)
{
    return QUrl::fromLocalFile(Utils::homeDir() + QStringLiteral("/.ssh/velloran/") + title + QStringLiteral(".pub"));
}

void SecureEnclaveKeysProvider::loadKeys()
{
    // An empty list is published even when the enclave cannot be used, so subscribers do not keep
    // a previous list.
    if (!isAvailable()) {
        setKeys({});
        return;
    }
    QList<KeyInfo> keys;
    for (const SecureEnclaveService::Secret& secret : service().getSecrets()) {
        const std::optional<KeyType> type = KeyType::fromSecKey(secret);
        // An empty label is skipped too, although the log line names only the type and the size.
        if (!type || secret.label.isEmpty()) {
            logger().error(QStringLiteral("Skipping a key item of unsupported type %1 with bits %2")
                               .arg(secret.keyType)
                               .arg(secret.sizeInBits));
            continue;
        }
        // Any program of the user can add items to the keyring: a title such as "../id_ed25519" would
        // make the key's public file, and its later deletion, reach a file outside the key folder.
        if (!SecureEnclaveService::isValidTitle(secret.label)) {
            logger().error(QStringLiteral("Skipping a key item whose title is not a plain file name"));
            continue;
        }
        // An empty application label gives no key id, and deleteKey later refuses a key without
        // one.
        const std::optional<QByteArray> keyId
            = secret.applicationLabel.isEmpty() ? std::nullopt : std::optional<QByteArray>(secret.applicationLabel);
        // The public key is built only when the entry is asked for it. The closure captures copies
        // of the id, type, point and title, so it does not depend on this loop.
        keys.append(KeyInfo(secret.label, publicKeyURL(secret.label), std::nullopt, secret.creationDate,
            KeyInfo::StorageType::secureEnclave, [keyId, type = *type, point = secret.value, title = secret.label] {
                return OpenSSHPublicKey(keyId, type, point, title);
            }));
    }
    setKeys(keys);
    // Called after setKeys so that keys() in the writer returns this new list.
    writeMissingPublicKeys();
}

void SecureEnclaveKeysProvider::writeMissingPublicKeys()
{
    // The worker gets its own copy of the list and of the service; the KeyInfo copies share their
    // (locked) public-key caches with the published list.
    const QList<KeyInfo> snapshot = keys();
    // The worker uses its own copy of the service and the list, so it does not reach into this
    // provider, which may be destroyed first.
    const SecureEnclaveService service = this->service();
    DispatchQueue::global(DispatchQueue::QualityOfService::utility)
        .async([weak = std::weak_ptr<Shared>(m_shared), snapshot, service] {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared) {
                return;
            }
            // Writers queued by successive loads run one at a time. A later writer then finds the
            // files already made and skips them at the existence check.
            std::lock_guard lock(shared->mutex);
            for (const KeyInfo& key : snapshot) {
                if (QFileInfo::exists(key.publicKeyURL().toLocalFile())) {
                    continue;
                }
                // Keys whose public key cannot be built are skipped without a log line.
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

void SecureEnclaveKeysProvider::create(const QString& title, bool authentication)
{
    try {
        // The service writes the public-key file itself, at the same path loadKeys would use.
        service().create(title, authentication, publicKeyURL(title));
    } catch (const SecureEnclaveService::Error& error) {
        // Only the errSec case becomes AppError::keychainAccess with its status; any other service
        // error is rethrown as it is.
        if (error.errorCase() == SecureEnclaveService::Error::Case::errSec) {
            throw AppError::keychainAccess(error.status());
        }
        throw;
    }
    // Reached only on success. The new key then appears in the list, and a missing public file is
    // written again.
    loadKeys();
}

bool SecureEnclaveKeysProvider::containsKey(const QString& name) const
{
    const QList<KeyInfo> current = keys();
    return std::any_of(current.begin(), current.end(), [&](const KeyInfo& key) { return key.title() == name; });
}

void SecureEnclaveKeysProvider::deleteKey(const KeyInfo& key, const QList<ConfigFile*>&)
{
    const std::optional<OpenSSHPublicKey> publicKey = key.publicKey();
    // Without the enclave id the item cannot be addressed, so nothing is deleted and the list
    // stays as it was.
    if (!publicKey || !publicKey->keyId()) {
        logger().error(
            QStringLiteral("Cannot delete key ") + key.description() + QStringLiteral(" without enclave id."));
        return;
    }
    try {
        service().deleteKey(*publicKey->keyId());
    } catch (const SecureEnclaveService::Error& error) {
        const QString reason = error.errorCase() == SecureEnclaveService::Error::Case::errSec
            ? AppError::keychainAccess(error.status()).message()
            : QStringLiteral("unknown error ") + error.message();
        logger().error(QStringLiteral("Cannot delete key ") + key.description()
            + QStringLiteral(" from secure enclave, ") + reason);
        return;
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Cannot delete key ") + key.description()
            + QStringLiteral(" from secure enclave, unknown error ") + QString::fromUtf8(error.what()));
        return;
    }
    // The public file goes only after the enclave item is deleted. The result of remove is not
    // checked, so a file already gone does not matter.
    QFile::remove(key.publicKeyURL().toLocalFile());
    loadKeys();
}

namespace {

using AgentInfo = SecureEnclaveKeysProvider::AgentInfo;
using Dependencies = SecureEnclaveKeysProvider::Dependencies;

AgentInfo collect(const Dependencies& dependencies)
{
    AgentInfo info;
    info.shell = dependencies.loginShell.path();
    logger().debug([&] { return QStringLiteral("Collect agent info for shell=") + info.shell; });
    // -i makes the shell interactive, so it reads the same rc file that install edits and the
    // printed value reflects that file.
    const ChildProcess::Result result = dependencies.loginShell.run(
        { QStringLiteral("-i"), QStringLiteral("-c"), QStringLiteral("printenv SSH_AUTH_SOCK") });
    // On a timeout authSockEnv keeps whatever value AgentInfo starts with; isRunning is still
    // filled in.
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
            value = trimBells(value);
            // With no BEL, lastIndexOf gives -1, and mid(0) keeps the whole string.
            value = trimBells(value.mid(value.lastIndexOf(QChar(0x07)) + 1));
        }
        info.authSockEnv = value;
    }
    logger().debug([&] { return QStringLiteral("Collect agent info SSH_AUTH_SOCK=") + info.authSockEnv; });
    info.isRunning = dependencies.agent.isRunning();
    return info;
}

void install(const Dependencies& dependencies)
{
    const QString executable = dependencies.agent.executable();
    // An empty executable means the agent could not be found. An alert is raised only if a handler
    // is set, and the shell file is still checked below.
    if (executable.isEmpty()) {
        logger().error(QStringLiteral("Cannot found VelloranAgent url"));
        if (dependencies.alertHandler) {
            dependencies.alertHandler(QStringLiteral("Cannot install VelloranAgent"),
                QStringLiteral("Cannot found VelloranAgent in app bundle. Do you have \"Velloran.app\" in your "
                               "Application folder?"));
        }
    } else {
        QString error;
        // A failure to register the login item is only logged, and the agent is still started.
        if (!LoginItem::agent(executable).setEnabled(true, &error)) {
            logger().error(error);
        }
        // Idempotent: an agent that already runs keeps running, so its socket stays in place.
        if (!dependencies.agent.start(&error)) {
            logger().error(error);
        } else {
            logger().debug([&] { return QStringLiteral("Running info VelloranAgent from url=") + executable; });
        }
    }

    const AgentInfo info = collect(dependencies);
    // When the shell already gives the expected value, the startup file is not touched.
    if (info.isAuthSockEnvCorrect()) {
        return;
    }
    const auto location = info.rcFileLocation();
    const auto command = info.authSockSetCommand();
    const auto path = info.rcFilePath();
    // Shells that are not zsh, bash or fish, and a socket path that cannot be quoted, end here
    // without any file change.
    if (!location || !command || !path) {
        logger().error(QStringLiteral("Cannot automatically set env SSH_AUTH_SOCK for shell ") + info.shell);
        return;
    }
    QString error;
    if (!ShellStartupFile(*path).addLine(*command, &error)) {
        logger().error(
            QStringLiteral("Cannot open shell config file at path ") + *location + QStringLiteral(": ") + error);
    }
}

void disable(const Dependencies& dependencies)
{
    QString error;
    if (!LoginItem::agent(dependencies.agent.executable()).setEnabled(false, &error)) {
        logger().error(error);
    }
    // The agent is stopped before collect runs, so the returned isRunning reflects the stopped
    // state.
    dependencies.agent.stop();

    const AgentInfo info = collect(dependencies);
    // Lines are removed only when the shell's value passes isAuthSockEnvCorrect(), the same test
    // install uses to skip writing.
    if (!info.isAuthSockEnvCorrect()) {
        return;
    }
    const auto location = info.rcFileLocation();
    const auto path = info.rcFilePath();
    if (!location || !path) {
        logger().error(QStringLiteral("Cannot automatically set env SSH_AUTH_SOCK for shell ") + info.shell);
        return;
    }
    if (!ShellStartupFile(*path).removeLines(info.authSockCommandsToRemove(), &error)) {
        logger().error(QStringLiteral("Cannot update file ") + *location + QStringLiteral(", error: ") + error);
    }
}

// A copy of the dependencies for work on another thread: alerts go to the main thread.
Dependencies forBackground(const Dependencies& dependencies)
{
    Dependencies copy = dependencies;
    // The handler is captured by value and called through the main queue, so a background caller
    // never shows an alert on its own thread.
    if (copy.alertHandler) {
        copy.alertHandler = [handler = copy.alertHandler](const QString& message, const QString& informativeText) {
            DispatchQueue::main().async([handler, message, informativeText] { handler(message, informativeText); });
        };
    }
    return copy;
}

void runInBackground(
    const Dependencies& dependencies, std::function<void(const Dependencies&)> work, std::function<void()> done)
{
    // done may be empty. When set, it is queued on the main thread only after work has returned.
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated)
        .async([copy = forBackground(dependencies), work = std::move(work), done = std::move(done)] {
            work(copy);
            if (done) {
                DispatchQueue::main().async(done);
            }
        });
}

} // namespace

SecureEnclaveKeysProvider::AgentInfo SecureEnclaveKeysProvider::collectAgentInfo() const
{
    return collect(m_dependencies);
}

void SecureEnclaveKeysProvider::collectAgentInfo(std::function<void(AgentInfo)> done) const
{
    // The result is shared between the worker and the main-thread completion. The worker fills it
    // before done is queued, so done reads the finished value.
    auto info = std::make_shared<AgentInfo>();
    runInBackground(
        m_dependencies, [info](const Dependencies& dependencies) { *info = collect(dependencies); },
        [info, done = std::move(done)] { done(*info); });
}

void SecureEnclaveKeysProvider::installAgent()
{
    // The synchronous forms block the calling thread while the login shell runs.
    install(m_dependencies);
}

void SecureEnclaveKeysProvider::installAgent(std::function<void()> done)
{
    runInBackground(m_dependencies, install, std::move(done));
}

void SecureEnclaveKeysProvider::disableAgent()
{
    disable(m_dependencies);
}

void SecureEnclaveKeysProvider::disableAgent(std::function<void()> done)
{
    // Same as disableAgent(), but on a background queue with done on the main thread.
    runInBackground(m_dependencies, disable, std::move(done));
}
