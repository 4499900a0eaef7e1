/*
 * Gives each error case a fixed message; a Case value outside the two named gets an empty string.
 */
#include "VaultineError.h"

const char* VaultineError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidPublicKey:
        return "The file does not hold a public key.";
    case Case::invalidPublicKeyData:
        return "The public key's data cannot be used.";
    }
    return "";
}
