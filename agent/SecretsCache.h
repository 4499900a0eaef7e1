#pragma once

#include "Vaultine/KeyStoreService.h"
#include "Vaultine/OpenSSHPublicKey.h"
#include "agent/KeyringWatcher.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct evp_pkey_st;

// The keys the agent offers: one public key per key of the store, read afresh by reload() (on every
// identities request) and looked up by sign requests.
//
// Signing reads a key's private half from the keyring once and keeps it loaded, per key id, while
// nothing says it may have changed: it is dropped when the keyring announces an item deleted or
// changed or a collection locked, and when a reload no longer lists its key. Announcements can arrive
// after the next request, so before a loaded key signs, the keyring is also asked whether its item is
// still there and unlocked (a property read, no secret): a key deleted or locked before a request
// arrived never signs it.
// Keys that ask for the user's presence are never kept: each of their signatures goes through the
// store, which asks the user.
//
// Requests of several clients are answered at once on worker threads, so that one waiting for the
// keyring or for the user holds up no other: every member may be called from any thread. The keyring
// is never asked while the cache's lock is held.
class SecretsCache {
public:
    // How long one question to the keyring may take before it counts as failed. A keyring daemon that
    // is stopped or hung never answers.
    static constexpr std::chrono::milliseconds keyringTimeLimit { 5000 };

    // Without a keyring watcher (tests of the key list alone) loaded keys are never kept.
    explicit SecretsCache(const KeyStoreService& service = KeyStoreService::shared(),
        Keychain& keychain = Keychain::defaultKeychain(), bool watchKeyring = true);
    ~SecretsCache();
    SecretsCache(const SecretsCache&) = delete;
    SecretsCache& operator=(const SecretsCache&) = delete;

    // The listed keys, in the keyring's order; empty until the first reload().
    QList<OpenSSHPublicKey> keys() const;

    // Replaces keys with the store's current keys and returns them; loaded private keys of keys no
    // longer listed are dropped. Of reloads running at once, the one that started last is kept.
    QList<OpenSSHPublicKey> reload();

    // The first listed key whose blob has exactly these bytes, or nothing.
    std::optional<OpenSSHPublicKey> key(const QByteArray& matching) const;

    // The entry for one key of the store, or nothing for an item that cannot be one (a type the store
    // does not make, or no public point); such items are logged and left out of the list.
    static std::optional<OpenSSHPublicKey> publicKey(const KeyStoreService::Secret& from);

    // The DER ECDSA signature of data by the key with this id, hashed as its curve asks. Throws
    // KeyStoreService::Error as KeyStoreService::sign does. `checkedItem` is a keyring item the
    // caller has found there and unlocked for this very request (askWhetherItemUnlocked): a loaded key
    // read from it signs without asking the keyring again.
    QByteArray sign(const QByteArray& data, const QByteArray& keyId, const QString& checkedItem = {});

    // The keyring item of the loaded private key that would sign for the listed key with this blob; empty
    // when no such key is loaded (its first use, or a key that asks for the user's presence).
    QString loadedItemPath(const QByteArray& keyBlob) const;
    // Asks the keyring whether the item is there and unlocked, as KeyringWatcher::askWhetherItemUnlocked
    // does: the answer if it came within `atOnce`, else nothing and `later` gets it on the cache's thread.
    // Without a keyring watcher the answer is lockedOrGone.
    std::optional<KeyringWatcher::ItemState> askWhetherItemUnlocked(const QString& itemPath,
        std::chrono::microseconds atOnce, std::function<void(KeyringWatcher::ItemState)> later,
        const std::function<void()>& meanwhile = {});

    // How many private keys are loaded right now.
    qsizetype loadedKeyCount() const;

private:
    struct LoadedKey {
        std::shared_ptr<evp_pkey_st> key;
        QString itemPath; // the keyring item it was read from; empty: not to be kept
    };

    // The private key of this id read from the keyring, or no key when the store must sign itself (the
    // user's presence is asked for each use). Throws KeyStoreService::Error.
    LoadedKey loadKey(const QByteArray& keyId) const;
    void dropLoadedKeys();

    const KeyStoreService& m_service;
    Keychain& m_keychain;
    std::unique_ptr<KeyringWatcher> m_watcher;

    mutable std::mutex m_lock; // guards everything below
    QList<OpenSSHPublicKey> m_keys;
    std::uint64_t m_reloadsStarted = 0;
    std::uint64_t m_keysFromReload = 0; // which reload the listed keys came from
    QHash<QByteArray, LoadedKey> m_loadedKeys;
    // Counts the keyring's announcements: a key read before the latest one is not kept.
    std::uint64_t m_keyringChanges = 0;
};
