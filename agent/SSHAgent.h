#pragma once

#include "Vaultine/KeyType.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class SecretsCache;

// One ssh-agent request and its answer. Identities requests (11) list the store's keys, sign requests
// (13) are signed with them; every other request is refused with the failure message (5).
class SSHAgent {
public:
    enum class RequestType : std::uint8_t {
        requestIdentities = 11,
        signRequest = 13,
        addIdentity = 17,
        removeIdentity = 18,
        removeAllIdentities = 19,
        addIdConstrained = 25,
        addSmartCardKey = 20,
        removeSmardcardKey = 21,
        lock = 22,
        unlock = 23,
        addSmartcardKeyConstrained = 26,
        extension = 27,
    };

    struct Error {
        QString message;
    };

    static constexpr std::uint8_t failureNumber = 5;
    static constexpr std::uint8_t identitiesAnswerNumber = 12;
    static constexpr std::uint8_t signResponseNumber = 14;

    // Parses one framed request: the uint32 length, the message number and its contents (the caller
    // has cut the frame by its length). Throws Error for fewer than five bytes and for a message
    // number that is no request type.
    // `checkedItem`: the keyring item found unlocked for this request, as SecretsCache::sign takes it.
    SSHAgent(SecretsCache& secretsCache, const QByteArray& data, QString checkedItem = {});

    RequestType requestType() const { return m_requestType; }
    const QByteArray& requestData() const { return m_requestData; }

    // The framed answer, ready to be written; failures inside are answered with the failure message.
    QByteArray response();
    // The identities payload after the message number: uint32 count, then per key its blob and its
    // type's wire name as strings. Reloads the key list.
    QByteArray identitiesAnswer();
    // The signature string of a sign response: string(uint32 length) of string(type name) and
    // string(signature blob). Throws Error, VaultineError and KeyStoreService::Error.
    QByteArray signResponse();

    // The framed failure message, 00 00 00 01 05.
    static QByteArray failure();

    // The SSH signature blob of a DER ECDSA-Sig-Value for a key of this type: string(mpint r),
    // string(mpint s), each mpint minimal (no leading zero bytes, one zero byte in front of a first
    // byte of 0x80 or more). Throws Error for another key type or DER that is not a signature of
    // the type's curve.
    static QByteArray signatureBlob(const KeyType& type, const QByteArray& der);

private:
    SecretsCache& m_secretsCache;
    RequestType m_requestType;
    QByteArray m_requestData;
    QString m_checkedItem;
};
