#pragma once

#include "Vaultine/KeyType.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// A public key: its type, its SSH key blob, an optional comment and, for keys of the key store, the
// key id by which the store finds its private half.
class OpenSSHPublicKey {
public:
    // The key of a raw EC point: blob = string(type's wire name), string(curve name), string(point).
    // keyType must be one of the three ECDSA types.
    OpenSSHPublicKey(const std::optional<QByteArray>& keyId, KeyType keyType, const QByteArray& rawKeyData,
        const std::optional<QString>& comment);

    // The key of a blob in strict base64 (no blanks, correct padding). Throws
    // VaultineError::invalidPublicKeyData for text that does not decode, a first field that does not
    // fit or is not UTF-8, and an RSA blob that ends before its modulus. Line breaks are trimmed from
    // both ends of the comment.
    OpenSSHPublicKey(const QString& base64Encoded, const std::optional<QString>& comment);

    // The key of a one-line public-key file (type, blank, base64, optional blank and comment; the
    // type always comes from the blob). Throws std::system_error when the file cannot be read, is no
    // regular file after links are followed (a FIFO is refused without waiting for a writer) or is
    // larger than 64 KiB, VaultineError::invalidPublicKey with the URL when the text has fewer than two blank-separated
    // parts, and as the constructor above for the blob.
    explicit OpenSSHPublicKey(const QUrl& contentsOf);

    KeyType type() const { return m_type; }
    const std::optional<QString>& comment() const { return m_comment; }
    const QByteArray& openSSHKeyData() const { return m_openSSHKeyData; }
    const std::optional<QByteArray>& keyId() const { return m_keyId; }

    // The blob in standard base64 with padding, without line breaks.
    QString base64EncodedKey() const;
    // Wire name, blank, base64 and, when there is a comment (also an empty one), blank and comment.
    QString openSSHString() const;

    bool operator==(const OpenSSHPublicKey& other) const = default;

private:
    KeyType m_type;
    std::optional<QString> m_comment;
    QByteArray m_openSSHKeyData;
    std::optional<QByteArray> m_keyId;
};
