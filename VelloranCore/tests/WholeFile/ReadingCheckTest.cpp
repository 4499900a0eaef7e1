#include "VelloranCore/Edit/ReadingCheck.h"

#include "DocumentFixture.h"
#include "JumpChain.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Edit/SSHCommandImport.h"
#include "VelloranCore/Files/SSHCommandLineParser.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QRegularExpression>

#include <functional>
#include <random>

namespace {

class ReadingCheckTest : public DocumentFixture {
protected:
    // Writes to "after" the text `edit` would write, and answers its result: the edit is made inside a
    // transaction that is taken back, so the document stands as it was.
    EntryEdit::Result writeAsEdited(ConfigFile& document, const std::function<EntryEdit::Result()>& edit)
    {
        EntryEdit::Transaction open(document.managedObjectContext());
        const EntryEdit::Result result = edit();
        write(QStringLiteral("after"), document.mainFileText().toUtf8());
        return result;
    }

    enum class After { made, loop, cutShort };

    // Adds `jump` as the ProxyJump of `target`, asked again with the line ssh reads where the first answer
    // gives one, and checks the outcome: made, and the chain `follow` takes in the saved file ends; or
    // refused naming `named`, as cut short by a limit without claiming a loop, or else with the chain in the
    // text the edit would write coming back.
    void checkJumpAdded(ConfigFile& document, ConfigEntry& target, const QString& jump, After after,
        const QString& named, const std::function<JumpChain(const QString& file)>& follow)
    {
        auto add = [&](const EntryEdit::Judged& j) {
            return EntryEdit::addOption(target, QStringLiteral("ProxyJump"), jump, j);
        };
        auto edit = [&] {
            EntryEdit::Result result = add({});
            return result.sshLine ? add(result.sshLine) : result;
        };
        const EntryEdit::Result result = edit();
        if (after == After::made) {
            ASSERT_TRUE(result.done()) << qPrintable(result.refusal);
            document.save();
            EXPECT_FALSE(follow(QStringLiteral("config")).comesBack);
            return;
        }
        ASSERT_TRUE(result.refused()) << "made";
        EXPECT_TRUE(result.refusal.contains(named)) << qPrintable(result.refusal);
        if (after == After::cutShort) {
            EXPECT_TRUE(result.refusal.contains(QStringLiteral("cannot be decided"))) << qPrintable(result.refusal);
            EXPECT_FALSE(result.refusal.contains(QStringLiteral("come back"))) << qPrintable(result.refusal);
            return;
        }
        ASSERT_TRUE(writeAsEdited(document, edit).done());
        EXPECT_TRUE(follow(QStringLiteral("after")).comesBack);
    }

    // Readings of the main file given in pieces, one text after another, each following the one before.
    std::vector<std::shared_ptr<const SshReading>> readingsOf(const QList<QList<QStringList>>& texts)
    {
        std::vector<std::shared_ptr<const SshReading>> readings;
        for (const QList<QStringList>& pieces : texts) {
            SshReading::Source source;
            source.mainPath = config();
            source.pieces.insert(config(), pieces);
            source.previous = readings.empty() ? nullptr : readings.back();
            readings.push_back(std::make_shared<const SshReading>(source));
        }
        return readings;
    }
};

// Sections apart by a blank line, as the application writes them: the file on disk numbers its lines
// as the application's text before the edit does.
const QByteArray prodConfig = "Host * !*.prod\n\tIgnoreUnknown UseKeychain\n\nHost *.prod\n\tIgnoreUnknown "
                              "UseKeychain\n\nHost web*\n\tIgnoreUnknown Foo\n\nHost *\n\tIgnoreUnknown "
                              "UseKeychain\n\nHost z\n\tUseKeychain yes\n";
const QByteArray execConfig
    = "Match exec false\n\tIgnoreUnknown Foo\nHost *\n\tIgnoreUnknown UseKeychain\nHost z\n\tUseKeychain yes\n";

// Edits whose harm only a name that two wildcard patterns share, a negation routes elsewhere, or an
// undecided Match shows. A refused edit names why, and ssh -G confirms it: the text the edit would
// write (taken inside its open transaction) makes ssh refuse the named host it read before. A made
// edit keeps ssh reading the names given.
TEST_F(ReadingCheckTest, EditsAreJudgedForEveryKindOfName)
{
    QByteArray sevenUndecided;
    for (int i = 0; i < 6; ++i) {
        sevenUndecided += "Match exec false\n\tUser u" + QByteArray::number(i) + '\n';
    }
    sevenUndecided += execConfig;
    QByteArray hundredFiles = "Host *\n";
    for (int i = 0; i < 100; ++i) {
        hundredFiles += "\tIdentityFile ~/.ssh/id_" + QByteArray::number(i) + '\n';
    }
    hundredFiles += "Host b\n\tUser b\n";
    auto judged = [](const std::function<EntryEdit::Result(const EntryEdit::Judged&)>& make) {
        EntryEdit::Result result = make({});
        return result.sshLine ? make(result.sshLine) : result;
    };
    const struct {
        const char* what;
        QByteArray config;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        // The host ssh would refuse after the edit (none: the edit is made), and what the refusal names.
        QString refusedHost;
        QStringList named;
        // For an edit made: names ssh still reads, and a line ssh -G prints for the first.
        QStringList kept = {};
        QString printed = {};
    } cases[] = {
        { "the IgnoreUnknown of one of two overlapping wildcard sections removed", prodConfig,
            [](ConfigFile& d) {
                return EntryEdit::removeOption(
                    *option(*entry(d, QStringLiteral("*.prod")), QStringLiteral("IgnoreUnknown")));
            },
            "web1.prod", { "*.prod", "line 14 " } },
        { "one of two overlapping wildcard sections deleted", prodConfig,
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("*.prod"))); }, "web1.prod",
            { "*.prod", "web*" } },
        { "a value a negation routes to another section is used",
            "Host * !github.com\n\tUser me\nHost git*\n\tUser git\n",
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("git*")), EntryEdit::Field::user, QStringLiteral("gitnew"));
            },
            {}, {}, { "github.com", "gitlab" }, "user gitnew" },
        { "the IgnoreUnknown ssh reads where Match exec fails changed", execConfig,
            [](ConfigFile& d) {
                return EntryEdit::changeOptionValue(
                    *option(*entry(d, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")), QStringLiteral("Bar"));
            },
            "z", { "z", "UseKeychain" } },
        { "the section ssh reads where Match exec fails deleted", execConfig,
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("*"))); }, "z", { "z" } },
        { "seven undecided Match sections before the section deleted", sevenUndecided,
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("*"))); }, "z", { "z" } },
        { "a Match written with \"=\" renamed", "Match host=web\n\tUser m\nHost a\n\tUser a\n",
            [](ConfigFile& d) {
                return EntryEdit::rename(*entry(d, QStringLiteral("host=web")), QStringLiteral("db"));
            },
            "a", { "Match db" } },
        { "a ProxyJump to the host itself", "Host web\n\tUser w\n",
            [&](ConfigFile& d) {
                return judged([&](const EntryEdit::Judged& j) {
                    return EntryEdit::addOption(
                        *entry(d, QStringLiteral("web")), QStringLiteral("ProxyJump"), QStringLiteral("web"), j);
                });
            },
            "web", { "jumphost loop" } },
        { "a HostName whose section ssh reads in the second pass makes the host jump to itself",
            "Match originalhost db.example\n\tProxyJump bastion\nMatch final\nHost db.example\n\tProxyJump "
            "db.example\nHost web\n\tUser u\n",
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("web")), EntryEdit::Field::hostName, QStringLiteral("db.example"));
            },
            "web", { "web", "jumphost loop via db.example" } },
        { "a Port ssh reads for another host in the second pass is used",
            "Match originalhost db.example\n\tPort 2000\nHost web\n\tHostName db.example\nMatch final\nHost "
            "db.example\n\tPort 2222\n",
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("db.example")), EntryEdit::Field::port, QStringLiteral("2300"));
            },
            {}, {}, { "web" }, "port 2300" },
        { "a Port ssh reads in the second pass CanonicalizeHostname asks for is used",
            "Match originalhost db.example\n\tPort 2000\nHost web\n\tHostName db.example\n\tCanonicalizeHostname "
            "yes\nHost db.example\n\tPort 2222\n",
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("db.example")), EntryEdit::Field::port, QStringLiteral("2300"));
            },
            {}, {}, { "web" }, "port 2300" },
        { "a compact file: the refusal cites the line as the file on disk numbers it",
            "Host *\n\tIgnoreUnknown UseKeychain\nHost z\n\tUseKeychain yes\n",
            [](ConfigFile& d) {
                return EntryEdit::removeOption(
                    *option(*entry(d, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")));
            },
            "z", { "line 4 of", "UseKeychain yes" } },
        { "a section moved before the IgnoreUnknown it needs: its line is cited where it stands",
            "Host *\n\tIgnoreUnknown Foo\nHost z\n\tFoo 1\n",
            [](ConfigFile& d) { return EntryEdit::move(*entry(d, QStringLiteral("z")), nullptr, 0); }, "z",
            { "line 4 of", "Foo 1" } },
        { "the IgnoreUnknown every host needs changed: the hosts the file writes are named before the others",
            "Host *\n\tIgnoreUnknown UseKeychain\n\tUseKeychain yes\nHost alpha\n\tUser a\nHost beta\n\tUser b\n",
            [](ConfigFile& d) {
                return EntryEdit::changeOptionValue(
                    *option(*entry(d, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")), QStringLiteral("Foo"));
            },
            "alpha", { "alpha, beta, hosts matching * (such as", "UseKeychain yes" } },
        { "the same with a second pass: the hosts in capitals are named too",
            "Host *\n\tIgnoreUnknown UseKeychain\n\tUseKeychain yes\n\tCanonicalizeHostname yes\nHost alpha\n\tUser "
            "a\nHost beta\n\tUser b\n",
            [](ConfigFile& d) {
                return EntryEdit::changeOptionValue(
                    *option(*entry(d, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")), QStringLiteral("Foo"));
            },
            "alpha", { "ALPHA, BETA, alpha, beta, hosts matching * (such as" } },
        { "an identity file past the hundred every host has", hundredFiles,
            [](ConfigFile& d) {
                return EntryEdit::addOption(
                    *entry(d, QStringLiteral("b")), QStringLiteral("IdentityFile"), QStringLiteral("~/.ssh/extra"));
            },
            "b", { "b:", "Too many identity files" } },
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.config);
        auto document = open();
        const EntryEdit::Result result = c.edit(*document);
        if (c.refusedHost.isEmpty()) {
            ASSERT_TRUE(result.done()) << c.what << ": " << qPrintable(result.refusal);
            document->save();
            for (const QString& name : c.kept) {
                EXPECT_TRUE(sshAccepts(name)) << c.what << ", " << qPrintable(name);
            }
            EXPECT_TRUE(oracle(c.kept.value(0)).contains(c.printed + u'\n')) << c.what;
            continue;
        }
        ASSERT_TRUE(result.refused()) << c.what;
        for (const QString& named : c.named) {
            EXPECT_TRUE(result.refusal.contains(named)) << c.what << ": " << qPrintable(result.refusal);
        }
        EXPECT_TRUE(sshAccepts(c.refusedHost)) << c.what;
        ASSERT_TRUE(writeAsEdited(*document, [&] { return c.edit(*document); }).done()) << c.what;
        EXPECT_FALSE(sshAccepts(c.refusedHost, QStringLiteral("after"))) << c.what;
    }
}

// The IgnoreUnknown of Host * changed where other hosts read an IgnoreUnknown of their own before it, in
// a file a Match section includes that only those whose HostName is not db.internal read: the edit
// changes what only web* (whose HostName is db.internal) reads, through Include lines in Host and Match
// sections. "@" stands for the case's folder. A refused edit names what ssh refuses, and ssh refuses
// `refusedHost` in the text the edit would write and read it before; a made edit (one that still lets the
// key through) keeps ssh reading web1.
TEST_F(ReadingCheckTest, AnIgnoreUnknownBesideIncludesInSectionsIsJudgedAsSshReadsTheIncludedFiles)
{
    const QByteArray web = "Host web*\n\tHostName db.internal\n\n";
    const QByteArray others = "Match !host db.internal\n\tInclude @/others.conf\n\n";
    const QByteArray usedAfter = "Host z\n\tUseKeychain yes\n";
    const std::pair<QString, QByteArray> othersIgnore { "others.conf", "IgnoreUnknown Bar\n" };
    const struct {
        const char* what;
        // The text before and after `Host *\n\tIgnoreUnknown UseKeychain\n`, and the files it includes.
        QByteArray before;
        QByteArray after;
        std::vector<std::pair<QString, QByteArray>> files;
        // The host ssh refuses after the edit and what the refusal names; none: the edit is made.
        QString refusedHost = {};
        QString named = {};
        QString value = QStringLiteral("Foo");
    } cases[] = {
        { "the key in the main file", web + others, usedAfter, { othersIgnore }, "web1", "web" },
        { "the key in a file a Match section web* reads includes", web + others,
            "Match host db.internal originalhost web*\n\tInclude @/used.conf\n",
            { othersIgnore, { "used.conf", "UseKeychain yes\n" } }, "web1", "web" },
        { "the key in a file a Match section web* reads includes, still let through", web + others,
            "Match host db.internal originalhost web*\n\tInclude @/used.conf\n",
            { othersIgnore, { "used.conf", "UseKeychain yes\n" } }, {}, {}, "UseKeychain,Foo" },
        { "the other hosts' Include reaches a missing file", web + others, usedAfter, {}, "x", "UseKeychain" },
        { "the other hosts' Include is a glob of two files, the second with their IgnoreUnknown",
            web + "Match !host db.internal\n\tInclude @/inc.d/*.conf\n\n", usedAfter,
            { { "inc.d/a.conf", "User o\n" }, { "inc.d/b.conf", "IgnoreUnknown Bar\n" } }, "web1", "web" },
        { "the other hosts' Include is a glob of two files without an IgnoreUnknown",
            web + "Match !host db.internal\n\tInclude @/inc.d/*.conf\n\n", usedAfter,
            { { "inc.d/a.conf", "User o\n" }, { "inc.d/b.conf", "Port 2201\n" } }, "x", "UseKeychain" },
        { "the other hosts' file includes the file of their IgnoreUnknown", web + others, usedAfter,
            { { "others.conf", "Include @/ignore.conf\n" }, { "ignore.conf", "IgnoreUnknown Bar\n" } }, "web1", "web" },
        { "web*'s HostName in a file its section includes", "Host web*\n\tInclude @/name.conf\n\n" + others, usedAfter,
            { othersIgnore, { "name.conf", "HostName db.internal\n" } }, "web1", "web" },
        { "a second pass", "Host web*\n\tHostName db.internal\n\tCanonicalizeHostname yes\n\n" + others, usedAfter,
            { othersIgnore }, "web1", "web" },
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of the case's own: no file of another case is reached.
        const QString at = QStringLiteral("case%1").arg(++folder);
        const auto placed = [&](QByteArray text) { return text.replace('@', path(at).toUtf8()); };
        for (const auto& [name, text] : c.files) {
            write(at + u'/' + name, placed(text));
        }
        write(QStringLiteral("config"), placed(c.before + "Host *\n\tIgnoreUnknown UseKeychain\n\n" + c.after));
        auto document = open();
        const auto edit = [&] {
            return EntryEdit::changeOptionValue(
                *option(*entry(*document, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")), c.value);
        };
        if (c.refusedHost.isEmpty()) {
            const EntryEdit::Result result = edit();
            ASSERT_TRUE(result.done()) << qPrintable(result.refusal);
            document->save();
            EXPECT_TRUE(sshAccepts(QStringLiteral("web1")));
            continue;
        }
        const EntryEdit::Result result = edit();
        ASSERT_TRUE(result.refused());
        EXPECT_TRUE(result.refusal.contains(c.named)) << qPrintable(result.refusal);
        EXPECT_TRUE(sshAccepts(c.refusedHost));
        ASSERT_TRUE(writeAsEdited(*document, edit).done());
        EXPECT_FALSE(sshAccepts(c.refusedHost, QStringLiteral("after")));
    }
}

// A value in a section ssh applies to no host is never used: the edit is refused saying so, and ssh
// prints it for none of the names the file writes. Where a second pass makes ssh read the section, it
// is made.
TEST_F(ReadingCheckTest, ValuesInSectionsSshNeverAppliesAreRefused)
{
    const struct {
        const char* what;
        QByteArray config;
        QString section;
        bool refused;
    } cases[] = {
        { "negated patterns alone", "Host !a\n\tUser x\nHost b\n\tUser b\n", "!a", true },
        { "a name its own negation excludes", "Host !*.prod web1.prod\n\tUser x\nHost b\n\tUser b\n",
            "!*.prod web1.prod", true },
        { "Match canonical where ssh reads the files once", "Match canonical\n\tUser x\nHost b\n\tUser b\n",
            "canonical", true },
        { "Match canonical with a Match final that makes the second pass",
            "Match canonical\n\tUser x\nMatch final\nHost b\n\tUser b\n", "canonical", false },
        { "Match canonical with a CanonicalizeHostname that makes it",
            "Match canonical\n\tUser x\nHost b\n\tCanonicalizeHostname yes\n", "canonical", false },
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.config);
        auto document = open();
        const EntryEdit::Result result
            = EntryEdit::addOption(*entry(*document, c.section), QStringLiteral("Port"), QStringLiteral("2345"));
        EXPECT_EQ(result.refused(), c.refused) << c.what << ": " << qPrintable(result.refusal);
        writeAsEdited(*document, [&] {
            return EntryEdit::addOption(*entry(*document, c.section), QStringLiteral("Port"), QStringLiteral("2345"));
        });
        bool used = false;
        for (const QString& name :
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("zz"), QStringLiteral("web1.prod") }) {
            used = used || oracle(name, QStringLiteral("after")).contains(QStringLiteral("\nport 2345\n"));
        }
        EXPECT_EQ(used, !c.refused) << c.what;
        if (c.refused) {
            EXPECT_TRUE(result.refusal.contains(QStringLiteral("no host"))) << qPrintable(result.refusal);
        }
    }
}

// A jump chain that comes back to a hop already in it starts ssh again and again: the edit that makes
// one is refused naming the chain, and ssh read hop by hop confirms it comes back. A chain through
// another alias of the same machine, or to a host that jumps nowhere, is made; a file that already
// holds such a chain stays editable, as long as the chain grows no longer.
TEST_F(ReadingCheckTest, JumpChainsThatComeBackAreRefused)
{
    auto addJump = [](const char* host, const char* jump) {
        return [=](ConfigFile& d) {
            auto add = [&](const EntryEdit::Judged& j) {
                return EntryEdit::addOption(
                    *entry(d, QString::fromLatin1(host)), QStringLiteral("ProxyJump"), QString::fromLatin1(jump), j);
            };
            EntryEdit::Result result = add({});
            return result.sshLine ? add(result.sshLine) : result;
        };
    };
    const QByteArray looping = "Host a\n\tProxyJump b\nHost b\n\tProxyJump a\nHost c\n\tProxyJump a\n";
    const struct {
        const char* what;
        QByteArray config;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        // The chain the refusal names (none: the edit is made), and a host whose chain ssh follows.
        QString chain;
        QString host;
    } cases[] = {
        { "a host that jumps to itself through its own name", "Host web\n\tHostName 127.0.0.1\n\tPort 2999\n",
            addJump("web", "web"), "web → web", "web" },
        { "a host that jumps to %h without a HostName", "Host web\n\tPort 2999\n", addJump("web", "%h"), "web → web",
            "web" },
        { "two hosts that jump to each other", "Host a\n\tProxyJump b\nHost b\n\tUser u\n", addJump("b", "a"), "→ a →",
            "a" },
        { "three hosts in a ring, one of them given a user and port",
            "Host a\n\tProxyJump b\nHost b\n\tProxyJump me@c:2222\nHost c\n\tPort 2222\n", addJump("c", "a"), "→ c →",
            "a" },
        { "another alias of the same machine", "Host a\n\tHostName 10.0.0.1\nHost a2\n\tHostName 10.0.0.1\n",
            addJump("a", "a2"), {}, "a" },
        { "a jump host named like the scratch host ssh is asked about", "Host web\n\tUser w\n", addJump("web", "x"), {},
            "web" },
        { "a file that already holds a ring: an unrelated edit", looping,
            [](ConfigFile& d) {
                return EntryEdit::setField(*entry(d, QStringLiteral("a")), EntryEdit::Field::user, QStringLiteral("z"));
            },
            {}, "a" },
        { "a file that already holds a ring: the ring made longer", looping,
            [](ConfigFile& d) {
                auto change = [&](const EntryEdit::Judged& j) {
                    return EntryEdit::changeOptionValue(
                        *option(*entry(d, QStringLiteral("b")), QStringLiteral("ProxyJump")), QStringLiteral("c"), j);
                };
                EntryEdit::Result result = change({});
                return result.sshLine ? change(result.sshLine) : result;
            },
            "b → c → a → b", "b" },
    };
    auto comesBack = [&](const QString& file, const QString& host) {
        return chainComesBack(
            [&](const QString& name, const QStringList& options) { return oracle(name, file, options); }, host);
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.config);
        auto document = open();
        const bool cameBack = comesBack(QStringLiteral("config"), c.host);
        const EntryEdit::Result result = c.edit(*document);
        if (c.chain.isEmpty()) {
            ASSERT_TRUE(result.done()) << c.what << ": " << qPrintable(result.refusal);
            document->save();
            EXPECT_EQ(comesBack(QStringLiteral("config"), c.host), cameBack) << c.what;
            continue;
        }
        ASSERT_TRUE(result.refused()) << c.what;
        EXPECT_TRUE(result.refusal.contains(c.chain)) << c.what << ": " << qPrintable(result.refusal);
        ASSERT_TRUE(writeAsEdited(*document, [&] { return c.edit(*document); }).done()) << c.what;
        EXPECT_TRUE(comesBack(QStringLiteral("after"), c.host)) << c.what;
    }
}

// Jump hosts as ssh runs them: it stops by itself only at a last hop that, as written, is the host it
// connects to; it fills in the tokens of a hop when it runs it, and hands the earlier hops of a list on
// as the last one's own -J. An edit whose chain forks without end is refused naming the chain (through
// a name its section matches), in every outcome of an undecided section; one whose chain ends is made.
// ssh -G, hop by hop, confirms each on the text the edit would write.
TEST_F(ReadingCheckTest, JumpChainsAreFollowedAsSshRunsThem)
{
    const QByteArray exec = "Match exec \"test -e ~/.ssh/flag\"\n\tPort 2222\n";
    const struct {
        const char* what;
        QByteArray config;
        const char* host;
        const char* jump;
        // What the refusal names (none: the edit is made), and the name whose chain ssh follows.
        QString chain;
        QString follow;
    } cases[] = {
        { "%h on a plain host", "Host web\n", "web", "%h", "web → web", "web" },
        { "%h on a host with a user", "Host web\n\tUser u\n", "web", "%h", "web → web", "web" },
        { "%h on a host with another option", "Host web\n\tCompression yes\n", "web", "%h", "web → web", "web" },
        { "%h in a wildcard section", "Host *.example\n\tUser u\n", "*.example", "%h", "→", {} },
        { "%h for every host", "Host *\n\tUser u\n", "*", "%h", "→", {} },
        { "%n", "Host web\n", "web", "%n", "web → web", "web" },
        { "%n with a port", "Host web\n", "web", "%n:2999", "web → web", "web" },
        { "%r@%n", "Host web\n\tUser u\n", "web", "%r@%n", "web → web", "web" },
        // Where the section does not apply ssh stops by itself, which the refusal may name instead.
        { "a loop only where an undecided Match exec sets the port", exec + "Host web\n\tUser u\n", "web", "web", "web",
            "web" },
        { "a jump put into the undecided section", exec + "Host web\n\tUser u\n", "exec \"test -e ~/.ssh/flag\"", "web",
            "web", "web" },
        { "the last hop handed the earlier ones", "Host web\n\tPort 2222\nHost plain\n\tUser p\n", "web", "plain,web",
            {}, "web" },
        { "a hop named twice in a list", "Host web\n\tUser u\nHost b\n\tPort 2200\n", "web", "b,plain,b", {}, "web" },
        { "another host's HostName", "Host web\n\tHostName db.example\nHost db\n\tUser d\n", "web", "%h", {}, "web" },
        // %k is the HostKeyAlias, in lower case as ssh keeps it, else the name as typed.
        { "%k without a HostKeyAlias", "Host web\n\tUser u\n", "web", "%k", "web → web", "web" },
        { "%k with the host's own name as its HostKeyAlias", "Host web\n\tHostKeyAlias web\n", "web", "%k", "web → web",
            "web" },
        { "%k with a HostKeyAlias in capitals", "Host web\n\tHostKeyAlias WEB\n", "web", "%k", "web → web", "web" },
        { "%k with a HostKeyAlias from Host *", "Host web\n\tUser u\nHost *\n\tHostKeyAlias web\n", "web", "%k",
            "web → web", "web" },
        { "%k with a HostKeyAlias only the second pass reads", "Host web\n\tUser u\nMatch final\n\tHostKeyAlias web\n",
            "web", "%k", "web → web", "web" },
        { "%k naming a host that jumps back", "Host b\n\tProxyJump web\nHost web\n\tHostKeyAlias B\n", "web", "%k",
            "web → b → web", "web" },
        { "%k naming a host that jumps nowhere", "Host web\n\tHostKeyAlias GW\nHost gw\n\tUser g\n", "web", "%k", {},
            "web" },
    };
    auto follow = [&](const QString& file, const QString& host) {
        return JumpChain::follow(
            [&](const QString& name, const QStringList& options) { return oracle(name, file, options); }, host);
    };
    auto hops = [](const JumpChain& chain) {
        QStringList names;
        for (const JumpChain::Hop& hop : chain.hops) {
            names.append((QStringList { hop.name } + hop.options).join(u' '));
        }
        return names.join(QStringLiteral(" → ")).toStdString();
    };
    // A command line imported with its jump host: the same check.
    for (const char* command : { "ssh -J %n -p 2999 imp", "ssh -J %k -o HostKeyAlias=imp -p 2999 imp",
             "ssh -J %k -o HostKeyAlias=IMP -p 2999 imp" }) {
        SCOPED_TRACE(command);
        write(QStringLiteral("config"), "Host first\n\tUser f\n");
        auto document = open();
        const SSHCommandLineParser parser(QString::fromLatin1(command));
        auto import = [&](const QStringList& judged) {
            return SSHCommandImport::createHost(*document, entry(*document, QStringLiteral("first")), parser, judged);
        };
        QStringList judged;
        EntryEdit::Result result = import(judged);
        while (result.sshLine) {
            judged.append(*result.sshLine);
            result = import(judged);
        }
        EXPECT_TRUE(result.refused());
        EXPECT_TRUE(result.refusal.contains(QStringLiteral("imp → imp"))) << qPrintable(result.refusal);
    }
    static const QRegularExpression such(QStringLiteral("\\(such as ([^)]+)\\)"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path(QStringLiteral("flag")));
        write(QStringLiteral("config"), c.config);
        auto document = open();
        ConfigEntry* target = entry(*document, QString::fromUtf8(c.host));
        ASSERT_NE(target, nullptr);
        auto add = [&](const EntryEdit::Judged& j) {
            return EntryEdit::addOption(*target, QStringLiteral("ProxyJump"), QString::fromUtf8(c.jump), j);
        };
        auto edit = [&] {
            EntryEdit::Result result = add({});
            return result.sshLine ? add(result.sshLine) : result;
        };
        // The undecided section applies when ssh follows the chain.
        write(QStringLiteral("flag"), "");
        if (c.chain.isEmpty()) {
            const EntryEdit::Result result = edit();
            if (!result.done()) {
                ADD_FAILURE() << qPrintable(result.refusal);
                continue;
            }
            document->save();
            const JumpChain chain = follow(QStringLiteral("config"), c.follow);
            EXPECT_FALSE(chain.comesBack) << hops(chain);
            continue;
        }
        const EntryEdit::Result result = edit();
        if (!result.refused()) {
            ADD_FAILURE() << "made";
            continue;
        }
        EXPECT_TRUE(result.refusal.contains(c.chain)) << qPrintable(result.refusal);
        EXPECT_FALSE(result.refusal.contains(QStringLiteral("jumphost loop via %"))) << qPrintable(result.refusal);
        const QRegularExpressionMatch named = such.match(result.refusal);
        const QString host = c.follow.isEmpty() ? named.captured(1) : c.follow;
        ASSERT_FALSE(host.isEmpty()) << qPrintable(result.refusal);
        ASSERT_TRUE(writeAsEdited(*document, edit).done());
        const JumpChain chain = follow(QStringLiteral("after"), host);
        EXPECT_TRUE(chain.comesBack) << host.toStdString() << ": " << hops(chain);
    }
}

// An edit changes what ssh compares a jump host with: a host ssh stopped at its own loop check before
// ("jumphost loop via") can start itself again and again after, and a host whose chain stopped at a later
// hop can meet that stop at once. Both are refused, and so is a runaway turned into ssh's own stop, which
// ssh -G accepted before; an edit that leaves every chain ending as it did is made. ssh -G, hop by hop,
// judges each row on the file
// before and on the text the edit would write.
TEST_F(ReadingCheckTest, AnEditThatChangesHowAJumpChainEndsIsJudgedForEveryHost)
{
    auto judged = [](const std::function<EntryEdit::Result(const EntryEdit::Judged&)>& make) {
        EntryEdit::Result result = make({});
        return result.sshLine ? make(result.sshLine) : result;
    };
    auto field = [](const char* host, EntryEdit::Field which, const char* value) {
        return [=](ConfigFile& d) {
            return EntryEdit::setField(*entry(d, QString::fromLatin1(host)), which, QString::fromLatin1(value));
        };
    };
    auto add = [&](const char* host, const char* key, const char* value) {
        return [=](ConfigFile& d) {
            return judged([&](const EntryEdit::Judged& j) {
                return EntryEdit::addOption(
                    *entry(d, QString::fromLatin1(host)), QString::fromLatin1(key), QString::fromLatin1(value), j);
            });
        };
    };
    enum class After { made, forks, stopsAtOnce };
    const QByteArray selfJump = "Host web\n\tProxyJump web\n\tUser u\n";
    const struct {
        const char* what;
        QByteArray config;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        // The host whose chain ssh follows, what becomes of it, and what a refusal names.
        QString host;
        After after;
        QString named = {};
    } cases[] = {
        { "a host ssh stopped at its own check given a HostName", selfJump,
            field("web", EntryEdit::Field::hostName, "web.example"), "web", After::forks, "web → web" },
        { "a HostName for every name beside a host that jumps to itself",
            "Host db.example\n\tProxyJump db.example\nHost *\n\tUser u\n", add("*", "HostName", "gw.example"),
            "db.example", After::forks, "db.example → db.example" },
        { "a Port for every name under a hop ssh stopped at",
            "Host db.example\n\tProxyJump x.corp\nHost x.corp\n\tProxyJump x.corp\nHost *\n\tUser u\n",
            add("*", "Port", "2222"), "db.example", After::forks, "x.corp → x.corp" },
        { "a HostName put in a wildcard section a host that stopped reads",
            "Host db.example\n\tProxyJump db.example\nHost *.example\n\tUser u\n",
            add("*.example", "HostName", "gw.example"), "db.example", After::forks, "db.example → db.example" },
        { "a User that moves the stop from the second hop to the first",
            "Host web\n\tUser u1\n\tPort 2222\nHost w*\n\tProxyJump u2@web:2222\n",
            field("web", EntryEdit::Field::user, "u2"), "web", After::stopsAtOnce, "jumphost loop via web" },
        { "a HostName that makes the jump host the host itself", "Host web\n\tProxyJump web.example\n\tUser u\n",
            field("web", EntryEdit::Field::hostName, "web.example"), "web", After::stopsAtOnce,
            "jumphost loop via web.example" },
        { "another host's HostName beside a host ssh stops at its own check", selfJump + "Host db\n\tUser d\n",
            field("db", EntryEdit::Field::hostName, "db.example"), "web", After::made },
        { "a User that keeps ssh's own stop", selfJump, field("web", EntryEdit::Field::user, "v"), "web", After::made },
        { "a HostName that turns a runaway into ssh's own stop", "Host web\n\tHostName web.example\n\tProxyJump web\n",
            field("web", EntryEdit::Field::hostName, "web"), "web", After::stopsAtOnce, "jumphost loop via web" },
    };
    auto follow = [&](const QString& file, const QString& host) {
        return JumpChain::follow(
            [&](const QString& name, const QStringList& options) { return oracle(name, file, options); }, host);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("config"), c.config);
        auto document = open();
        const JumpChain before = follow(QStringLiteral("config"), c.host);
        const bool acceptedBefore = sshAccepts(c.host);
        const EntryEdit::Result result = c.edit(*document);
        if (c.after == After::made) {
            if (!result.done()) {
                ADD_FAILURE() << qPrintable(result.refusal);
                continue;
            }
            document->save();
            const JumpChain after = follow(QStringLiteral("config"), c.host);
            EXPECT_TRUE(!after.comesBack || before.comesBack);
            EXPECT_TRUE(sshAccepts(c.host) || !acceptedBefore);
            continue;
        }
        if (!result.refused()) {
            ADD_FAILURE() << "made";
            continue;
        }
        EXPECT_TRUE(result.refusal.contains(c.named)) << qPrintable(result.refusal);
        ASSERT_TRUE(writeAsEdited(*document, [&] { return c.edit(*document); }).done());
        if (c.after == After::forks) {
            EXPECT_FALSE(before.comesBack);
            EXPECT_TRUE(follow(QStringLiteral("after"), c.host).comesBack);
        } else {
            EXPECT_TRUE(acceptedBefore);
            EXPECT_TRUE(oracle(c.host, QStringLiteral("after")).contains(QStringLiteral("jumphost loop via")));
        }
    }
}

// The chain follower's limits: undecided sections a hop depends on, hops in a chain, and runs of ssh
// over the outcomes of undecided sections. At each limit a chain is judged; one past it is refused saying
// which limit stopped the reading, and claiming no loop; an edit the limit does not touch is made. Each
// refusal for a loop forks, and each chain made ends, followed hop by hop with ssh -G.
TEST_F(ReadingCheckTest, EachLimitOfTheChainFollowerRefusesWhatItCutShort)
{
    // Sections ssh decides by running a command: the model counts both outcomes; ssh, here, neither applies.
    auto undecided = [](int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            text += "Match exec false\n\tPort " + QByteArray::number(2200 + i) + '\n';
        }
        return text;
    };
    // Hosts h1 → h2 → … → h<count>, the last jumping nowhere.
    auto chain = [](int count) {
        QByteArray text;
        for (int i = 1; i < count; ++i) {
            text += "Host h" + QByteArray::number(i) + "\n\tProxyJump h" + QByteArray::number(i + 1) + '\n';
        }
        return text + "Host h" + QByteArray::number(count) + "\n\tUser last\n";
    };
    const struct {
        const char* what;
        QByteArray config;
        const char* host;
        const char* jump;
        After after;
        // What the refusal names.
        QString named = {};
    } cases[] = {
        { "%n past six undecided sections", undecided(6) + "Host web\n\tUser u\n", "web", "%n", After::loop,
            "web → web" },
        { "%n past seven", undecided(7) + "Host web\n\tUser u\n", "web", "%n", After::cutShort,
            "more than 6 undecided sections" },
        // The host's name is shown as written, "%1" and all, and the limit after it.
        { "%n past seven from a host whose name holds %1", undecided(7) + "Host we%1b\n\tUser u\n", "we%1b", "%n",
            After::cutShort, "the hop we%1b of its jump chain (we%1b) depends on more than 6 undecided sections" },
        { "a ring through another host past seven", undecided(7) + "Host web\n\tUser u\nHost gw\n\tProxyJump web\n",
            "web", "gw", After::cutShort, "more than 6 undecided sections" },
        { "a host with no jump past seven", undecided(7) + "Host web\n\tUser u\nHost gw\n\tProxyJump web\n", "web",
            "none", After::made },
        { "a chain of 32 hosts", chain(31) + "Host web\n\tUser u\n", "web", "h1", After::made },
        { "a chain of 33 hosts", chain(32) + "Host web\n\tUser u\n", "web", "h1", After::cutShort,
            "longer than 32 hops" },
        { "a ring at the end of a chain of 32 hosts", chain(30) + "Host h30\n\tProxyJump h29\nHost web\n\tUser u\n",
            "web", "h1", After::loop, "h30 → h29" },
        { "a chain of 8 hosts run 254 times", undecided(1) + chain(7) + "Host web\n\tUser u\n", "web", "h1",
            After::made },
        { "a chain of 9 hosts run 510 times", undecided(1) + chain(8) + "Host web\n\tUser u\n", "web", "h1",
            After::cutShort, "more than 256 times" },
    };
    auto follow = [&](const QString& file, const QString& host) {
        return JumpChain::follow(
            [&](const QString& name, const QStringList& options) { return oracle(name, file, options); }, host, 40);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("config"), c.config);
        auto document = open();
        ConfigEntry* target = entry(*document, QString::fromUtf8(c.host));
        ASSERT_NE(target, nullptr);
        checkJumpAdded(*document, *target, QString::fromUtf8(c.jump), c.after, c.named,
            [&](const QString& file) { return follow(file, QString::fromUtf8(c.host)); });
    }
}

// A jump list put on a wildcard section: ssh runs itself for the last hop with the hops before it given,
// down to the first, which alone reads a ProxyJump of its own. The names of the section's kind no file
// writes are judged through every hop: a first hop that jumps back to the kind makes their chains come
// back, a hop given the hops before it that depends on too many undecided sections cuts them short, and
// a ProxyJump of a hop given the hops before it is never read. Each chain is followed with ssh -G from
// a name of the kind.
TEST_F(ReadingCheckTest, AJumpListIsJudgedForTheNamesOfTheKindItIsPutOn)
{
    const QByteArray hops = "Host *.dc\n\tUser u\nHost a\n\tHostName 10.0.0.1\nHost b\n\tHostName 10.0.0.2\n";
    // Sections ssh decides by running a command, each applying to the second hop alone.
    QByteArray undecidedOnB;
    for (int i = 0; i < 7; ++i) {
        undecidedOnB += "Match exec false host b\n\tPort " + QByteArray::number(2200 + i) + '\n';
    }
    const struct {
        const char* what;
        QByteArray config;
        After after;
        // What the refusal names.
        QString named = {};
    } cases[] = {
        { "hops that jump nowhere", hops, After::made },
        { "a first hop that jumps back to the kind", hops + "Host a\n\tProxyJump y.dc\n", After::loop, "come back" },
        { "a second hop that jumps back to the kind, which ssh never reads", hops + "Host b\n\tProxyJump y.dc\n",
            After::made },
        { "a second hop past six undecided sections", undecidedOnB + hops, After::cutShort,
            "more than 6 undecided sections" },
    };
    const QString probe = QStringLiteral("x.dc");
    auto follow = [&](const QString& file) {
        return JumpChain::follow(
            [&](const QString& name, const QStringList& options) { return oracle(name, file, options); }, probe);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("config"), c.config);
        auto document = open();
        ConfigEntry* target = entry(*document, QStringLiteral("*.dc"));
        ASSERT_NE(target, nullptr);
        checkJumpAdded(*document, *target, QStringLiteral("a,b"), c.after, c.named, follow);
    }
}

// ssh's second pass tests Host lines against the name it came to in lower case, with or without a
// HostName, and a value is never used only where no name of either pass reads it. Each row is checked
// with ssh -G on the text the edit would write.
TEST_F(ReadingCheckTest, TheSecondPassIsReadAsSshMakesIt)
{
    const struct {
        const char* what;
        QByteArray config;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        // A name ssh reads before and refuses after the edit, which the refusal names; or, for a value
        // never used, the refusal's words and the names whose printed settings the edit leaves alone; or
        // (neither) the edit is made and ssh prints `printed` for `names`' first.
        QString refused;
        QStringList names;
        QString printed;
    } cases[] = {
        { "the HostName every host had deleted: the typed name, lower-cased, meets a section",
            "Match final\nHost *\n\tHostName gw.example\nHost eu-web-01\n\tControlPath ~/.ssh/${VELLORAN_UNSET}\n",
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("*"))); }, "EU-WEB-01", {}, {} },
        { "a value read only through a HostName that puts the name in",
            "Host *.corp\n\tHostName %h.example.com\nMatch final\nMatch originalhost *.corp.example.com\n\tPort "
            "2000\nHost *.corp.example.com\n\tPort 2222\n",
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("*.corp.example.com")), EntryEdit::Field::port, QStringLiteral("2300"));
            },
            {}, { "a.corp" }, "port 2300" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("config"), c.config);
        auto document = open();
        const EntryEdit::Result result = c.edit(*document);
        if (c.refused.isEmpty()) {
            if (!result.done()) {
                ADD_FAILURE() << qPrintable(result.refusal);
                continue;
            }
            document->save();
            EXPECT_TRUE(oracle(c.names.front()).contains(u'\n' + c.printed + u'\n')) << qPrintable(c.names.front());
            continue;
        }
        if (!result.refused()) {
            ADD_FAILURE() << "made";
            continue;
        }
        EXPECT_TRUE(result.refusal.contains(c.refused)) << qPrintable(result.refusal);
        ASSERT_TRUE(writeAsEdited(*document, [&] { return c.edit(*document); }).done());
        if (c.names.isEmpty()) {
            EXPECT_TRUE(oracle(c.refused).contains(QStringLiteral("\nstatus 0\n")));
            EXPECT_FALSE(oracle(c.refused, QStringLiteral("after")).contains(QStringLiteral("\nstatus 0\n")));
            continue;
        }
        for (const QString& name : c.names) {
            EXPECT_EQ(oracle(name, QStringLiteral("after")), oracle(name)) << qPrintable(name);
        }
    }
}

// Files of many wildcard sections, as people write them (a section per domain, data centre or
// environment), and edits of them that used to be refused as past a bound or took seconds: each is
// decided. A made edit is saved and ssh -G reads the value for a name of the section; a refused one
// names why, and ssh -G of the text the edit would write confirms it.
TEST_F(ReadingCheckTest, EditsOfFilesOfManyWildcardSectionsAreDecided)
{
    const QByteArray everyHost = "Host *\n\tIgnoreUnknown UseKeychain\n\tServerAliveInterval 30\n\n";
    auto repeated = [](int count, const std::function<QByteArray(const QByteArray& n)>& section) {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            text += section(QByteArray::number(i));
        }
        return text;
    };
    QByteArray hosts;
    for (int i = 0; i < 1000; ++i) {
        hosts += "Host c" + QByteArray::number(i) + "\n\tHostName 10.1." + QByteArray::number(i / 250) + '.'
            + QByteArray::number(i % 250 + 1) + (i % 10 == 0 ? "\n\tUseKeychain yes" : "") + "\n\n";
    }
    const QByteArray longPattern = "*.eu-west-1.compute.internal.staging-environment.corp.example.com";
    const QByteArray machines
        = repeated(5000, [](const QByteArray& n) { return "Host m" + n + ".*\n\tUser u" + n + "\n\n"; });
    const QByteArray canonical = "Match final\n\n" + repeated(5000, [](const QByteArray& n) {
        return "Match canonical host m" + n + ".*\n\tUser u" + n + "\n\n";
    });
    // One section in eight by an infix (a name holds several at once), each with a HostName that puts the
    // name in and a jump through two hosts, among literal hosts, `Host *` first and last.
    QByteArray infixes = "Host *\n\tIgnoreUnknown UseKeychain\n\tUseKeychain yes\n\tServerAliveInterval 30\n\n"
                         "Host app1\n\tHostName %h.corp.example\n\tUser app\n\n"
        + repeated(20,
            [](const QByteArray& n) { return "Host bastion" + n + "\n\tHostName 10.30.0." + n + "\n\tUser jump\n\n"; });
    for (int i = 0; i < 2000; ++i) {
        const int j = i / 8;
        const QByteArray n = QByteArray::number(i);
        infixes += i % 8 == 4
            ? "Host *-" + QByteArray::number(j) + "-*\n\tHostName %h.corp.example\n\tProxyJump bastion"
                + QByteArray::number(j % 20) + ",bastion" + QByteArray::number((j + 1 + j / 20) % 20) + "\n\tUser u"
                + QByteArray::number(j) + "\n\n"
            : "Host h" + n + "\n\tHostName 10.20." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250 + 1)
                + (i % 3 == 0 ? "\n\tUser u" + n : QByteArray()) + (i % 7 == 0 ? "\n\tPort 2022" : "") + "\n\n";
    }
    infixes += "Host *\n\tUser me\n\tIdentityFile ~/.ssh/id_ed25519\n";
    // Sections by an infix of many letters with canonicalization on, which tests every name again in lower
    // case, beside one infix in capitals that a name of theirs may hold as written.
    const QByteArray longInfixes = "Host *\n\tCanonicalizeHostname yes\n\tIgnoreUnknown UseKeychain\n\n"
                                   "Host *-Production-*\n\tPort 2222\n\n"
        + repeated(200,
            [](const QByteArray& n) {
                return "Host *-production-db" + n + "-*\n\tHostName %h.corp.example\n\tUser u" + n + "\n\n";
            })
        + "Host *\n\tUser me\n";
    // The same beside jumps, where a made pattern's literal end cannot follow the domain a HostName puts
    // after every name.
    const QByteArray framedInfixes = "Host *\n\tCanonicalizeHostname yes\n\n"
                                     "Host *-Production-*\n\tPort 2222\n\n"
                                     "Host *-production-db0-*\n\tProxyJump jump0\n\n"
        + repeated(200,
            [](const QByteArray& n) {
                return "Host *-production-db" + n + "-*\n\tHostName %h.corp.example\n\tProxyJump gw-production-db0-x"
                    + "\n\tUser u" + n + "\n\n";
            })
        + "Host *\n\tUser me\n";
    auto user = [](const QString& alias, const QString& value) {
        return [=](ConfigFile& d) { return EntryEdit::setField(*entry(d, alias), EntryEdit::Field::user, value); };
    };
    // A host made with `alias` and a User.
    auto madeWithUser = [](const QString& alias) {
        return [=](ConfigFile& d) {
            EntryEdit::Transaction transaction(d.managedObjectContext());
            ConfigEntry* made = nullptr;
            EntryEdit::Result result = EntryEdit::createEntry(d, nullptr, nullptr, &made);
            if (result.done()) {
                result = EntryEdit::rename(*made, alias);
            }
            if (result.done()) {
                result = EntryEdit::setField(*made, EntryEdit::Field::user, QStringLiteral("deploy"));
            }
            return transaction.finish(result);
        };
    };
    auto ignoreUnknown = [](ConfigFile& d) {
        return EntryEdit::changeOptionValue(*option(*entry(d, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")),
            QStringLiteral("UseKeychain,Foo"));
    };
    const struct {
        const char* what;
        QByteArray config;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        // A name ssh reads, and a line ssh -G prints for it after the edit (or no longer prints).
        QString name;
        QString printed;
        bool present = true;
    } cases[] = {
        { "a pattern of 65 characters beside web*: web*'s User",
            everyHost + "Host " + longPattern + "\n\tUser staging\n\nHost web*\n\tUser w\n",
            user(QStringLiteral("web*"), QStringLiteral("deploy")), "web1", "user deploy" },
        { "9 Host *aN*bN*: one section's User",
            everyHost
                + repeated(9, [](const QByteArray& n) { return "Host *a" + n + "*b" + n + "*\n\tUser u" + n + '\n'; }),
            user(QStringLiteral("*a4*b4*"), QStringLiteral("deploy")), "xa4yb4", "user deploy" },
        { "12 Host *-prodN-*: the IgnoreUnknown of Host *",
            everyHost + repeated(12, [](const QByteArray& n) { return "Host *-prod" + n + "-*\n\tUser u" + n + '\n'; })
                + "Host k\n\tUseKeychain yes\n",
            ignoreUnknown, "k", "ignoreunknown UseKeychain,Foo" },
        { "10 Host *word*: one section's User",
            everyHost + "Host *prod*\n\tUser p\nHost *stage*\n\tUser s\nHost *test*\n\tUser t\nHost *dev*\n\tUser d\n"
                + "Host *qa*\n\tUser q\nHost *uat*\n\tUser ua\nHost *demo*\n\tUser de\nHost *perf*\n\tUser pe\n"
                + "Host *edge*\n\tUser e\nHost *core*\n\tUser c\n",
            user(QStringLiteral("*stage*"), QStringLiteral("deploy")), "stage1", "user deploy" },
        { "400 Host *.siteN.example: one section's User",
            everyHost
                + repeated(
                    400, [](const QByteArray& n) { return "Host *.site" + n + ".example\n\tUser u" + n + '\n'; }),
            user(QStringLiteral("*.site200.example"), QStringLiteral("deploy")), "a.site200.example", "user deploy" },
        { "1,000 Host *.dcN.example.com with a jump host each, beside Host * and 300 hosts: one section's Port",
            everyHost
                + repeated(1000,
                    [](const QByteArray& n) {
                        return "Host *.dc" + n + ".example.com\n\tUser ops\n\tProxyJump jump" + n + ".example.net\n";
                    })
                + hosts.left(hosts.indexOf("Host c300\n")),
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("*.dc500.example.com")), EntryEdit::Field::port, QStringLiteral("2222"));
            },
            "a.dc500.example.com", "port 2222" },
        { "5,000 Host m<i>.* and 1,000 hosts: a section renamed", everyHost + machines + hosts,
            [](ConfigFile& d) {
                return EntryEdit::rename(*entry(d, QStringLiteral("m2500.*")), QStringLiteral("n2500.*"));
            },
            "n2500.x", "user u2500" },
        { "5,000 Host m<i>.* and 1,000 hosts: a section deleted", everyHost + machines + hosts,
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("m2500.*"))); }, "m2500.x",
            "user u2500", false },
        { "5,000 Host m<i>.* and 1,000 hosts: a wildcard host made", everyHost + machines + hosts,
            madeWithUser(QStringLiteral("*.new.example")), "a.new.example", "user deploy" },
        { "5,000 Match canonical host m<i>.* after a Match final: a section's User", everyHost + canonical + hosts,
            user(QStringLiteral("canonical host m2500.*"), QStringLiteral("deploy")), "m2500.x", "user deploy" },
        { "5,000 Match canonical host m<i>.* after a Match final: a section renamed", everyHost + canonical + hosts,
            [](ConfigFile& d) {
                return EntryEdit::rename(
                    *entry(d, QStringLiteral("canonical host m2500.*")), QStringLiteral("canonical host n2500.*"));
            },
            "n2500.x", "user u2500" },
        { "5,000 Match canonical host m<i>.* after a Match final: a section deleted", everyHost + canonical + hosts,
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("canonical host m2500.*"))); },
            "m2500.x", "user u2500", false },
        { "250 Host *-<j>-* with two jump hosts each among 1,750 hosts: a section renamed", infixes,
            [](ConfigFile& d) {
                return EntryEdit::rename(*entry(d, QStringLiteral("*-125-*")), QStringLiteral("*-125b-*"));
            },
            "a-125b-z", "user u125" },
        { "200 Host *-production-db<j>-* with canonicalization on: a wildcard host made", longInfixes,
            madeWithUser(QStringLiteral("*-production-dbnew-*")), "a-production-dbnew-z", "user deploy" },
        { "200 Host *-production-db<j>-* with canonicalization on: a section renamed", longInfixes,
            [](ConfigFile& d) {
                return EntryEdit::rename(
                    *entry(d, QStringLiteral("*-production-db100-*")), QStringLiteral("*-production-db100b-*"));
            },
            "a-production-db100b-z", "user u100" },
        { "200 Host *-production-db<j>-* with jumps and canonicalization on: a host made with a literal end",
            framedInfixes, madeWithUser(QStringLiteral("*-production-dbnew-*0")), "a-production-dbnew-z0",
            "user deploy" },
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.config);
        auto document = open();
        const EntryEdit::Result result = c.edit(*document);
        ASSERT_TRUE(result.done()) << c.what << ": " << qPrintable(result.refusal);
        document->save();
        const QString printed = oracle(c.name);
        EXPECT_TRUE(
            printed.contains(u'\n' + c.printed + u'\n') == c.present && printed.contains(QStringLiteral("status 0")))
            << c.what << "\n"
            << qPrintable(printed.left(400));
    }
}

// The names a Host line may apply to, looked up by the literal ends of its patterns, are those a walk
// over every name the files of both readings write keeps: as written, in lower case in a second pass, or
// through a HostName of their own, jump hosts after each reading's names, each once, in that order.
TEST_F(ReadingCheckTest, TheNamesAHostLineMayApplyToAreThoseEveryNameWouldGive)
{
    const QString common = QStringLiteral(
        "Host db1 DB2 Web-eu3-a\n\tUser u\nHost alias1\n\tHostName app.dc22.corp.example\nHost alias2\n\tHostName "
        "web-eu3-z\nHost a.dc22.corp.example b.dc221.corp.example\n\tProxyJump jump.dc22.corp.example\n");
    const QString second = QStringLiteral("Host *\n\tCanonicalizeHostname yes\n\tCanonicalizeMaxDots 0\n");
    const struct {
        const char* what;
        QString before;
        QString after;
    } files[] = {
        { "one pass", common, common + "Host c.dc22.corp.example\n" },
        { "a second pass", second + common, second + "Host new.dc22.corp.example\n" + common },
        { "a HostName read for any name", second + common + "Host *\n\tHostName x.dc22.corp.example\n",
            second + common },
    };
    const QList<QStringList> patterns = {
        { "*.dc22.corp.example" },
        { "web-eu3-*" },
        { "WEB-*", "!*-a" },
        { "db?" },
        { "*.DC22.corp.example" },
        { "*1*" },
    };
    auto readingOf = [&](const QString& text) {
        SshReading::Source source;
        source.mainPath = config();
        source.texts.insert(config(), text);
        return std::make_shared<const SshReading>(source);
    };
    for (const auto& file : files) {
        const auto before = readingOf(file.before);
        const auto after = readingOf(file.after);
        for (const QStringList& line : patterns) {
            for (const bool jumpHosts : { false, true }) {
                // As every name was asked: matched as written or in lower case, or brought to a pattern
                // by a HostName of its own; any name, where a HostName any name reads may bring it there.
                const auto mayApply = [&](const QString& name) {
                    bool reaches
                        = SshReading::hostLineMatches(line, name) || SshReading::hostLineMatches(line, name.toLower());
                    for (const SshReading* ssh : { before.get(), after.get() }) {
                        for (const QString& pattern : line) {
                            const auto reaching = pattern.startsWith(u'!')
                                ? std::optional<QStringList>(QStringList())
                                : ssh->namesReachingPatternInSecondPass(pattern);
                            reaches = reaches || !reaching || reaching->contains(name);
                        }
                    }
                    return reaches;
                };
                QStringList expected;
                for (const SshReading* ssh : { before.get(), after.get() }) {
                    for (const QString& name : ssh->literalNames() + (jumpHosts ? ssh->jumpHosts() : QStringList())) {
                        if (!expected.contains(name) && mayApply(name)) {
                            expected.append(name);
                        }
                    }
                }
                EXPECT_EQ(ReadingCheck::namesMayApply({ before.get(), after.get() }, line, jumpHosts)
                              .join(u' ')
                              .toStdString(),
                    expected.join(u' ').toStdString())
                    << file.what << ", " << qPrintable(line.join(u' ')) << (jumpHosts ? ", with jump hosts" : "");
            }
        }
    }
}

// Where CanonicalDomains let any name come to a Host line in a second pass, the names near the line are
// those of namesMayApply, in its order, that the line matches as written or that the second-pass test lets
// through by their ends: every name the line applies to in either pass of either reading is among them, and
// a line with literal ends leaves the others out.
TEST_F(ReadingCheckTest, TheNamesNearAHostLineHoldEveryNameItAppliesTo)
{
    const QString common = QStringLiteral(
        "Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains corp.example lab.example\n\tCanonicalizeMaxDots 1\n"
        "Host db1 DB2 Web-eu3-a trailing. app\n\tUser u\nHost *.pa\n\tHostName %h.dc22.corp.example\n"
        "Host Ärger.dc22 x.pa\n\tUser a\nHost a.dc22 b.dc221\n\tProxyJump jump.dc22\n");
    const struct {
        const char* what;
        QString before;
        QString after;
    } files[] = {
        { "a section added", common, common + "Host c.dc22\n\tUser c\n" },
        { "a HostName that names a host", common + "Host gw\n\tHostName web-eu3-q\n", common },
    };
    const QList<QStringList> patterns = { { "*.dc22.corp.example" }, { "web-eu3-*" }, { "WEB-*", "!*-a" },
        { "db?.lab.example" }, { "*.DC22" }, { "trailing" }, { "app.corp.example" }, { "*1*" } };
    auto readingOf = [&](const QString& text) {
        SshReading::Source source;
        source.mainPath = config();
        source.texts.insert(config(), text);
        return std::make_shared<const SshReading>(source);
    };
    int narrowed = 0;
    for (const auto& file : files) {
        const auto before = readingOf(file.before);
        const auto after = readingOf(file.after);
        for (const QStringList& line : patterns) {
            for (const bool jumpHosts : { false, true }) {
                const QStringList all = ReadingCheck::namesMayApply({ before.get(), after.get() }, line, jumpHosts);
                const QStringList near = ReadingCheck::namesNear({ before.get(), after.get() }, line, jumpHosts);
                const std::string what = std::string(file.what) + ", " + qPrintable(line.join(u' '))
                    + (jumpHosts ? ", with jump hosts" : "");
                qsizetype at = 0;
                for (const QString& name : near) {
                    at = all.indexOf(name, at);
                    ASSERT_GE(at, 0) << what << ": " << qPrintable(name) << " out of order";
                }
                const auto secondBefore = before->secondPassMatcher(line);
                const auto secondAfter = after->secondPassMatcher(line);
                for (const QString& name : all) {
                    if (SshReading::hostLineMatches(line, name) || secondBefore(name) || secondAfter(name)) {
                        EXPECT_TRUE(near.contains(name)) << what << ": " << qPrintable(name);
                    }
                }
                narrowed += near.size() < all.size() ? 1 : 0;
            }
        }
    }
    EXPECT_GE(narrowed, 10);
}

// A line of the text after an edit is cited where the file on disk (the text before) has it: the same
// line in the lines the edit left before or after it, a moved line where it stood, a new line after the
// line it follows. Large texts are told as small ones.
TEST_F(ReadingCheckTest, ALineIsCitedWhereTheFileOnDiskHasIt)
{
    QByteArray many;
    for (int i = 0; i < 1000; ++i) {
        many += "Host h" + QByteArray::number(i) + '\n';
    }
    QByteArray moved = many;
    moved.replace("Host h500\n", "").replace("Host h999\n", "Host h999\nHost h500\n");
    const struct {
        const char* what;
        QByteArray before;
        QByteArray after;
        int number;
        QString cited;
    } cases[] = {
        { "a line before the change", "h\nA\nB\n", "h\nA\nX\nB\n", 2, "line 2 of" },
        { "a line after the change", "h\nA\nB\n", "h\nA\nX\nB\n", 4, "line 3 of" },
        { "a line moved", "P\nQ\nR\n", "Q\nR\nP\n", 3, "line 1 of" },
        { "a line moved whose text three changed lines hold", "S\nX\nB\nX\nC\nX\nE\n", "X\nS\nB\nC\nE\n", 1,
            "a new line at the start of" },
        { "a new line", "A\nB\n", "A\nN\nB\n", 2, "a new line after line 1 of" },
        { "a new line first", "A\n", "N\nA\n", 1, "a new line at the start of" },
        { "the same lines at both ends, overlapping", "a\na\n", "a\na\na\n", 3, "a new line after line 2 of" },
        { "the same lines at both ends, the first", "a\na\n", "a\na\na\n", 1, "line 1 of" },
        { "no line break at the end", "A\nB", "A\nX\nB", 3, "line 2 of" },
        { "a line after one taken out", "A\nB\nC\nD\n", "A\nC\nD\n", 3, "line 4 of" },
        { "a line after one of the same lines taken out", "a\na\na\nb\n", "a\na\nb\n", 3, "line 4 of" },
        { "the same lines at both ends, a line after them", "x\na\na\ny\n", "x\na\na\na\ny\n", 5, "line 4 of" },
        { "no change", "A\nB\n", "A\nB\n", 2, "line 2 of" },
        { "a large file, before the change", many, many + "Host new\n", 700, "line 700 of" },
        { "a large file, after the change", many, "Host new\n" + many, 701, "line 700 of" },
        { "a large file, a line moved", many, moved, 1000, "line 501 of" },
        { "a large file, a line left between moved ones", many, moved, 999, "line 1000 of" },
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.before);
        auto readingOf = [&](const QByteArray& text) {
            SshReading::Source source;
            source.mainPath = config();
            source.texts.insert(config(), QString::fromUtf8(text));
            return std::make_shared<const SshReading>(source);
        };
        const auto before = readingOf(c.before);
        const auto after = readingOf(c.after);
        const QString text = QString::fromUtf8(c.after).split(u'\n').value(c.number - 1);
        const QString cited = ReadingCheck::citedLine(*before, *after, { config(), c.number, text });
        EXPECT_TRUE(cited.startsWith(c.cited)) << c.what << ": " << qPrintable(cited);
    }
}

// A refusal or a note of an edit cites the line it is judged by where the file written by hand has it, not
// where the text the application would write (a blank line between sections) has it: the Include of a
// file not read, and a line read first that shadows the value given.
TEST_F(ReadingCheckTest, AnEditCitesTheLineItIsJudgedByWhereTheFileOnDiskHasIt)
{
    const auto setUser = [](ConfigFile& d, const char* alias) {
        return EntryEdit::setField(
            *entry(d, QString::fromLatin1(alias)), EntryEdit::Field::user, QStringLiteral("bob"));
    };
    const QByteArray shadowed = "Host x\n  User y\nHost *\n  User star\nHost web\n  HostName w\n";
    const struct {
        const char* what;
        QByteArray config;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        // The edit is made inside a transaction that notes a shadowed value instead of refusing it.
        bool noting;
        QString cited;
    } cases[] = {
        { "the Include of a file not read, in the second section", "Host a\n  User u\nHost foo\n  Include inc.conf\n",
            [&](ConfigFile& d) { return setUser(d, "foo"); }, false,
            QStringLiteral("line 4 of ~/.ssh/config (“Include inc.conf”)") },
        { "the Include of a file not read, after a comment and blank lines",
            "# hosts\n\n\nHost foo\n\n  Include inc.conf\n  User f\n", [&](ConfigFile& d) { return setUser(d, "foo"); },
            false, QStringLiteral("line 6 of ~/.ssh/config") },
        { "the Include of a file not read, below a line the edit adds",
            "Host *\n  Port 22\nHost foo\n  Include inc.conf\n", [&](ConfigFile& d) { return setUser(d, "*"); }, false,
            QStringLiteral("line 4 of ~/.ssh/config") },
        { "a User read first from a section before", shadowed, [&](ConfigFile& d) { return setUser(d, "web"); }, false,
            QStringLiteral("line 4 of ~/.ssh/config (“User star”)") },
        { "a User read first, noted", shadowed, [&](ConfigFile& d) { return setUser(d, "web"); }, true,
            QStringLiteral("line 4 of ~/.ssh/config (“User star”)") },
    };
    // The included file does not fit in what is left of the bound of a reading.
    const ReadLimitsOverride bounds(qsizetype(64) << 20, 3000);
    write(QStringLiteral("inc.conf"), "Host foo\n  User x\n" + QByteArray(4000, '#') + '\n');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("config"), c.config);
        const auto document = open();
        QString told;
        if (c.noting) {
            EntryEdit::Transaction transaction(document->managedObjectContext());
            transaction.noteShadowedValues();
            const EntryEdit::Result made = transaction.finish(c.edit(*document));
            ASSERT_TRUE(made.done()) << qPrintable(made.refusal);
            told = made.note;
        } else {
            const EntryEdit::Result refused = c.edit(*document);
            ASSERT_TRUE(refused.refused());
            told = refused.refusal;
        }
        EXPECT_TRUE(told.contains(c.cited)) << qPrintable(told);
    }
}

// A file's pieces in runs, written '|' between runs and '/' between pieces.
QList<QStringList> piecesOf(const QString& written)
{
    QList<QStringList> runs;
    for (const QString& run : written.split(u'|')) {
        runs.append(run.split(u'/'));
    }
    return runs;
}

// The pieces after an edit of `before`, written as piecesOf reads them: a piece of the same text as one of
// `before` is that string, handed on untouched, unless marked '*' (rendered again: a new string); a run of
// the strings of the run at its place in `before` is that run.
QList<QStringList> editedPieces(const QList<QStringList>& before, const QString& written)
{
    QHash<QString, QStringList> untouched;
    for (const QStringList& run : before) {
        for (const QString& piece : run) {
            untouched[piece].append(piece);
        }
    }
    QList<QStringList> runs = piecesOf(written);
    for (qsizetype r = 0; r < runs.size(); ++r) {
        for (QString& piece : runs[r]) {
            if (piece.startsWith(u'*')) {
                piece = piece.mid(1);
            } else if (!untouched.value(piece).isEmpty()) {
                piece = untouched[piece].takeFirst();
            }
        }
        if (r < before.size() && runs[r].size() == before[r].size()
            && std::equal(runs[r].cbegin(), runs[r].cend(), before[r].cbegin(),
                [](const QString& a, const QString& b) { return a.constData() == b.constData(); })) {
            runs[r] = before[r];
        }
    }
    return runs;
}

// The bytes of the texts a reading holds, a buffer several strings share counted once.
qint64 textBytesOf(const SshReading& reading)
{
    QHash<const void*, qsizetype> ends;
    reading.forEachText([&](const QString& text) {
        if (const QString::DataPointer& data = text.data_ptr(); data.d) {
            qsizetype& end = ends[data.d];
            end = std::max(end, data.freeSpaceAtBegin() + data.size);
        }
    });
    qint64 bytes = 0;
    for (const qsizetype end : std::as_const(ends)) {
        bytes += qint64(end) * qint64(sizeof(QChar));
    }
    return bytes;
}

// A line of a file given in pieces, most of them handed on from the reading before, is cited where the file
// on disk has it, whatever pieces the edit rendered anew, where they stand, and how the lines around them
// repeat: the pieces handed on are passed over, and the lines of those around the edit compared. Where the
// file on disk is not the reading's text, the reading's lines are walked without its keeping their text
// joined: the pieces hold it.
TEST_F(ReadingCheckTest, ALineOfAFileGivenInPiecesIsCitedWhereTheFileOnDiskHasIt)
{
    const QString included = path(QStringLiteral("inc.conf"));
    const QString compact = QStringLiteral("Host a\n User x\nHost b\n User y\nHost c\n User z\n");
    const struct {
        const char* what;
        QString before;
        QString after;
        int number;
        QString cited;
        // The file on disk, where it is not the text before.
        QString disk = {};
        // The pieces are those of an included file.
        bool inIncluded = false;
    } cases[] = {
        { "a line after an edit of the first piece", "Host a\n\tUser x\n/Host b\n/Host c\n",
            "Host a\n\tPort 2\n\tUser x\n/Host b\n/Host c\n", 4, "line 3 of" },
        { "a line of the first piece after a new one", "Host a\n\tUser x\n/Host b\n/Host c\n",
            "Host a\n\tPort 2\n\tUser x\n/Host b\n/Host c\n", 3, "line 2 of" },
        { "a new line in the first piece", "Host a\n\tUser x\n/Host b\n/Host c\n",
            "Host a\n\tPort 2\n\tUser x\n/Host b\n/Host c\n", 2, "a new line after line 1 of" },
        { "a line of the last piece, which ends in no line break", "Host a\n/Host b\n/Host c\n\tUser x",
            "Host a\n/Host b\n/Host c\n\tPort 1\n\tUser x", 5, "line 4 of" },
        { "a new line in the last piece", "Host a\n/Host b\n/Host c\n\tUser x",
            "Host a\n/Host b\n/Host c\n\tPort 1\n\tUser x", 4, "a new line after line 3 of" },
        { "a line after a piece put in a run of its own", "A\n/B\n|C\n/D\n", "A\n/B\n|N\n/C\n/D\n", 5, "line 4 of" },
        { "a new piece at the start of a run", "A\n/B\n|C\n/D\n", "A\n/B\n|N\n/C\n/D\n", 3,
            "a new line after line 2 of" },
        { "a piece moved from the first run to the last", "P\n/Q\n|R\n/S\n", "Q\n|R\n/S\n/P\n", 4, "line 1 of" },
        { "a piece rendered again with the same text", "A\n/B\n/C\n", "A\n/*B\n/C\n", 2, "line 2 of" },
        { "a new piece the same as those after it", "x\n/a\n/a\n/a\n/y\n", "x\n/*a\n/a\n/a\n/a\n/y\n", 5,
            "a new line after line 4 of" },
        { "a line after a new piece the same as those before it", "x\n/a\n/a\n/a\n/y\n", "x\n/*a\n/a\n/a\n/a\n/y\n", 6,
            "line 5 of" },
        { "a line of a new piece whose lines run on into those after it", "x\n/a\n/a\n/a\n/y\n",
            "x\n/a\na\n/a\n/a\n/y\n", 4, "line 4 of" },
        { "a new line after the lines a new piece and those after it share", "x\n/a\n/a\n/a\n/y\n",
            "x\n/a\na\n/a\n/a\n/y\n", 5, "a new line after line 4 of" },
        { "a line after a piece taken out of the same ones", "x\n/a\n/a\n/a\n/y\n", "x\n/a\n/a\n/y\n", 4, "line 5 of" },
        { "the last line of a file that ends in a line break", "A\n/B\n", "A\n/*N\n/B\n", 4, "line 3 of" },
        { "a line after an edit, in a file written more compactly",
            "Host a\n\tUser x\n\n/Host b\n\tUser y\n\n/Host c\n\tUser z\n",
            "Host a\n\tUser x\n\n/Host b\n\tPort 1\n\tUser y\n\n/Host c\n\tUser z\n", 8, "line 5 of", compact },
        { "a line moved within an edited piece, in a file written more compactly",
            "Host a\n\tUser x\n\n/Host b\n\tUser y\n\n/Host c\n\tUser z\n",
            "Host a\n\tUser x\n\n/Host b\n\tPort 1\n\tUser y\n\n/Host c\n\tUser z\n", 6, "line 4 of", compact },
        { "a new line, in a file written more compactly",
            "Host a\n\tUser x\n\n/Host b\n\tUser y\n\n/Host c\n\tUser z\n",
            "Host a\n\tUser x\n\n/Host b\n\tPort 1\n\tUser y\n\n/Host c\n\tUser z\n", 5, "a new line after line 3 of",
            compact },
        { "a line after an edit of an included file", "Host i\n\tUser a\n/Host j\n\tUser b\n",
            "Host i\n\tUser a\n/Host k\n/Host j\n\tUser b\n", 4, "line 3 of", {}, true },
    };
    for (const auto& c : cases) {
        const QList<QStringList> before = piecesOf(c.before);
        const QList<QStringList> after = editedPieces(before, c.after);
        const QString file = c.inIncluded ? included : config();
        write(c.inIncluded ? QStringLiteral("inc.conf") : QStringLiteral("config"),
            (c.disk.isEmpty() ? QString(c.before).remove(u'/').remove(u'|') : c.disk).toUtf8());
        const QList<QStringList> main
            = { { QStringLiteral("Include ") + included + u'\n', QStringLiteral("Host m\n") } };
        auto readingOf = [&](const QList<QStringList>& pieces, std::shared_ptr<const SshReading> previous) {
            SshReading::Source source;
            source.mainPath = config();
            source.pieces.insert(config(), c.inIncluded ? main : pieces);
            source.pieces.insert(included, c.inIncluded ? pieces : QList<QStringList> { { QString() } });
            source.glob = [](const QString& pattern) { return QStringList { pattern }; };
            source.previous = std::move(previous);
            return std::make_shared<const SshReading>(source);
        };
        const auto was = readingOf(before, nullptr);
        const auto now = readingOf(after, was);
        const QString text = QString(c.after).remove(u'/').remove(u'|').remove(u'*').split(u'\n').value(c.number - 1);
        const qint64 held = textBytesOf(*was);
        const QString cited = ReadingCheck::citedLine(*was, *now, { file, c.number, text });
        EXPECT_TRUE(cited.startsWith(c.cited)) << c.what << ": " << qPrintable(cited);
        EXPECT_EQ(textBytesOf(*was), held) << c.what;
        EXPECT_TRUE(cited.contains(c.inIncluded ? QStringLiteral("inc.conf") : QStringLiteral("config"))) << c.what;
    }
}

// The file on disk is compared with the text of each reading a line is cited from, as the readings follow
// one another and the file is saved: a reading whose text it no longer is, or is again, numbers its lines as
// the file does.
TEST_F(ReadingCheckTest, ALineIsCitedAsTheFileOnDiskStandsAgainstEachReading)
{
    const QList<QStringList> first = piecesOf(QStringLiteral("A\n/B\n/C\n"));
    const QList<QStringList> second = editedPieces(first, QStringLiteral("A\n/N\n/B\n/C\n"));
    const QList<QStringList> third = editedPieces(second, QStringLiteral("A\n/N\n/B\n/C\n/D\n"));
    const std::vector<std::shared_ptr<const SshReading>> readings = readingsOf({ first, second, third });
    const struct {
        const char* what;
        // The file saved before the line is cited (none: as it stands).
        QByteArray saved;
        std::size_t before;
        int number;
        QString cited;
    } steps[] = {
        { "the file as the first reading's text", "A\nB\nC\n", 0, 4, "line 3 of" },
        { "the file as it was before the reading's edit", {}, 1, 4, "line 3 of" },
        { "the file saved with the edit", "A\nN\nB\nC\n", 1, 4, "line 4 of" },
        { "the file saved with an edit the reading has not", {}, 0, 4, "line 4 of" },
        { "the file saved as the first reading's text again, against the second", "A\nB\nC\n", 1, 4, "line 3 of" },
        { "the file found to be the text of a reading compared with it later", {}, 0, 4, "line 3 of" },
        { "the file as that reading's text, against the second again", {}, 1, 4, "line 3 of" },
    };
    for (const auto& step : steps) {
        if (!step.saved.isEmpty()) {
            write(QStringLiteral("config"), step.saved);
        }
        const SshReading& after = *readings.at(step.before + 1);
        const QString text = after.textOf(config()).split(u'\n').value(step.number - 1);
        const QString cited
            = ReadingCheck::citedLine(*readings.at(step.before), after, { config(), step.number, text });
        EXPECT_TRUE(cited.startsWith(step.cited)) << step.what << ": " << qPrintable(cited);
    }
}

// A file on disk written otherwise than a reading's text numbers the lines cited from that text, asked
// again and again, as it numbers them once: each text is matched with the file anew, the one a line was
// cited from last is not taken for another, nor for the file saved since.
TEST_F(ReadingCheckTest, LinesCitedAgainAndAgainFromReadingsUnlikeTheFileOnDiskAreNumberedAsItHasThem)
{
    write(QStringLiteral("config"), "A\nB\nC\n");
    const QList<QStringList> first = piecesOf(QStringLiteral("A\n\n/B\n\n/C\n"));
    const QList<QStringList> second = editedPieces(first, QStringLiteral("A\n\n/X\n\n/B\n\n/C\n"));
    const QList<QStringList> third = editedPieces(second, QStringLiteral("A\n\n/X\n\n/B\n\n/C\n/D\n"));
    const std::vector<std::shared_ptr<const SshReading>> readings = readingsOf({ first, second, third });
    // C, line 7 of the text after each edit, is line 5 of the first text and line 7 of the second.
    const struct {
        const char* what;
        // The file saved before the line is cited (none: as it stands).
        QByteArray saved;
        std::size_t before;
        QString cited;
    } steps[] = {
        { "from the first text", {}, 0, "line 3 of" },
        { "from the first text again", {}, 0, "line 3 of" },
        { "from the second text", {}, 1, "line 3 of" },
        { "from the second text again", {}, 1, "line 3 of" },
        { "from the first text after the second", {}, 0, "line 3 of" },
        { "from the second text, the file saved with a line more", "A\nX\nB\nC\n", 1, "line 4 of" },
        { "from the second text again, the file as saved", {}, 1, "line 4 of" },
    };
    for (const auto& step : steps) {
        if (!step.saved.isEmpty()) {
            write(QStringLiteral("config"), step.saved);
        }
        const QString cited = ReadingCheck::citedLine(
            *readings.at(step.before), *readings.at(step.before + 1), { config(), 7, QStringLiteral("C") });
        EXPECT_TRUE(cited.startsWith(step.cited)) << step.what << ": " << qPrintable(cited);
    }
}

// The pieces of the file on disk a line was cited against are let go with the readings that hold them,
// whether they were found to be the file or only compared with it, and the file is read again after.
TEST_F(ReadingCheckTest, ThePiecesALineWasCitedAgainstAreLetGoWithTheirReadings)
{
    const struct {
        const char* what;
        QByteArray saved;
        QString cited;
    } cases[] = {
        { "the file as the reading's text", "A\nB\nC\n", "line 3 of" },
        { "the file written otherwise", "A\n\nB\n\nC\n", "line 5 of" },
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.saved);
        const QList<QStringList> pieces = piecesOf(QStringLiteral("A\n/B\n|C\n"));
        for (int round = 0; round < 2; ++round) {
            {
                const std::vector<std::shared_ptr<const SshReading>> readings
                    = readingsOf({ pieces, editedPieces(pieces, QStringLiteral("A\n/B\n|C\n/D\n")) });
                const QString cited = ReadingCheck::citedLine(*readings[0], *readings[1], { config(), 3, "C" });
                EXPECT_TRUE(cited.startsWith(c.cited)) << c.what << ", round " << round << ": " << qPrintable(cited);
                EXPECT_FALSE(pieces.isDetached()) << c.what;
            }
            EXPECT_TRUE(pieces.isDetached()) << c.what << ", round " << round;
            for (const QStringList& run : pieces) {
                EXPECT_TRUE(run.isDetached()) << c.what << ", round " << round;
                for (const QString& piece : run) {
                    EXPECT_TRUE(piece.isDetached()) << c.what << ", round " << round;
                }
            }
        }
    }
}

// Over many edits of a file given in runs of pieces (a piece changed, put in, taken out, moved or rendered
// again with its text), each line of the text after is cited as it is where both readings hold their text
// in one piece: with the file on disk as it was first written, as the text before, or written more compactly.
TEST_F(ReadingCheckTest, LinesOfAFileGivenInPiecesAreCitedAsInItsWholeText)
{
    std::mt19937 random(20261215);
    // Few texts, so that lines and pieces repeat around the edits.
    const auto piece = [&]() -> QString {
        switch (random() % 6) {
        case 0:
            return QStringLiteral("\n");
        case 1:
            return QStringLiteral("Host a\n").repeated(1 + int(random() % 3));
        case 2:
            return QStringLiteral("\tUser u\n");
        case 3:
            return QStringLiteral("Host h%1\n\tUser u\n\n").arg(random() % 3);
        case 4:
            return QStringLiteral("\tPort 2%1\n\tUser u\n").arg(random() % 2);
        default:
            return QStringLiteral("Host h%1\n").arg(random() % 3);
        }
    };
    QList<QStringList> runs;
    for (int r = 0; r < 6; ++r) {
        QStringList run;
        for (int i = 0; i < 4; ++i) {
            run.append(piece());
        }
        runs.append(run);
    }
    runs.last().append(QStringLiteral("Host *\n\tUser last"));
    const auto joined = [](const QList<QStringList>& pieces) {
        QString text;
        for (const QStringList& run : pieces) {
            text += run.join(QString());
        }
        return text;
    };
    auto readingOf = [&](const QList<QStringList>& pieces, std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = config();
        source.pieces.insert(config(), pieces);
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    auto wholeReadingOf = [&](const QString& text) {
        SshReading::Source source;
        source.mainPath = config();
        source.texts.insert(config(), text);
        return std::make_shared<const SshReading>(source);
    };
    // A file written anew with the same size may keep its change time: only sizes not written last are written.
    qsizetype written = -1;
    const auto writeDisk = [&](const QString& text) {
        if (text.toUtf8().size() != written) {
            write(QStringLiteral("config"), text.toUtf8());
            written = text.toUtf8().size();
        }
    };
    writeDisk(joined(runs));
    std::shared_ptr<const SshReading> before = readingOf(runs, nullptr);
    enum Edit { change, add, remove, move, again };
    constexpr int kinds = 5;
    int done[kinds] = {};
    int cited = 0;
    for (int round = 0; round < 120; ++round) {
        const qsizetype r = qsizetype(random() % quint32(runs.size()));
        // The last piece stays.
        const qsizetype size = runs[r].size() - (r == runs.size() - 1 ? 1 : 0);
        if (size < 1) {
            continue;
        }
        const qsizetype i = qsizetype(random() % quint32(size));
        const auto edit = Edit(random() % kinds);
        switch (edit) {
        case change:
            runs[r][i] = piece();
            break;
        case add:
            runs[r].insert(i, piece());
            break;
        case remove:
            if (size < 2) {
                continue;
            }
            runs[r].removeAt(i);
            break;
        case move: {
            if (size < 2) {
                continue;
            }
            const QString moved = runs[r].takeAt(i);
            const qsizetype to = qsizetype(random() % quint32(runs.size() - 1));
            runs[to].insert(qsizetype(random() % quint32(runs[to].size())), moved);
            break;
        }
        case again:
            runs[r][i] = QString(runs[r][i].constData(), runs[r][i].size());
            break;
        }
        ++done[edit];
        const QString wasText = before->textOf(config());
        if (round % 9 == 3) {
            writeDisk(wasText);
        } else if (round % 9 == 7) {
            writeDisk(QString(wasText).replace(QStringLiteral("\n\n"), QStringLiteral("\n")).replace(u'\t', u' '));
        }
        const auto after = readingOf(runs, before);
        const QString nowText = joined(runs);
        ASSERT_EQ(after->textOf(config()), nowText);
        const auto wholeBefore = wholeReadingOf(wasText);
        const auto wholeAfter = wholeReadingOf(nowText);
        const QStringList lines = nowText.split(u'\n');
        for (int number = 1; number <= lines.size(); ++number) {
            const SshReading::Line line { config(), number, lines.at(number - 1) };
            ASSERT_EQ(ReadingCheck::citedLine(*before, *after, line).toStdString(),
                ReadingCheck::citedLine(*wholeBefore, *wholeAfter, line).toStdString())
                << "round " << round << ", edit " << edit << ", line " << number << "\nbefore:\n"
                << qPrintable(wasText) << "\nafter:\n"
                << qPrintable(nowText);
            ++cited;
        }
        before = after;
    }
    for (int kind = 0; kind < kinds; ++kind) {
        EXPECT_GE(done[kind], 10) << "edit " << kind;
    }
    EXPECT_GE(cited, 2000);
}

// With `CanonicalizeFallbackLocal no` ssh stops for a name it canonicalizes when none of the names it tries
// resolves. An edit that makes it canonicalize a name it did not before is refused where every name tried
// lies under .invalid, which never resolves: ssh -G accepts the host named before and refuses it with the
// text the edit would write. Where the resolver decides, the edit is made with a note naming the names
// tried. An edit that leaves the names ssh tries as they were, or a host ssh does not canonicalize (a
// proxy, an address, too many dots), is made without one, and ssh -G still reads the host.
TEST_F(ReadingCheckTest, CanonicalizationThatCannotResolveIsRefused)
{
    const QByteArray invalid
        = "CanonicalizeHostname yes\nCanonicalDomains a.invalid b.invalid\nCanonicalizeFallbackLocal "
          "no\n\nHost web\n\tHostName web.corp.example\n";
    const auto hostName = [](const char* value) {
        return [value](ConfigFile& d) {
            return EntryEdit::setField(
                *entry(d, QStringLiteral("web")), EntryEdit::Field::hostName, QString::fromLatin1(value));
        };
    };
    const struct {
        const char* what;
        QByteArray config;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        // The host ssh -G reads before and refuses after; none where the edit is made.
        QString refused;
        // What the refusal or the note names; a made edit without it has no note.
        QStringList told;
        // A name ssh -G reads after a made edit.
        QString read;
    } cases[] = {
        { "a HostName with fewer dots", invalid, hostName("web"), "web",
            { "web", "“CanonicalizeFallbackLocal no”", "web.a.invalid, web.b.invalid" }, {} },
        { "a HostName ending in a dot under .invalid", invalid, hostName("web.invalid."), "web", { "web.invalid" },
            {} },
        { "CanonicalizeMaxDots raised", invalid + "\nHost *\n\tCanonicalizeMaxDots 1\n",
            [](ConfigFile& d) {
                return EntryEdit::changeOptionValue(
                    *option(*entry(d, QStringLiteral("*")), QStringLiteral("CanonicalizeMaxDots")),
                    QStringLiteral("2"));
            },
            "web", { "web.corp.example.a.invalid" }, {} },
        { "CanonicalizeFallbackLocal no added where canonicalization is on",
            "CanonicalizeHostname yes\nCanonicalDomains a.invalid\n\nHost web\n\tHostName web\n",
            [](ConfigFile& d) {
                return EntryEdit::addOption(*entry(d, QStringLiteral("web")),
                    QStringLiteral("CanonicalizeFallbackLocal"), QStringLiteral("no"));
            },
            "web", { "web.a.invalid" }, {} },
        { "no CanonicalDomains: ssh tries none",
            "CanonicalizeHostname yes\nCanonicalizeFallbackLocal no\n\nHost web\n\tHostName web.corp.example\n",
            hostName("web"), "web", { "no domain" }, {} },
        { "a name of a pattern",
            "CanonicalizeHostname yes\nCanonicalDomains a.invalid\nCanonicalizeFallbackLocal no\n\nHost "
            "*.corp\n\tHostName %h.example\n",
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("*.corp")), EntryEdit::Field::hostName, QStringLiteral("%h"));
            },
            "a.corp", { "*.corp" }, {} },
        { "a domain the resolver decides",
            "CanonicalizeHostname yes\nCanonicalDomains a.invalid corp.example\nCanonicalizeFallbackLocal no\n\nHost "
            "web\n\tHostName web.corp.example\n",
            hostName("web"), {}, { "web.a.invalid, web.corp.example", "stops if none resolves" }, {} },
        { "a ProxyJump, even none: ssh leaves the name alone", invalid + "\tProxyJump none\n", hostName("web"), {}, {},
            "web" },
        { "an address", invalid, hostName("10.0.0.1"), {}, {}, "web" },
        { "a name with more dots than CanonicalizeMaxDots", invalid, hostName("web.other.example"), {}, {}, "web" },
        { "a host ssh stops for already, trying the same names",
            "CanonicalizeHostname yes\nCanonicalDomains a.invalid\nCanonicalizeFallbackLocal no\n\nHost "
            "web\n\tHostName "
            "web\n",
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("web")), EntryEdit::Field::user, QStringLiteral("u"));
            },
            {}, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("config"), c.config);
        auto document = open();
        const EntryEdit::Result result = c.edit(*document);
        const QString& told = result.refused() ? result.refusal : result.note;
        for (const QString& words : c.told) {
            EXPECT_TRUE(told.contains(words)) << qPrintable(told) << " lacks " << qPrintable(words);
        }
        if (c.refused.isEmpty()) {
            ASSERT_TRUE(result.done()) << qPrintable(result.refusal);
            EXPECT_EQ(result.note.isEmpty(), c.told.isEmpty()) << qPrintable(result.note);
            document->save();
            if (!c.read.isEmpty()) {
                EXPECT_TRUE(sshAccepts(c.read)) << qPrintable(oracle(c.read));
            }
            continue;
        }
        ASSERT_TRUE(result.refused());
        ASSERT_TRUE(writeAsEdited(*document, [&] { return c.edit(*document); }).done());
        EXPECT_TRUE(sshAccepts(c.refused)) << qPrintable(oracle(c.refused));
        EXPECT_TRUE(oracle(c.refused, QStringLiteral("after")).contains(QStringLiteral("Could not resolve host")))
            << qPrintable(oracle(c.refused, QStringLiteral("after")));
    }
}

} // namespace
