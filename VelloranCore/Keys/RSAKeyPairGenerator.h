#pragma once

#include "VelloranCore/Keys/KeyPairGenerator.h"

#include <QByteArray>

// Makes an RSA key pair with OpenSSL, without any external program: the private key in PEM
// (PKCS #8, encrypted with AES-256-CBC under the passphrase when there is one), the public key as one
// OpenSSH line. The private key file has mode 0600 from its creation, the public one 0644; both files
// are replaced together or not at all.
class RSAKeyPairGenerator final : public KeyPairGenerator {
public:
    explicit RSAKeyPairGenerator(int sizeInBits);

    int sizeInBits() const { return m_sizeInBits; }

    // Throws AppError::keyPairGenerationError when the pair cannot be made, privateKeyExportError or
    // publicKeyExportError when a key cannot be encoded, keysManagerError when a file cannot be
    // written.
    void generate(const QUrl& privateKeyURL, const QUrl& publicKeyURL, const QString& passphrase,
        const QString& comment) override;

private:
    int m_sizeInBits;
};
