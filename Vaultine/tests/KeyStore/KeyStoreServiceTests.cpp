/*
 * Runs KeyStoreService and its command-line tool against a real Secret Service keyring inside a
 * private test session, and against no session bus at all. The KeyStore fixture captures every log
 * line of the process from the suite's start and skips each test outside a private session. It
 * also gives each test a temporary home and, in TearDown, deletes every keyring item that carries
 * the store's application tag. Helpers built on OpenSSL make keys the store did not make, pull out
 * their private scalar and verify signatures, so tests can check signatures and also search files,
 * logs and tool output for any form of a private key.
 */
#include "TestPaths.h"

#include "Vaultine/KeyStoreService.h"
#include "Vaultine/KeyType.h"
#include "Vaultine/OpenSSHPublicKey.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace {

// True only inside a private test session (scripts/with-test-session.sh gives HOME a temporary folder):
// these tests add and delete keyring items and must never touch the keyring of a real login.
bool inPrivateSession()
{
    // The home folder of the account's password entry; a HOME that differs from it, together with
    // a session bus address, is taken as the private session.
    const passwd* user = getpwuid(getuid());
    return Keychain::hasSessionBusAddress() && user && user->pw_dir
        && qEnvironmentVariable("HOME") != QString::fromLocal8Bit(user->pw_dir);
}

using Kind = KeyType::Kind;
using S = Keychain::Statuses;
using Error = KeyStoreService::Error;

// Every log line of the process, to search for secrets that must never appear there.
QMutex logMutex;
// Shared by every test and written from the message handler, so each access holds logMutex.
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&logMutex);
        capturedLog.append(message);
    }
    // Forwards after recording, so messages still reach the handler that was installed before.
    previousHandler(type, context, message);
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    // OpenSSL's generator supplies the data that tests sign, so each run signs different bytes.
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count);
    return bytes;
}

QString sha256Fingerprint(const QByteArray& blob)
{
    // A 32-byte SHA-256 digest is 44 base64 characters ending in one '=', so the fingerprint holds
    // 43 characters after "SHA256:".
    QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64();
    while (digest.endsWith('=')) {
        digest.chop(1);
    }
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}

// Checks a DER ECDSA signature over data against a public point of the named curve.
bool verifies(const QByteArray& point, const char* group, const EVP_MD* digest, const QByteArray& data,
    const QByteArray& signature)
{
    // The octet-string parameter takes a non-const pointer, so the point is copied rather than
    // cast.
    QByteArray pointCopy = point;
    // A length of 0 for the group name lets OpenSSL measure the C string itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(group), 0),
        OSSL_PARAM_construct_octet_string(
            OSSL_PKEY_PARAM_PUB_KEY, pointCopy.data(), static_cast<size_t>(pointCopy.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    const bool made
        = EVP_PKEY_fromdata_init(context) == 1 && EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_PKEY_CTX_free(context);
    // A point that is not on the named curve, or an unknown group, makes the key fail to build;
    // that counts as not verifying.
    if (!made) {
        return false;
    }
    EVP_MD_CTX* verify = EVP_MD_CTX_new();
    // The caller chooses the digest, so one test can show that a P-384 signature verifies with
    // SHA-384 but not with SHA-256.
    const bool ok = EVP_DigestVerifyInit(verify, nullptr, digest, nullptr, key) == 1
        && EVP_DigestVerify(verify, reinterpret_cast<const unsigned char*>(signature.constData()),
               static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<size_t>(data.size()))
            == 1;
    EVP_MD_CTX_free(verify);
    EVP_PKEY_free(key);
    return ok;
}

// A key made outside the store, as another program of the user could put it into the keyring.
struct ForeignKey {
    // The encoded public point, 0x04 followed by X and Y for the EC keys, the form the store keeps
    // as a public item's value.
    QByteArray point;
    // The PKCS#8 DER private key, which goes into the private item's value.
    QByteArray der;
    // SHA-1 of point, 20 bytes, the same rule Lifecycle checks for the store's own keys, so sign
    // can find the item by it.
    QByteArray keyId;
};

ForeignKey makeForeignKey(const char* curve)
{
    // No curve: an RSA key, which the store never makes.
    EVP_PKEY* key = curve ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve)
                          : EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(1024));
    ForeignKey result;
    if (curve) {
        unsigned char* encoded = nullptr;
        const size_t length = EVP_PKEY_get1_encoded_public_key(key, &encoded);
        result.point = QByteArray(reinterpret_cast<const char*>(encoded), static_cast<qsizetype>(length));
        OPENSSL_free(encoded);
    } else {
        // An RSA key has no EC point; its public item gets 65 random bytes, the size of a P-256
        // point.
        result.point = randomBytes(65);
    }
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    unsigned char* der = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    result.der = QByteArray(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO_free(info);
    EVP_PKEY_free(key);
    result.keyId = QCryptographicHash::hash(result.point, QCryptographicHash::Sha1);
    return result;
}

// The private scalar inside a PKCS#8 DER EC key, padded to the curve's size.
QByteArray privateScalar(const QByteArray& der)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, der.size());
    EVP_PKEY* key = info ? EVP_PKCS82PKEY(info) : nullptr;
    BIGNUM* scalar = nullptr;
    QByteArray result;
    if (key && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &scalar) == 1) {
        // Always 32 bytes, the P-256 scalar size; the function is used only on P-256 keys, and a
        // DER that does not decode gives an empty result, which Lifecycle's size assertion
        // catches.
        result.resize(32);
        BN_bn2binpad(scalar, reinterpret_cast<unsigned char*>(result.data()), 32);
    }
    // BN_clear_free wipes the scalar's memory before freeing it; each free here also accepts a
    // null pointer.
    BN_clear_free(scalar);
    EVP_PKEY_free(key);
    PKCS8_PRIV_KEY_INFO_free(info);
    return result;
}

struct ToolResult {
    // -1 when the tool did not exit normally, otherwise its exit code.
    int status = -1;
    QByteArray output;
    QByteArray error;
};

ToolResult runTool(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard input is the null device, so a tool that tried to read an answer gets end of file
    // instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(VAULTINE_KEYSTORE_TOOL), arguments);
    // The wait is capped by TestSupport::hangCapMs, so a hanging tool fails the test instead of
    // stopping the run.
    process.waitForFinished(TestSupport::hangCapMs);
    ToolResult result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.error = process.readAllStandardError();
    return result;
}

// A keychain whose writes of public key items fail, to see what creation leaves behind.
class PublicWriteFails : public Keychain {
public:
    Status addKey(const KeyItem& item) override
    {
        // Only public items fail; private ones go to the real keyring, so create gets past its
        // first write and must remove it again.
        if (item.keyClass == QLatin1String(keyClassPublic)) {
            return S::interactionNotAllowed;
        }
        return Keychain::defaultKeychain().addKey(item);
    }
    // Deletion reaches the real keyring, so the store's removal of the private item takes effect
    // and items() can confirm it.
    Status deleteKeys(const KeyQuery& query) override { return Keychain::defaultKeychain().deleteKeys(query); }
};

class KeyStore : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Debug lines are turned on so that even debug logging is searched for secrets.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        previousHandler = qInstallMessageHandler(captureMessage);
    }
    static void TearDownTestSuite()
    {
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules(QString());
    }

    void SetUp() override
    {
        if (!inPrivateSession()) {
            // Skipping here means no test below ever writes to a real login's keyring.
            GTEST_SKIP() << "needs a private Secret Service: run through scripts/with-test-session.sh";
        }
        // The session's HOME, where the keyring daemon keeps its files, searched by
        // filesHoldingAny together with the test's own folder.
        m_sessionHome = qEnvironmentVariable("HOME");
        m_home = std::make_unique<TestSupport::TempHome>();
    }

    void TearDown() override
    {
        // Whatever a test left behind, public and private items alike.
        Keychain::KeyQuery ours;
        // A query with only the application tag matches private and public items alike; its status
        // is ignored, since an empty store is a normal end.
        ours.applicationTag = QString::fromUtf8(KeyStoreService::applicationTag());
        Keychain::defaultKeychain().deleteKeys(ours);
        m_home.reset();
    }

    const KeyStoreService& service() const { return KeyStoreService::shared(); }

    QUrl pubUrl(const QString& title) const
    {
        // The title goes into the path unchecked, so the invalid titles of
        // TitlesAndFilesThatMustNotBeTouched build paths outside the folder; create must refuse
        // them first.
        return QUrl::fromLocalFile(m_home->filePath(QStringLiteral(".ssh/velloran/") + title + QStringLiteral(".pub")));
    }

    QList<Keychain::KeyItem> items(const std::optional<QString>& keyClass, bool returnData = false) const
    {
        // Reads the keyring directly, without the service, to see private items too; returnData
        // brings the private DER in value, and a failed lookup leaves the list empty.
        Keychain::KeyQuery query;
        query.applicationTag = QString::fromUtf8(KeyStoreService::applicationTag());
        query.keyClass = keyClass;
        query.returnData = returnData;
        QList<Keychain::KeyItem> result;
        Keychain::defaultKeychain().copyMatchingKeys(query, result);
        return result;
    }

    // Writes a pair as the store's create does: a private item with the DER and the access value,
    // then a public item with the point and no access value.
    void addForeignKey(const ForeignKey& key, const QString& title, int bits, std::optional<std::uint32_t> access)
    {
        Keychain::KeyItem item;
        item.keyClass = QString::fromLatin1(Keychain::keyClassPrivate);
        item.keyType = QString::fromLatin1(Keychain::keyTypeECSECPrimeRandom);
        item.sizeInBits = bits;
        item.applicationTag = QString::fromUtf8(KeyStoreService::applicationTag());
        item.applicationLabel = key.keyId;
        item.accessControl = access;
        item.label = title;
        item.value = key.der;
        // ASSERT_EQ in a void helper ends only this helper; the calling test goes on.
        ASSERT_EQ(Keychain::defaultKeychain().addKey(item), S::success);
        item.keyClass = QString::fromLatin1(Keychain::keyClassPublic);
        item.accessControl.reset();
        item.value = key.point;
        ASSERT_EQ(Keychain::defaultKeychain().addKey(item), S::success);
    }

    // The files below both home folders (the keyring daemon's and the test's) that hold any of needles.
    QStringList filesHoldingAny(const QList<QByteArray>& needles) const
    {
        QStringList found;
        for (const QString& root : { m_sessionHome, m_home->path() }) {
            QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                const QByteArray content = TestSupport::readFile(path);
                for (const QByteArray& needle : needles) {
                    if (content.contains(needle)) {
                        // A path is added once for each needle it holds, so one file holding two
                        // forms appears twice.
                        found.append(path);
                    }
                }
            }
        }
        return found;
    }

    static bool logHoldsAny(const QList<QByteArray>& needles)
    {
        QMutexLocker lock(&logMutex);
        const QByteArray log = capturedLog.join(QLatin1Char('\n')).toUtf8();
        for (const QByteArray& needle : needles) {
            // Also looks for the hex and base64 forms, the usual ways bytes end up in text.
            if (log.contains(needle) || log.contains(needle.toHex()) || log.contains(needle.toBase64())) {
                return true;
            }
        }
        return false;
    }

    static bool logContains(const QString& text)
    {
        QMutexLocker lock(&logMutex);
        return capturedLog.join(QLatin1Char('\n')).contains(text);
    }

    QString m_sessionHome;
    std::unique_ptr<TestSupport::TempHome> m_home;
};

TEST_F(KeyStore, AvailableInASession)
{
    EXPECT_TRUE(service().isAvailable());
}

TEST_F(KeyStore, EmptyStoreListsNothingAndLogsNotFound)
{
    {
        // Cleared so that the expected line can only come from the getSecrets call below.
        QMutexLocker lock(&logMutex);
        capturedLog.clear();
    }
    EXPECT_TRUE(service().getSecrets().isEmpty());
    // An empty store is a failed lookup: getSecrets still returns an empty list and logs that
    // status.
    EXPECT_TRUE(logContains(QStringLiteral("Cannot get keys from the key store status=-25300")));
}

// create → list → sign → verify → delete → list empty, sign fails; no private byte leaks anywhere.
TEST_F(KeyStore, Lifecycle)
{
    const QUrl url = pubUrl(QStringLiteral("work"));
    service().create(QStringLiteral("work"), false, url);

    const QList<KeyStoreService::Secret> secrets = service().getSecrets();
    ASSERT_EQ(secrets.size(), 1);
    const KeyStoreService::Secret& secret = secrets.first();
    EXPECT_EQ(secret.label, QStringLiteral("work"));
    // A P-256 point is 1 + 32 + 32 = 65 bytes.
    EXPECT_EQ(secret.value.size(), 65);
    EXPECT_EQ(secret.applicationLabel, QCryptographicHash::hash(secret.value, QCryptographicHash::Sha1));
    EXPECT_TRUE(secret.creationDate.isValid());
    ASSERT_EQ(KeyType::fromSecKey(secret), KeyType(Kind::ecdsa_256));

    // The file: one line without a final line feed, the title as comment, the listed key's blob.
    const QByteArray text = TestSupport::readFile(url.toLocalFile());
    const OpenSSHPublicKey listed(secret.applicationLabel, Kind::ecdsa_256, secret.value, secret.label);
    // The file is exactly the line OpenSSHPublicKey builds from the listed item, with the title as
    // comment.
    EXPECT_EQ(text, listed.openSSHString().toUtf8());
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_TRUE(text.endsWith(" work"));

    const QList<Keychain::KeyItem> privateItems = items(QString::fromLatin1(Keychain::keyClassPrivate), true);
    ASSERT_EQ(privateItems.size(), 1);
    // The access value of a key created without authentication.
    EXPECT_EQ(privateItems.first().accessControl, Keychain::accessControlPrivateKeyUsage);
    EXPECT_EQ(privateItems.first().applicationLabel, secret.applicationLabel);
    const QByteArray der = privateItems.first().value;
    // The bare scalar is searched for in addition to the DER that holds it.
    const QByteArray scalar = privateScalar(der);
    ASSERT_EQ(scalar.size(), 32);

    const QByteArray data = randomBytes(32);
    const QByteArray signature = service().sign(data, secret.applicationLabel);
    EXPECT_TRUE(verifies(secret.value, "P-256", EVP_sha256(), data, signature));
    // Checks that verifies can fail, so the true result above means something.
    EXPECT_FALSE(verifies(secret.value, "P-256", EVP_sha256(), randomBytes(32), signature));

    service().deleteKey(secret.applicationLabel);
    EXPECT_TRUE(service().getSecrets().isEmpty());
    // No item of either class is left, not only no public one.
    EXPECT_TRUE(items(std::nullopt).isEmpty());
    try {
        service().sign(data, secret.applicationLabel);
        FAIL() << "signed with a deleted key";
    } catch (const Error& error) {
        EXPECT_EQ(error.errorCase(), Error::Case::errSec);
        // Signing with a deleted key fails at the keyring read, with its status, not as a signing
        // error.
        EXPECT_EQ(error.status(), S::itemNotFound);
    }
    try {
        service().deleteKey(secret.applicationLabel);
        FAIL() << "deleted a key twice";
    } catch (const Error& error) {
        EXPECT_EQ(error.status(), S::itemNotFound);
    }

    const QList<QByteArray> secretForms { der, scalar, scalar.toHex(), der.toHex(), der.toBase64() };
    // No file under either home holds the private key in any of these forms.
    EXPECT_EQ(filesHoldingAny(secretForms), QStringList());
    // The search itself finds a planted copy.
    const QString planted = m_home->filePath(QStringLiteral("planted"));
    TestSupport::writeFile(planted, "x" + scalar.toHex() + "y");
    // A planted hex copy is found, and exactly once, so the empty result above comes from a search
    // that works.
    EXPECT_EQ(filesHoldingAny(secretForms), QStringList { planted });
    QFile::remove(planted);
    // logHoldsAny also covers the hex and base64 forms of both.
    EXPECT_FALSE(logHoldsAny({ der, scalar }));
}

TEST_F(KeyStore, ConfirmationBeforeEachSignatureOfAKeyWithAuthentication)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("asked"));
    const QString answer = dir.filePath(QStringLiteral("answer"));
    const QString script = dir.filePath(QStringLiteral("askpass"));
    // Records its prompt and environment, then answers with the status kept in the answer file.
    TestSupport::writeFile(script,
        QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$SSH_ASKPASS_PROMPT\" \"$1\" | tr '\\n' ' ' >> '%1'\necho >> '%1'\n"
                       "exit $(cat '%2')\n")
            .arg(record, answer)
            .toUtf8());
    // The script must be executable to run as askpass.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Saved so the environment can be restored at the end of the test.
    const QByteArray previous = qgetenv("SSH_ASKPASS");
    qputenv("SSH_ASKPASS", script.toLocal8Bit());

    service().create(QStringLiteral("guarded key"), true, pubUrl(QStringLiteral("guarded key")));
    const QList<Keychain::KeyItem> privateItems = items(QString::fromLatin1(Keychain::keyClassPrivate));
    ASSERT_EQ(privateItems.size(), 1);
    // The access value a key created with authentication gets, unlike the
    // accessControlPrivateKeyUsage of Lifecycle.
    EXPECT_EQ(privateItems.first().accessControl, 0x40000001u);
    const QByteArray keyId = privateItems.first().applicationLabel;
    // The written file gives the blob whose fingerprint the prompt must show.
    const OpenSSHPublicKey publicKey(pubUrl(QStringLiteral("guarded key")));

    // askpass exits with 0, so the user allows both signatures.
    TestSupport::writeFile(answer, "0");
    const QByteArray data = randomBytes(32);
    const QByteArray first = service().sign(data, keyId);
    const QByteArray second = service().sign(data, keyId);
    const QByteArray point = service().getSecrets().first().value;
    EXPECT_TRUE(verifies(point, "P-256", EVP_sha256(), data, first));
    EXPECT_TRUE(verifies(point, "P-256", EVP_sha256(), data, second));
    const QStringList asked
        = QString::fromUtf8(TestSupport::readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString fingerprint = sha256Fingerprint(publicKey.openSSHKeyData());
    // Two signatures, two prompts: consent is not carried over from one signature to the next.
    EXPECT_EQ(asked.size(), 2);
    // Each record line starts with SSH_ASKPASS_PROMPT, here "confirm", and then the prompt text,
    // which names the key's title and fingerprint.
    EXPECT_TRUE(asked.value(0).startsWith(QStringLiteral("confirm|")));
    EXPECT_TRUE(asked.value(0).contains(QStringLiteral("guarded key")));
    EXPECT_TRUE(asked.value(0).contains(fingerprint)) << asked.value(0).toStdString();

    TestSupport::writeFile(answer, "1");
    // An exit status of 1 refuses, and sign throws.
    EXPECT_THROW(service().sign(data, keyId), Error);
    qputenv("SSH_ASKPASS", dir.filePath(QStringLiteral("no-such-program")).toLocal8Bit());
    try {
        service().sign(data, keyId);
        FAIL() << "signed without askpass";
    } catch (const Error& error) {
        // A missing askpass program cannot ask, which is a signing error rather than a keyring
        // status.
        EXPECT_EQ(error.errorCase(), Error::Case::signingError);
    }
    if (previous.isNull()) {
        qunsetenv("SSH_ASKPASS");
    } else {
        qputenv("SSH_ASKPASS", previous);
    }
}

// Creation writes the private item, then the public one; when the second write fails, the first is
// removed again, so no key stays behind that no listing shows and nothing could delete.
TEST_F(KeyStore, FailedPublicItemLeavesNoPrivateItem)
{
    PublicWriteFails keychain;
    // A service of its own over the failing keychain; shared() is left untouched.
    const KeyStoreService failing(QString::fromLatin1(Keychain::keyTypeECSECPrimeRandom), &keychain);
    try {
        failing.create(QStringLiteral("half"), false, pubUrl(QStringLiteral("half")));
        FAIL() << "created";
    } catch (const Error& error) {
        EXPECT_EQ(error.errorCase(), Error::Case::errSec);
        EXPECT_EQ(error.status(), S::interactionNotAllowed);
    }
    EXPECT_TRUE(items(std::nullopt).isEmpty());
    // No public-key file either: a failed keyring write stops create before the file is written.
    EXPECT_FALSE(QFile::exists(pubUrl(QStringLiteral("half")).toLocalFile()));
}

// The title names the public-key file: titles that reach out of the folder are refused before anything
// is stored, and an existing file is never overwritten.
TEST_F(KeyStore, TitlesAndFilesThatMustNotBeTouched)
{
    const QString userKey = m_home->filePath(QStringLiteral(".ssh/id_ed25519.pub"));
    // The user's own key, where the title "../id_ed25519" would reach from .ssh/velloran.
    TestSupport::writeFile(userKey, "ssh-ed25519 AAAA user's own key\n");
    for (const QString& title : { QStringLiteral("../id_ed25519"), QStringLiteral("a/b"), QStringLiteral(".."),
             QStringLiteral("."), QString(), QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("byte") }) {
        try {
            // Each title is refused with invalidTitle before anything is stored.
            service().create(title, false, pubUrl(title));
            ADD_FAILURE() << "accepted title " << title.toStdString();
        } catch (const Error& error) {
            EXPECT_EQ(error.errorCase(), Error::Case::invalidTitle);
        }
    }
    try {
        // A valid title whose URL names the existing file fails with EEXIST, and the file keeps
        // its contents.
        service().create(QStringLiteral("id_ed25519"), false, QUrl::fromLocalFile(userKey));
        ADD_FAILURE() << "overwrote an existing file";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    EXPECT_EQ(TestSupport::readFile(userKey), "ssh-ed25519 AAAA user's own key\n");
    // Neither refusal left a keyring item behind.
    EXPECT_TRUE(items(std::nullopt).isEmpty());
    EXPECT_FALSE(KeyStoreService::isValidTitle(QStringLiteral("../x")));
    // ".." inside a longer title is allowed; only the whole title ".." is refused.
    EXPECT_TRUE(KeyStoreService::isValidTitle(QStringLiteral("my laptop ..key")));
}

// Keys of other curves (put there by another program) sign with their curve's digest, so their
// signatures verify; items of other kinds are listed without stopping anything and cannot sign.
TEST_F(KeyStore, ForeignItems)
{
    const ForeignKey p384 = makeForeignKey("P-384");
    const ForeignKey p521 = makeForeignKey("P-521");
    const ForeignKey rsa = makeForeignKey(nullptr);
    addForeignKey(p384, QStringLiteral("p384"), 384, Keychain::accessControlPrivateKeyUsage);
    addForeignKey(p521, QStringLiteral("p521"), 521, Keychain::accessControlPrivateKeyUsage);
    // Marked as an elliptic-curve item of 1024 bits, a size for which fromSecKey gives no type,
    // while its value holds an RSA key.
    addForeignKey(rsa, QStringLiteral("odd"), 1024, Keychain::accessControlPrivateKeyUsage);

    const QList<KeyStoreService::Secret> secrets = service().getSecrets();
    // getSecrets lists every item, typed or not, and does not stop at the odd one.
    ASSERT_EQ(secrets.size(), 3);
    int typed = 0;
    for (const KeyStoreService::Secret& secret : secrets) {
        typed += KeyType::fromSecKey(secret).has_value() ? 1 : 0;
    }
    EXPECT_EQ(typed, 2);

    const QByteArray data = randomBytes(32);
    const QByteArray s384 = service().sign(data, p384.keyId);
    EXPECT_TRUE(verifies(p384.point, "P-384", EVP_sha384(), data, s384));
    // The same signature fails with SHA-256, so the store hashed with the curve's own digest.
    EXPECT_FALSE(verifies(p384.point, "P-384", EVP_sha256(), data, s384));
    const QByteArray s521 = service().sign(data, p521.keyId);
    EXPECT_TRUE(verifies(p521.point, "P-521", EVP_sha512(), data, s521));
    try {
        service().sign(data, rsa.keyId);
        FAIL() << "signed with an RSA item";
    } catch (const Error& error) {
        // The RSA DER cannot sign as an EC key, which is a signing error.
        EXPECT_EQ(error.errorCase(), Error::Case::signingError);
    }
}

// A private item without its access attribute is not one of ours: it is confirmed before it signs.
TEST_F(KeyStore, ItemWithoutAccessFlagsIsConfirmed)
{
    const ForeignKey key = makeForeignKey("P-256");
    // No access value on the private item.
    addForeignKey(key, QStringLiteral("no flags"), 256, std::nullopt);
    int asked = 0;
    // The confirmation counts its calls, checks the title and refuses; sign must ask once and then
    // throw.
    const KeyStoreService confirming(
        QString::fromLatin1(Keychain::keyTypeECSECPrimeRandom), nullptr, [&](const QString& title, const QString&) {
            ++asked;
            EXPECT_EQ(title, QStringLiteral("no flags"));
            return false;
        });
    EXPECT_THROW(confirming.sign(randomBytes(32), key.keyId), Error);
    EXPECT_EQ(asked, 1);
}

TEST_F(KeyStore, ToolProgramListsCreatesSignsAndDeletes)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString pub = pubUrl(QStringLiteral("tool key")).toLocalFile();
    // The tool is the program the build names in VAULTINE_KEYSTORE_TOOL; it gets the test's
    // environment, so it reaches the same private keyring.
    ToolResult created = runTool({ QStringLiteral("create"), QStringLiteral("tool key"), pub }, environment);
    ASSERT_EQ(created.status, 0) << created.error.toStdString();
    ToolResult listed = runTool({ QStringLiteral("list") }, environment);
    ASSERT_EQ(listed.status, 0);
    // A listing is one line per key with three tab-separated fields: the first is passed back to
    // sign and delete, the second is the title and the third equals the public-key file.
    const QList<QByteArray> fields = listed.output.trimmed().split('\t');
    ASSERT_EQ(fields.size(), 3) << listed.output.toStdString();
    EXPECT_EQ(fields.at(1), "tool key");
    EXPECT_EQ(fields.at(2), TestSupport::readFile(pub));

    const QByteArray data = randomBytes(32);
    // The data goes in as hex, and the signature comes back as hex on standard output.
    ToolResult signedData = runTool(
        { QStringLiteral("sign"), QString::fromLatin1(fields.at(0)), QString::fromLatin1(data.toHex()) }, environment);
    ASSERT_EQ(signedData.status, 0) << signedData.error.toStdString();
    const QByteArray point = service().getSecrets().first().value;
    EXPECT_TRUE(verifies(point, "P-256", EVP_sha256(), data, QByteArray::fromHex(signedData.output.trimmed())));

    const QByteArray der = items(QString::fromLatin1(Keychain::keyClassPrivate), true).first().value;
    const QByteArray scalar = privateScalar(der);
    // None of the three runs wrote the private key, in any form, to either stream.
    for (const ToolResult& result : { created, listed, signedData }) {
        for (const QByteArray& needle : { der, scalar, der.toHex(), scalar.toHex(), der.toBase64() }) {
            EXPECT_FALSE(result.output.contains(needle) || result.error.contains(needle));
        }
    }

    EXPECT_EQ(runTool({ QStringLiteral("delete"), QString::fromLatin1(fields.at(0)) }, environment).status, 0);
    // After delete the listing has no output at all.
    EXPECT_TRUE(runTool({ QStringLiteral("list") }, environment).output.isEmpty());
    ToolResult deletedAgain = runTool({ QStringLiteral("delete"), QString::fromLatin1(fields.at(0)) }, environment);
    EXPECT_EQ(deletedAgain.status, 1);
    // Deleting again exits with 1, and its error names the same status number that the empty store
    // logs.
    EXPECT_TRUE(deletedAgain.error.contains("-25300"));
}

// Without any session bus the store answers at once: not available, nothing listed, clear errors.
class NoSessionBus : public testing::Test {
protected:
    // Members are built top to bottom and destroyed in reverse, so the temporary home outlives
    // m_withoutBus.
    TestSupport::TempHome m_home;
    TestSupport::WithoutSessionBus m_withoutBus;
};

TEST_F(NoSessionBus, NothingIsAvailable)
{
    const KeyStoreService& service = KeyStoreService::shared();
    EXPECT_FALSE(service.isAvailable());
    // getSecrets still does not throw: no bus gives an empty list.
    EXPECT_TRUE(service.getSecrets().isEmpty());
    const QString pub = m_home.filePath(QStringLiteral(".ssh/velloran/k.pub"));
    const auto expectNotAvailable = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.errorCase(), Error::Case::errSec);
            EXPECT_EQ(error.status(), S::notAvailable);
            // create, sign and deleteKey all fail alike, each with notAvailable and a readable
            // message.
            EXPECT_TRUE(error.message().contains(QStringLiteral("the keyring is locked or not running")));
        }
    };
    expectNotAvailable([&] { service.create(QStringLiteral("k"), false, QUrl::fromLocalFile(pub)); });
    // 20 bytes, the size of a SHA-1 key id; no item could match it anyway.
    expectNotAvailable([&] { service.sign(randomBytes(32), QByteArray(20, 'i')); });
    expectNotAvailable([&] { service.deleteKey(QByteArray(20, 'i')); });
    // create failed before writing the public-key file.
    EXPECT_FALSE(QFile::exists(pub));

    ToolResult listed = runTool({ QStringLiteral("list") }, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(listed.status, 0);
    // The tool's list follows getSecrets: exit 0 and no output, not an error.
    EXPECT_TRUE(listed.output.isEmpty());
    ToolResult created
        = runTool({ QStringLiteral("create"), QStringLiteral("k"), pub }, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(created.status, 1);
    EXPECT_TRUE(created.error.contains("the keyring is locked or not running")) << created.error.toStdString();

    // An address where nobody listens (the bus has gone away) answers the same way.
    QProcessEnvironment deadBus = QProcessEnvironment::systemEnvironment();
    // A socket path in the runtime folder where no bus listens.
    deadBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + m_withoutBus.runtimeFilePath(QStringLiteral("nobody")));
    listed = runTool({ QStringLiteral("list") }, deadBus);
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(listed.output.isEmpty());
    created = runTool({ QStringLiteral("create"), QStringLiteral("k"), pub }, deadBus);
    EXPECT_EQ(created.status, 1);
    // Here create still exits with 1, its error naming the status number the keyring call gave.
    EXPECT_TRUE(created.error.contains("-25291")) << created.error.toStdString();
    EXPECT_FALSE(QFile::exists(pub));
}

} // namespace
