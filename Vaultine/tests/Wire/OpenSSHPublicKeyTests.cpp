/*
 * Tests that OpenSSHPublicKey builds the SSH wire blob and the one-line text form of a key, and
 * reads such lines back from files or from bare base64. The key type is taken from the blob, not
 * from the line's first word. The PublicKeyFiles fixture gives each test a temporary home and
 * folder, writes text files there and passes them as local-file URLs. Parameterized suites feed
 * malformed base64 and blobs, each expected to fail with invalidPublicKeyData, and keys made by
 * ssh-keygen when it is installed. For those keys the type, blob and comment must match, and so
 * must the SHA-256 fingerprint that ssh-keygen lists.
 */
#include "Printers.h"

#include "Vaultine/KeyStoreService.h"
#include "Vaultine/OpenSSHData.h"
#include "Vaultine/OpenSSHDataReader.h"
#include "Vaultine/OpenSSHPublicKey.h"
#include "Vaultine/VaultineError.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

using Kind = KeyType::Kind;

// Gives only the shape of an uncompressed P-256 point: 65 bytes, a leading 0x04, then 64 copies of
// fill as the coordinates.
QByteArray point65(char fill)
{
    QByteArray point(65, fill);
    point[0] = 4;
    return point;
}

// The uncompressed point of a fresh P-256 key made with OpenSSL.
QByteArray freshP256Point()
{
    // The encoded public key of an EC key is its uncompressed point, 65 bytes for P-256. The
    // buffer OpenSSL hands back must be released with OPENSSL_free, and the key with
    // EVP_PKEY_free.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    unsigned char* encoded = nullptr;
    const size_t length = EVP_PKEY_get1_encoded_public_key(key, &encoded);
    QByteArray point(reinterpret_cast<const char*>(encoded), static_cast<qsizetype>(length));
    OPENSSL_free(encoded);
    EVP_PKEY_free(key);
    return point;
}

// Standard input comes from the null device, so a program that prompts reads end of file instead
// of waiting. The wait is capped at hangCapMs. status receives the exit code only on a normal exit
// and -1 after a crash. Only standard output is returned, decoded as UTF-8.
QString run(const QString& program, const QStringList& arguments, int* status = nullptr)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(TestSupport::hangCapMs);
    if (status) {
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString sshKeygen()
{
    // Returns an empty string when ssh-keygen is not on the PATH, which the ssh-keygen tests use
    // to skip.
    return QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
}

// Matches ssh-keygen's fingerprint text: base64 of the SHA-256 digest without padding. The 32-byte
// digest encodes to 44 characters ending in one '=', so 43 are kept.
QString sha256Fingerprint(const QByteArray& blob)
{
    QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64();
    while (digest.endsWith('=')) {
        digest.chop(1);
    }
    return QStringLiteral("SHA256:") + QString::fromLatin1(digest);
}

class PublicKeyFiles : public testing::Test {
protected:
    // A failed write marks the test failed but still returns the path. Writing the same name again
    // replaces the file, which the row loops rely on.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(path, text));
        return path;
    }
    QUrl url(const QString& path) const { return QUrl::fromLocalFile(path); }

    TestSupport::TempHome m_home;
    QTemporaryDir m_dir;
};

// The blob holds three length-prefixed fields: 4+19, 4+8 and 4+65 bytes, 104 in all. 104 bytes
// give 35 base64 groups, so 140 characters with exactly one '=' of padding.
TEST(OpenSSHPublicKey, P256BlobAndText)
{
    const QByteArray point = point65('\x11');
    const OpenSSHPublicKey key(QByteArray("id"), Kind::ecdsa_256, point, QStringLiteral("work"));
    QByteArray expected;
    appendWithLength(expected, "ecdsa-sha2-nistp256");
    appendWithLength(expected, "nistp256");
    appendWithLength(expected, point);
    EXPECT_EQ(key.openSSHKeyData(), expected);
    EXPECT_EQ(key.openSSHKeyData().size(), 104);
    EXPECT_EQ(key.base64EncodedKey().size(), 140);
    EXPECT_TRUE(key.base64EncodedKey().endsWith(QLatin1Char('=')));
    EXPECT_FALSE(key.base64EncodedKey().endsWith(QLatin1String("==")));
    EXPECT_EQ(
        key.openSSHString(), QStringLiteral("ecdsa-sha2-nistp256 ") + key.base64EncodedKey() + QStringLiteral(" work"));
    EXPECT_EQ(key.keyId(), QByteArray("id"));

    // An empty comment keeps the space after the base64. No comment (nullopt) ends the text at the
    // base64.
    EXPECT_TRUE(
        OpenSSHPublicKey(std::nullopt, Kind::ecdsa_256, point, QString()).openSSHString().endsWith(QLatin1Char(' ')));
    EXPECT_TRUE(OpenSSHPublicKey(std::nullopt, Kind::ecdsa_256, point, std::nullopt)
                    .openSSHString()
                    .endsWith(key.base64EncodedKey()));
    // Only the first two fields are read back, to check the P-384 type and curve names. The 97
    // bytes are all 0x04 and stand for a point of the P-384 length.
    const OpenSSHPublicKey p384(std::nullopt, Kind::ecdsa_384, QByteArray(97, '\x04'), std::nullopt);
    OpenSSHDataReader reader(p384.openSSHKeyData());
    EXPECT_EQ(reader.nextString(), QStringLiteral("ecdsa-sha2-nistp384"));
    EXPECT_EQ(reader.nextString(), QStringLiteral("nistp384"));
}

// A key read from a file carries no key id, even when the written key had one.
TEST_F(PublicKeyFiles, TextRoundTripKeepsTypeBlobAndComment)
{
    const OpenSSHPublicKey key(QByteArray("id"), Kind::ecdsa_256, freshP256Point(), QStringLiteral("my key"));
    const OpenSSHPublicKey read(url(write(QStringLiteral("k.pub"), key.openSSHString().toUtf8() + '\n')));
    EXPECT_EQ(read.type(), key.type());
    EXPECT_EQ(read.openSSHKeyData(), key.openSSHKeyData());
    EXPECT_EQ(read.comment(), QStringLiteral("my key"));
    EXPECT_FALSE(read.keyId().has_value());
}

// Leading blanks and runs of blanks between type and base64 are skipped. Only the single blank
// after the base64 separates off the comment, so "  lead" gives " lead". A lone trailing blank
// gives no comment. The line end, LF or CRLF, is dropped, but tabs and the blank before it are
// kept.
TEST_F(PublicKeyFiles, BlanksBetweenParts)
{
    const QString base64
        = OpenSSHPublicKey(std::nullopt, Kind::ecdsa_256, point65('\x22'), std::nullopt).base64EncodedKey();
    const QByteArray b64 = base64.toLatin1();
    struct Row {
        QByteArray text;
        std::optional<QString> comment;
    };
    const Row rows[] = {
        { "ecdsa-sha2-nistp256 " + b64 + "\n", std::nullopt },
        { "  ecdsa-sha2-nistp256   " + b64 + " my laptop key\n", QStringLiteral("my laptop key") },
        { "ecdsa-sha2-nistp256 " + b64 + "  lead", QStringLiteral(" lead") },
        { "ecdsa-sha2-nistp256 " + b64 + " ", std::nullopt },
        { "ecdsa-sha2-nistp256 " + b64 + " tab\tinside \r\n", QStringLiteral("tab\tinside ") },
    };
    // Every row writes to the same k.pub, so each read sees only that row's text.
    for (const Row& row : rows) {
        const OpenSSHPublicKey key(url(write(QStringLiteral("k.pub"), row.text)));
        EXPECT_EQ(key.comment(), row.comment) << row.text.toStdString();
        EXPECT_EQ(key.type(), KeyType(Kind::ecdsa_256));
    }
}

// The line says ssh-rsa but the blob says ssh-ed25519, and the blob wins.
TEST_F(PublicKeyFiles, TypeComesFromTheBlob)
{
    QByteArray blob;
    appendWithLength(blob, "ssh-ed25519");
    appendWithLength(blob, QByteArray(32, 'k'));
    const OpenSSHPublicKey key(url(write(QStringLiteral("k.pub"), "ssh-rsa " + blob.toBase64() + "\n")));
    EXPECT_EQ(key.type(), KeyType(Kind::ed25519));
}

// The exponent field is 65537. A modulus field of 513 bytes is expected to read as rsa(4096).
TEST(OpenSSHPublicKey, RsaSizeFromTheModulusField)
{
    QByteArray blob;
    appendWithLength(blob, "ssh-rsa");
    appendWithLength(blob, QByteArray::fromHex("010001"));
    appendWithLength(blob, QByteArray(513, '\x01'));
    EXPECT_EQ(OpenSSHPublicKey(QString::fromLatin1(blob.toBase64()), std::nullopt).type(), KeyType::rsa(4096));
}

// An unrecognised type name is kept as unknown rather than refused. The blob comes back unchanged,
// and the text form has an empty type word, so it starts with a space.
TEST(OpenSSHPublicKey, UnknownTypeIsAccepted)
{
    QByteArray blob;
    appendWithLength(blob, "ssh-foo");
    const OpenSSHPublicKey key(QString::fromLatin1(blob.toBase64()), QStringLiteral("c"));
    EXPECT_EQ(key.type(), KeyType(Kind::unknown));
    EXPECT_EQ(key.openSSHKeyData(), blob);
    EXPECT_TRUE(key.openSSHString().startsWith(QLatin1Char(' ')));
}

struct BadBlob {
    const char* name;
    QString base64;
};

class BadBlobTest : public testing::TestWithParam<BadBlob> { };

// The constructor must throw a VaultineError with invalidPublicKeyData. An exception of any other
// type escapes the catch and fails the test.
TEST_P(BadBlobTest, ThrowsInvalidPublicKeyData)
{
    try {
        OpenSSHPublicKey(GetParam().base64, QStringLiteral("comment"));
        FAIL() << "accepted";
    } catch (const VaultineError& error) {
        EXPECT_EQ(error.errorCase(), VaultineError::Case::invalidPublicKeyData);
    }
}

QString base64Of(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Builds an RSA blob holding only its first fields: 1 gives the type alone, 2 adds the exponent,
// and 3 also adds an empty modulus.
QByteArray rsaBlobWithout(int fields)
{
    QByteArray blob;
    appendWithLength(blob, "ssh-rsa");
    if (fields > 1) {
        appendWithLength(blob, QByteArray::fromHex("010001"));
    }
    if (fields > 2) {
        appendWithLength(blob, QByteArray());
    }
    return blob;
}

// The first rows break the base64 itself: empty input, characters outside the alphabet, a blank or
// line break inside, a length that is not a multiple of 4, padding in the middle, and the URL-safe
// alphabet. The rest decode to bad wire data: a cut-off length, lengths beyond the data (up to
// 0xffffffff), a type name that is not UTF-8, and RSA blobs missing or emptying fields.
INSTANTIATE_TEST_SUITE_P(Blobs, BadBlobTest,
    testing::Values(BadBlob { "empty", QString() }, BadBlob { "exclamation_marks", QStringLiteral("!!!!") },
        BadBlob { "inner_blank", QStringLiteral("AAAA AAAA") }, BadBlob { "line_break", QStringLiteral("AAAA\nAAAA") },
        BadBlob { "missing_padding", QStringLiteral("AAAAB3NzaC1yc2E") },
        BadBlob { "padding_in_the_middle", QStringLiteral("AA==AAAA") },
        BadBlob { "url_alphabet", QStringLiteral("AAAA-_AA") },
        BadBlob { "truncated_length", base64Of(QByteArray::fromHex("000000")) },
        BadBlob { "length_larger_than_data", base64Of(QByteArray::fromHex("0000000b7373682d65")) },
        BadBlob { "length_near_2_32", base64Of(QByteArray::fromHex("fffffffe7373682d656432353531390000")) },
        BadBlob { "type_not_utf8", base64Of(dataWithLength(QByteArray::fromHex("c328"))) },
        BadBlob { "rsa_without_exponent", base64Of(rsaBlobWithout(1)) },
        BadBlob { "rsa_without_modulus", base64Of(rsaBlobWithout(2)) },
        BadBlob { "rsa_empty_modulus", base64Of(rsaBlobWithout(3)) },
        BadBlob { "rsa_modulus_length_2_32_minus_1", base64Of(rsaBlobWithout(2) + QByteArray::fromHex("ffffffff00")) }),
    [](const testing::TestParamInfo<BadBlob>& info) { return std::string(info.param.name); });

// A line with only one word fails as invalidPublicKey and carries the file's URL. Empty or blank
// files also throw. Bad base64 inside a file is invalidPublicKeyData. A missing file and text that
// is not UTF-8 fail as std::system_error instead of VaultineError.
TEST_F(PublicKeyFiles, FileErrors)
{
    const QString oneWord = write(QStringLiteral("one.pub"), "ssh-ed25519\n");
    try {
        OpenSSHPublicKey key { url(oneWord) };
        FAIL() << "accepted";
    } catch (const VaultineError& error) {
        EXPECT_EQ(error.errorCase(), VaultineError::Case::invalidPublicKey);
        EXPECT_EQ(error.url(), url(oneWord));
    }
    for (const QByteArray& text : { QByteArray(), QByteArray("   \n") }) {
        EXPECT_THROW(OpenSSHPublicKey { url(write(QStringLiteral("blank.pub"), text)) }, VaultineError);
    }
    try {
        OpenSSHPublicKey key { url(write(QStringLiteral("bang.pub"), "ssh-rsa !!!!\n")) };
        FAIL() << "accepted";
    } catch (const VaultineError& error) {
        EXPECT_EQ(error.errorCase(), VaultineError::Case::invalidPublicKeyData);
    }
    EXPECT_THROW(OpenSSHPublicKey { url(m_dir.filePath(QStringLiteral("missing.pub"))) }, std::system_error);
    EXPECT_THROW(
        OpenSSHPublicKey { url(write(QStringLiteral("latin1.pub"), "ssh-rsa AAAA \xe9t\xe9\n")) }, std::system_error);
}

// Only regular files of a public key's size are read: a FIFO is refused at once (reading it would wait
// for a writer for ever), a huge file is not read into memory, a link to a key file is followed.
TEST_F(PublicKeyFiles, OnlySmallRegularFilesAreRead)
{
    const QByteArray line = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl c\n";
    const QString key = write(QStringLiteral("key.pub"), line);
    // A symbolic link to a regular key file must read like the file itself.
    ASSERT_EQ(::symlink(QFile::encodeName(key).constData(),
                  QFile::encodeName(m_dir.filePath(QStringLiteral("link.pub"))).constData()),
        0);
    EXPECT_EQ(OpenSSHPublicKey(url(m_dir.filePath(QStringLiteral("link.pub")))).comment(), QStringLiteral("c"));

    const QString fifo = m_dir.filePath(QStringLiteral("fifo.pub"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(fifo).constData(),
                  QFile::encodeName(m_dir.filePath(QStringLiteral("fifolink.pub"))).constData()),
        0);
    // Prepending 65,536 spaces makes the file a whole line longer than the 64 KiB bound. The later
    // remove keeps the last 65,536 bytes, so the full line stays behind fewer spaces.
    QByteArray padded = line;
    padded.insert(0, QByteArray(64 * 1024, ' '));
    const struct Row {
        const char* name;
        QString path;
        std::errc expected;
    } rows[] = {
        { "fifo", fifo, std::errc::invalid_argument },
        { "link to a fifo", m_dir.filePath(QStringLiteral("fifolink.pub")), std::errc::invalid_argument },
        { "folder", m_dir.path(), std::errc::invalid_argument },
        { "over 64 KiB", write(QStringLiteral("huge.pub"), padded), std::errc::file_too_large },
    };
    // Each row must be refused with a std::system_error carrying the row's errc, and its message
    // must contain the path in local file encoding.
    for (const Row& row : rows) {
        try {
            OpenSSHPublicKey refused { url(row.path) };
            ADD_FAILURE() << row.name << ": accepted";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::make_error_code(row.expected)) << row.name;
            EXPECT_NE(std::string(error.what()).find(QFile::encodeName(row.path).toStdString()), std::string::npos)
                << row.name << ": " << error.what();
        }
    }
    // Exactly at the bound still reads.
    padded.remove(0, padded.size() - 64 * 1024);
    // Leading blanks are skipped, so the line at the end of the padding still yields its comment.
    EXPECT_EQ(OpenSSHPublicKey(url(write(QStringLiteral("bound.pub"), padded))).comment(), QStringLiteral("c"));
}

// A bits of 0 means no -b argument, leaving the size to ssh-keygen.
struct KeygenRow {
    const char* name;
    const char* type;
    int bits;
    KeyType expected;
};

class KeygenKeys : public testing::TestWithParam<KeygenRow> { };

// Every public key ssh-keygen makes reads with its type, its exact blob and its comment.
TEST_P(KeygenKeys, ReadWithTypeBlobAndComment)
{
    if (sshKeygen().isEmpty()) {
        GTEST_SKIP() << "ssh-keygen is not installed";
    }
    TestSupport::TempHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("key"));
    // -q keeps ssh-keygen quiet and -N with an empty string sets no passphrase. The comment
    // contains blanks on purpose. ssh-keygen writes the private key to path and the public key to
    // path.pub.
    QStringList arguments { QStringLiteral("-q"), QStringLiteral("-t"), QString::fromLatin1(GetParam().type),
        QStringLiteral("-N"), QString(), QStringLiteral("-C"), QStringLiteral("user@host two words"),
        QStringLiteral("-f"), path };
    if (GetParam().bits) {
        arguments << QStringLiteral("-b") << QString::number(GetParam().bits);
    }
    int status = -1;
    run(sshKeygen(), arguments, &status);
    ASSERT_EQ(status, 0);
    const QByteArray text = TestSupport::readFile(path + QStringLiteral(".pub"));
    const OpenSSHPublicKey key(QUrl::fromLocalFile(path + QStringLiteral(".pub")));
    EXPECT_EQ(key.type(), GetParam().expected);
    // The blob must equal the decoded second blank-separated word of the file ssh-keygen wrote.
    EXPECT_EQ(key.openSSHKeyData(), QByteArray::fromBase64(text.split(' ').at(1)));
    EXPECT_EQ(key.comment(), QStringLiteral("user@host two words"));
    // Writing the key back out must reproduce ssh-keygen's file byte for byte, including its final
    // newline.
    EXPECT_EQ(key.openSSHString().toUtf8() + '\n', text);
    const QString listed = run(sshKeygen(), { QStringLiteral("-lf"), path + QStringLiteral(".pub") });
    EXPECT_TRUE(listed.contains(sha256Fingerprint(key.openSSHKeyData()))) << listed.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Types, KeygenKeys,
    testing::Values(KeygenRow { "ed25519", "ed25519", 0, Kind::ed25519 },
        KeygenRow { "ecdsa_256", "ecdsa", 256, Kind::ecdsa_256 },
        KeygenRow { "ecdsa_384", "ecdsa", 384, Kind::ecdsa_384 },
        KeygenRow { "ecdsa_521", "ecdsa", 521, Kind::ecdsa_521 },
        KeygenRow { "rsa_2048", "rsa", 2048, KeyType::rsa(2048) },
        KeygenRow { "rsa_4096", "rsa", 4096, KeyType::rsa(4096) }),
    [](const testing::TestParamInfo<KeygenRow>& info) { return std::string(info.param.name); });

// Our P-256 public-key files are ones ssh-keygen accepts, with the fingerprint we compute.
TEST_F(PublicKeyFiles, SavedP256KeyIsAcceptedBySshKeygen)
{
    if (sshKeygen().isEmpty()) {
        GTEST_SKIP() << "ssh-keygen is not installed";
    }
    const OpenSSHPublicKey key(QByteArray("id"), Kind::ecdsa_256, freshP256Point(), QStringLiteral("work"));
    const QString path = m_dir.filePath(QStringLiteral("new/folder/work.pub"));
    // The target folders "new/folder" do not exist yet, so the save must create them. The file is
    // expected to hold the text form with no trailing newline.
    KeyStoreService(QString::fromLatin1(Keychain::keyTypeECSECPrimeRandom)).savePublicKey(key, url(path));
    EXPECT_EQ(TestSupport::readFile(path), key.openSSHString().toUtf8());
    int status = -1;
    const QString listed = run(sshKeygen(), { QStringLiteral("-lf"), path }, &status);
    EXPECT_EQ(status, 0);
    // ssh-keygen -l prints the bit size, the fingerprint, the comment and the type in parentheses.
    EXPECT_EQ(listed.trimmed(),
        QStringLiteral("256 ") + sha256Fingerprint(key.openSSHKeyData()) + QStringLiteral(" work (ECDSA)"));

    // Saving again replaces the file as a whole.
    const OpenSSHPublicKey other(std::nullopt, Kind::ecdsa_256, freshP256Point(), std::nullopt);
    KeyStoreService(QString::fromLatin1(Keychain::keyTypeECSECPrimeRandom)).savePublicKey(other, url(path));
    EXPECT_EQ(TestSupport::readFile(path), other.openSSHString().toUtf8());
}

} // namespace
