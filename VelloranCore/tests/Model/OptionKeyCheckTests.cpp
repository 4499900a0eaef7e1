/*
 * Tests OptionKeyCheck with the installed ssh as judge. A cached probe runs `ssh -G` on a one-line
 * file to learn whether ssh knows a word. The tests compare the check's keyword table, its offered
 * keywords and its verdicts on custom keys against that probe, or against the fixture's oracle
 * after the edited file is saved. Parameterized cases put IgnoreUnknown lines in the global
 * section, in Host sections, behind negations and in an included file, so each placement is
 * compared with what ssh does.
 */
#include "../Files/ConfigFixture.h"

#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/OptionKeyCheck.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

namespace {

// Whether the installed ssh takes `key` as a keyword: `ssh -G` on a file holding only that line
// reports no "Bad configuration option" (a value ssh does not like is another message).
bool sshKnows(const QString& key)
{
    // Keyed by the lowercased word, so one ssh run answers every spelling. Only finished probes
    // are stored: a failed write or a timeout returns false uncached, so a later call tries again.
    static QHash<QString, bool> answers;
    const auto known = answers.constFind(key.toLower());
    if (known != answers.cend()) {
        return known.value();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config"));
    // The word gets a dummy value `x`. A complaint about that value is a different message and
    // does not count as refusal.
    if (!TestSupport::writeFile(path, key.toUtf8() + " x\n")) {
        return false;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME points into the temporary directory, so nothing from the real home directory takes
    // part.
    environment.insert(QStringLiteral("HOME"), dir.path());
    process.setProcessEnvironment(environment);
    // ssh reads stdin from the null device, so it can never wait for input.
    process.setStandardInputFile(QProcess::nullDevice());
    // `-G` prints the resolved configuration for host `h` without connecting. `-F` makes ssh read
    // only the temporary file.
    process.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), path, QStringLiteral("h") });
    if (!process.waitForFinished(TestSupport::hangCapMs)) {
        return false;
    }
    // Only the stderr text decides; the exit code is ignored. A known word whose value `x` is
    // rejected still counts as known.
    const bool answer = !process.readAllStandardError().contains("Bad configuration option");
    answers.insert(key.toLower(), answer);
    return answer;
}

using OptionKeyCheckTest = ConfigFixture;

// The table of keywords is the installed ssh's: every word in it is taken, and the vocabulary's
// keywords are offered exactly when ssh takes them.
TEST_F(OptionKeyCheckTest, KnownKeywordsAndOfferedKeywordsAgreeWithTheInstalledSsh)
{
    QStringList refusedFromTable;
    // Every word in the check's table must be accepted by ssh.
    for (const QString& word : OptionKeyCheck::openSSHKeywords()) {
        if (!sshKnows(word)) {
            refusedFromTable.append(word);
        }
    }
    EXPECT_EQ(refusedFromTable, QStringList());
    // Near-misses of real keywords must be refused by ssh and by the table alike.
    for (const char* word : { "UseKeychain", "Foo", "Hostnam", "IdentityFile3", "XAuthLocations" }) {
        EXPECT_FALSE(sshKnows(QString::fromLatin1(word))) << word;
        EXPECT_FALSE(OptionKeyCheck::isOpenSSHKeyword(QString::fromLatin1(word))) << word;
    }

    write(QStringLiteral("config"), "Host web\n  HostName web.example\n");
    auto document = open();
    const QList<ConfigEntry*> web
        = document->fetch(FetchConfiguration<ConfigEntry>::entry(QStringLiteral("web")).fetchRequest);
    ASSERT_EQ(web.size(), 1);
    const QList<Keyword> offered = OptionKeyCheck::offeredKeywords(web.first());
    QStringList disagreements;
    // Application keywords and Unknown are skipped, since ssh has no say on them.
    for (const Keyword keyword : Keyword::allCases()) {
        if (keyword.isApplicationKeyword() || keyword == Keyword::Unknown) {
            continue;
        }
        // Host and Include are known to ssh but never offered as options. For example,
        // ForwardAgent is known to ssh, so it must be offered.
        const bool expected = sshKnows(keyword.name()) && keyword != Keyword::Host && keyword != Keyword::Include;
        if (offered.contains(keyword) != expected) {
            disagreements.append(keyword.name());
        }
    }
    EXPECT_EQ(disagreements, QStringList());
    EXPECT_FALSE(offered.contains(Keyword::UseKeychain));
    EXPECT_TRUE(offered.contains(Keyword::IdentityFile));
}

TEST_F(OptionKeyCheckTest, KeysThatAreNoSingleOptionWordAreRefused)
{
    // `IgnoreUnknown *` makes ssh ignore every unknown word, so any refusal below comes from the
    // key's shape, not from the vocabulary.
    write(QStringLiteral("config"), "IgnoreUnknown *\nHost web\n");
    auto document = open();
    const ConfigEntry* web
        = document->fetch(FetchConfiguration<ConfigEntry>::entry(QStringLiteral("web")).fetchRequest).value(0);
    ASSERT_TRUE(web);
    // Even with every unknown word ignored, these would change what the line is.
    for (const char* key : { "", "#VELLORANIcon", "#comment", "Host", "match", "INCLUDE", "two words", "Key=value",
             "tab\tkey", "quo\"te", "it's", "line\nbreak" }) {
        // `check` returns a message when it refuses a key, so a set optional means refusal.
        // Refused here: empty keys, comment starts, section words in any case, and keys with
        // whitespace, `=`, quotes or a line break.
        EXPECT_TRUE(OptionKeyCheck::check(QString::fromUtf8(key), web)) << key;
    }
    // Under the wildcard, single words pass whether they are known keywords in odd case or unknown
    // words.
    for (const char* key : { "PORT", "identityfile", "UseKeychain", "Anything-Else" }) {
        EXPECT_EQ(OptionKeyCheck::check(QString::fromUtf8(key), web), std::nullopt) << key;
    }
}

TEST(OptionKeyPatterns, MatchAsSshMatchesPatternLists)
{
    // The result is 1 for a match, 0 for no match and -1 when a negated pattern matches. The first
    // case shows that the pattern is compared without regard to case.
    EXPECT_EQ(OptionKeyCheck::matchPatternList(u"usekeychain", u"UseKeychain"), 1);
    EXPECT_EQ(OptionKeyCheck::matchPatternList(u"usekeychain", u"use*"), 1);
    EXPECT_EQ(OptionKeyCheck::matchPatternList(u"usekeychain", u"usekeychai?"), 1);
    EXPECT_EQ(OptionKeyCheck::matchPatternList(u"usekeychain", u"usekeychai"), 0);
    EXPECT_EQ(OptionKeyCheck::matchPatternList(u"usekeychain", u"foo,*chain"), 1);
    // The negated pattern wins over the earlier `*` match.
    EXPECT_EQ(OptionKeyCheck::matchPatternList(u"usekeychain", u"*,!usekeychain"), -1);
    // A negation that does not match gives 0, not a match.
    EXPECT_EQ(OptionKeyCheck::matchPatternList(u"usekeychain", u"!foo"), 0);
    EXPECT_EQ(OptionKeyCheck::matchPatternList(u"usekeychain", u"*k*y*n"), 1);
}

// `name` becomes the test's name suffix. An `alias` of `*` selects the `Host *` section.
struct IgnoreCase {
    const char* name;
    const char* config;
    const char* alias;
    const char* key;
    const char* included = nullptr; // the text of inc.conf
};

class OptionKeyIgnoreUnknown : public ConfigFixture, public ::testing::WithParamInterface<IgnoreCase> { };

// ssh is the judge: the key is accepted exactly when, once the option is added to the entry and
// the file saved, ssh reads the file without a bad option for the entry's host, for the other host
// the cases name (db) and for any other host.
TEST_P(OptionKeyIgnoreUnknown, AcceptedExactlyWhenSshReadsTheSavedFileForEveryHost)
{
    const IgnoreCase& item = GetParam();
    write(QStringLiteral("config"), item.config);
    if (item.included) {
        write(QStringLiteral("inc.conf"), item.included);
    }
    auto document = open();
    const QString alias = QString::fromUtf8(item.alias);
    // For `*` the test takes the entry at index 1 of all entries. The alias assertion below
    // confirms it is the `Host *` section.
    ConfigEntry* entry = alias == u"*"
        ? document->fetch(FetchConfiguration<ConfigEntry>::allEntries().fetchRequest).value(1)
        : document->fetch(FetchConfiguration<ConfigEntry>::entry(alias).fetchRequest).value(0);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->alias(), alias);
    const QString key = QString::fromUtf8(item.key);
    // Judged before the option is added, as a new key would be.
    const auto error = OptionKeyCheck::check(key, entry);
    // Whether the key is offered counts only for words that map to a known Keyword.
    const bool offered = OptionKeyCheck::offeredKeywords(entry).contains(Keyword::forKey(key))
        && Keyword::forKey(key) != Keyword::Unknown;

    // The option is added with value `yes` and the file is saved, so ssh reads exactly what the
    // model writes.
    ModelTestAccess::addCustomKeyValue(entry, key, QStringLiteral("yes"));
    document->save();
    const QString host = alias == u"*" ? QStringLiteral("any.example") : alias;
    bool sshAccepts = true;
    // The hosts db and other.example are asked as well, since their IgnoreUnknown value can differ
    // from the entry's own. In narrowerValueFirst, db settles on Foo, so the UseKeychain line
    // added under web still gets reported.
    for (const QString& asked : { host, QStringLiteral("db"), QStringLiteral("other.example") }) {
        sshAccepts = sshAccepts && !oracle(asked).contains(u"Bad configuration option");
    }
    // On mismatch the message shows the check's verdict and the saved file.
    EXPECT_EQ(!error, sshAccepts) << (error ? qPrintable(*error) : "accepted") << "\n"
                                  << read(QStringLiteral("config")).toStdString();
    if (Keyword::forKey(key) != Keyword::Unknown) {
        EXPECT_EQ(offered, sshAccepts);
    }
}

// In firstValueWins the global `IgnoreUnknown Foo` is read first. ssh keeps Foo for every host, so
// the later UseKeychain value under `Host *` does not cover web and the key must be refused.
INSTANTIATE_TEST_SUITE_P(Cases, OptionKeyIgnoreUnknown,
    ::testing::Values(IgnoreCase { "knownKeyword", "Host web\n", "web", "ForwardAgent" },
        IgnoreCase { "unknownKeyword", "Host web\n", "web", "UseKeychain" },
        IgnoreCase { "unknownWord", "Host web\n", "web", "Frobnicate" },
        IgnoreCase { "globalSection", "IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase { "globalPattern", "IgnoreUnknown foo,usek*\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase { "globalNegated", "IgnoreUnknown *,!UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase { "globalOtherWord", "IgnoreUnknown UseKeychainX\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase {
            "globalDisabled", "#VELLORAN_DISABLED:IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase {
            "everyHostSectionAbove", "Host *\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase { "everyHostSectionItself", "Host *\n  IgnoreUnknown UseKeychain\n", "*", "UseKeychain" },
        IgnoreCase { "ownSectionOnly", "Host web\n  IgnoreUnknown UseKeychain\n", "web", "UseKeychain" },
        IgnoreCase { "narrowSectionAbove", "Host db\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase { "firstValueWins", "IgnoreUnknown Foo\n\nHost *\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web",
            "UseKeychain" },
        IgnoreCase { "narrowerValueFirst",
            "Host db\n  IgnoreUnknown Foo\n\nHost *\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase {
            "negatedHostSection", "Host * !db\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase { "includedHostsHarmless", "Include inc.conf\nIgnoreUnknown UseKeychain\n\nHost web\n", "web",
            "UseKeychain", "Host db\n  HostName db.example\n" },
        IgnoreCase { "includedNarrowValueFirst", "Include inc.conf\nIgnoreUnknown UseKeychain\n\nHost web\n", "web",
            "UseKeychain", "Host db\n  IgnoreUnknown Foo\n" }),
    [](const auto& info) { return std::string(info.param.name); });

// An option already in the file keeps its place: only IgnoreUnknown lines read before it count.
TEST_F(OptionKeyCheckTest, AnExistingOptionIsJudgedAtItsPlace)
{
    write(QStringLiteral("config"), "Host *\n  UseKeychain yes\n  IgnoreUnknown UseKeychain\n");
    auto document = open();
    const ConfigEntry* every = document->fetch(FetchConfiguration<ConfigEntry>::allEntries().fetchRequest).value(1);
    ASSERT_TRUE(every);
    const KeyValue* existing = nullptr;
    for (const KeyValueGroup* group : every->keyValueGroups()) {
        for (const KeyValue* option : group->keyValues()) {
            if (option->key() == u"UseKeychain") {
                existing = option;
            }
        }
    }
    ASSERT_TRUE(existing);
    // The existing line comes before the IgnoreUnknown line, so judged at its own place it is
    // refused.
    EXPECT_TRUE(OptionKeyCheck::check(QStringLiteral("UseKeychain"), every, existing));
    // A new option would be written after the IgnoreUnknown line, so the same key is accepted.
    EXPECT_EQ(OptionKeyCheck::check(QStringLiteral("UseKeychain"), every), std::nullopt);
    // ssh confirms that the line as it stands is reported as bad.
    EXPECT_TRUE(oracle(QStringLiteral("any.example")).contains(u"Bad configuration option"));
}

} // namespace
