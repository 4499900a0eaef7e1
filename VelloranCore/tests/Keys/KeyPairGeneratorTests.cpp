#include "Platform/System/ChildProcess.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Keys/CommandKeyPairGenerator.h"
#include "VelloranCore/Keys/RSAKeyPairGenerator.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

ChildProcess::Result keygen(const QStringList& arguments)
{
    ChildProcess::Options options;
    options.program = QStringLiteral("ssh-keygen");
    options.arguments = arguments;
    options.timeout = std::chrono::seconds(60);
    return ChildProcess::run(options);
}

mode_t modeOf(const QString& path)
{
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

int entryCount(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
}

struct GenerateCase {
    const char* name;
    KeyType type;
    const char* passphrase;
    const char* listedType; // what ssh-keygen -l prints at the end, in brackets
};

class GenerateWithSshKeygen : public ::testing::TestWithParam<GenerateCase> {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty()) {
            GTEST_SKIP() << "ssh-keygen is not installed";
        }
    }
    QTemporaryDir dir;
};

} // namespace

TEST(CommandKeyPairGenerator, ArgumentsCarryNoPassphrase)
{
    const CommandKeyPairGenerator ed25519(QStringLiteral("ed25519"), std::nullopt);
    EXPECT_EQ(ed25519.arguments(QStringLiteral("/k/key"), QStringLiteral("work"), true),
        (QStringList { "-q", "-C", "work", "-f", "/k/key", "-N", "", "-t", "ed25519" }));
    const CommandKeyPairGenerator rsa(QStringLiteral("rsa"), 4096);
    EXPECT_EQ(rsa.arguments(QStringLiteral("/k/key"), QString(), false),
        (QStringList { "-q", "-C", "", "-f", "/k/key", "-t", "rsa", "-b", "4096" }));
}

TEST(KeyPairGenerator, CreateGeneratorFollowsTheVariant)
{
    AppType::setCurrent(AppType::directDownload);
    auto generator = createGenerator(KeyType::rsa(3072));
    auto* command = dynamic_cast<CommandKeyPairGenerator*>(generator.get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->keyType(), QStringLiteral("rsa"));
    EXPECT_EQ(command->bits(), 3072);
    generator = createGenerator(KeyType(KeyType::Kind::ed25519_sk));
    command = dynamic_cast<CommandKeyPairGenerator*>(generator.get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->keyType(), QStringLiteral("ed25519-sk"));
    EXPECT_FALSE(command->bits().has_value());

    AppType::setCurrent(AppType::appStore);
    generator = createGenerator(KeyType::rsa(2048));
    auto* rsaGenerator = dynamic_cast<RSAKeyPairGenerator*>(generator.get());
    ASSERT_NE(rsaGenerator, nullptr);
    EXPECT_EQ(rsaGenerator->sizeInBits(), 2048);
    AppType::setCurrent(std::nullopt);
}

TEST_P(GenerateWithSshKeygen, MakesAPairSshKeygenReads)
{
    const GenerateCase& c = GetParam();
    const QString privatePath = dir.filePath(QStringLiteral("id_test"));
    const QString publicPath = privatePath + QStringLiteral(".pub");
    CommandKeyPairGenerator generator(c.type.sshKeygenType(), c.type.sizeInBits());
    try {
        generator.generate(QUrl::fromLocalFile(privatePath), QUrl::fromLocalFile(publicPath),
            QString::fromUtf8(c.passphrase), QStringLiteral("work laptop"));
    } catch (const AppError& error) {
        if (c.type.kind() == KeyType::Kind::dsa) {
            GTEST_SKIP() << "this ssh-keygen no longer makes DSA keys: " << error.what();
        }
        FAIL() << error.what();
    }
    const auto listed = keygen({ QStringLiteral("-l"), QStringLiteral("-f"), publicPath });
    ASSERT_TRUE(listed.succeeded()) << listed.error.constData();
    EXPECT_TRUE(listed.output.trimmed().endsWith(QByteArray("work laptop (") + c.listedType + ")"))
        << listed.output.constData();
    EXPECT_EQ(modeOf(privatePath), 0600u);

    // The private key opens with the passphrase and gives the same public key.
    const auto derived = keygen({ QStringLiteral("-y"), QStringLiteral("-P"), QString::fromUtf8(c.passphrase),
        QStringLiteral("-f"), privatePath });
    ASSERT_TRUE(derived.succeeded()) << derived.error.constData();
    EXPECT_TRUE(TestSupport::readFile(publicPath).startsWith(derived.output.split(' ').mid(0, 2).join(' ')));
    if (QByteArray(c.passphrase).size() > 0) {
        EXPECT_FALSE(
            keygen({ QStringLiteral("-y"), QStringLiteral("-P"), QString(), QStringLiteral("-f"), privatePath })
                .succeeded())
            << "the key is encrypted";
    }
    // Nothing but the pair is left in the folder.
    EXPECT_EQ(entryCount(dir.path()), 2);
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, GenerateWithSshKeygen,
    ::testing::Values(GenerateCase { "ed25519", KeyType(KeyType::Kind::ed25519), "", "ED25519" },
        GenerateCase { "ed25519_passphrase", KeyType(KeyType::Kind::ed25519), " p4ss 'w\"ord $x \\ `y` ", "ED25519" },
        GenerateCase { "rsa2048", KeyType::rsa(2048), "secret", "RSA" },
        GenerateCase { "dsa", KeyType(KeyType::Kind::dsa), "", "DSA" },
        GenerateCase { "ecdsa256", KeyType(KeyType::Kind::ecdsa_256), "", "ECDSA" },
        GenerateCase { "ecdsa384", KeyType(KeyType::Kind::ecdsa_384), "x", "ECDSA" },
        GenerateCase { "ecdsa521", KeyType(KeyType::Kind::ecdsa_521), "", "ECDSA" }),
    [](const ::testing::TestParamInfo<GenerateCase>& info) { return std::string(info.param.name); });

TEST_F(GenerateWithSshKeygen, AFailedRunKeepsTheOldPairAndSaysWhy)
{
    const QString privatePath = dir.filePath(QStringLiteral("id_old"));
    const QString publicPath = privatePath + QStringLiteral(".pub");
    ASSERT_TRUE(TestSupport::writeFile(privatePath, "old private"));
    ASSERT_TRUE(TestSupport::writeFile(publicPath, "old public"));
    // ssh-keygen refuses this size.
    CommandKeyPairGenerator generator(QStringLiteral("ecdsa"), 123);
    try {
        generator.generate(QUrl::fromLocalFile(privatePath), QUrl::fromLocalFile(publicPath), QString(), QString());
        FAIL() << "generation should fail";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Case::keysManagerError);
        EXPECT_TRUE(error.message().contains(QStringLiteral("status 255"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("ECDSA"), Qt::CaseInsensitive)) << error.what();
    }
    EXPECT_EQ(TestSupport::readFile(privatePath), "old private");
    EXPECT_EQ(TestSupport::readFile(publicPath), "old public");
    EXPECT_EQ(entryCount(dir.path()), 2);
}

TEST_F(GenerateWithSshKeygen, SecurityKeyTypesSayTheyNeedAToken)
{
    for (const KeyType type : { KeyType(KeyType::Kind::ed25519_sk), KeyType(KeyType::Kind::ecdsa_sk) }) {
        CommandKeyPairGenerator generator(type.sshKeygenType(), type.sizeInBits());
        const QString privatePath = dir.filePath(type.defaultFileName());
        try {
            generator.generate(
                QUrl::fromLocalFile(privatePath), QUrl::fromLocalFile(privatePath + QStringLiteral(".pub")), {}, {});
            GTEST_SKIP() << "a security key is connected";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("security key"))) << error.what();
        }
    }
    EXPECT_EQ(entryCount(dir.path()), 0);
}

TEST_F(GenerateWithSshKeygen, ThePassphraseNeverReachesACommandLine)
{
    // A stand-in for ssh-keygen that records its arguments and the askpass answers it gets.
    const QString log = dir.filePath(QStringLiteral("log"));
    const QString fake = dir.filePath(QStringLiteral("fake-keygen"));
    ASSERT_TRUE(TestSupport::writeFile(fake,
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" > '"
            + QFile::encodeName(log)
            + "'\n"
              "while [ $# -gt 0 ]; do [ \"$1\" = -f ] && key=$2; shift; done\n"
              "first=$(\"$SSH_ASKPASS\" 'Enter passphrase:')\n"
              "second=$(\"$SSH_ASKPASS\" 'Same passphrase again:')\n"
              "third=$(\"$SSH_ASKPASS\" 'More?') || third=none\n"
              "printf '%s|%s|%s|%s\\n' \"$first\" \"$second\" \"$third\" \"$SSH_ASKPASS_REQUIRE\" >> '"
            + QFile::encodeName(log)
            + "'\n"
              "echo private > \"$key\"; echo public > \"$key.pub\"\n"));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CommandKeyPairGenerator generator(QStringLiteral("ed25519"), std::nullopt);
    generator.setProgram(fake, {});
    const QString privatePath = dir.filePath(QStringLiteral("k"));
    generator.generate(QUrl::fromLocalFile(privatePath), QUrl::fromLocalFile(privatePath + QStringLiteral(".pub")),
        QStringLiteral("top secret"), QStringLiteral("c"));
    const QByteArray recorded = TestSupport::readFile(log);
    EXPECT_FALSE(recorded.split('\n').contains("-N")) << recorded.constData();
    EXPECT_EQ(recorded.count("top secret"), 2) << recorded.constData();
    EXPECT_TRUE(recorded.contains("top secret|top secret|none|force")) << recorded.constData();
    EXPECT_EQ(TestSupport::readFile(privatePath), "private\n");
}

TEST_F(GenerateWithSshKeygen, PassphrasesThatCannotBePassedAreRefused)
{
    CommandKeyPairGenerator generator(QStringLiteral("ed25519"), std::nullopt);
    const QString privatePath = dir.filePath(QStringLiteral("k"));
    for (const QString& passphrase : { QStringLiteral("two\nlines"), QString(1001, QLatin1Char('x')) }) {
        EXPECT_THROW(generator.generate(QUrl::fromLocalFile(privatePath),
                         QUrl::fromLocalFile(privatePath + QStringLiteral(".pub")), passphrase, QString()),
            AppError);
    }
    EXPECT_EQ(entryCount(dir.path()), 0);
}

TEST_F(GenerateWithSshKeygen, RSAGeneratorWritesKeysSshKeygenReads)
{
    for (const QString& passphrase : { QString(), QStringLiteral("pass phrase") }) {
        const QString privatePath = dir.filePath(QStringLiteral("id_rsa"));
        const QString publicPath = privatePath + QStringLiteral(".pub");
        // An older, too open file is replaced and ends with the right mode.
        ASSERT_TRUE(TestSupport::writeFile(privatePath, "old"));
        ::chmod(QFile::encodeName(privatePath).constData(), 0644);
        RSAKeyPairGenerator(2048).generate(
            QUrl::fromLocalFile(privatePath), QUrl::fromLocalFile(publicPath), passphrase, QStringLiteral("work"));
        EXPECT_EQ(modeOf(privatePath), 0600u);
        EXPECT_EQ(modeOf(publicPath), 0644u);
        const auto listed = keygen({ QStringLiteral("-l"), QStringLiteral("-f"), publicPath });
        ASSERT_TRUE(listed.succeeded()) << listed.error.constData();
        EXPECT_TRUE(listed.output.startsWith("2048 SHA256:")) << listed.output.constData();
        EXPECT_TRUE(listed.output.trimmed().endsWith("work (RSA)")) << listed.output.constData();
        const auto derived
            = keygen({ QStringLiteral("-y"), QStringLiteral("-P"), passphrase, QStringLiteral("-f"), privatePath });
        ASSERT_TRUE(derived.succeeded()) << derived.error.constData();
        EXPECT_TRUE(TestSupport::readFile(publicPath).startsWith(derived.output.trimmed()));
    }
}

TEST(RSAKeyPairGenerator, UnwritableFolderAndMissingSizeAreReported)
{
    EXPECT_THROW(RSAKeyPairGenerator(2048).generate(QUrl::fromLocalFile(QStringLiteral("/nonexistent/dir/id_rsa")),
                     QUrl::fromLocalFile(QStringLiteral("/nonexistent/dir/id_rsa.pub")), QString(), QString()),
        AppError);
    QTemporaryDir dir;
    EXPECT_THROW(RSAKeyPairGenerator(0).generate(QUrl::fromLocalFile(dir.filePath(QStringLiteral("k"))),
                     QUrl::fromLocalFile(dir.filePath(QStringLiteral("k.pub"))), QString(), QString()),
        AppError);
}
