// Feeds arbitrary bytes to the wire-field reader and to the public-key parser: every input must end in
// a value or a VaultineError, never in a crash or a read outside the buffer.

#include "Vaultine/OpenSSHDataReader.h"
#include "Vaultine/OpenSSHPublicKey.h"
#include "Vaultine/VaultineError.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    OpenSSHDataReader reader(bytes);
    try {
        for (int field = 0; field < 64; ++field) {
            if (field % 2 == 0) {
                reader.nextData();
            } else {
                reader.nextString();
            }
        }
    } catch (const VaultineError&) {
    }

    // The bytes as a blob (through its base64 text) and as base64 text themselves.
    for (const QString& text : { QString::fromLatin1(bytes.toBase64()), QString::fromLatin1(bytes) }) {
        try {
            const OpenSSHPublicKey key(text, QString::fromLatin1(bytes.left(16)));
            (void)key.openSSHString();
            (void)key.type().sizeInBits();
        } catch (const VaultineError&) {
        }
    }
    return 0;
}
