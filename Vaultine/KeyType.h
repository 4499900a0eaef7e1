#pragma once

#include "Platform/Keychain/Keychain.h"

#include <QString>

#include <optional>

// The SSH key types the system knows, with every name and number derived from a type.
class KeyType {
public:
    enum class Kind { rsa, dsa, ed25519, ed25519_sk, ecdsa_256, ecdsa_384, ecdsa_521, ecdsa_sk, unknown };

    // A plain case; rsa takes its size from rsa(size).
    constexpr KeyType(Kind kind = Kind::unknown) noexcept
        : m_kind(kind)
    {
    }
    static constexpr KeyType rsa(int size) noexcept { return KeyType(Kind::rsa, size); }

    // The type of a key blob's wire name, compared exactly; every other name, "ssh-rsa" included,
    // gives unknown (an RSA blob's size comes from the blob).
    static KeyType fromSshCurveType(const QString& sshCurveType);

    // The type of a key item of the keyring: ecdsa_256, ecdsa_384 or ecdsa_521 for an elliptic-curve
    // item of 256, 384 or 521 bits. Any other item (any program of the user can add one) has no
    // type: callers skip it and say so in their log.
    static std::optional<KeyType> fromSecKey(const Keychain::KeyItem& attributes);

    Kind kind() const noexcept { return m_kind; }
    // The size of an rsa key; 0 for the other cases.
    int rsaSize() const noexcept { return m_rsaSize; }

    // The wire name ("ecdsa-sha2-nistp256", ...); empty for unknown.
    QString sshCurveType() const;
    // "nistp256", "nistp384", "nistp521"; only for the three ECDSA cases, any other case stops the
    // program.
    QString curveName() const;
    std::optional<int> sizeInBits() const;
    QString defaultFileName() const;
    QString sshKeygenType() const;
    // The case as printed: "ecdsa_256", "rsa(size: 2048)".
    QString description() const;

    bool operator==(const KeyType& other) const = default;

private:
    constexpr KeyType(Kind kind, int rsaSize) noexcept
        : m_kind(kind)
        , m_rsaSize(rsaSize)
    {
    }

    Kind m_kind = Kind::unknown;
    int m_rsaSize = 0;
};

size_t qHash(const KeyType& type, size_t seed = 0) noexcept;
