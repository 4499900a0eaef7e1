#include "VelloranCore/Files/KnownHostsFile.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/KnownHost.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString knownHostsType = QStringLiteral("known_hosts");

QList<KnownHost*> allEntries(const KnownHostsFile& document)
{
    FetchRequest<KnownHost> request;
    request.sortDescriptors.append(SortDescriptor<KnownHost>::number(
        QStringLiteral("order"), [](const KnownHost& host) { return std::optional<qint64>(host.order()); }));
    return document.managedObjectContext()->fetch(request);
}

QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(30000);
    if (exitCode) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return process.readAllStandardOutput();
}

class KnownHostsFileTest : public ::testing::Test {
protected:
    TestSupport::TempHome home;
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(KnownHostsFileTest, SavingKeepsEveryLineInPlace)
{
    const QByteArray original = "# comment\n"
                                "\n"
                                "host1   ssh-ed25519\tAAAA1 a  b\n"
                                "@revoked\n"
                                "host2 ssh-rsa\n"
                                "host3 ssh-rsa !!bad!!\n"
                                "host4 ssh-rsa AAAA4 caf\xe9\n"
                                "\xff\xfe garbage\n"
                                "@future host5 ssh-rsa AAAA5\n"
                                "#host6 ssh-rsa AAAA6\n"
                                "host7 ssh-rsa AAAA7";
    const QByteArray expected = "# comment\n"
                                "\n"
                                "host1 ssh-ed25519 AAAA1 a b\n"
                                "@revoked\n"
                                "host2 ssh-rsa\n"
                                "host3 ssh-rsa !!bad!!\n"
                                "host4 ssh-rsa AAAA4 caf\xe9\n"
                                "\xff\xfe garbage\n"
                                "@future host5 ssh-rsa AAAA5\n"
                                "# host6 ssh-rsa AAAA6\n"
                                "host7 ssh-rsa AAAA7\n";
    const QString file = path(QStringLiteral("known_hosts"));
    ASSERT_TRUE(TestSupport::writeFile(file, original));

    KnownHostsFile document;
    document.read(file, knownHostsType);
    QStringList names;
    for (const KnownHost* host : allEntries(document)) {
        names.append(host->hostNames());
    }
    EXPECT_EQ(names, (QStringList { "host1", "host3", "host4", "host5", "host6", "host7" }));

    document.save();
    EXPECT_EQ(TestSupport::readFile(file), expected);
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);

    KnownHostsFile again;
    again.read(file, knownHostsType);
    again.save();
    EXPECT_EQ(TestSupport::readFile(file), expected);
}

TEST_F(KnownHostsFileTest, AddedAndRemovedEntries)
{
    const QString file = path(QStringLiteral("known_hosts"));
    ASSERT_TRUE(TestSupport::writeFile(file, "host1 ssh-rsa AAAA1\n# kept\nhost2 ssh-rsa AAAA2\n"));
    KnownHostsFile document;
    document.read(file, knownHostsType);
    Store* store = document.managedObjectContext();
    KnownHost* added = store->insert<KnownHost>();
    added->assign(*KnownHost::parse(u"[new]:2222 ssh-ed25519 AAAA3"));
    store->deleteObject(allEntries(document).first());
    document.save();
    EXPECT_EQ(TestSupport::readFile(file), QByteArray("# kept\nhost2 ssh-rsa AAAA2\n[new]:2222 ssh-ed25519 AAAA3\n"));
}

TEST_F(KnownHostsFileTest, IncompleteReadIsNeverSaved)
{
    // A folder opens but fails at the first read: what little was read must not replace any file.
    const QString folder = path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    KnownHostsFile document;
    document.read(folder, knownHostsType);
    const QString target = path(QStringLiteral("copy"));
    EXPECT_ANY_THROW(document.saveAs(target));
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(KnownHostsFileTest, MissingFileOpensEmptyAndCanBeSaved)
{
    const QString file = path(QStringLiteral("known_hosts"));
    KnownHostsFile document;
    document.read(file, knownHostsType);
    EXPECT_TRUE(allEntries(document).isEmpty());
    document.managedObjectContext()->insert<KnownHost>()->assign(*KnownHost::parse(u"host1 ssh-rsa AAAA1"));
    document.save();
    EXPECT_EQ(TestSupport::readFile(file), QByteArray("host1 ssh-rsa AAAA1\n"));
}

// The entries found for each name must be exactly the lines `ssh-keygen -F` prints, for a plain file and
// for the same file hashed by `ssh-keygen -H`.
TEST_F(KnownHostsFileTest, MatchingAgreesWithSshKeygen)
{
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty()) {
        GTEST_SKIP() << "ssh-keygen is not installed";
    }
    QStringList keys;
    for (const QString& name : { QStringLiteral("k1"), QStringLiteral("k2") }) {
        int status = -1;
        run(keygen, { "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", path(name) }, &status);
        ASSERT_EQ(status, 0);
        keys.append(QString::fromLatin1(TestSupport::readFile(path(name + ".pub"))).trimmed());
    }
    const QStringList lines = {
        "host1 " + keys[0],
        "host2,host3 " + keys[0],
        "[host4]:2222 " + keys[1],
        "10.0.0.5,[10.0.0.5]:2200 " + keys[0],
        "Host6 " + keys[1],
        "@cert-authority host7 " + keys[0],
        "@revoked host8 " + keys[1],
        "host1 " + keys[1],
        "[host1]:2200,host9\t" + keys[0] + " tabbed",
        "host10.example.com " + keys[0],
    };
    const QString plain = path(QStringLiteral("plain"));
    ASSERT_TRUE(TestSupport::writeFile(plain, lines.join(u'\n').toUtf8() + '\n'));
    const QString hashed = path(QStringLiteral("hashed"));
    ASSERT_TRUE(QFile::copy(plain, hashed));
    int status = -1;
    run(keygen, { "-H", "-f", hashed }, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(TestSupport::readFile(hashed).startsWith("|1|"));

    const QStringList names
        = { "host1", "host2", "host3", "[host4]:2222", "host4", "10.0.0.5", "[10.0.0.5]:2200", "host6", "Host6",
              "HOST1", "host7", "host8", "host9", "[host1]:2200", "host10.example.com", "host10", "unknown" };
    const QRegularExpression found(QStringLiteral("^# Host .* found: line (\\d+)"));
    for (const QString& file : { plain, hashed }) {
        KnownHostsFile document;
        document.read(file, knownHostsType);
        const QList<KnownHost*> entries = allEntries(document);
        for (const QString& name : names) {
            QSet<int> expected;
            for (const QString& line : QString::fromUtf8(run(keygen, { "-F", name, "-f", file })).split(u'\n')) {
                const auto match = found.match(line);
                if (match.hasMatch()) {
                    expected.insert(match.captured(1).toInt());
                }
            }
            QSet<int> actual;
            for (KnownHost* host : document.knownHosts(name)) {
                actual.insert(int(entries.indexOf(host)) + 1);
            }
            EXPECT_EQ(actual, expected) << qPrintable(QFileInfo(file).fileName()) << " " << qPrintable(name);
        }
    }
}

} // namespace
