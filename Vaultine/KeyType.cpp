/*
 * Maps each KeyType case to the names and numbers SSH tools use: the wire name written in a key
 * blob and a public-key line, the curve name, the bit size, ssh-keygen's type name, the default
 * file name and a printable description. The three ECDSA cases share one code path that builds
 * their names from ecdsaSizes through ecdsaIndex, so the case order of that array and of
 * ecdsaIndex must agree. fromSshCurveType and fromSecKey go the other way, from a blob's wire name
 * or a keyring item back to a case.
 */
#include "KeyType.h"

#include <QHashFunctions>

#include <array>

namespace {

// The curve sizes of the three ECDSA cases, in case order; wire and curve names are built from them.
constexpr std::array<int, 3> ecdsaSizes { 256, 384, 521 };

// Position of an ECDSA case in ecdsaSizes, -1 for every other case; sshCurveType and sizeInBits
// call it only inside ECDSA cases, and curveName checks for the -1.
int ecdsaIndex(KeyType::Kind kind)
{
    switch (kind) {
    case KeyType::Kind::ecdsa_256:
        return 0;
    case KeyType::Kind::ecdsa_384:
        return 1;
    case KeyType::Kind::ecdsa_521:
        return 2;
    default:
        return -1;
    }
}

} // namespace

KeyType KeyType::fromSshCurveType(const QString& sshCurveType)
{
    // Tries each case by its own wire name, so the reverse mapping cannot drift from sshCurveType;
    // rsa is left out because its size is unknown here, and unknown is left out so that an empty
    // name also falls to the final return.
    for (const Kind kind : { Kind::dsa, Kind::ed25519, Kind::ed25519_sk, Kind::ecdsa_256, Kind::ecdsa_384,
             Kind::ecdsa_521, Kind::ecdsa_sk }) {
        if (KeyType(kind).sshCurveType() == sshCurveType) {
            return kind;
        }
    }
    return Kind::unknown;
}

std::optional<KeyType> KeyType::fromSecKey(const Keychain::KeyItem& attributes)
{
    // Only elliptic-curve items get a type; the size then picks the curve, e.g. 384 bits gives
    // ecdsa_384, while 1024 bits on an elliptic-curve item gives nullopt.
    if (attributes.keyType != QLatin1String(Keychain::keyTypeECSECPrimeRandom)) {
        return std::nullopt;
    }
    switch (attributes.sizeInBits) {
    case 256:
        return KeyType(Kind::ecdsa_256);
    case 384:
        return KeyType(Kind::ecdsa_384);
    case 521:
        return KeyType(Kind::ecdsa_521);
    default:
        return std::nullopt;
    }
}

QString KeyType::sshCurveType() const
{
    switch (m_kind) {
    case Kind::rsa:
        return QStringLiteral("ssh-rsa");
    case Kind::dsa:
        return QStringLiteral("ssh-dss");
    case Kind::ed25519:
        return QStringLiteral("ssh-ed25519");
    case Kind::ed25519_sk:
        return QStringLiteral("sk-ssh-ed25519@openssh.com");
    case Kind::ecdsa_256:
    case Kind::ecdsa_384:
    case Kind::ecdsa_521:
        // For ecdsa_384: ecdsaIndex gives 1, ecdsaSizes[1] is 384, giving "ecdsa-sha2-nistp384".
        return QStringLiteral("ecdsa-sha2-nistp%1").arg(ecdsaSizes[ecdsaIndex(m_kind)]);
    case Kind::ecdsa_sk:
        return QStringLiteral("sk-ecdsa-sha2-nistp256@openssh.com");
    case Kind::unknown:
        break;
    }
    return QString();
}

QString KeyType::curveName() const
{
    const int index = ecdsaIndex(m_kind);
    if (index < 0) {
        qFatal("Not implemented for %s", qPrintable(description()));
    }
    return QStringLiteral("nistp%1").arg(ecdsaSizes[index]);
}

std::optional<int> KeyType::sizeInBits() const
{
    switch (m_kind) {
    case Kind::rsa:
        return m_rsaSize;
    case Kind::dsa:
        return 1024;
    case Kind::ecdsa_256:
    case Kind::ecdsa_384:
    case Kind::ecdsa_521:
        return ecdsaSizes[ecdsaIndex(m_kind)];
    default:
        return std::nullopt;
    }
}

QString KeyType::defaultFileName() const
{
    switch (m_kind) {
    case Kind::rsa:
        return QStringLiteral("id_rsa");
    case Kind::dsa:
        return QStringLiteral("id_dsa");
    case Kind::ed25519:
        return QStringLiteral("id_ed25519");
    case Kind::ed25519_sk:
        return QStringLiteral("id_ed25519_sk");
    case Kind::ecdsa_256:
    case Kind::ecdsa_384:
    case Kind::ecdsa_521:
        return QStringLiteral("id_ecdsa");
    case Kind::ecdsa_sk:
        return QStringLiteral("id_ecdsa_sk");
    case Kind::unknown:
        break;
    }
    return QString();
}

QString KeyType::sshKeygenType() const
{
    switch (m_kind) {
    case Kind::rsa:
        return QStringLiteral("rsa");
    case Kind::dsa:
        return QStringLiteral("dsa");
    case Kind::ed25519:
        return QStringLiteral("ed25519");
    case Kind::ed25519_sk:
        return QStringLiteral("ed25519-sk");
    case Kind::ecdsa_256:
    case Kind::ecdsa_384:
    case Kind::ecdsa_521:
        return QStringLiteral("ecdsa");
    case Kind::ecdsa_sk:
        return QStringLiteral("ecdsa-sk");
    case Kind::unknown:
        break;
    }
    // Unlike sshCurveType, unknown gives the text "unknown" rather than an empty string.
    return QStringLiteral("unknown");
}

QString KeyType::description() const
{
    switch (m_kind) {
    case Kind::rsa:
        return QStringLiteral("rsa(size: %1)").arg(m_rsaSize);
    case Kind::dsa:
        return QStringLiteral("dsa");
    case Kind::ed25519:
        return QStringLiteral("ed25519");
    case Kind::ed25519_sk:
        return QStringLiteral("ed25519_sk");
    case Kind::ecdsa_256:
        return QStringLiteral("ecdsa_256");
    case Kind::ecdsa_384:
        return QStringLiteral("ecdsa_384");
    case Kind::ecdsa_521:
        return QStringLiteral("ecdsa_521");
    case Kind::ecdsa_sk:
        return QStringLiteral("ecdsa_sk");
    case Kind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

size_t qHash(const KeyType& type, size_t seed) noexcept
{
    // Hashes both fields, as the defaulted operator== compares both, so rsa(2048) and rsa(4096)
    // hash apart while equal values hash alike.
    return qHashMulti(seed, static_cast<int>(type.kind()), type.rsaSize());
}
