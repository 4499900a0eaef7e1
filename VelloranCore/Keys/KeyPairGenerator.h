#pragma once

#include "Vaultine/KeyType.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

// Makes a new key pair and writes its private and public key files.
class KeyPairGenerator {
public:
    virtual ~KeyPairGenerator() = default;

    // Writes the new pair to the two files (an existing pair there is replaced only once the new one
    // is complete). passphrase empty: the private key is not encrypted. Throws AppError.
    virtual void generate(
        const QUrl& privateKeyURL, const QUrl& publicKeyURL, const QString& passphrase, const QString& comment)
        = 0;

protected:
    // Puts a new pair in place, both files or neither: the private key with mode 0600, the public key
    // with 0644, whatever the umask; an existing pair is kept whole when either file cannot be
    // replaced. Wipes `privateKey` afterwards. Throws AppError::keysManagerError naming the file that
    // could not be written.
    static void writeKeyPair(
        const QString& privatePath, QByteArray&& privateKey, const QString& publicPath, const QByteArray& publicKey);
};

// The generator for a key type: in the sandboxed variant an RSA generator of the type's size,
// otherwise one that runs ssh-keygen with the type's ssh-keygen name and size. A new one per use.
std::unique_ptr<KeyPairGenerator> createGenerator(const KeyType& keyType);
