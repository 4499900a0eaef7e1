/*
 * Compares OptionKeyCheck's verdicts and offered keywords with what the installed ssh actually
 * accepts, asking `ssh -G` directly or through the fixture's oracle on saved files. sshKnows tests
 * a single word in isolation. The parameterized suite forces an option into an entry past the
 * check, saves, and lets ssh decide whether check, offeredKeywords and EntryEdit::addOption should
 * have accepted it. The last two tests cover options already in the file, which are judged at
 * their own line: an existing line and a disabled line being enabled.
 */
#include "VelloranCore/Edit/OptionKeyCheck.h"

#include "ConfigFixture.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

namespace {

// Whether the installed ssh takes `key` as a keyword: `ssh -G` on a file holding only that line
// reports no "Bad configuration option" (a value ssh does not like is another message).
bool sshKnows(const QString& key)
{
    // Answers are cached for the whole test run, keyed by the lower-cased word, so "PORT" and
    // "Port" share one ssh run.
    static QHash<QString, bool> answers;
    const auto known = answers.constFind(key.toLower());
    if (known != answers.cend()) {
        return known.value();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config"));
    // A failed write returns false without caching, so a later call for the same word runs again.
    if (!TestSupport::writeFile(path, key.toUtf8() + " x\n")) {
        return false;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME is pointed at the temporary directory, which keeps the run away from the real home
    // directory.
    environment.insert(QStringLiteral("HOME"), dir.path());
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), path, QStringLiteral("h") });
    // A run that does not finish within hangCapMs counts as unknown and is not cached.
    if (!process.waitForFinished(TestSupport::hangCapMs)) {
        return false;
    }
    // Only the "Bad configuration option" message decides the answer. A complaint about the value
    // "x" still counts as a known word.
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
    for (const QString& word : OptionKeyCheck::openSSHKeywords()) {
        if (!sshKnows(word)) {
            refusedFromTable.append(word);
        }
    }
    // Every word in OptionKeyCheck's table must be one the installed ssh takes; any word it
    // rejects is listed in the failure.
    EXPECT_EQ(refusedFromTable, QStringList());
    // Near misses of real keywords (a missing letter, a trailing digit, an extra letter) and
    // made-up words must be refused both by ssh and by the table.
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
    for (const Keyword keyword : Keyword::allCases()) {
        // Application keywords and Unknown have no ssh counterpart, so they are left out of the
        // comparison.
        if (keyword.isApplicationKeyword() || keyword == Keyword::Unknown) {
            continue;
        }
        // Host and Include are expected never to be offered even though ssh knows them, since each
        // would start a section or read another file rather than set an option.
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
    // `IgnoreUnknown *` lets ssh skip any unknown word. Every refusal below must therefore come
    // from the key's shape, not from the word being unknown.
    write(QStringLiteral("config"), "IgnoreUnknown *\nHost web\n");
    auto document = open();
    const ConfigEntry* web
        = document->fetch(FetchConfiguration<ConfigEntry>::entry(QStringLiteral("web")).fetchRequest).value(0);
    ASSERT_TRUE(web);
    // Even with every unknown word ignored, these would change what the line is.
    for (const char* key : { "", "#VELLORANIcon", "#comment", "Host", "match", "INCLUDE", "two words", "Key=value",
             "tab\tkey", "quo\"te", "it's", "line\nbreak" }) {
        // A truthy result from check holds the refusal text; nullopt means the key is accepted.
        EXPECT_TRUE(OptionKeyCheck::check(QString::fromUtf8(key), web)) << key;
    }
    // Keyword case does not matter, and UseKeychain and Anything-Else pass only because the global
    // `IgnoreUnknown *` covers them.
    for (const char* key : { "PORT", "identityfile", "UseKeychain", "Anything-Else" }) {
        EXPECT_EQ(OptionKeyCheck::check(QString::fromUtf8(key), web), std::nullopt) << key;
    }
}

// One case of the ssh-judged suite: name becomes the test suffix, config is the main file, alias
// is the entry the option goes into, and included, when not null, is written as inc.conf.
struct IgnoreCase {
    const char* name;
    const char* config;
    const char* alias;
    const char* key;
    const char* included = nullptr; // the text of inc.conf
};

class OptionKeyIgnoreUnknown : public ConfigFixture, public ::testing::WithParamInterface<IgnoreCase> { };

// ssh is the judge: the key is accepted exactly when, with the option written after the entry's
// lines and the file saved, ssh reads the file without a bad option for the entry's host, for the
// other hosts the cases name and for any other host. Added through EntryEdit, the option is made
// exactly when accepted, and then ssh reads the file EntryEdit saved.
TEST_P(OptionKeyIgnoreUnknown, AcceptedExactlyWhenSshReadsTheSavedFileForEveryHost)
{
    const IgnoreCase& item = GetParam();
    const QString alias = QString::fromUtf8(item.alias);
    const QString key = QString::fromUtf8(item.key);
    // An alias of "*" is asked about through a concrete host name that "*" matches.
    const QString host = alias == u"*" ? QStringLiteral("any.example") : alias;
    // The saved file is rejected if ssh reports a bad option for any of three hosts: the entry's
    // own host, "db" and an unrelated name.
    auto sshAccepts = [&] {
        bool accepts = true;
        for (const QString& asked : { host, QStringLiteral("db"), QStringLiteral("other.example") }) {
            accepts = accepts && !oracle(asked).contains(u"Bad configuration option");
        }
        return accepts;
    };
    // The files are rewritten on every call, so the second document starts from the case's text
    // rather than from the file the first half saved.
    auto openCase = [&] {
        write(QStringLiteral("config"), item.config);
        if (item.included) {
            write(QStringLiteral("inc.conf"), item.included);
        }
        return open();
    };
    auto entryOf = [&](ConfigFile& document) {
        // For "*" the second entry of allEntries is taken; the assertion on its alias below
        // confirms it is the `Host *` entry.
        return alias == u"*" ? document.fetch(FetchConfiguration<ConfigEntry>::allEntries().fetchRequest).value(1)
                             : document.fetch(FetchConfiguration<ConfigEntry>::entry(alias).fetchRequest).value(0);
    };

    auto document = openCase();
    ConfigEntry* entry = entryOf(*document);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->alias(), alias);
    // The verdict is taken before the option exists, as it would be for a new key.
    const auto error = OptionKeyCheck::check(key, entry);
    const bool offered = OptionKeyCheck::offeredKeywords(entry).contains(Keyword::forKey(key))
        && Keyword::forKey(key) != Keyword::Unknown;
    // The option is added through test access with no check at all, so ssh can judge it even when
    // check refused it.
    ModelTestAccess::addCustomKeyValue(entry, key, QStringLiteral("yes"));
    document->save();
    const bool accepted = sshAccepts();
    // check must refuse exactly when ssh rejects the saved file; on a mismatch the saved config is
    // printed.
    EXPECT_EQ(!error, accepted) << (error ? qPrintable(*error) : "accepted") << "\n"
                                << read(QStringLiteral("config")).toStdString();
    // Offering is compared only for words in the keyword vocabulary; an unknown word has no
    // Keyword to offer.
    if (Keyword::forKey(key) != Keyword::Unknown) {
        EXPECT_EQ(offered, accepted);
    }

    document = openCase();
    // The same key goes through the real edit path: EntryEdit must add it exactly when ssh
    // accepted the forced line, and its own saved file must then pass ssh.
    const EntryEdit::Result added = EntryEdit::addOption(*entryOf(*document), key, QStringLiteral("yes"));
    EXPECT_EQ(added.done(), accepted) << qPrintable(added.refusal);
    if (added.done()) {
        document->save();
        EXPECT_TRUE(sshAccepts()) << read(QStringLiteral("config")).toStdString();
    }
}

// The cases give no expected answer, since ssh decides each one. They vary where the IgnoreUnknown
// value stands relative to the entry: global, in `Host *`, in narrower or negated sections, under
// Match, inside an included file, disabled, or naming another word.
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
        IgnoreCase { "everyHostSectionItselfBeforeOtherLines",
            "Host *\n  IgnoreUnknown UseKeychain\n  IdentityFile ~/.ssh/a\n", "*", "UseKeychain" },
        IgnoreCase { "ownSectionOnly", "Host web\n  IgnoreUnknown UseKeychain\n", "web", "UseKeychain" },
        IgnoreCase { "narrowSectionAbove", "Host db\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase { "firstValueWins", "IgnoreUnknown Foo\n\nHost *\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web",
            "UseKeychain" },
        IgnoreCase { "narrowerValueFirst",
            "Host db\n  IgnoreUnknown Foo\n\nHost *\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase {
            "negatedHostSection", "Host * !db\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        // A negated pattern and a section for the names it leaves out: every host holds the value.
        IgnoreCase { "negatedHostSectionAndItsComplement",
            "Host * !db\n  IgnoreUnknown UseKeychain\n\nHost db\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web",
            "UseKeychain" },
        IgnoreCase { "matchAll", "Match all\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase {
            "matchEveryHostName", "Match host *\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        // ssh decides a Match exec by running it: the value of every outcome must name the key.
        IgnoreCase { "matchExecWithAnotherValue",
            "Match exec true\n  IgnoreUnknown Foo\n\nHost *\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web",
            "UseKeychain" },
        IgnoreCase { "matchExecNotRunAndHostStar",
            "Match exec false\n  IgnoreUnknown UseKeychain\n\nHost *\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web",
            "UseKeychain" },
        IgnoreCase {
            "matchExecAlone", "Match exec false\n  IgnoreUnknown UseKeychain\n\nHost web\n", "web", "UseKeychain" },
        IgnoreCase { "includedHostsHarmless", "Include inc.conf\nIgnoreUnknown UseKeychain\n\nHost web\n", "web",
            "UseKeychain", "Host db\n  HostName db.example\n" },
        IgnoreCase { "includedNarrowValueFirst", "Include inc.conf\nIgnoreUnknown UseKeychain\n\nHost web\n", "web",
            "UseKeychain", "Host db\n  IgnoreUnknown Foo\n" },
        // The included file is read at its Include line, before the global section's IgnoreUnknown.
        IgnoreCase { "includedHostReadBeforeTheGlobalLine", "Include inc.conf\nIgnoreUnknown UseKeychain\n", "i",
            "UseKeychain", "Host i\n  User u\n" },
        IgnoreCase { "includedHostReadAfterIt", "IgnoreUnknown UseKeychain\nInclude inc.conf\n", "i", "UseKeychain",
            "Host i\n  User u\n" }),
    [](const auto& info) { return std::string(info.param.name); });

// An option already in the file keeps its place: only IgnoreUnknown lines read before it count.
TEST_F(OptionKeyCheckTest, AnExistingOptionIsJudgedAtItsPlace)
{
    // UseKeychain stands before the IgnoreUnknown that names it, inside the same `Host *` section.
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
    // The existing line is judged at its own place, before the IgnoreUnknown, and is refused. The
    // same key as a new option would go after it and passes.
    EXPECT_TRUE(OptionKeyCheck::check(QStringLiteral("UseKeychain"), every, existing));
    EXPECT_EQ(OptionKeyCheck::check(QStringLiteral("UseKeychain"), every), std::nullopt);
    // ssh confirms that the existing line is a bad option for any host.
    EXPECT_TRUE(oracle(QStringLiteral("any.example")).contains(u"Bad configuration option"));
}

// A disabled option is enabled at its own line: made exactly where ssh then reads the file, also when
// a line of the same key stands before it.
TEST_F(OptionKeyCheckTest, ADisabledOptionIsEnabledWhereSshLetsItThrough)
{
    // made says whether enabling the last disabled `UseKeychain yes` line is expected to succeed.
    const struct {
        const char* what;
        const char* config;
        bool made;
    } cases[] = {
        { "after the IgnoreUnknown", "Host *\n\tIgnoreUnknown UseKeychain\n\t#VELLORAN_DISABLED:UseKeychain yes\n",
            true },
        { "before it", "Host *\n\t#VELLORAN_DISABLED:UseKeychain yes\n\tIgnoreUnknown UseKeychain\n", false },
        { "the second of its key, after it",
            "Host *\n\t#VELLORAN_DISABLED:UseKeychain no\n\tIgnoreUnknown UseKeychain\n\t"
            "#VELLORAN_DISABLED:UseKeychain yes\n",
            true },
        { "in a section after one of other hosts",
            "Host db\n\tIgnoreUnknown UseKeychain\nHost *\n\t#VELLORAN_DISABLED:UseKeychain yes\n", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The enabled form of each config is first handed straight to ssh, so each case's made
        // flag is checked against ssh itself before the edit is tried.
        const QString enabledText = QString::fromUtf8(c.config).replace(
            QStringLiteral("#VELLORAN_DISABLED:UseKeychain yes"), QStringLiteral("UseKeychain yes"));
        write(QStringLiteral("config"), enabledText.toUtf8());
        EXPECT_EQ(!oracle(QStringLiteral("any.example")).contains(u"Bad configuration option"), c.made);
        write(QStringLiteral("config"), c.config);
        auto document = open();
        ConfigEntry* every
            = document->fetch(FetchConfiguration<ConfigEntry>::entry(QStringLiteral("*")).fetchRequest).value(0);
        ASSERT_TRUE(every);
        // The loop keeps the last `UseKeychain yes` option, so in the third case the later of the
        // two disabled lines is the one enabled.
        KeyValue* last = nullptr;
        for (const KeyValueGroup* group : every->keyValueGroups()) {
            for (KeyValue* option : group->keyValues()) {
                if (option->key() == u"UseKeychain" && option->value() == u"yes") {
                    last = option;
                }
            }
        }
        ASSERT_TRUE(last && last->disabled());
        const EntryEdit::Result enabled = EntryEdit::setOptionDisabled(*last, false);
        // setOptionDisabled must succeed exactly when ssh reads the enabled text cleanly.
        EXPECT_EQ(enabled.done(), c.made) << qPrintable(enabled.refusal);
        document->save();
        const QString text = read(QStringLiteral("config"));
        // A refused enable leaves the disabled marker in the saved file.
        EXPECT_EQ(text.contains(QStringLiteral("DISABLED:UseKeychain yes")), !c.made) << qPrintable(text);
        // Whether the enable was made or refused, the saved file must read without a bad option.
        EXPECT_FALSE(oracle(QStringLiteral("any.example")).contains(u"Bad configuration option")) << qPrintable(text);
    }
}

} // namespace
