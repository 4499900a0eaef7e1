#include "KeyPairGenerator.h"

#include "VelloranCore/Files/AtomicFileSet.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Keys/CommandKeyPairGenerator.h"
#include "VelloranCore/Keys/RSAKeyPairGenerator.h"

#include <openssl/crypto.h>

#include <optional>

std::unique_ptr<KeyPairGenerator> createGenerator(const KeyType& keyType)
{
    const std::optional<AppType> appType = AppType::current();
    if (appType && appType->isSandboxed()) {
        // A type without size gets 0 bits, which the generator refuses with a clear error.
        return std::make_unique<RSAKeyPairGenerator>(keyType.sizeInBits().value_or(0));
    }
    return std::make_unique<CommandKeyPairGenerator>(keyType.sshKeygenType(), keyType.sizeInBits());
}

void KeyPairGenerator::writeKeyPair(
    const QString& privatePath, QByteArray&& privateKey, const QString& publicPath, const QByteArray& publicKey)
{
    std::optional<QString> writeError;
    {
        // The private key is 0600 from the moment its temporary file exists.
        AtomicFileSet files;
        files.add(privatePath, privateKey, 0600);
        files.add(publicPath, publicKey, 0644);
        try {
            files.commit();
        } catch (const AtomicFileSet::Error& error) {
            writeError = error.message();
        }
    }
    // The set shared the key's buffer; now that it is gone the wipe reaches the only copy.
    OPENSSL_cleanse(privateKey.data(), size_t(privateKey.size()));
    privateKey.clear();
    if (writeError) {
        throw AppError::keysManagerError(*writeError);
    }
}
