#pragma once

#include "Vaultine/OpenSSHPublicKey.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// One key as the keys manager lists it, whatever store holds it. Copies share one cache of the
// public key, which is read on first use; the cache is guarded, so copies may be read from several
// threads (the key store's provider writes missing public-key files in the background).
class KeyInfo {
public:
    enum class StorageType { fileSystem, keyStore };

    // Reads the key's public key; throws when it cannot (missing file, malformed text, a key gone
    // from its store).
    using KeyBuilder = std::function<OpenSSHPublicKey()>;

    // Draws a fresh id; the public key is read by keyBuilder on first use.
    KeyInfo(QString title, QUrl publicKeyURL, std::optional<QUrl> privateKeyURL, QDateTime creationDate,
        StorageType storageType, KeyBuilder keyBuilder);

    const QUuid& id() const { return m_id; }
    const QString& title() const { return m_title; }
    const QUrl& publicKeyURL() const { return m_publicKeyURL; }
    const std::optional<QUrl>& privateKeyURL() const { return m_privateKeyURL; }
    const QDateTime& creationDate() const { return m_creationDate; }
    StorageType storageType() const { return m_storageType; }

    // The public key, read once: the builder runs at most once per cache, also after a failure,
    // which is logged once and gives nothing from then on.
    std::optional<OpenSSHPublicKey> publicKey() const;

    // The public key's comment when it differs from the title; nothing otherwise.
    std::optional<QString> subTitle() const;

    // A readable form for log lines.
    QString description() const;

    // Identity by id alone: two listings of the same file give different values.
    bool operator==(const KeyInfo& other) const { return m_id == other.m_id; }
    // Order by title alone (case-sensitive).
    bool operator<(const KeyInfo& other) const { return m_title < other.m_title; }

private:
    struct PublicKeyCache;

    QUuid m_id;
    QString m_title;
    QUrl m_publicKeyURL;
    std::optional<QUrl> m_privateKeyURL;
    QDateTime m_creationDate;
    StorageType m_storageType;
    std::shared_ptr<PublicKeyCache> m_cache;
};

size_t qHash(const KeyInfo& key, size_t seed = 0) noexcept;
