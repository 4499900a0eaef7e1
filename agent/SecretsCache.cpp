/*
 * Keeps the public keys listed by the key store and a map of private keys loaded from the
 * keychain. It signs locally with a loaded key and otherwise falls back to the store's own sign.
 * m_lock guards the list, the map and the counters; keychain, store and keyring calls run outside
 * the lock, so results are checked again under it before they are stored. Reload serials keep an
 * older reload from overwriting a newer list. m_keyringChanges, raised by the watcher's changed
 * signal, keeps a key loaded before a change from being stored after it. Without a watcher every
 * item path is empty, so no private key is ever kept.
 */
#include "agent/SecretsCache.h"

#include "agent/AgentLog.h"
#include "agent/KeyringWatcher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>

namespace {

// Wipes a secret read from the keyring once it has been parsed.
void wipe(QByteArray& secret)
{
    // Empty buffers are skipped for the cleanse; clear then leaves the array empty either way.
    if (!secret.isEmpty()) {
        OPENSSL_cleanse(secret.data(), secret.size());
    }
    secret.clear();
}

// Look-ups in the listed keys, by key id and by key blob; the caller holds the cache's lock.
bool isListed(const QList<OpenSSHPublicKey>& keys, const QByteArray& keyId)
{
    // A key without an id never equals a given id.
    return std::any_of(keys.cbegin(), keys.cend(), [&](const OpenSSHPublicKey& key) { return key.keyId() == keyId; });
}

const OpenSSHPublicKey* listedKeyWithBlob(const QList<OpenSSHPublicKey>& keys, const QByteArray& blob)
{
    // Returns the first key with identical blob bytes. The pointer is into the list and is valid
    // only while the lock is held and the list is unchanged.
    const auto found = std::find_if(
        keys.cbegin(), keys.cend(), [&](const OpenSSHPublicKey& key) { return key.openSSHKeyData() == blob; });
    return found == keys.cend() ? nullptr : &*found;
}

const EVP_MD* digestFor(EVP_PKEY* key)
{
    // Picks the digest by key size, so a P-521 key signs with SHA-512. Any other size gives null,
    // which makes sign throw.
    switch (EVP_PKEY_get_bits(key)) {
    case 256:
        return EVP_sha256();
    case 384:
        return EVP_sha384();
    case 521:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

} // namespace

SecretsCache::SecretsCache(const KeyStoreService& service, Keychain& keychain, bool watchKeyring)
    : m_service(service)
    , m_keychain(keychain)
{
    if (watchKeyring) {
        m_watcher = std::make_unique<KeyringWatcher>();
        // The watcher is the connection's context, so the connection ends when the watcher, owned
        // by the cache, is destroyed.
        QObject::connect(m_watcher.get(), &KeyringWatcher::changed, m_watcher.get(), [this] { dropLoadedKeys(); });
    }
}

SecretsCache::~SecretsCache() = default;

QList<OpenSSHPublicKey> SecretsCache::keys() const
{
    const std::lock_guard locked(m_lock);
    return m_keys;
}

qsizetype SecretsCache::loadedKeyCount() const
{
    const std::lock_guard locked(m_lock);
    return m_loadedKeys.size();
}

QList<OpenSSHPublicKey> SecretsCache::reload()
{
    std::uint64_t serial = 0;
    {
        const std::lock_guard locked(m_lock);
        // The serial is taken before the store is read, so the order in which reloads start
        // decides which list wins.
        serial = ++m_reloadsStarted;
    }
    QList<OpenSSHPublicKey> keys;
    // If getSecrets throws, the stored list and loaded keys stay as they were.
    for (const KeyStoreService::Secret& secret : m_service.getSecrets()) {
        if (std::optional<OpenSSHPublicKey> entry = publicKey(secret)) {
            keys.append(std::move(*entry));
        }
    }
    const std::lock_guard locked(m_lock);
    // A reload that started later has already answered with what the keyring held then.
    if (serial < m_keysFromReload) {
        return keys;
    }
    m_keysFromReload = serial;
    m_keys = keys;
    // erase returns the next entry, so the loop advances exactly once in each case.
    for (auto loaded = m_loadedKeys.begin(); loaded != m_loadedKeys.end();) {
        loaded = isListed(m_keys, loaded.key()) ? std::next(loaded) : m_loadedKeys.erase(loaded);
    }
    return keys;
}

std::optional<OpenSSHPublicKey> SecretsCache::key(const QByteArray& matching) const
{
    const std::lock_guard locked(m_lock);
    const OpenSSHPublicKey* found = listedKeyWithBlob(m_keys, matching);
    return found ? std::optional(*found) : std::nullopt;
}

std::optional<OpenSSHPublicKey> SecretsCache::publicKey(const KeyStoreService::Secret& from)
{
    const std::optional<KeyType> type = KeyType::fromSecKey(from);
    // An unknown type or empty public key data is logged and left out of the list.
    if (!type || from.value.isEmpty()) {
        qCCritical(lcAgent).noquote() << "Skipping the key item" << from.label << "of type" << from.keyType << "with"
                                      << from.sizeInBits << "bits: the agent cannot use it";
        return std::nullopt;
    }
    std::optional<QByteArray> keyId;
    // An empty application label leaves the key without an id. It is still listed, but
    // signResponse refuses to sign with it.
    if (!from.applicationLabel.isEmpty()) {
        keyId = from.applicationLabel;
    }
    return OpenSSHPublicKey(keyId, *type, from.value, std::nullopt);
}

QString SecretsCache::loadedItemPath(const QByteArray& keyBlob) const
{
    const std::lock_guard locked(m_lock);
    const OpenSSHPublicKey* found = listedKeyWithBlob(m_keys, keyBlob);
    // value() of a missing id gives a default LoadedKey whose path is empty, so a key that is not
    // loaded yields an empty path.
    return found && found->keyId() ? m_loadedKeys.value(*found->keyId()).itemPath : QString();
}

std::optional<KeyringWatcher::ItemState> SecretsCache::askWhetherItemUnlocked(const QString& itemPath,
    std::chrono::microseconds atOnce, std::function<void(KeyringWatcher::ItemState)> later,
    const std::function<void()>& meanwhile)
{
    // Without a watcher the answer is lockedOrGone at once and later never runs. meanwhile still
    // runs, so callers see the same order of calls.
    if (!m_watcher) {
        if (meanwhile) {
            meanwhile();
        }
        return KeyringWatcher::ItemState::lockedOrGone;
    }
    return m_watcher->askWhetherItemUnlocked(itemPath, atOnce, std::move(later), meanwhile);
}

QByteArray SecretsCache::sign(const QByteArray& data, const QByteArray& keyId, const QString& checkedItem)
{
    LoadedKey loaded;
    std::uint64_t changes = 0;
    {
        const std::lock_guard locked(m_lock);
        loaded = m_loadedKeys.value(keyId);
        // The change count is copied with the loaded key, and a key loaded below is kept only if
        // the count is unchanged.
        changes = m_keyringChanges;
    }
    // The keyring's announcement of a deletion or a lock may still be on its way when a request comes:
    // every use of a loaded key first asks whether its item is still there and unlocked, here or, for
    // this request, before it came here.
    const bool checked = !checkedItem.isEmpty() && loaded.itemPath == checkedItem;
    if (loaded.key && !checked && !m_watcher->isItemUnlocked(loaded.itemPath)) {
        const std::lock_guard locked(m_lock);
        const auto found = m_loadedKeys.constFind(keyId);
        // The entry is erased only if it still holds this key: another thread may already have
        // stored a freshly loaded one.
        if (found != m_loadedKeys.cend() && found->key == loaded.key) {
            m_loadedKeys.erase(found);
        }
        loaded = {};
    }
    if (!loaded.key) {
        // loadKey returns no key for items that ask for the user's presence. The store signs those
        // itself.
        loaded = loadKey(keyId);
        if (!loaded.key) {
            return m_service.sign(data, keyId);
        }
        const std::lock_guard locked(m_lock);
        // The key is kept only with an item path, while its id is still listed and with no keyring
        // change since the snapshot. Otherwise it signs once and is freed when loaded goes out of
        // scope.
        if (!loaded.itemPath.isEmpty() && isListed(m_keys, keyId) && changes == m_keyringChanges) {
            m_loadedKeys.insert(keyId, loaded);
        }
    }
    EVP_PKEY* key = loaded.key.get();

    const EVP_MD* digest = digestFor(key);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    // The first EVP_DigestSign has no output buffer and only reports the maximum signature size.
    // The second call writes the signature.
    if (digest == nullptr || !context || EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, key) != 1
        || EVP_DigestSign(
               context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.constData()), data.size())
            != 1) {
        throw KeyStoreService::Error::signingError(QStringLiteral("The key cannot sign"));
    }
    QByteArray signature(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
            reinterpret_cast<const unsigned char*>(data.constData()), data.size())
        != 1) {
        throw KeyStoreService::Error::signingError(QStringLiteral("The key cannot sign"));
    }
    // DER ECDSA signatures vary in length, so the buffer is cut to the size actually written.
    signature.truncate(static_cast<qsizetype>(size));
    return signature;
}

SecretsCache::LoadedKey SecretsCache::loadKey(const QByteArray& keyId) const
{
    // Found before the secret is read: a key whose item is replaced in between is then never kept.
    const QString itemPath = m_watcher ? m_watcher->privateKeyItemPath(keyId) : QString();
    Keychain::KeyQuery query;
    query.keyClass = QString::fromLatin1(Keychain::keyClassPrivate);
    query.keyType = m_service.secKeyType();
    query.applicationTag = QString::fromUtf8(KeyStoreService::applicationTag());
    query.applicationLabel = keyId;
    query.matchAll = false;
    QList<Keychain::KeyItem> items;
    // The access flags first: the secret of a key that asks for the user's presence is read only by
    // the store, after asking.
    for (const bool returnData : { false, true }) {
        query.returnData = returnData;
        const Keychain::Status status = m_keychain.copyMatchingKeys(query, items);
        if (status != Keychain::Statuses::success) {
            throw KeyStoreService::Error::errSec(status);
        }
        if (items.isEmpty()) {
            // An empty result is thrown as an error with the success status.
            throw KeyStoreService::Error::errSec(Keychain::Statuses::success);
        }
        const std::optional<std::uint32_t> access = items.first().accessControl;
        // Missing access flags count as requiring the user's presence, so the store signs instead.
        if (!access || (*access & Keychain::accessControlUserPresence) != 0) {
            for (Keychain::KeyItem& item : items) {
                wipe(item.value);
            }
            return {};
        }
    }
    // matchAll is false, so only the first item's secret is used.
    const QByteArray& secret = items.first().value;
    const auto* der = reinterpret_cast<const unsigned char*>(secret.constData());
    EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &der, secret.size());
    // All returned secrets are wiped whether or not the DER parsed.
    for (Keychain::KeyItem& item : items) {
        wipe(item.value);
    }
    if (key == nullptr) {
        throw KeyStoreService::Error::signingError(QStringLiteral("The stored private key cannot be read"));
    }
    return { std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free), itemPath };
}

void SecretsCache::dropLoadedKeys()
{
    const std::lock_guard locked(m_lock);
    // The counter rises even when nothing is loaded, so a sign that is loading a key concurrently
    // will not store it.
    ++m_keyringChanges;
    if (!m_loadedKeys.isEmpty()) {
        qCDebug(lcAgent) << "Dropping" << m_loadedKeys.size() << "loaded keys";
        m_loadedKeys.clear();
    }
}
