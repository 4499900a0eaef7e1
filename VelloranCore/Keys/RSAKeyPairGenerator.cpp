/*
 * Makes an RSA key pair in memory with OpenSSL's EVP interface and hands both encodings to
 * writeKeyPair. The private key is written as PEM into a secure-memory BIO. The public key is
 * built by hand as an OpenSSH line from the key's exponent and modulus. Each OpenSSL failure
 * becomes the AppError kind of its stage, and the UTF-8 copy of the passphrase is wiped once it
 * has been used.
 */
#include "RSAKeyPairGenerator.h"

#include "Platform/Keychain/Keychain.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::core(QStringLiteral("RSAKeyPairGenerator"));
    return instance;
}

// Status reported for the OpenSSL failures that have no more specific status.
constexpr Keychain::Status failureStatus = Keychain::Statuses::internalComponent;

// Adapts OpenSSL's C free functions so that unique_ptr releases the key, BIO and BIGNUM on every
// exit path, including the throws below.
template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* pointer) const { Free(pointer); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BigNum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// An SSH wire string: a 4-byte big-endian length, then the bytes. For example, "ssh-rsa" becomes
// 00 00 00 07 followed by its 7 characters.
void appendField(QByteArray& blob, const QByteArray& field)
{
    const quint32 length = quint32(field.size());
    blob.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    blob.append(field);
}

// An SSH mpint: big-endian, with a leading zero byte when the top bit is set (BN_bn2mpi's format
// without its own length prefix).
std::optional<QByteArray> mpint(const EVP_PKEY* key, const char* parameter)
{
    // EVP_PKEY_get_bn_param allocates a new BIGNUM that the caller owns, so it is wrapped at once
    // and freed on return.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, parameter, &raw) != 1) {
        return std::nullopt;
    }
    const BigNum number(raw);
    // Called first with a null buffer, BN_bn2mpi returns the size it needs. For 65537 it writes 00
    // 00 00 03 01 00 01, and mid(4) keeps 01 00 01.
    QByteArray encoded(BN_bn2mpi(number.get(), nullptr), Qt::Uninitialized);
    BN_bn2mpi(number.get(), reinterpret_cast<unsigned char*>(encoded.data()));
    return encoded.mid(4);
}

QByteArray bioContents(BIO* bio)
{
    char* data = nullptr;
    // The pointer refers into the BIO's own buffer. The QByteArray constructor copies those bytes,
    // so the result stays valid after the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(size));
}

void wipe(QByteArray& bytes)
{
    // OPENSSL_cleanse overwrites the bytes in a way the compiler does not optimise away; clear()
    // then drops the buffer.
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

RSAKeyPairGenerator::RSAKeyPairGenerator(int sizeInBits)
    : m_sizeInBits(sizeInBits)
{
}

void RSAKeyPairGenerator::generate(
    const QUrl& privateKeyURL, const QUrl& publicKeyURL, const QString& passphrase, const QString& comment)
{
    // Sizes below 1024 bits are refused before any generation, with the param status rather than
    // failureStatus.
    if (m_sizeInBits < 1024) {
        throw AppError::keyPairGenerationError(Keychain::Statuses::param);
    }
    // EVP_RSA_gen returns null on failure, and that null is checked next.
    const PKey key(EVP_RSA_gen(unsigned(m_sizeInBits)));
    if (!key) {
        throw AppError::keyPairGenerationError(failureStatus);
    }

    // A memory BIO that allocates from OpenSSL's secure heap holds the encoded private key until
    // it is copied out for writing.
    const Bio privateBio(BIO_new(BIO_s_secmem()));
    QByteArray secret = passphrase.toUtf8();
    // If the BIO could not be made, encoded is false. An empty passphrase gives unencrypted PEM.
    // Any other passphrase gives PKCS #8 encrypted with AES-256-CBC under its UTF-8 bytes.
    const bool encoded = privateBio
        && (passphrase.isEmpty()
                   ? PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)
                   : PEM_write_bio_PKCS8PrivateKey(privateBio.get(), key.get(), EVP_aes_256_cbc(), secret.data(),
                       int(secret.size()), nullptr, nullptr))
            == 1;
    // The wipe comes before the result is checked, so the passphrase copy is cleared on failure
    // too.
    wipe(secret);
    if (!encoded) {
        throw AppError::privateKeyExportError(failureStatus);
    }

    const std::optional<QByteArray> exponent = mpint(key.get(), OSSL_PKEY_PARAM_RSA_E);
    const std::optional<QByteArray> modulus = mpint(key.get(), OSSL_PKEY_PARAM_RSA_N);
    if (!exponent || !modulus) {
        throw AppError::publicKeyExportError(failureStatus);
    }
    QByteArray blob;
    // The blob holds the type name, then e, then n, each as a length-prefixed field, in the order
    // the OpenSSH ssh-rsa public key format uses.
    appendField(blob, "ssh-rsa");
    appendField(blob, *exponent);
    appendField(blob, *modulus);
    // For example, "ssh-rsa AAAA… work laptop\n". With an empty comment the line ends right after
    // the base64.
    QByteArray publicLine = "ssh-rsa " + blob.toBase64();
    if (!comment.isEmpty()) {
        publicLine += ' ' + comment.toUtf8();
    }
    publicLine += '\n';

    // Only an AppError from writing is logged here, and then rethrown unchanged. Other exception
    // types pass through without being logged.
    try {
        writeKeyPair(
            privateKeyURL.toLocalFile(), bioContents(privateBio.get()), publicKeyURL.toLocalFile(), publicLine);
    } catch (const AppError& failure) {
        logger().error(failure);
        throw;
    }
}
