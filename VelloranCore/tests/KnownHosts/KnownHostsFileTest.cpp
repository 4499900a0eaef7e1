/*
 * Tests KnownHostsFile, which reads a known_hosts file into KnownHost objects in its Store and
 * writes the file back on save. Lines it does not take as entries are written back byte for byte
 * in their places. Entries are written in their tidied form, and newly inserted entries go at the
 * end. Several tests run the installed ssh-keygen, to make keys, hash a file with -H and list
 * matches with -F, so that the lines the editor takes and matches can be compared with those ssh
 * reads; they skip when ssh-keygen is missing.
 */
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

// The document type passed to each read call.
const QString knownHostsType = QStringLiteral("known_hosts");

QList<KnownHost*> allEntries(const KnownHostsFile& document)
{
    // Sorting by order gives creation order, which for a freshly read file is the order of the
    // entries in the file.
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
    process.waitForFinished(TestSupport::hangCapMs);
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

    // The base64 part of a new ed25519 public key, or an empty text when ssh-keygen is missing.
    QString newKey(const QString& keygen, const QString& name) const
    {
        int status = -1;
        // -q keeps ssh-keygen quiet, -N "" sets an empty passphrase so nothing is asked, and -C ""
        // leaves the comment empty.
        run(keygen, { "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", path(name) }, &status);
        EXPECT_EQ(status, 0);
        // The .pub line holds type, key and an empty comment. Section 1 after trimming is the
        // base64 key alone.
        return QString::fromLatin1(TestSupport::readFile(path(name + ".pub"))).trimmed().section(u' ', 1, 1);
    }
};

// The "found" headers `ssh-keygen -F` prints for `host`: line number and marker of every line ssh reads
// for that name.
QStringList sshKeygenFinds(const QString& keygen, const QString& host, const QString& file)
{
    QStringList found;
    // -F prints a "# Host … found: line N" header before each matching line, and only those
    // headers are kept. Comparing the lists therefore checks both which lines matched and the
    // markers ssh-keygen reports for them.
    for (const QString& line : QString::fromUtf8(run(keygen, { "-F", host, "-f", file })).split(u'\n')) {
        if (line.startsWith(QStringLiteral("# Host "))) {
            found.append(line.trimmed());
        }
    }
    return found;
}

TEST_F(KnownHostsFileTest, SavingKeepsEveryLineInPlace)
{
    // Only five lines become entries: host1, host3, host4, the commented host6 and host7. A key
    // that is not base64 (host3) or a comment that is not UTF-8 (host4) does not stop a line from
    // being an entry. The comment, the blank line, the lone marker, host2 without a key, the line
    // starting with 0xff 0xfe and the unknown marker are kept as raw lines.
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
    // Only entries change: host1's runs of blanks and tab become single blanks, "#host6" gains a
    // blank, and host7 gets a final newline. All other bytes come back as read, including those
    // that are not UTF-8.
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
    EXPECT_EQ(names, (QStringList { "host1", "host3", "host4", "host6", "host7" }));

    document.save();
    EXPECT_EQ(TestSupport::readFile(file), expected);
    // The hex mask keeps Qt's user, group and other permission flags and drops the owner flags.
    // Only read and write for the user may be set.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);

    // Reading and saving the written file again changes nothing: the tidied form stays the same
    // from one save to the next.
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
    // Deletes the first entry, host1, by its objectID. The comment line after it stays in place.
    document.deleteHosts({ allEntries(document).first()->objectID() });
    document.save();
    // The added entry goes after the last line read, and host1's line is gone without leaving a
    // blank line.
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
    // saveAs must throw instead of writing the partly read content, and must not create the
    // target.
    EXPECT_ANY_THROW(document.saveAs(target));
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(KnownHostsFileTest, MissingFileOpensEmptyAndCanBeSaved)
{
    const QString file = path(QStringLiteral("known_hosts"));
    KnownHostsFile document;
    // A missing file reads as an empty document without an error, and save then creates it.
    document.read(file, knownHostsType);
    EXPECT_TRUE(allEntries(document).isEmpty());
    document.managedObjectContext()->insert<KnownHost>()->assign(*KnownHost::parse(u"host1 ssh-rsa AAAA1"));
    document.save();
    EXPECT_EQ(TestSupport::readFile(file), QByteArray("host1 ssh-rsa AAAA1\n"));
}

// Each line read alone: the editor matches the name exactly when ssh does, and a line ssh does not take
// for the name comes back from a save byte for byte (it is then either no entry or one written as read).
TEST_F(KnownHostsFileTest, LinesAreReadAsSshReadsThem)
{
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty()) {
        GTEST_SKIP() << "ssh-keygen is not installed";
    }
    const QString key = newKey(keygen, QStringLiteral("k"));
    // A name of 1100 characters. ssh skips a line holding it even when another name on the same
    // line matches, as both rows using it expect.
    const QString tooLong(1100, u'x');
    const struct {
        QString line;
        QString host;
        bool sshReads;
    } cases[] = {
        { "host ssh-ed25519 %k", "host", true },
        { " \thost ssh-ed25519 %k", "host", true },
        { "host\tssh-ed25519\t%k\tsome comment", "host", true },
        { "host ssh-ed25519 %k\r", "host", true },
        { "@revoked host ssh-ed25519 %k", "host", true },
        { "@revoked \t host ssh-ed25519 %k", "host", true },
        { "@revoked\thost ssh-ed25519 %k", "host", false },
        { "@cert-authority\t*.example.com ssh-ed25519 %k", "a.example.com", false },
        { "@revoked @revoked host ssh-ed25519 %k", "host", false },
        { "@future host ssh-ed25519 %k", "host", false },
        { "\u00a0host ssh-ed25519 %k", "host", false },
        { "\fhost ssh-ed25519 %k", "host", false },
        { "\u00a0x,* ssh-ed25519 %k", "host", true },
        { "\fx,!host,* ssh-ed25519 %k", "host", false },
        { "\vhost ssh-ed25519 %k", "host", false },
        { "host\f ssh-ed25519 %k", "host", false },
        { "host #comment word", "host", false },
        { "host ssh-ed25519 #comment", "host", false },
        { "host ssh-ed25519\f %k", "host", false },
        { "host ED25519 %k", "host", true },
        { "host rsa-sha2-256 %k", "host", true },
        { "host SSH-ED25519 %k", "host", false },
        { "host ssh-foo %k", "host", false },
        { "# host ssh-ed25519 %k", "host", false },
        { "#@revoked\thost ssh-ed25519 %k", "host", false },
        { "HOST ssh-ed25519 %k", "host", true },
        { "host ssh-ed25519 %k", "HOST", true },
        { "\u00c4RGER ssh-ed25519 %k", "\u00e4rger", false },
        { "\u00e4rger ssh-ed25519 %k", "\u00c4RGER", false },
        { "\u00c4RGER ssh-ed25519 %k", "\u00c4RGER", true },
        { "h?st ssh-ed25519 %k", "h\u00e4st", false },
        { "h??st ssh-ed25519 %k", "h\u00e4st", true },
        { "*,!h\u00c4st ssh-ed25519 %k", "h\u00e4st", true },
        { tooLong + ",host ssh-ed25519 %k", "host", false },
        { "host," + tooLong + " ssh-ed25519 %k", "host", false },
        { "|1|FOfmbZ/IFDAbyy4D5f4gkywqEug=|HG31A2KURbAaMJNkw8HnG/oTqpU= ssh-ed25519 %k", "hosta", true },
        { "|1|FOfmbZ/IFDAbyy4D5f4gkywqEug=|HG31A2KURbAaMJNkw8HnG/oTqpU=| ssh-ed25519 %k", "hosta", false },
        { "|1|c2FsdA==|HG31A2KURbAaMJNkw8HnG/oTqpU= ssh-ed25519 %k", "hosta", false },
    };
    const QString file = path(QStringLiteral("known_hosts"));
    for (const auto& c : cases) {
        const QByteArray original = QString(c.line).replace(QStringLiteral("%k"), key).toUtf8() + '\n';
        const std::string label = (c.line + QStringLiteral(" / ") + c.host).toStdString();
        // Every case rewrites the same file and reads it with a fresh document.
        ASSERT_TRUE(TestSupport::writeFile(file, original));
        const QStringList sshFound = sshKeygenFinds(keygen, c.host, file);
        EXPECT_EQ(!sshFound.isEmpty(), c.sshReads) << label;

        KnownHostsFile document;
        document.read(file, knownHostsType);
        // The editor must find an entry for the name exactly when ssh-keygen finds a line.
        EXPECT_EQ(!document.knownHosts(c.host).isEmpty(), !sshFound.isEmpty()) << label;
        document.save();
        // Saving must not change which lines ssh-keygen finds or the markers it reports.
        EXPECT_EQ(sshKeygenFinds(keygen, c.host, file), sshFound) << label;
        if (sshFound.isEmpty()) {
            // A line ssh does not read for the name must come back byte for byte, whether or not
            // the editor took it as an entry.
            EXPECT_EQ(TestSupport::readFile(file), original) << label;
        }
    }
}

// A revocation ssh ignores stays ignored through a save: the key of the next line stays trusted, and
// every line ssh skips is written back byte for byte in its place beside entries the user changed.
TEST_F(KnownHostsFileTest, SaveKeepsSkippedLinesInPlace)
{
    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty()) {
        GTEST_SKIP() << "ssh-keygen is not installed";
    }
    // key holds type and key, so each line below is a complete entry.
    const QString key = QStringLiteral("ssh-ed25519 ") + newKey(keygen, QStringLiteral("k"));
    const QStringList lines = {
        "@revoked\thost " + key,
        "host " + key,
        "\u00a0other " + key,
        "other  " + key + "  old",
        "\fother " + key,
        "other #comment word",
        "@cert-authority\t*.example.com " + key,
        "# a note",
    };
    const QString file = path(QStringLiteral("known_hosts"));
    ASSERT_TRUE(TestSupport::writeFile(file, lines.join(u'\n').toUtf8() + '\n'));
    const QStringList names = { "host", "other", "a.example.com" };
    QList<QStringList> before;
    for (const QString& name : names) {
        before.append(sshKeygenFinds(keygen, name, file));
    }

    KnownHostsFile document;
    document.read(file, knownHostsType);
    const QList<KnownHost*> entries = allEntries(document);
    // Of the eight lines only the plain "host" line and "other  … old" are entries. The others are
    // skipped, and ssh skips them too.
    ASSERT_EQ(entries.size(), 2);
    // Changes only the comment of the "other" entry, so the save has one changed entry among
    // skipped lines.
    entries.at(1)->setKeyComment(QStringLiteral("new"));
    document.save();

    const QList<QByteArray> written = TestSupport::readFile(file).split('\n');
    // One more piece than lines, because the final newline leaves an empty last piece after the
    // split.
    ASSERT_EQ(written.size(), lines.size() + 1);
    for (qsizetype i : { 0, 2, 4, 5, 6, 7 }) {
        EXPECT_EQ(written.at(i), lines.at(i).toUtf8()) << i;
    }
    // The changed entry is written in tidied form with its new comment, in the same place as
    // before.
    EXPECT_EQ(written.at(3), ("other " + key + " new").toUtf8());
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(sshKeygenFinds(keygen, names.at(i), file), before.at(i)) << qPrintable(names.at(i));
    }
    // ssh finds exactly one line for host, so the revocation with a tab before it has no effect
    // and the key stays trusted. It finds nothing for a.example.com, because it skips the
    // tab-separated @cert-authority line.
    EXPECT_EQ(before.at(0).size(), 1);
    EXPECT_TRUE(before.at(2).isEmpty());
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
    // The lines mix two names on one line, a bracketed port, an address with and without a port, a
    // capitalised name, marker lines, a second key for host1, and a tab before the key followed by
    // a comment.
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
    // -H rewrites the file with hashed names, and the check after it shows the first line now
    // starts with a hashed field.
    run(keygen, { "-H", "-f", hashed }, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(TestSupport::readFile(hashed).startsWith("|1|"));

    // The names include ones that must not match: bare host4 for the bracketed entry, host10
    // against host10.example.com, and unknown.
    const QStringList names
        = { "host1", "host2", "host3", "[host4]:2222", "host4", "10.0.0.5", "[10.0.0.5]:2200", "host6", "Host6",
              "HOST1", "host7", "host8", "host9", "[host1]:2200", "host10.example.com", "host10", "unknown" };
    // Captures the line number from each "found" header that ssh-keygen prints.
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
                // Creation order plus one is the line number in the file only because every line
                // of both files read here is an entry.
                actual.insert(int(entries.indexOf(host)) + 1);
            }
            EXPECT_EQ(actual, expected) << qPrintable(QFileInfo(file).fileName()) << " " << qPrintable(name);
        }
    }
}

} // namespace
