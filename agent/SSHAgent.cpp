/*
 * Turns one framed ssh-agent request into its framed answer. The constructor reads the message
 * number at byte 4 and keeps the bytes after it. response() then branches on that number: an
 * identities list comes from SecretsCache::reload, and a signature comes from SecretsCache::sign.
 * For a sign request the key is found by its blob among the listed keys, SecretsCache returns a
 * DER ECDSA signature, and signatureBlob re-encodes its r and s as SSH mpints. An Error,
 * KeyStoreService::Error or std::exception thrown while signing is answered with the five-byte
 * failure message instead of propagating.
 */
#include "agent/SSHAgent.h"

#include "Vaultine/KeyStoreService.h"
#include "Vaultine/OpenSSHData.h"
#include "Vaultine/OpenSSHDataReader.h"
#include "Vaultine/VaultineError.h"
#include "agent/AgentLog.h"
#include "agent/SecretsCache.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <memory>

namespace {

// Any byte can be cast to the enum because its underlying type is uint8_t. The switch accepts only
// the twelve listed numbers, so an answer number such as 12 or 14, or any unlisted value, falls
// through to false.
bool isRequestType(std::uint8_t number)
{
    switch (static_cast<SSHAgent::RequestType>(number)) {
    case SSHAgent::RequestType::requestIdentities:
    case SSHAgent::RequestType::signRequest:
    case SSHAgent::RequestType::addIdentity:
    case SSHAgent::RequestType::removeIdentity:
    case SSHAgent::RequestType::removeAllIdentities:
    case SSHAgent::RequestType::addIdConstrained:
    case SSHAgent::RequestType::addSmartCardKey:
    case SSHAgent::RequestType::removeSmardcardKey:
    case SSHAgent::RequestType::lock:
    case SSHAgent::RequestType::unlock:
    case SSHAgent::RequestType::addSmartcardKeyConstrained:
    case SSHAgent::RequestType::extension:
        return true;
    }
    return false;
}

// Writes SSH's big-endian uint32, so 300 becomes 00 00 01 2C. Each char conversion keeps only the
// low eight bits of its shift.
void appendUInt32(QByteArray& buffer, std::uint32_t value)
{
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    buffer.append(bytes, 4);
}

// The curve's scalar size in bytes, or 0 for a type that is not ECDSA over a NIST curve.
int curveSize(const KeyType& type)
{
    // 521 bits round up to 66 bytes. These sizes reject a key type before signing and bound r and
    // s in signatureBlob.
    switch (type.kind()) {
    case KeyType::Kind::ecdsa_256:
        return 32;
    case KeyType::Kind::ecdsa_384:
        return 48;
    case KeyType::Kind::ecdsa_521:
        return 66;
    default:
        return 0;
    }
}

// An SSH mpint body of a positive number: no leading zero bytes, and one zero byte in front of a
// first byte with its top bit set, which would otherwise read as negative.
QByteArray mpint(const BIGNUM* number)
{
    // BN_num_bytes is the minimal length, so no leading zero bytes are written, and zero gives an
    // empty body. For example, 0x80 is written as 80 and then becomes 00 80.
    QByteArray bytes(BN_num_bytes(number), Qt::Uninitialized);
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    if (!bytes.isEmpty() && (static_cast<unsigned char>(bytes.front()) & 0x80) != 0) {
        bytes.prepend('\0');
    }
    return bytes;
}

} // namespace

SSHAgent::SSHAgent(SecretsCache& secretsCache, const QByteArray& data, QString checkedItem)
    : m_secretsCache(secretsCache)
    , m_checkedItem(std::move(checkedItem))
{
    // Four length bytes plus the message number make five bytes. The length field itself is not
    // compared with the data size here.
    if (data.size() < 5) {
        throw Error { QStringLiteral("Data is too small %1").arg(data.size()) };
    }
    // The byte is read through uint8_t, so numbers of 128 and above are not negative.
    const auto number = static_cast<std::uint8_t>(data.at(4));
    if (!isRequestType(number)) {
        throw Error { QStringLiteral("Unknown request type %1").arg(number) };
    }
    m_requestType = static_cast<RequestType>(number);
    // This is empty when the request is exactly five bytes.
    m_requestData = data.mid(5);
}

QByteArray SSHAgent::response()
{
    QByteArray message;
    // Only identities and sign requests are answered. Any other valid request type gets the
    // failure message.
    switch (m_requestType) {
    case RequestType::requestIdentities:
        message.append(char(identitiesAnswerNumber));
        message.append(identitiesAnswer());
        qCDebug(lcAgent) << "Identities returned";
        break;
    case RequestType::signRequest:
        try {
            const QByteArray signature = signResponse();
            message.append(char(signResponseNumber));
            message.append(signature);
        } catch (const Error& error) {
            qCCritical(lcAgent).noquote() << "Failed to process sign request, error:" << error.message;
            return failure();
        } catch (const KeyStoreService::Error& error) {
            qCCritical(lcAgent).noquote() << "Failed to process sign request, error:" << error.message();
            return failure();
        } catch (const std::exception& error) {
            qCCritical(lcAgent).noquote() << "Failed to process sign request, error:" << error.what();
            return failure();
        }
        break;
    default:
        qCCritical(lcAgent) << "Requested unsupported request type" << int(m_requestType);
        return failure();
    }
    // Prefixes the message with its uint32 length, the same framing that failure() shows.
    return dataWithLength(message);
}

QByteArray SSHAgent::identitiesAnswer()
{
    // reload also forgets loaded private keys whose ids are no longer listed.
    const QList<OpenSSHPublicKey> keys = m_secretsCache.reload();
    QByteArray answer;
    appendUInt32(answer, static_cast<std::uint32_t>(keys.size()));
    for (const OpenSSHPublicKey& key : keys) {
        appendWithLength(answer, key.openSSHKeyData());
        appendWithLength(answer, key.type().sshCurveType().toUtf8());
    }
    qCInfo(lcAgent) << "Enumerated" << keys.size() << "identities";
    return answer;
}

QByteArray SSHAgent::signResponse()
{
    // Reads the key blob and then the data to sign. Anything after the data is not read.
    OpenSSHDataReader reader(m_requestData);
    const QByteArray blob = reader.nextData();
    // The match is by exact blob bytes among the keys of the last stored reload, so a key that has
    // not been listed yet is not found.
    const std::optional<OpenSSHPublicKey> key = m_secretsCache.key(blob);
    if (!key) {
        qCDebug(lcAgent).noquote() << "Not find matching key" << blob.toBase64();
        throw Error { QStringLiteral("No matching key") };
    }
    if (!key->keyId()) {
        throw Error { QStringLiteral("Key ID missing") };
    }
    const QByteArray data = reader.nextData();
    // Check the type before anything is signed: a signature we could not send is not made at all.
    if (curveSize(key->type()) == 0) {
        throw Error { QStringLiteral("Unsupported key type %1").arg(key->type().description()) };
    }
    // m_checkedItem lets sign skip its own keyring check when this request already found that item
    // unlocked.
    const QByteArray der = m_secretsCache.sign(data, *key->keyId(), m_checkedItem);
    QByteArray signature;
    appendWithLength(signature, key->type().sshCurveType().toUtf8());
    appendWithLength(signature, signatureBlob(key->type(), der));
    // The extra length prefix makes the signature the single string field of the sign response.
    return dataWithLength(signature);
}

QByteArray SSHAgent::failure()
{
    // Length 1, then the failure number 5.
    return QByteArray("\0\0\0\1\5", 5);
}

QByteArray SSHAgent::signatureBlob(const KeyType& type, const QByteArray& der)
{
    // Checked again because this static method can be called without signResponse.
    const int size = curveSize(type);
    if (size == 0) {
        throw Error { QStringLiteral("Unsupported key type %1").arg(type.description()) };
    }
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    const std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(
        d2i_ECDSA_SIG(nullptr, &cursor, der.size()), ECDSA_SIG_free);
    // The cursor test rejects bytes left over after the DER sequence, not only DER that cannot be
    // parsed.
    if (!signature || cursor != reinterpret_cast<const unsigned char*>(der.constData()) + der.size()) {
        throw Error { QStringLiteral("The signature is not valid DER") };
    }
    const BIGNUM* r = ECDSA_SIG_get0_r(signature.get());
    const BIGNUM* s = ECDSA_SIG_get0_s(signature.get());
    for (const BIGNUM* number : { r, s }) {
        // r and s must be positive and fit the curve: on P-256 each is at most 32 bytes, and mpint
        // may add one zero byte to make 33.
        if (BN_is_zero(number) || BN_is_negative(number) || BN_num_bytes(number) > size) {
            throw Error { QStringLiteral("The signature does not fit the key's curve") };
        }
    }
    QByteArray blob;
    appendWithLength(blob, mpint(r));
    appendWithLength(blob, mpint(s));
    return blob;
}
