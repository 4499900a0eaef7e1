/*
 * Holds one key pair's names, paths and date, and builds its public key lazily. The shared
 * PublicKeyCache makes every copy of a KeyInfo run the builder at most once between them, and its
 * mutex lets publicKey be called from any thread.
 */
#include "KeyInfo.h"

#include "VelloranCore/Foundation/Logger.h"

#include <QHashFunctions>

#include <exception>
#include <mutex>

namespace {
// One log handle for every cache.
const Logger& cacheLogger()
{
    static const Logger logger = Logger::core(QStringLiteral("PublicKeyCache"));
    return logger;
}
} // namespace

struct KeyInfo::PublicKeyCache {
    explicit PublicKeyCache(KeyBuilder builder)
        : keyBuilder(std::move(builder))
    {
    }

    std::mutex mutex;
    KeyBuilder keyBuilder;
    // Set before the builder runs, so a builder that throws is not retried, and the key stays
    // empty.
    bool computed = false;
    std::optional<OpenSSHPublicKey> publicKey;
};

KeyInfo::KeyInfo(QString title, QUrl publicKeyURL, std::optional<QUrl> privateKeyURL, QDateTime creationDate,
    StorageType storageType, KeyBuilder keyBuilder)
    : m_id(QUuid::createUuid())
    , m_title(std::move(title))
    , m_publicKeyURL(std::move(publicKeyURL))
    , m_privateKeyURL(std::move(privateKeyURL))
    , m_creationDate(std::move(creationDate))
    , m_storageType(storageType)
    , m_cache(std::make_shared<PublicKeyCache>(std::move(keyBuilder)))
{
}

std::optional<OpenSSHPublicKey> KeyInfo::publicKey() const
{
    std::lock_guard lock(m_cache->mutex);
    if (!m_cache->computed) {
        m_cache->computed = true;
        try {
            if (m_cache->keyBuilder) {
                m_cache->publicKey = m_cache->keyBuilder();
            }
        } catch (const std::exception& error) {
            cacheLogger().error(error);
        } catch (...) {
            cacheLogger().error(QStringLiteral("Error throw: unknown error"));
        }
        // The builder holds what it captured (paths, attributes); it is not needed again.
        m_cache->keyBuilder = nullptr;
    }
    return m_cache->publicKey;
}

std::optional<QString> KeyInfo::subTitle() const
{
    const std::optional<OpenSSHPublicKey> key = publicKey();
    // A comment equal to the title would repeat it, so it gives no subtitle.
    if (!key || !key->comment() || *key->comment() == m_title) {
        return std::nullopt;
    }
    return key->comment();
}

QString KeyInfo::description() const
{
    return QStringLiteral("KeyInfo(title: %1, publicKeyURL: %2, storageType: %3)")
        .arg(m_title, m_publicKeyURL.toString(),
            m_storageType == StorageType::fileSystem ? QStringLiteral("fileSystem") : QStringLiteral("keyStore"));
}

size_t qHash(const KeyInfo& key, size_t seed) noexcept
{
    // Uses only the id, a new UUID per constructed KeyInfo. Copies share it, but two KeyInfos
    // built for the same files hash differently.
    return qHash(key.id(), seed);
}
