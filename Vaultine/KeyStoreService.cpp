/*
 * Creates, lists, deletes and uses P-256 signing keys kept in a Keychain. create() makes the key
 * with OpenSSL and stores two items, a private item holding the PKCS#8 DER and a public item
 * holding the 65-byte point. Both carry the same application tag, and both carry the point's SHA-1
 * as their applicationLabel, which is the key id the other methods take. It then writes the
 * OpenSSH public key file. sign() reads the private item back, asks for confirmation when the
 * item's access bits require it, and signs with the digest that fits the curve. Keychain failures
 * throw Error; file failures throw std::system_error.
 */
#include "KeyStoreService.h"

#include "Vaultine/AskpassConfirmation.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLoggingCategory>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcService, "org.quorvex.osx.velloran.log.vaultine.SecureEnclaveService")

using S = Keychain::Statuses;

// Deleters for unique_ptr, so each OpenSSL object is freed on every way out, thrown errors
// included.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct P8Free {
    void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};
using P8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8Free>;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Holds bytes of a private key and wipes them when it goes out of scope, however the scope is left.
class WipedBytes {
public:
    WipedBytes() = default;
    explicit WipedBytes(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    ~WipedBytes() { wipe(m_bytes); }
    // Copying is deleted so that no second copy of the key bytes can outlive the wipe.
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;

    QByteArray& bytes() { return m_bytes; }

    // OPENSSL_cleanse overwrites the bytes in a way the compiler may not drop as a dead store.
    // clear() then empties the array even when there was nothing to overwrite.
    static void wipe(QByteArray& bytes)
    {
        if (!bytes.isEmpty()) {
            OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
        }
        bytes.clear();
    }

private:
    QByteArray m_bytes;
};

// The error text is the path, so the caller can see which file failed.
[[noreturn]] void throwErrno(int error, const QString& path)
{
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

// Only file: URLs are accepted; any other URL throws EINVAL, with the URL as the text.
QString localPath(const QUrl& url)
{
    if (!url.isLocalFile()) {
        throwErrno(EINVAL, url.toString());
    }
    return url.toLocalFile();
}

// Creates the folder and its missing parents with default attributes.
void makeFolders(const QString& folder)
{
    struct stat info { };
    const QByteArray path = folder.toLocal8Bit();
    // An existing directory ends the recursion. An existing file of another kind throws ENOTDIR.
    if (::stat(path.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            throwErrno(ENOTDIR, folder);
        }
        return;
    }
    const QString parent = QFileInfo(folder).path();
    // QFileInfo gives back the same path for "/" or ".", and that stops the climb to the parent.
    if (parent != folder) {
        makeFolders(parent);
    }
    // EEXIST is accepted because the folder may appear between the stat and the mkdir. The mode
    // 0777 is still reduced by the umask.
    if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST) {
        throwErrno(errno, folder);
    }
}

// Writes text to a temporary file beside path, then moves it into place: replacing an existing file
// when replace is true, else failing with EEXIST and leaving the existing file as it is.
void writeFile(const QString& path, const QByteArray& text, bool replace)
{
    makeFolders(QFileInfo(path).path());
    // mkostemp replaces the six X's with a unique suffix, so the temporary file sits in the
    // target's own folder and on the same file system.
    QByteArray temporary = (path + QStringLiteral(".XXXXXX")).toLocal8Bit();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        throwErrno(errno, path);
    }
    // Closes the descriptor, removes the temporary file and throws, so no failed write leaves a
    // stray file behind.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        throwErrno(error, path);
    };
    // mkostemp creates the file as 0600. 0644 makes the finished public key file readable by
    // others.
    if (::fchmod(fd, 0644) != 0) {
        fail(errno);
    }
    qsizetype written = 0;
    // Repeats until every byte is written, because write may write fewer bytes than asked or be
    // cut short by a signal (EINTR).
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.constData() + written, static_cast<size_t>(text.size() - written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        written += count;
    }
    // The contents reach the disk before the file appears under its final name.
    if (::fsync(fd) != 0) {
        fail(errno);
    }
    // A failed close still removes the temporary file before throwing.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        throwErrno(error, path);
    }
    const QByteArray target = path.toLocal8Bit();
    if (replace) {
        // rename swaps in the new file in one step, replacing any file already there.
        if (::rename(temporary.constData(), target.constData()) != 0) {
            const int error = errno;
            ::unlink(temporary.constData());
            throwErrno(error, path);
        }
        return;
    }
    // link() refuses an existing target, so a file that appeared meanwhile is never replaced.
    const int linked = ::link(temporary.constData(), target.constData());
    // errno is saved before unlink can change it. The temporary name is removed either way; on
    // success the target is the remaining link to the data.
    const int error = errno;
    ::unlink(temporary.constData());
    if (linked != 0) {
        throwErrno(error, path);
    }
}

// For an EC key this is the uncompressed point, 65 bytes for P-256. If the call fails, the length
// 0 gives an empty array, which create() rejects through its size check.
QByteArray encodedPublicKey(EVP_PKEY* key)
{
    unsigned char* point = nullptr;
    const size_t length = EVP_PKEY_get1_encoded_public_key(key, &point);
    QByteArray result(reinterpret_cast<const char*>(point), static_cast<qsizetype>(length));
    OPENSSL_free(point);
    return result;
}

// The digest that goes with the key's curve, as SSH's ECDSA signatures use them, and the key's type.
struct CurveDigest {
    const EVP_MD* digest = nullptr;
    KeyType type;
};

CurveDigest digestForCurve(EVP_PKEY* key)
{
    // Keys that are not EC give the empty result.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) {
        return {};
    }
    char name[64] = {};
    size_t length = 0;
    if (!EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &length)) {
        return {};
    }
    // Both OpenSSL's curve names and the NIST names are matched: P-256 goes with SHA-256, P-384
    // with SHA-384 and P-521 with SHA-512.
    if (std::strcmp(name, "prime256v1") == 0 || std::strcmp(name, "P-256") == 0) {
        return { EVP_sha256(), KeyType::Kind::ecdsa_256 };
    }
    if (std::strcmp(name, "secp384r1") == 0 || std::strcmp(name, "P-384") == 0) {
        return { EVP_sha384(), KeyType::Kind::ecdsa_384 };
    }
    if (std::strcmp(name, "secp521r1") == 0 || std::strcmp(name, "P-521") == 0) {
        return { EVP_sha512(), KeyType::Kind::ecdsa_521 };
    }
    return {};
}

QString sha256Fingerprint(const QByteArray& blob)
{
    // Base64 of the SHA-256 digest with the trailing '=' padding removed, behind "SHA256:", the
    // form OpenSSH shows fingerprints in.
    QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64();
    while (digest.endsWith('=')) {
        digest.chop(1);
    }
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}

} // namespace

// The message is built once, here, and kept as UTF-8 in m_what.
KeyStoreService::Error::Error(Case errorCase, Keychain::Status status, const std::optional<QString>& underlyingError)
    : m_case(errorCase)
    , m_status(status)
    , m_underlyingError(underlyingError)
{
    m_what = message().toUtf8();
}

KeyStoreService::Error KeyStoreService::Error::errSec(Keychain::Status status)
{
    return Error(Case::errSec, status, std::nullopt);
}

KeyStoreService::Error KeyStoreService::Error::signingError(const std::optional<QString>& error)
{
    // Signing errors carry status 0; only the text says what went wrong.
    return Error(Case::signingError, 0, error);
}

KeyStoreService::Error KeyStoreService::Error::invalidTitle(const QString& title)
{
    // The title is stored as the underlying error, but the message for this case is fixed text.
    return Error(Case::invalidTitle, 0, title);
}

QString KeyStoreService::Error::message() const
{
    switch (m_case) {
    case Case::errSec: {
        // A status the keychain cannot describe is shown as "unknown".
        const std::optional<QString> text = Keychain::errorMessage(m_status);
        return QStringLiteral("Keyring error %1: %2")
            .arg(QString::number(m_status), text.value_or(QStringLiteral("unknown")));
    }
    case Case::signingError:
        return QStringLiteral("Cannot sign: %1").arg(m_underlyingError.value_or(QStringLiteral("unknown error")));
    case Case::invalidTitle:
        return QStringLiteral("A key's title must not be empty, be \".\" or \"..\", or contain \"/\" or NUL.");
    }
    // Reached only for a value outside the listed cases.
    return QString();
}

// A null keychain means the default keychain is used at each call. An empty confirmation makes
// sign() fall back to the askpass program.
KeyStoreService::KeyStoreService(const QString& secKeyType, Keychain* keychain, PresenceConfirmation confirmation)
    : m_secKeyType(secKeyType)
    , m_keychain(keychain)
    , m_confirmation(std::move(confirmation))
{
}

const KeyStoreService& KeyStoreService::shared()
{
    // A function-local static, built once on first use, with the default keychain and askpass
    // confirmation.
    static const KeyStoreService service(QString::fromLatin1(Keychain::keyTypeECSECPrimeRandom));
    return service;
}

const QByteArray& KeyStoreService::applicationTag()
{
    static const QByteArray tag = QByteArrayLiteral("org.quorvex.osx.velloran.secureenclave.key");
    return tag;
}

bool KeyStoreService::isValidTitle(const QString& title)
{
    // The title becomes the key's label and the public key file's comment. For example, "web1"
    // passes, while "", "..", "a/b" and any title holding NUL are rejected.
    return !title.isEmpty() && title != QLatin1String(".") && title != QLatin1String("..")
        && !title.contains(QLatin1Char('/')) && !title.contains(QChar(u'\0'));
}

Keychain& KeyStoreService::keychain() const
{
    return m_keychain ? *m_keychain : Keychain::defaultKeychain();
}

bool KeyStoreService::isAvailable() const
{
    return keychain().isServiceAvailable();
}

QList<KeyStoreService::Secret> KeyStoreService::getSecrets() const
{
    // Only public items with this key type and application tag are listed.
    Keychain::KeyQuery query;
    query.keyType = m_secKeyType;
    query.applicationTag = QString::fromUtf8(applicationTag());
    query.keyClass = QString::fromLatin1(Keychain::keyClassPublic);
    query.matchAll = true;
    query.returnData = true;
    QList<Secret> secrets;
    const Keychain::Status status = keychain().copyMatchingKeys(query, secrets);
    // A failed query is logged and returns an empty list, the same result as having no keys.
    if (status != S::success) {
        qCCritical(lcService, "Cannot get keys from the key store status=%d", status);
        return {};
    }
    return secrets;
}

void KeyStoreService::create(const QString& title, bool authentication, const QUrl& publicKeyURL) const
{
    if (!isValidTitle(title)) {
        throw Error::invalidTitle(title);
    }
    const QString publicKeyPath = localPath(publicKeyURL);
    struct stat info { };
    // lstat also finds a dangling symlink, so nothing is generated or stored when the public key
    // path is taken.
    if (::lstat(publicKeyPath.toLocal8Bit().constData(), &info) == 0) {
        throwErrno(EEXIST, publicKeyPath);
    }

    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        throw Error::errSec(S::internalComponent);
    }
    const QByteArray point = encodedPublicKey(key.get());
    P8Ptr info8(EVP_PKEY2PKCS8(key.get()));
    unsigned char* der = nullptr;
    const int derLength = info8 ? i2d_PKCS8_PRIV_KEY_INFO(info8.get(), &der) : -1;
    // A P-256 point must be 65 bytes and the DER must exist; on failure any DER already made is
    // wiped before it is freed.
    if (point.size() != 65 || derLength <= 0) {
        if (der) {
            OPENSSL_clear_free(der, static_cast<size_t>(derLength));
        }
        throw Error::errSec(S::internalComponent);
    }
    // The 20-byte SHA-1 of the point is the key id. deleteKey and sign look items up by it.
    const QByteArray keyId = QCryptographicHash::hash(point, QCryptographicHash::Sha1);

    Keychain::KeyItem privateItem;
    privateItem.keyClass = QString::fromLatin1(Keychain::keyClassPrivate);
    privateItem.keyType = m_secKeyType;
    privateItem.sizeInBits = 256;
    privateItem.applicationTag = QString::fromUtf8(applicationTag());
    privateItem.applicationLabel = keyId;
    // Private-key usage is always set. User presence is added only when authentication is asked
    // for, and sign() reads that bit back.
    privateItem.accessControl
        = Keychain::accessControlPrivateKeyUsage | (authentication ? Keychain::accessControlUserPresence : 0u);
    privateItem.label = title;
    privateItem.value = QByteArray(reinterpret_cast<const char*>(der), derLength);
    // The DER now lives only in privateItem.value, and that value is wiped after addKey whatever
    // status it returns.
    OPENSSL_clear_free(der, static_cast<size_t>(derLength));
    const Keychain::Status privateStatus = keychain().addKey(privateItem);
    WipedBytes::wipe(privateItem.value);
    if (privateStatus != S::success) {
        throw Error::errSec(privateStatus);
    }

    // Copied from the private item, so both items share the label, tag and key id. Only the class,
    // the value and the access control differ.
    Keychain::KeyItem publicItem = privateItem;
    publicItem.keyClass = QString::fromLatin1(Keychain::keyClassPublic);
    publicItem.accessControl.reset();
    publicItem.value = point;
    if (const Keychain::Status publicStatus = keychain().addKey(publicItem); publicStatus != S::success) {
        // A private item without its public one is listed nowhere and could never be deleted.
        Keychain::KeyQuery orphan;
        orphan.keyClass = QString::fromLatin1(Keychain::keyClassPrivate);
        orphan.applicationLabel = keyId;
        const Keychain::Status removed = keychain().deleteKeys(orphan);
        qCCritical(lcService,
            "Cannot store the public key of a new key (status=%d); its private key was removed "
            "again (status=%d)",
            publicStatus, removed);
        throw Error::errSec(publicStatus);
    }

    // The title becomes the comment of the written public key line. replace is false, so an
    // existing file is not overwritten.
    const OpenSSHPublicKey publicKey(std::nullopt, KeyType::Kind::ecdsa_256, point, title);
    writeFile(publicKeyPath, publicKey.openSSHString().toUtf8(), false);
}

void KeyStoreService::deleteKey(const QByteArray& keyId) const
{
    // An empty id is reported as not found without asking the keychain.
    if (keyId.isEmpty()) {
        throw Error::errSec(S::itemNotFound);
    }
    Keychain::KeyQuery query;
    // The query sets no class, so both items with this id, private and public, are matched.
    query.applicationLabel = keyId;
    if (const Keychain::Status status = keychain().deleteKeys(query); status != S::success) {
        throw Error::errSec(status);
    }
}

QByteArray KeyStoreService::sign(const QByteArray& data, const QByteArray& keyId) const
{
    // An empty id is reported as not found without asking the keychain.
    if (keyId.isEmpty()) {
        throw Error::errSec(S::itemNotFound);
    }
    Keychain::KeyQuery query;
    query.keyClass = QString::fromLatin1(Keychain::keyClassPrivate);
    query.applicationLabel = keyId;
    query.keyType = m_secKeyType;
    query.applicationTag = QString::fromUtf8(applicationTag());
    query.returnData = true;
    query.matchAll = false;
    QList<Keychain::KeyItem> items;
    const Keychain::Status status = keychain().copyMatchingKeys(query, items);
    if (status != S::success) {
        throw Error::errSec(status);
    }
    // Every value fetched is wiped before the throw, including the values of any other matched
    // items.
    if (items.isEmpty() || items.first().value.isEmpty()) {
        for (Keychain::KeyItem& item : items) {
            WipedBytes::wipe(item.value);
        }
        throw Error::errSec(0);
    }
    const QString title = items.first().label;
    // Keys without the access attribute are not ours; asking the user is the safe side.
    const std::optional<std::uint32_t> access = items.first().accessControl;
    // For example, a key created with authentication has the user-presence bit set and is
    // confirmed; a key whose item has no access attribute is confirmed as well.
    const bool needsPresence = !access || (*access & Keychain::accessControlUserPresence) != 0;

    PkeyPtr key;
    {
        // Moved, not copied: a shared buffer would be detached by the wipe and the original kept.
        WipedBytes der(std::move(items.first().value));
        // Wipes the key bytes of any other items; the first item's value has already been moved
        // into der.
        for (Keychain::KeyItem& each : items) {
            WipedBytes::wipe(each.value);
        }
        const auto* cursor = reinterpret_cast<const unsigned char*>(der.bytes().constData());
        // The DER is parsed inside this block, so its bytes are wiped before the confirmation and
        // the signing.
        P8Ptr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(der.bytes().size())));
        if (info) {
            key.reset(EVP_PKCS82PKEY(info.get()));
        }
    }
    if (!key) {
        throw Error::signingError(QStringLiteral("the stored private key cannot be read"));
    }
    // The curve read from the stored key decides the digest, so a P-384 key is signed with
    // SHA-384.
    const CurveDigest curve = digestForCurve(key.get());
    if (!curve.digest) {
        throw Error::signingError(QStringLiteral("the stored key is not an ECDSA key of a supported curve"));
    }

    if (needsPresence) {
        // The fingerprint is computed from the stored key itself, and the title from the item's
        // label.
        const OpenSSHPublicKey publicKey(std::nullopt, curve.type, encodedPublicKey(key.get()), std::nullopt);
        const QString fingerprint = sha256Fingerprint(publicKey.openSSHKeyData());
        // An injected confirmation replaces the askpass program.
        const bool allowed = m_confirmation
            ? m_confirmation(title, fingerprint)
            : AskpassConfirmation::confirm(AskpassConfirmation::prompt(title, fingerprint));
        if (!allowed) {
            qCInfo(lcService, "The use of key %s was not confirmed", qPrintable(title));
            throw Error::signingError(QStringLiteral("the use of the key was not confirmed"));
        }
    }

    MdCtxPtr context(EVP_MD_CTX_new());
    size_t length = 0;
    const auto* message = reinterpret_cast<const unsigned char*>(data.constData());
    // The first EVP_DigestSign call has no output buffer and only gives an upper bound for the
    // signature size.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, curve.digest, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, message, static_cast<size_t>(data.size())) != 1) {
        throw Error::signingError(QStringLiteral("the signature cannot be made"));
    }
    QByteArray signature(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, message,
            static_cast<size_t>(data.size()))
        != 1) {
        throw Error::signingError(QStringLiteral("the signature cannot be made"));
    }
    // An ECDSA signature here is DER-encoded and its length varies, so the buffer is cut to the
    // bytes actually written.
    signature.truncate(static_cast<qsizetype>(length));
    return signature;
}

// Unlike create(), this writes with replace set, so an existing file at the path is overwritten.
void KeyStoreService::savePublicKey(const OpenSSHPublicKey& key, const QUrl& to) const
{
    writeFile(localPath(to), key.openSSHString().toUtf8(), true);
}
