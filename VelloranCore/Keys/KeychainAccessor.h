#pragma once

#include "Platform/Foundation/Future.h"
#include "Platform/Keychain/Keychain.h"
#include "Platform/System/OwnerAuthenticator.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Keys/KeychainItem.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

// Host passwords in the user's keyring: generic passwords of the service
// "org.quorvex.osx.velloran.connector", one item per account, labelled "VELLORAN: " and the alias.
//
// Every stored or released account is remembered as a candidate for removal; after each save of a
// configuration, deletePasswords(otherThan) removes the candidates that no entry names any more.
class KeychainAccessor {
public:
    static constexpr const char* service = "org.quorvex.osx.velloran.connector";
    static constexpr const char* labelPrefix = "VELLORAN: ";

    // keychain nullptr: Keychain::defaultKeychain(); authenticator nullptr: OwnerAuthenticator::shared()
    // at the time of each question.
    explicit KeychainAccessor(
        Keychain* keychain = nullptr, std::shared_ptr<OwnerAuthenticator> authenticator = nullptr);

    // The accessor of the process, made on first use.
    static KeychainAccessor& defaultAccessor();

    // Adds the item, or updates the one item of its account (label, password, flag). Throws
    // AppError::keychainAccess with the keyring's status.
    void store(const KeychainItem& item);

    // What the keyring held for one account before a store, to put back when the store is given up.
    struct Snapshot {
        QString account;
        std::optional<Keychain::GenericPassword> item; // none: the account had no item
    };
    // Stores the item as store() does and returns what its account held before. Throws as store()
    // does; when the old item cannot be read, nothing is stored.
    Snapshot storeKeepingPrevious(const KeychainItem& item);
    // Puts the account back as the snapshot holds it: the old item again, or no item. Throws
    // AppError::keychainAccess with the keyring's status.
    void restore(const Snapshot& snapshot);

    // The item of an account. The keyring is read at once on the calling thread. A read failure is
    // logged and gives an item with an empty password; no account gives a new item. When the item
    // requires authentication, or forceAuth is true, the owner is asked first: the future then
    // fails with AppError::userCanceled, AppError::keychainAccess(-25293) for a wrong proof or
    // AppError::noPermission when nobody could be asked, and delivers on the thread where the answer
    // arrives.
    Future<KeychainItem, AppError> keychainItemPublisher(const std::optional<QString>& account, bool forceAuth);

    // Notes an account whose item goes at the next sweep unless an entry still names it.
    void prepareForRemove(const std::optional<QString>& account);

    // Deletes the items of the noted accounts that are not in otherThan, then forgets all noted
    // accounts. Never throws; a failed deletion is logged and the sweep goes on.
    void deletePasswords(const QSet<QString>& otherThan);

    // Connects the configuration documents to the default accessor: the password account of every
    // deleted entry is noted, and every save of a configuration ends with the sweep (on the
    // document's background queue). The application calls it once at start-up.
    static void installDocumentHooks();

    // The accounts noted for the next sweep, in the order they were noted.
    QStringList passwordAccountsPreparedForRemove() const;

private:
    // Reads the item; throws AppError.
    KeychainItem read(const QString& account);
    Keychain& keychain() const;

    Keychain* m_keychain;
    std::shared_ptr<OwnerAuthenticator> m_authenticator;
    mutable std::mutex m_mutex;
    QStringList m_passwordAccountsPreparedForRemove;
};
