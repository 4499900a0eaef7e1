/*
 * Checks fingerprint() against ssh-keygen. For each key type, the fixture has ssh-keygen make a
 * key in a temporary folder and reads the base64 blob from its public file. The text and the
 * picture for SHA256 and MD5 are then compared with what ssh-keygen prints for that file. The
 * whole suite is skipped without ssh-keygen, and the DSA case is skipped when key generation
 * refuses it. The remaining tests check fixed shapes on made-up blobs and need no ssh-keygen.
 */
#include "Platform/System/ChildProcess.h"
#include "VelloranCore/Keys/FingerprintHashFunction.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The timeout cap turns a hanging ssh-keygen into a failed run instead of a stalled suite.
ChildProcess::Result run(const QString& program, const QStringList& arguments)
{
    ChildProcess::Options options;
    options.program = program;
    options.arguments = arguments;
    options.timeout = TestSupport::hangCap;
    return ChildProcess::run(options);
}

struct KeygenCase {
    const char* name;
    QStringList typeArguments;
};

class FingerprintOracle : public ::testing::TestWithParam<KeygenCase> {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty()) {
            GTEST_SKIP() << "ssh-keygen is not installed";
        }
        keyPath = dir.filePath(QStringLiteral("key"));
        // -q is quiet, -N sets an empty passphrase, -C sets the comment and -f sets the output
        // path. The key type arguments come last.
        const auto made = run(QStringLiteral("ssh-keygen"),
            QStringList { QStringLiteral("-q"), QStringLiteral("-N"), QString(), QStringLiteral("-C"),
                QStringLiteral("comment"), QStringLiteral("-f"), keyPath }
                + GetParam().typeArguments);
        // Only DSA may fail to generate without failing the test; any other failure reaches the
        // assertion below.
        if (!made.succeeded() && QByteArray(GetParam().name) == "dsa") {
            GTEST_SKIP() << "this ssh-keygen no longer makes DSA keys";
        }
        ASSERT_TRUE(made.succeeded()) << made.error.constData();
        QFile file(keyPath + QStringLiteral(".pub"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A public line is "type base64 comment". value(1) gives an empty array if the line has no
        // second field, which the next assertion catches.
        blob = QByteArray::fromBase64(file.readAll().split(' ').value(1));
        ASSERT_FALSE(blob.isEmpty());
    }

    // What ssh-keygen prints after "<bits> <hash>:" on its first line.
    QString oracleText(const char* hash)
    {
        const auto result = run(QStringLiteral("ssh-keygen"),
            { QStringLiteral("-l"), QStringLiteral("-E"), QString::fromLatin1(hash), QStringLiteral("-f"),
                keyPath + QStringLiteral(".pub") });
        // The first output field holds the bit count and the second holds "HASH:text".
        // section(':', 1) keeps everything after the first colon, so "MD5:aa:bb:…" becomes
        // "aa:bb:…".
        const QString field = QString::fromUtf8(result.output).section(QLatin1Char(' '), 1, 1);
        return field.section(QLatin1Char(':'), 1);
    }

    // The nine rows of ssh-keygen's picture, borders included on each side.
    QStringList oracleRows(const char* hash)
    {
        const auto result = run(QStringLiteral("ssh-keygen"),
            { QStringLiteral("-lv"), QStringLiteral("-E"), QString::fromLatin1(hash), QStringLiteral("-f"),
                keyPath + QStringLiteral(".pub") });
        // Skips the fingerprint line and the top border, which holds ssh-keygen's type label, and
        // keeps the nine inner rows.
        return QString::fromUtf8(result.output).split(QLatin1Char('\n')).mid(2, 9);
    }

    QTemporaryDir dir;
    QString keyPath;
    QByteArray blob;
};

} // namespace

TEST_P(FingerprintOracle, TextAndPictureMatchSshKeygen)
{
    EXPECT_EQ(fingerprint(blob, FingerprintHashFunction::sha256, false), oracleText("sha256"));
    EXPECT_EQ(fingerprint(blob, FingerprintHashFunction::md5, false), oracleText("md5"));
    for (const auto& [function, hash] : { std::pair { FingerprintHashFunction::sha256, "sha256" },
             std::pair { FingerprintHashFunction::md5, "md5" } }) {
        // Eleven lines: a plain top border, nine rows and a plain bottom border.
        const QStringList picture = fingerprint(blob, function, true).split(QLatin1Char('\n'));
        ASSERT_EQ(picture.size(), 11);
        EXPECT_EQ(picture.first(), QStringLiteral("+-----------------+"));
        EXPECT_EQ(picture.last(), QStringLiteral("+-----------------+"));
        EXPECT_EQ(picture.mid(1, 9), oracleRows(hash)) << hash;
    }
}

// Each case's name becomes the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(KeyTypes, FingerprintOracle,
    ::testing::Values(KeygenCase { "ed25519", { QStringLiteral("-t"), QStringLiteral("ed25519") } },
        KeygenCase {
            "rsa", { QStringLiteral("-t"), QStringLiteral("rsa"), QStringLiteral("-b"), QStringLiteral("2048") } },
        KeygenCase { "dsa", { QStringLiteral("-t"), QStringLiteral("dsa") } },
        KeygenCase { "ecdsa256",
            { QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-b"), QStringLiteral("256") } },
        KeygenCase { "ecdsa384",
            { QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-b"), QStringLiteral("384") } },
        KeygenCase { "ecdsa521",
            { QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-b"), QStringLiteral("521") } }),
    [](const ::testing::TestParamInfo<KeygenCase>& info) { return std::string(info.param.name); });

TEST(Fingerprint, TitlesOfTheHashFunctions)
{
    EXPECT_EQ(title(FingerprintHashFunction::md5), QStringLiteral("MD5"));
    EXPECT_EQ(title(FingerprintHashFunction::sha256), QStringLiteral("SHA256"));
}

TEST(Fingerprint, TextFormsHaveTheirFixedShape)
{
    // A SHA256 digest is 32 bytes, which is 44 base64 characters with one '=' pad, so 43 once the
    // pad is dropped. An MD5 digest is 16 bytes, giving 32 lower-case hex digits and 15 colons, 47
    // characters in all.
    for (int i = 0; i < 64; ++i) {
        // Blobs of growing length; for example, i = 12 gives "12" repeated 13 times.
        const QByteArray blob = QByteArray::number(i).repeated(i + 1);
        const QString sha = fingerprint(blob, FingerprintHashFunction::sha256, false);
        EXPECT_EQ(sha.size(), 43);
        EXPECT_FALSE(sha.endsWith(QLatin1Char('=')));
        const QString md5 = fingerprint(blob, FingerprintHashFunction::md5, false);
        EXPECT_EQ(md5.size(), 47);
        EXPECT_EQ(md5.count(QLatin1Char(':')), 15);
        EXPECT_EQ(md5, md5.toLower());
    }
}

TEST(Fingerprint, PictureHasOneEndAndAtMostOneStart)
{
    for (int i = 0; i < 200; ++i) {
        const QString picture = fingerprint(QByteArray::number(i), FingerprintHashFunction::sha256, true);
        // The end mark always appears once. The start mark can be covered when the walk ends on
        // the cell where it began.
        EXPECT_EQ(picture.count(QLatin1Char('E')), 1);
        EXPECT_LE(picture.count(QLatin1Char('S')), 1);
        for (const QString& row : picture.split(QLatin1Char('\n')).mid(1, 9)) {
            // Seventeen cells between two '|' borders.
            EXPECT_EQ(row.size(), 19);
            EXPECT_TRUE(row.startsWith(QLatin1Char('|')) && row.endsWith(QLatin1Char('|')));
        }
    }
}
