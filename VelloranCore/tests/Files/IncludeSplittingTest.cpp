/*
 * Checks that the editor splits Include values into patterns as the installed ssh does, using
 * ConfigFixture's oracle to ask ssh what it read. A table of values is run through ConfigValue's
 * splitting and single-word readers, and spelled() words are read back by both the editor and ssh.
 * A tree of included files, each defining one alias with a matching HostName, shows which files
 * ssh and the editor reach before and after saving and editing. Two more tests check that lines
 * ssh refuses are reported with their file and line, yet kept byte for byte.
 */
#include "ConfigFixture.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/IncludeEntryGroup.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Reading/LineContext.h"

#include <set>

namespace {

// Files and their bytes in a form gtest prints readably.
std::map<std::string, std::string> readable(const std::map<QString, QByteArray>& files)
{
    std::map<std::string, std::string> result;
    for (const auto& [name, bytes] : files) {
        result[name.toStdString()] = bytes.toStdString();
    }
    return result;
}

// Include lines are split into patterns as ssh splits them; the installed ssh is the judge of which
// files a config reaches and of what a written pattern means.
class IncludeSplittingTest : public ConfigFixture {
protected:
    // The word ssh reads from `value` as a single-valued option, or none when it refuses the line.
    std::optional<QString> sshWord(const QString& value)
    {
        // IdentityFile is the probe: its one value shows how ssh reads a word. Each call
        // overwrites the top config, so tests that also use the tree call this before writing it.
        write(QStringLiteral("config"), QStringLiteral("Host h\n  IdentityFile %1\n").arg(value).toUtf8());
        const QString output = oracle(QStringLiteral("h"));
        // Any status other than 0 in ssh's output is taken as ssh refusing the line.
        if (!output.contains(QStringLiteral("\nstatus 0\n"))) {
            return std::nullopt;
        }
        for (const QString& line : output.split(u'\n')) {
            if (line.startsWith(QStringLiteral("identityfile "))) {
                // 13 is the length of the prefix "identityfile ", so the rest of the line is the
                // word.
                return line.mid(13);
            }
        }
        // An empty string, not nullopt, means ssh accepted the line but printed no identityfile
        // value.
        return QString();
    }

    // The aliases among `aliases` that ssh finds: their HostName is set by some file it read.
    std::set<QString> foundBySsh(const QStringList& aliases) const
    {
        std::set<QString> found;
        for (const QString& alias : aliases) {
            // Only the file written for an alias sets its HostName to "<alias>.example", so a
            // matching hostname line proves ssh read that file.
            if (oracle(alias).contains(QStringLiteral("\nhostname %1.example\n").arg(alias))) {
                found.insert(alias);
            }
        }
        return found;
    }

    // Collects the alias of every IncludedEntry the document reached. Hosts written in the top
    // config itself, such as "main", are not among them, so the tests add those by hand.
    static std::set<QString> foundByEditor(const ConfigFile& document)
    {
        std::set<QString> found;
        for (const IncludedEntry* entry : document.fetch(FetchRequest<IncludedEntry> {})) {
            found.insert(entry->alias());
        }
        return found;
    }

    void host(const QString& file, const QString& alias)
    {
        // File names here contain folders, some with blanks, so the parent folder is made before
        // writing.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(file)).path()));
        write(file, QStringLiteral("Host %1\n  HostName %1.example\n").arg(alias).toUtf8());
    }

    static KeyValue* includeOption(const ConfigFile& document, const QString& value)
    {
        for (const KeyValueGroup* group : document.globalConfigEntry()->keyValueGroups()) {
            for (KeyValue* option : group->keyValues()) {
                // The whole line as spelled, or the one pattern ssh reads from it.
                if (option->keyword() == Keyword::Include && option->value()
                    && (option->value() == value
                        || ConfigValue(Keyword::Include, *option->value()).words() == QStringList { value })) {
                    return option;
                }
            }
        }
        return nullptr;
    }

    // "india" is listed although ssh never reaches it, so foundBySsh can show it staying out.
    const QStringList aliases = { QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie"),
        QStringLiteral("delta1"), QStringLiteral("delta2"), QStringLiteral("echo"), QStringLiteral("foxtrot"),
        QStringLiteral("golf"), QStringLiteral("hotel"), QStringLiteral("india"), QStringLiteral("main") };

    // Each Include line spells its patterns differently: single quotes, escaped blanks, double
    // quotes holding the other quote with a second pattern and a comment, a quoted glob, a quoted
    // tilde path, quotes joined inside one word, and unquoted blanks.
    void writeTree()
    {
        host(QStringLiteral("dir with blank/a.conf"), QStringLiteral("alpha"));
        host(QStringLiteral("dir with blank/b.conf"), QStringLiteral("bravo"));
        host(QStringLiteral("it's here/c.conf"), QStringLiteral("charlie"));
        host(QStringLiteral("glob dir/d1.conf"), QStringLiteral("delta1"));
        host(QStringLiteral("glob dir/d2.conf"), QStringLiteral("delta2"));
        host(QStringLiteral("tilde dir/e.conf"), QStringLiteral("echo"));
        host(QStringLiteral("plain.conf"), QStringLiteral("foxtrot"));
        host(QStringLiteral("mixed dir/g.conf"), QStringLiteral("golf"));
        // Unquoted, "dir with blank/x.conf" is three patterns for ssh: only the last names a file.
        host(QStringLiteral("blank/x.conf"), QStringLiteral("hotel"));
        host(QStringLiteral("dir with blank/x.conf"), QStringLiteral("india"));
        write(QStringLiteral("config"),
            "Include 'dir with blank/a.conf'\n"
            "Include dir\\ with\\ blank/b.conf\n"
            "Include \"it's here/c.conf\" plain.conf # two patterns\n"
            "Include 'glob dir/*.conf'\n"
            "Include \"~/.ssh/tilde dir/e.conf\"\n"
            "Include \"mixed\"' dir'/g.conf\n"
            "Include dir with blank/x.conf\n"
            "\n"
            "Host main\n"
            "\tHostName main.example\n");
    }
};

// words is nullopt where ssh refuses the value, as with a quote never closed.
struct WordCase {
    const char* name;
    QString value;
    std::optional<QStringList> words;
};

const QList<WordCase>& wordCases()
{
    static const QList<WordCase> cases = {
        { "blanksAndTabs", QStringLiteral(" a \t b"), QStringList { "a", "b" } },
        { "singleQuotes", QStringLiteral("'dir with blank/a.conf'"), QStringList { "dir with blank/a.conf" } },
        { "escapedBlanks", QStringLiteral("dir\\ with\\ blank/b.conf"), QStringList { "dir with blank/b.conf" } },
        { "quotesInsideAWord", QStringLiteral("\"x y\"z' w'"), QStringList { "x yz w" } },
        { "otherQuoteIsLiteral", QStringLiteral("\"it's\" 'say \"hi\"'"), QStringList { "it's", "say \"hi\"" } },
        { "escapedQuote", QStringLiteral("\"a\\\"b\""), QStringList { "a\"b" } },
        { "escapedBackslash", QStringLiteral("a\\\\b"), QStringList { "a\\b" } },
        { "otherBackslashKept", QStringLiteral("a\\b\\*"), QStringList { "a\\b\\*" } },
        { "noBlankEscapeInQuotes", QStringLiteral("\"a\\ b\""), QStringList { "a\\ b" } },
        { "emptyQuotes", QStringLiteral("x ''"), QStringList { "x", "" } },
        { "comment", QStringLiteral("a #b c"), QStringList { "a" } },
        { "hashInsideQuotes", QStringLiteral("\"a #b\""), QStringList { "a #b" } },
        { "hashInsideWord", QStringLiteral("a#b"), QStringList { "a#b" } },
        { "openQuote", QStringLiteral("'open"), std::nullopt },
        { "openQuoteAfterEscape", QStringLiteral("\"a\\\""), std::nullopt },
        { "nothing", QStringLiteral("  "), QStringList {} },
    };
    return cases;
}

TEST_F(IncludeSplittingTest, WordsAreSplitAsSshSplitsThem)
{
    for (const WordCase& c : wordCases()) {
        EXPECT_EQ(ConfigValue::splitWords(c.value), c.words) << c.name;
        // The words over the value's own characters are the same words.
        EXPECT_EQ(ConfigValue::splitWordsOver(c.value), c.words) << c.name;
        // singleWord answers only for exactly one nonempty word, so "x ''" (two words) and "  "
        // (none) give nullopt.
        const bool single = c.words && c.words->size() == 1 && !c.words->front().isEmpty();
        EXPECT_EQ(ConfigValue::singleWord(c.value), single ? std::optional(c.words->front()) : std::nullopt) << c.name;
        // ssh is consulted only where the expected answer is one word or a refusal, the two
        // outcomes the IdentityFile probe can tell apart.
        if (single || !c.words) {
            EXPECT_EQ(sshWord(c.value), single ? std::optional(c.words->front()) : std::nullopt) << c.name;
        }
    }
}

TEST_F(IncludeSplittingTest, AQuotedWordIsReadBackAsItself)
{
    const QStringList words = { "plain.conf", "dir with blank/*.conf", "tab\there", "it's", "say \"hi\"", "back\\slash",
        "back\\\\two", "end\\", "\\'", "#hash", "=equals", "a#b", "both ' and \"" };
    for (const QString& word : words) {
        // spelled turns a word into config text, and splitting that text must give back exactly
        // the one word; "end\\" and "\\'" test the trailing backslash and the escaped quote.
        const QString written = ConfigValue::spelled(word);
        EXPECT_EQ(ConfigValue::splitWords(written), QStringList { word }) << qPrintable(written);
        // Words holding a tab are checked only against splitWords, not against ssh.
        if (!word.contains(u'\t')) {
            EXPECT_EQ(sshWord(written), word) << qPrintable(written);
        }
    }
    // spelled leaves a word bare when nothing in it needs quoting, and otherwise uses double
    // quotes, as the "a b" case shows.
    EXPECT_EQ(ConfigValue::spelled(QStringLiteral("a#b")), QStringLiteral("a#b")) << "only what needs it is quoted";
    EXPECT_EQ(ConfigValue::spelled(QStringLiteral("back\\slash")), QStringLiteral("back\\slash"));
    EXPECT_EQ(ConfigValue::spelled(QStringLiteral("a b")), QStringLiteral("\"a b\""));
}

TEST_F(IncludeSplittingTest, TheEditorReadsTheFilesSshReadsAndSavesThemUnchanged)
{
    writeTree();
    // "india" is left out because no Include line makes ssh read its file.
    const std::set<QString> expected
        = { "alpha", "bravo", "charlie", "delta1", "delta2", "echo", "foxtrot", "golf", "hotel", "main" };
    ASSERT_EQ(foundBySsh(aliases), expected);
    // ssh's output for every alias and the bytes of every file are kept, so that after saving the
    // document both can be compared unchanged.
    const auto before = oracle(aliases);
    const auto bytes = files();

    auto document = open();
    EXPECT_TRUE(document->readProblems().isEmpty()) << qPrintable(document->readProblems().join(u'\n'));
    std::set<QString> editor = foundByEditor(*document);
    editor.insert(QStringLiteral("main"));
    EXPECT_EQ(editor, expected);
    // Include lines hold their patterns as spelled; the groups are named by the patterns ssh reads.
    EXPECT_TRUE(includeOption(*document, QStringLiteral("dir with blank/a.conf")));
    EXPECT_TRUE(includeOption(*document, QStringLiteral("dir with blank/b.conf")));
    // The two-pattern line is found by its whole text, since its words are two and never one.
    EXPECT_TRUE(includeOption(*document, QStringLiteral("\"it's here/c.conf\" plain.conf")));
    std::set<QString> groups;
    for (const IncludeEntryGroup* group : document->fetch(FetchRequest<IncludeEntryGroup> {})) {
        groups.insert(group->alias());
    }
    // The groups are named by the patterns as ssh reads them, quotes and escapes removed. Of the
    // unquoted line only "blank/x.conf" appears, "dir" and "with" giving no group.
    EXPECT_EQ(groups,
        (std::set<QString> { "dir with blank/a.conf", "dir with blank/b.conf", "it's here/c.conf", "plain.conf",
            "glob dir/*.conf", "~/.ssh/tilde dir/e.conf", "mixed dir/g.conf", "blank/x.conf" }));

    document->save();
    // Saving an unedited document must leave every file byte for byte as it was, and ssh's reading
    // the same.
    EXPECT_EQ(readable(files()), readable(bytes));
    EXPECT_EQ(oracle(aliases), before);
}

TEST_F(IncludeSplittingTest, NewAndEditedPatternsAreQuotedWhereTheyNeedIt)
{
    writeTree();
    host(QStringLiteral("new dir/n.conf"), QStringLiteral("november"));
    host(QStringLiteral("other dir/o.conf"), QStringLiteral("oscar"));
    host(QStringLiteral("it's \"q\"/q.conf"), QStringLiteral("quebec"));
    host(QStringLiteral("r.conf"), QStringLiteral("romeo"));
    {
        auto document = open();
        GlobalConfigEntry* global = document->globalConfigEntry();
        // Chosen paths are literal.
        ASSERT_TRUE(EntryEdit::addLiteralOption(*global, Keyword::Include, QStringLiteral("new dir/n.conf")).done());
        ASSERT_TRUE(EntryEdit::addLiteralOption(*global, Keyword::Include, QStringLiteral("it's \"q\"/q.conf")).done());
        ASSERT_TRUE(EntryEdit::addOption(*global, QStringLiteral("Include"), QStringLiteral("r.conf")).done());
        KeyValue* edited = includeOption(*document, QStringLiteral("dir with blank/a.conf"));
        ASSERT_TRUE(edited);
        // Typed text is config syntax: a pattern with a blank is typed in quotes.
        ASSERT_TRUE(EntryEdit::changeOptionValue(*edited, QStringLiteral("\"other dir/o.conf\"")).done());
        KeyValue* several = includeOption(*document, QStringLiteral("\"it's here/c.conf\" plain.conf"));
        ASSERT_TRUE(several);
        // In 'it'\''s here/c.conf', the first quote closes, \' is a literal quote, and a new quote
        // opens, giving the word "it's here/c.conf". The expected output keeps the line's "# two
        // patterns" comment after the new value.
        ASSERT_TRUE(EntryEdit::changeOptionValue(*several, QStringLiteral("plain.conf 'it'\\''s here/c.conf'")).done());
        for (IncludeEntryGroup* group : document->fetch(FetchRequest<IncludeEntryGroup> {})) {
            if (group->alias() == QStringLiteral("glob dir/*.conf")) {
                // Removing the glob's group removes its Include line, so delta1 and delta2 drop
                // out of what both ssh and the editor find.
                ASSERT_TRUE(EntryEdit::remove(*group).done());
            }
        }
        document->save();
    }
    const QString main = QString::fromUtf8(read(QStringLiteral("config")));
    // The edited lines stay in their places and the unedited ones stay as spelled. The new lines
    // are checked below only for being somewhere after the first line.
    EXPECT_TRUE(main.startsWith(QStringLiteral("Include \"other dir/o.conf\"\n"
                                               "Include dir\\ with\\ blank/b.conf\n"
                                               "Include plain.conf 'it'\\''s here/c.conf' # two patterns\n"
                                               "Include \"~/.ssh/tilde dir/e.conf\"\n")))
        << qPrintable(main);
    EXPECT_FALSE(main.contains(QStringLiteral("glob dir"))) << "the deleted include group took its line along";
    EXPECT_TRUE(main.contains(QStringLiteral("\nInclude \"new dir/n.conf\"\n"))) << qPrintable(main);
    // The word holding both quote kinds is written in double quotes, with its inner double quotes
    // escaped.
    EXPECT_TRUE(main.contains(QStringLiteral("\nInclude \"it's \\\"q\\\"/q.conf\"\n"))) << qPrintable(main);
    EXPECT_TRUE(main.contains(QStringLiteral("\nInclude r.conf\n"))) << qPrintable(main);

    const QStringList all = aliases + QStringList { "november", "oscar", "quebec", "romeo" };
    // alpha, delta1 and delta2 are gone and india is still unreached, while the four new aliases
    // appear.
    const std::set<QString> expected
        = { "bravo", "charlie", "echo", "foxtrot", "golf", "hotel", "main", "november", "oscar", "quebec", "romeo" };
    EXPECT_EQ(foundBySsh(all), expected);
    auto document = open();
    std::set<QString> editor = foundByEditor(*document);
    editor.insert(QStringLiteral("main"));
    EXPECT_EQ(editor, expected);
}

TEST_F(IncludeSplittingTest, LinesSshRefusesAreReportedAndKept)
{
    host(QStringLiteral("a.conf"), QStringLiteral("alpha"));
    const QByteArray text = "Include 'a.conf\nInclude a.conf ''\n\nHost main\n\tHostName main.example\n";
    write(QStringLiteral("config"), text);
    auto document = open();
    ASSERT_EQ(document->readProblems().size(), 2) << qPrintable(document->readProblems().join(u'\n'));
    EXPECT_TRUE(document->readProblems().at(0).contains(QStringLiteral("line 1: a quote")));
    EXPECT_TRUE(document->readProblems().at(1).contains(QStringLiteral("line 2: the Include line has an empty")));
    // a.conf is still reached despite both problems, so a refused line does not stop its patterns
    // from being read.
    EXPECT_EQ(foundByEditor(*document), std::set<QString> { "alpha" }) << "the patterns of the line are still read";
    document->save();
    // Saving writes the refused lines back exactly as they were read.
    EXPECT_EQ(read(QStringLiteral("config")).toStdString(), text.toStdString());
}

// A problem names the file it is in as its path is written, place markers and all.
TEST_F(IncludeSplittingTest, AProblemNamesAFileHoldingPlaceMarkersAsWritten)
{
    // This file's own name holds %1 and %2, and it is reached only through the glob in the top
    // config below.
    write(QStringLiteral("in %1 %2.conf"), "Include 'a.conf\nInclude a.conf ''\n");
    write(QStringLiteral("config"), "Include in*.conf\n\nHost main\n\tHostName main.example\n");
    auto document = open();
    const QStringList problems = document->readProblems();
    ASSERT_EQ(problems.size(), 2) << qPrintable(problems.join(u'\n'));
    const QString file = path(QStringLiteral("in %1 %2.conf"));
    // arg fills only the message's own %1, so the expected text holds the file's path with its
    // markers as written.
    EXPECT_TRUE(problems.at(0).contains(QStringLiteral("%1, line 1: a quote").arg(file))) << qPrintable(problems.at(0));
    EXPECT_TRUE(problems.at(1).contains(QStringLiteral("%1, line 2: the Include line has an empty").arg(file)))
        << qPrintable(problems.at(1));
}

} // namespace
