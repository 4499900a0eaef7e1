/*
 * Keeps passwords as generic keychain items under one service name, with the entry's alias in the
 * label behind a fixed prefix. Each account stored, or handed to prepareForRemove, joins a
 * pending-removal list; deletePasswords later deletes every pending account not in a given set and
 * empties the list. installDocumentHooks wires those two calls into config entries and files for
 * the default accessor. storeKeepingPrevious and restore let a caller undo a store.
 * keychainItemPublisher reads an item and asks the owner to authenticate when the item requires it
 * or the caller forces it.
 */
#include "KeychainAccessor.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QStringDecoder>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::core(QStringLiteral("KeychainAccessor"));
    return instance;
}

using S = Keychain::Statuses;

// Callers pass only non-granted outcomes. Canceled and denied get their own errors, and
// unavailable falls to noPermission.
AppError authenticationError(OwnerAuthenticator::Outcome outcome)
{
    switch (outcome) {
    case OwnerAuthenticator::Outcome::canceled:
        return AppError::userCanceled();
    case OwnerAuthenticator::Outcome::denied:
        return AppError::keychainAccess(OwnerAuthenticator::securityStatus(outcome));
    case OwnerAuthenticator::Outcome::granted:
    case OwnerAuthenticator::Outcome::unavailable:
        break;
    }
    return AppError::noPermission();
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    // Stateless and checked for errors, so invalid UTF-8 gives nothing instead of replacement
    // characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

KeychainAccessor::KeychainAccessor(Keychain* keychain, std::shared_ptr<OwnerAuthenticator> authenticator)
    : m_keychain(keychain)
    , m_authenticator(std::move(authenticator))
{
}

KeychainAccessor& KeychainAccessor::defaultAccessor()
{
    static KeychainAccessor accessor;
    return accessor;
}

Keychain& KeychainAccessor::keychain() const
{
    // A null keychain means the default keychain.
    return m_keychain ? *m_keychain : Keychain::defaultKeychain();
}

void KeychainAccessor::store(const KeychainItem& item)
{
    Keychain::GenericPassword password;
    password.service = QString::fromLatin1(service);
    password.account = item.account();
    password.label = QString::fromLatin1(labelPrefix) + item.alias;
    password.generic = QString::fromUtf8(KeychainItem::extraAttributes(item.requireAuthentication));
    password.password = item.password.toUtf8();

    // One lock for the keyring call and the list: a sweep never runs between the two.
    std::lock_guard lock(m_mutex);
    Keychain::Status status = keychain().addGenericPassword(password);
    // An existing item for the account is overwritten rather than reported as a failure.
    if (status == S::duplicateItem) {
        status = keychain().updateGenericPassword(password);
    }
    // The secret bytes are zeroed before the status check, so this happens on failure too.
    password.password.fill('\0');
    if (status != S::success) {
        throw AppError::keychainAccess(status);
    }
    // A stored account is deleted at the next sweep unless it is then in use. Storing it twice
    // lists it twice; the second delete finds nothing and is not logged.
    m_passwordAccountsPreparedForRemove.append(item.account());
}

KeychainAccessor::Snapshot KeychainAccessor::storeKeepingPrevious(const KeychainItem& item)
{
    Snapshot snapshot { item.account(), std::nullopt };
    {
        std::lock_guard lock(m_mutex);
        Keychain::GenericPassword old;
        const Keychain::Status status
            = keychain().copyGenericPassword(QString::fromLatin1(service), item.account(), true, old);
        if (status == S::success) {
            snapshot.item = old;
        } else if (status != S::itemNotFound) {
            throw AppError::keychainAccess(status);
        }
        // fill on a shared QByteArray detaches first, so the snapshot keeps its copy of the old
        // secret.
        old.password.fill('\0');
    }
    // The lock is released before store, which takes the same mutex again.
    store(item);
    return snapshot;
}

void KeychainAccessor::restore(const Snapshot& snapshot)
{
    std::lock_guard lock(m_mutex);
    Keychain::Status status = S::success;
    if (snapshot.item) {
        status = keychain().updateGenericPassword(*snapshot.item);
        // If the item vanished meanwhile, it is added back.
        if (status == S::itemNotFound) {
            status = keychain().addGenericPassword(*snapshot.item);
        }
    } else {
        status = keychain().deleteGenericPasswords(QString::fromLatin1(service), snapshot.account);
        // With no previous item, the account is deleted, and an item already gone counts as
        // restored.
        if (status == S::itemNotFound) {
            status = S::success;
        }
    }
    if (status != S::success) {
        throw AppError::keychainAccess(status);
    }
}

KeychainItem KeychainAccessor::read(const QString& account)
{
    Keychain::GenericPassword found;
    const Keychain::Status status = keychain().copyGenericPassword(QString::fromLatin1(service), account, true, found);
    // No lock is taken here; reads do not touch the pending list.
    if (status == S::userCanceled) {
        throw AppError::userCanceled();
    }
    if (status == S::itemNotFound) {
        throw AppError::keychainAccessNotFound();
    }
    if (status != S::success) {
        throw AppError::keychainAccess(status);
    }
    const std::optional<QString> password = decodeUtf8(found.password);
    found.password.fill('\0');
    // An undecodable password is reported the same way as a missing item.
    if (!password) {
        throw AppError::keychainAccessNotFound();
    }
    KeychainItem item(account);
    item.password = *password;
    // The prefix is cut by its length alone, as it was always written.
    item.alias = found.label.mid(qsizetype(qstrlen(labelPrefix)));
    item.requireAuthentication = KeychainItem::requireAuthenticationFrom(found.generic.toUtf8());
    return item;
}

Future<KeychainItem, AppError> KeychainAccessor::keychainItemPublisher(
    const std::optional<QString>& account, bool forceAuth)
{
    using Promise = Future<KeychainItem, AppError>::Promise;
    using Outcome = Result<KeychainItem, AppError>;
    return Future<KeychainItem, AppError>([this, account, forceAuth](Promise promise) {
        // No account resolves at once with an empty item, without asking for authentication.
        if (!account) {
            promise(Outcome::success(KeychainItem()));
            return;
        }
        KeychainItem item(*account);
        try {
            item = read(*account);
        } catch (const AppError& error) {
            // A read failure is only logged; the promise then gets the bare item for the account,
            // with no password.
            if (error.kind() == AppError::Case::keychainAccess) {
                logger().error(QStringLiteral("Keychain access match error: ")
                    + Keychain::errorMessage(error.status()).value_or(QStringLiteral("unknown")));
            } else {
                logger().error(QStringLiteral("Keychain access error: ") + error.message());
            }
        }
        if (!item.requireAuthentication && !forceAuth) {
            promise(Outcome::success(item));
            return;
        }
        const std::shared_ptr<OwnerAuthenticator> authenticator
            = m_authenticator ? m_authenticator : OwnerAuthenticator::shared();
        const QString reason = QStringLiteral("access password for \u201C") + item.alias + QStringLiteral("\u201D");
        authenticator->authenticate(reason, [promise, item](OwnerAuthenticator::Outcome outcome) {
            if (outcome == OwnerAuthenticator::Outcome::granted) {
                promise(Outcome::success(item));
            } else {
                promise(Outcome::failure(authenticationError(outcome)));
            }
        });
    });
}

void KeychainAccessor::prepareForRemove(const std::optional<QString>& account)
{
    if (!account) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_passwordAccountsPreparedForRemove.append(*account);
}

void KeychainAccessor::deletePasswords(const QSet<QString>& otherThan)
{
    std::lock_guard lock(m_mutex);
    // Errors other than "not found" are logged, but the list is cleared regardless, so a failed
    // deletion is not tried again.
    for (const QString& account : std::as_const(m_passwordAccountsPreparedForRemove)) {
        if (otherThan.contains(account)) {
            continue;
        }
        const Keychain::Status status = keychain().deleteGenericPasswords(QString::fromLatin1(service), account);
        if (status != S::success && status != S::itemNotFound) {
            logger().error(QStringLiteral("Delete password for account=") + account + QStringLiteral(" fail ")
                + AppError::keychainAccess(status).message());
        }
    }
    m_passwordAccountsPreparedForRemove.clear();
}

QStringList KeychainAccessor::passwordAccountsPreparedForRemove() const
{
    std::lock_guard lock(m_mutex);
    return m_passwordAccountsPreparedForRemove;
}

void KeychainAccessor::installDocumentHooks()
{
    // Both hooks go to defaultAccessor, never to another instance.
    ConfigEntry::setPasswordAccountRemovalHandler(
        [](const QString& account) { defaultAccessor().prepareForRemove(account); });
    ConfigFile::setPasswordCleanup(
        [](const QSet<QString>& accountsInUse) { defaultAccessor().deletePasswords(accountsInUse); });
}
