#include "KeyPairGenerator.h"

#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Keys/CommandKeyPairGenerator.h"
#include "VelloranCore/Keys/RSAKeyPairGenerator.h"

std::unique_ptr<KeyPairGenerator> createGenerator(const KeyType& keyType)
{
    const std::optional<AppType> appType = AppType::current();
    if (appType && appType->isSandboxed()) {
        // A type without size gets 0 bits, which the generator refuses with a clear error.
        return std::make_unique<RSAKeyPairGenerator>(keyType.sizeInBits().value_or(0));
    }
    return std::make_unique<CommandKeyPairGenerator>(keyType.sshKeygenType(), keyType.sizeInBits());
}
