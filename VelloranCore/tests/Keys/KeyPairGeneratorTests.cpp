/*
 * Checks the two key-pair generators against the real ssh-keygen: one runs ssh-keygen and feeds
 * the passphrase through askpass, the other writes RSA keys itself. Each test reads the written
 * files back with `ssh-keygen -l` and `-y`. The helpers run ssh-keygen with a time cap, read
 * permission bits and inodes with lstat, toggle the immutable attribute through ioctl, and change
 * the process umask for one scope. Fixtures skip when ssh-keygen is not on PATH. BothGenerators
 * runs the same checks on both generators and clears any immutable flag it set, because an
 * immutable file cannot be deleted when the temporary home is cleaned up.
 */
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

#include <fcntl.h>
#include <iostream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs ssh-keygen from PATH, capped at TestSupport::hangCap so that a prompt or a stuck child ends
// the check instead of hanging the test. Callers read succeeded(), output and error from the
// result.
ChildProcess::Result keygen(const QStringList& arguments)
{
    ChildProcess::Options options;
    options.program = QStringLiteral("ssh-keygen");
    options.arguments = arguments;
    options.timeout = TestSupport::hangCap;
    return ChildProcess::run(options);
}

// Uses lstat rather than stat, so a symbolic link reports on itself and not on its target. The
// return value is ignored, so a missing path yields the zero-initialised struct.
struct stat statOf(const QString& path)
{
    struct stat info { };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits. A regular
// rw-r--r-- file therefore compares equal to 0644.
mode_t modeOf(const QString& path)
{
    return statOf(path).st_mode & 07777;
}

// Sets or clears the immutable attribute (chattr +i); false where the file system or the process's
// privileges do not allow it.
bool setImmutable(const QString& path, bool immutable)
{
    // A read-only descriptor is enough, because the attribute ioctls act on the descriptor and do
    // not write file data. O_NONBLOCK keeps open from waiting on a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    // Reads the current attribute flags first, so that only FS_IMMUTABLE_FL changes and the other
    // attributes are written back as they were.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// The umask is process-wide, so every file created while this object lives gets the given mask.
// Copying is deleted so that the previous mask is restored exactly once.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

int entryCount(const QString& folder)
{
    // Counts hidden and system entries too, leaving out only . and .., so a leftover temporary
    // file is counted even when its name starts with a dot.
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
}

// One row of the parameterised ssh-keygen test. The name becomes the test-name suffix through the
// generator lambda given to INSTANTIATE_TEST_SUITE_P.
struct GenerateCase {
    const char* name;
    KeyType type;
    // An empty passphrase means the key is written unencrypted, and the encrypted-key check below
    // is skipped for that row.
    const char* passphrase;
    const char* listedType; // what ssh-keygen -l prints at the end, in brackets
};

// Each test gets a fresh QTemporaryDir, which is removed with the fixture. GTEST_SKIP in SetUp
// prevents the test body from running.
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

// The argument order is -q, -C comment, -f path, then `-N ""` only when the third argument is
// true, then -t type, then -b bits only when bits are given. The passphrase itself never appears.
// An empty comment still passes `-C ""`, and the RSA row ends with "-b", "4096".
TEST(CommandKeyPairGenerator, ArgumentsCarryNoPassphrase)
{
    const CommandKeyPairGenerator ed25519(QStringLiteral("ed25519"), std::nullopt);
    EXPECT_EQ(ed25519.arguments(QStringLiteral("/k/key"), QStringLiteral("work"), true),
        (QStringList { "-q", "-C", "work", "-f", "/k/key", "-N", "", "-t", "ed25519" }));
    const CommandKeyPairGenerator rsa(QStringLiteral("rsa"), 4096);
    EXPECT_EQ(rsa.arguments(QStringLiteral("/k/key"), QString(), false),
        (QStringList { "-q", "-C", "", "-f", "/k/key", "-t", "rsa", "-b", "4096" }));
}

// createGenerator picks the class from the global AppType. For directDownload it returns
// CommandKeyPairGenerator with ssh-keygen's type name, with bits for RSA and none for ed25519_sk,
// which becomes "ed25519-sk". For appStore it returns RSAKeyPairGenerator with the requested size.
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
    // Resets the global app type so that later tests do not inherit appStore.
    AppType::setCurrent(std::nullopt);
}

// Generates the pair and lists the public key to check its comment and type label. It also checks
// that the private key is 0600, that it opens with the passphrase and gives the same public key,
// and that an empty passphrase fails when one was set.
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
        // Only the DSA row may skip, for an ssh-keygen built without DSA support. Any other
        // generation error fails the row.
        if (c.type.kind() == KeyType::Kind::dsa) {
            GTEST_SKIP() << "this ssh-keygen no longer makes DSA keys: " << error.what();
        }
        FAIL() << error.what();
    }
    const auto listed = keygen({ QStringLiteral("-l"), QStringLiteral("-f"), publicPath });
    ASSERT_TRUE(listed.succeeded()) << listed.error.constData();
    // For the ed25519 rows the listed line must end with "work laptop (ED25519)", the comment
    // followed by the bracketed type.
    EXPECT_TRUE(listed.output.trimmed().endsWith(QByteArray("work laptop (") + c.listedType + ")"))
        << listed.output.constData();
    EXPECT_EQ(modeOf(privatePath), 0600u);

    // The private key opens with the passphrase and gives the same public key.
    const auto derived = keygen({ QStringLiteral("-y"), QStringLiteral("-P"), QString::fromUtf8(c.passphrase),
        QStringLiteral("-f"), privatePath });
    ASSERT_TRUE(derived.succeeded()) << derived.error.constData();
    // `-y` may print a different comment or none at all, so only the first two space-separated
    // fields are compared: the key type and the base64 key data.
    EXPECT_TRUE(TestSupport::readFile(publicPath).startsWith(derived.output.split(' ').mid(0, 2).join(' ')));
    // Only for a non-empty passphrase: an empty -P must then fail to open the key, which shows the
    // key is encrypted.
    if (QByteArray(c.passphrase).size() > 0) {
        EXPECT_FALSE(
            keygen({ QStringLiteral("-y"), QStringLiteral("-P"), QString(), QStringLiteral("-f"), privatePath })
                .succeeded())
            << "the key is encrypted";
    }
    // Nothing but the pair is left in the folder.
    EXPECT_EQ(entryCount(dir.path()), 2);
}

// The second row's passphrase mixes spaces, quotes, $, a backslash and backticks, which a shell
// would alter. The row passes only if ssh-keygen opens the key with exactly this string.
INSTANTIATE_TEST_SUITE_P(KeyTypes, GenerateWithSshKeygen,
    ::testing::Values(GenerateCase { "ed25519", KeyType(KeyType::Kind::ed25519), "", "ED25519" },
        GenerateCase { "ed25519_passphrase", KeyType(KeyType::Kind::ed25519), " p4ss 'w\"ord $x \\ `y` ", "ED25519" },
        GenerateCase { "rsa2048", KeyType::rsa(2048), "secret", "RSA" },
        GenerateCase { "dsa", KeyType(KeyType::Kind::dsa), "", "DSA" },
        GenerateCase { "ecdsa256", KeyType(KeyType::Kind::ecdsa_256), "", "ECDSA" },
        GenerateCase { "ecdsa384", KeyType(KeyType::Kind::ecdsa_384), "x", "ECDSA" },
        GenerateCase { "ecdsa521", KeyType(KeyType::Kind::ecdsa_521), "", "ECDSA" }),
    [](const ::testing::TestParamInfo<GenerateCase>& info) { return std::string(info.param.name); });

// ssh-keygen rejects 123 bits for ecdsa and exits with status 255. The AppError must carry that
// status and ssh-keygen's complaint about ECDSA. The old pair must keep its bytes, and no new
// entry may remain beside it.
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
        // The exit status ssh-keygen returned is quoted in the message.
        EXPECT_TRUE(error.message().contains(QStringLiteral("status 255"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("ECDSA"), Qt::CaseInsensitive)) << error.what();
    }
    EXPECT_EQ(TestSupport::readFile(privatePath), "old private");
    EXPECT_EQ(TestSupport::readFile(publicPath), "old public");
    EXPECT_EQ(entryCount(dir.path()), 2);
}

// Security-key types need a connected token. Without one, generation throws with a message that
// mentions "security key". With one connected, generation succeeds and the message cannot be
// checked, so the test is skipped.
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
    // Zero entries after both attempts means a failed run leaves no half-written private or public
    // key.
    EXPECT_EQ(entryCount(dir.path()), 0);
}

TEST_F(GenerateWithSshKeygen, ThePassphraseNeverReachesACommandLine)
{
    // A stand-in for ssh-keygen that records its arguments and the askpass answers it gets.
    const QString log = dir.filePath(QStringLiteral("log"));
    // The script logs each argument on its own line and finds the value after -f. It then asks
    // $SSH_ASKPASS three times, records "none" when the third prompt fails, appends the answers
    // with SSH_ASKPASS_REQUIRE, and writes a dummy pair.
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
    // Owner-only read, write and execute, so the script can be run as a program.
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CommandKeyPairGenerator generator(QStringLiteral("ed25519"), std::nullopt);
    // From here on, generate runs the script instead of ssh-keygen.
    generator.setProgram(fake, {});
    const QString privatePath = dir.filePath(QStringLiteral("k"));
    generator.generate(QUrl::fromLocalFile(privatePath), QUrl::fromLocalFile(privatePath + QStringLiteral(".pub")),
        QStringLiteral("top secret"), QStringLiteral("c"));
    const QByteArray recorded = TestSupport::readFile(log);
    // No "-N" line means the generator did not put a passphrase argument on the command line.
    EXPECT_FALSE(recorded.split('\n').contains("-N")) << recorded.constData();
    // Exactly two occurrences means the passphrase reached the log only through the two askpass
    // answers and not through the logged arguments.
    EXPECT_EQ(recorded.count("top secret"), 2) << recorded.constData();
    // The askpass helper answers the two passphrase prompts, refuses a third, and runs with
    // SSH_ASKPASS_REQUIRE set to force.
    EXPECT_TRUE(recorded.contains("top secret|top secret|none|force")) << recorded.constData();
    // The private key file ends up holding what the program wrote at the -f path.
    EXPECT_EQ(TestSupport::readFile(privatePath), "private\n");
}

// A passphrase with a line break is refused, and so is a 1001-character one. Both are refused
// before any file is written, so the folder stays empty.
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

// Runs once without a passphrase and once with one, each time over an existing 0644 private file.
// The file must be replaced and end at 0600, with the public key at 0644.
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
        // The "2048 " prefix of the listing confirms the key size that was asked for.
        EXPECT_TRUE(listed.output.startsWith("2048 SHA256:")) << listed.output.constData();
        EXPECT_TRUE(listed.output.trimmed().endsWith("work (RSA)")) << listed.output.constData();
        const auto derived
            = keygen({ QStringLiteral("-y"), QStringLiteral("-P"), passphrase, QStringLiteral("-f"), privatePath });
        ASSERT_TRUE(derived.succeeded()) << derived.error.constData();
        // Here the whole trimmed `-y` output must be a prefix of the public file. The public file
        // may carry a comment after it.
        EXPECT_TRUE(TestSupport::readFile(publicPath).startsWith(derived.output.trimmed()));
    }
}

// A folder that does not exist and a size of 0 must both fail with AppError and not crash or write
// a file.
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

namespace {

// Both generators as the keys manager gets them: ssh-keygen for an ed25519 key, OpenSSL for RSA.
struct GeneratorCase {
    const char* name;
    // Called on each generate, so every generation uses a fresh generator instance.
    std::function<std::unique_ptr<KeyPairGenerator>()> make;
};

class BothGenerators : public ::testing::TestWithParam<GeneratorCase> {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty()) {
            GTEST_SKIP() << "ssh-keygen is not installed";
        }
    }
    // Clears the immutable flag set by makeImmutable. Without this, the temporary home could not
    // be removed.
    void TearDown() override
    {
        if (m_immutable) {
            setImmutable(*m_immutable, false);
        }
    }
    // Generates an unencrypted pair with comment "c" through the current parameter's generator.
    void generate(const QString& privatePath, const QString& publicPath)
    {
        GetParam().make()->generate(
            QUrl::fromLocalFile(privatePath), QUrl::fromLocalFile(publicPath), QString(), QStringLiteral("c"));
    }
    // Records the path only when setting the flag succeeded, so TearDown clears only a flag that
    // this test set.
    bool makeImmutable(const QString& path)
    {
        if (!setImmutable(path, true)) {
            return false;
        }
        m_immutable = path;
        return true;
    }
    TestSupport::TempHome home;

private:
    std::optional<QString> m_immutable;
};

} // namespace

TEST_P(BothGenerators, KeyModesDoNotFollowTheUmask)
{
    // Under umask 077, a file created as 0644 would become 0600. Under umask 000, a file created
    // as 0666 would stay 0666. Both must still end at 0600 and 0644.
    for (const mode_t mask : { mode_t(077), mode_t(000) }) {
        SCOPED_TRACE(mask);
        const ScopedUmask umask(mask);
        // The mask is formatted in decimal, so 077 gives "id_63" and 000 gives "id_0".
        const QString privatePath = home.filePath(QStringLiteral("id_%1").arg(mask));
        const QString publicPath = privatePath + QStringLiteral(".pub");
        generate(privatePath, publicPath);
        EXPECT_EQ(modeOf(privatePath), 0600u);
        EXPECT_EQ(modeOf(publicPath), 0644u);
        // An existing pair with other modes gets the same.
        ::chmod(QFile::encodeName(privatePath).constData(), 0640);
        ::chmod(QFile::encodeName(publicPath).constData(), 0600);
        generate(privatePath, publicPath);
        EXPECT_EQ(modeOf(privatePath), 0600u);
        EXPECT_EQ(modeOf(publicPath), 0644u);
    }
    // Four entries are the two pairs, one per mask, with no temporary files left over.
    EXPECT_EQ(entryCount(home.path()), 4);
}

// The private key is replaced before the public one; when the public key then cannot be replaced,
// the old private key must come back, or the user is left with a new private key and an old public
// key (or none at all) while the call reports failure.
TEST_P(BothGenerators, APublicKeyThatCannotBeReplacedKeepsTheOldPair)
{
    const QString privatePath = home.filePath(QStringLiteral("id"));
    const QString publicPath = home.filePath(QStringLiteral("id.pub"));
    // Two ways to make the public path unreplaceable. A non-empty directory cannot be replaced by
    // a file. An immutable file cannot be renamed over or changed.
    for (const char* blocker : { "folder", "immutable" }) {
        SCOPED_TRACE(blocker);
        ASSERT_TRUE(TestSupport::writeFile(privatePath, "old private"));
        ::chmod(QFile::encodeName(privatePath).constData(), 0600);
        if (blocker == std::string("folder")) {
            ASSERT_TRUE(TestSupport::writeFile(publicPath + QStringLiteral("/inside"), "inside"));
        } else {
            // Removes the directory left at the public path by the "folder" iteration before
            // writing a plain file there.
            ASSERT_TRUE(QDir(publicPath).removeRecursively());
            ASSERT_TRUE(TestSupport::writeFile(publicPath, "old public"));
            // Prints a skip marker and moves on, rather than calling GTEST_SKIP, so the "folder"
            // result still counts. Setting the flag needs privileges and file-system support.
            if (!makeImmutable(publicPath)) {
                std::cout << "[ SKIPPED  ] immutable " << GetParam().name << ": not possible here\n";
                continue;
            }
        }
        const QStringList before = QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The inode check requires the original private file itself to be back in place, not a
        // copy rewritten with the same bytes.
        const ino_t privateInode = statOf(privatePath).st_ino;
        const QByteArray publicBefore = TestSupport::readFile(publicPath);
        try {
            generate(privatePath, publicPath);
            ADD_FAILURE() << "generation should fail";
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Case::keysManagerError);
            // The error must name the public path, which is the file that could not be written.
            EXPECT_TRUE(error.message().contains(publicPath)) << error.what();
        }
        EXPECT_EQ(TestSupport::readFile(privatePath), "old private");
        EXPECT_EQ(statOf(privatePath).st_ino, privateInode);
        EXPECT_EQ(modeOf(privatePath), 0600u);
        EXPECT_EQ(TestSupport::readFile(publicPath), publicBefore);
        // The listing taken before generation must match exactly, so no temporary or backup file
        // may remain after the rollback.
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before)
            << "stray files left behind";
    }
}

// Two parameters: ed25519 through ssh-keygen and 2048-bit RSA. Each lambda converts its derived
// unique_ptr to the KeyPairGenerator base.
INSTANTIATE_TEST_SUITE_P(Generators, BothGenerators,
    ::testing::Values(GeneratorCase { "ssh_keygen",
                          [] {
                              return std::unique_ptr<KeyPairGenerator>(
                                  std::make_unique<CommandKeyPairGenerator>(QStringLiteral("ed25519"), std::nullopt));
                          } },
        GeneratorCase {
            "rsa", [] { return std::unique_ptr<KeyPairGenerator>(std::make_unique<RSAKeyPairGenerator>(2048)); } }),
    [](const ::testing::TestParamInfo<GeneratorCase>& info) { return std::string(info.param.name); });
