/*
 * Checks SshTokenizer and SshReading against ssh's own reading of config lines. Two table tests
 * fix how Match lines split into words and how a line splits into keyword and arguments. A
 * differential test draws Host and Match lines from a seeded grammar, puts each into a config, and
 * compares SshReading's verdict for two names with the exit status of `ssh -G`. A rename test
 * checks that EntryEdit::rename refuses criteria ssh refuses, in the main or an included file, and
 * confirms the refusal with ssh.
 */
#include "VelloranCore/Reading/SshTokenizer.h"

#include "DocumentFixture.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QStandardPaths>

#include <random>

namespace {

// The words ssh takes from a keyword line, then the criteria of a Match line.
TEST(SshTokenizerWords, WordsAreTakenAsSshTakesThem)
{
    // A quoted word or an "=" that ends the text leaves an empty word after it.
    const struct {
        const char* line;
        QStringList words;
    } cases[] = {
        { "Match !\"host\" nomatch", { "Match", "!host", "nomatch" } },
        { "Match ex\"ec\" true", { "Match", "exec", "true" } },
        { "Match \"exec\"\"touch M\"", { "Match", "exec", "touch M", "" } },
        { "Match host \"db*\"exec \"touch M\"", { "Match", "host", "db*", "exec", "touch M", "" } },
        { "Match \"host\"=web", { "Match", "host", "", "web" } },
        { "Match \"host\" =web", { "Match", "host", "", "web" } },
        { "Match host =web", { "Match", "host", "web" } },
        { "Match\thost\t=\tweb", { "Match", "host", "web" } },
        { "Match host==web", { "Match", "host", "", "web" } },
        { "Match host \"\"", { "Match", "host", "", "" } },
        { "Match 'host' web", { "Match", "'host'", "web" } },
        // An open quote ends the words.
        { "Match host \"web", { "Match", "host" } },
    };
    // Each line is tokenized until next() gives no value, so the case "Match host \"web" yields
    // only "Match" and "host" once the open quote ends the words.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.line);
        SshTokenizer tokenizer(text);
        QStringList words;
        // An empty QString is still a value here, so the empty word after a quoted word is kept
        // and told apart from the end of the words.
        while (const std::optional<QString> word = tokenizer.next()) {
            words.append(*word);
        }
        // Streaming the source line names the failing case in the report.
        EXPECT_EQ(words, c.words) << c.line;
    }
}

TEST(SshTokenizerWords, LinesGiveTheirKeywordAndArguments)
{
    const struct {
        const char* line;
        std::optional<QString> keyword;
        QString arguments;
    } cases[] = {
        { "  Host web ", QStringLiteral("Host"), QStringLiteral("web") },
        { "\"Host\"=web", QStringLiteral("Host"), QStringLiteral("=web") },
        { "Host =web", QStringLiteral("Host"), QStringLiteral("web") },
        { "Host==web", QStringLiteral("Host"), QStringLiteral("=web") },
        { "Ma\"tch\" host web", QStringLiteral("Match"), QStringLiteral("host web") },
        { "\"Ma\"tch host", QStringLiteral("Ma"), QStringLiteral("tch host") },
        { "=Host web", QStringLiteral("Host"), QStringLiteral("web") },
        { "Host\"web\"", QStringLiteral("Hostweb"), QString() },
        { "\"Host web", std::nullopt, {} },
        { "# Host web", std::nullopt, {} },
        { "\t", std::nullopt, {} },
    };
    // For "Host==web" the first "=" is taken as the separator and the second stays, giving
    // arguments "=web"; for "Host =web" the blanks and the "=" are all consumed.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.line);
        const std::optional<SshTokenizer::Line> line = SshTokenizer::line(text);
        // ASSERT ends the test on a mismatch, so *c.keyword below is never read from an empty
        // optional.
        ASSERT_EQ(line.has_value(), c.keyword.has_value()) << c.line;
        if (line) {
            EXPECT_EQ(line->keyword, *c.keyword) << c.line;
            EXPECT_EQ(line->arguments.toString(), c.arguments) << c.line;
        }
    }
}

// Lines drawn from a small grammar of what users write (quotes in every place, "=" with and without
// blanks, "!", letter case, tabs, empty and open quotes): the model's verdict on each file equals ssh's.
// The section a line starts decides which IgnoreUnknown is in effect for a later unknown key, so the
// verdict shows whether ssh applies it.
class SshTokenizerDifferentialTest : public ConfigFixture {
protected:
    // A fixed seed draws the same lines on each run, so a failing line can be drawn again.
    std::mt19937 random { 47 };
    // Set by the test before any line is drawn; command() quotes it as an exec argument.
    QString marker;

    // Gives a value in 0..n-1, so n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    QString pick(const QStringList& list) { return list.at(below(int(list.size()))); }

    // A word spelled with quotes in one of the places users put them.
    QString spelled(const QString& word)
    {
        // Eight of the twelve draws leave the word as it is; with "host", case 1 gives h"ost" and
        // case 2 gives "ho"st.
        switch (below(12)) {
        case 0:
            return u'"' + word + u'"';
        case 1:
            return word.left(1) + u'"' + word.mid(1) + u'"';
        case 2:
            return u'"' + word.left(2) + u'"' + word.mid(2);
        case 3:
            return word.toUpper();
        default:
            return word;
        }
    }
    QString negated(const QString& word)
    {
        // Half the draws negate the word, with the "!" outside the quotes, inside them, or
        // unquoted.
        switch (below(6)) {
        case 0:
            return u'!' + word;
        case 1:
            return QStringLiteral("!\"") + word + u'"';
        case 2:
            return QStringLiteral("\"!") + word + u'"';
        default:
            return word;
        }
    }
    QString separator()
    {
        // " " is listed four times, so it is drawn 4 times in 13; "" joins two words, and " \"\" "
        // puts an empty quoted word between them.
        return pick({ " ", " ", " ", " ", "\t", "=", " =", "= ", " = ", "\t=\t", "==", "", " \"\" " });
    }
    // Host patterns and Match arguments. The names asked are "true" and "other"; every word here is,
    // as a command, one of the shell's `true` and `false` or names no program (ssh runs with an empty
    // PATH), so whatever ssh takes for an exec command is harmless.
    QString argument()
    {
        // Case 1 leaves a quote open, which ends the line's words.
        switch (below(12)) {
        case 0:
            return QStringLiteral("\"\"");
        case 1:
            return QStringLiteral("\"true");
        case 2:
            return QStringLiteral("true,false");
        case 3:
            return QStringLiteral("false");
        default:
            return negated(spelled(QStringLiteral("true")));
        }
    }
    QString command()
    {
        // Half of the commands are the marker, which touches a file so that an exec ssh actually
        // runs can be seen.
        switch (below(4)) {
        case 0:
            return spelled(QStringLiteral("true"));
        case 1:
            return spelled(QStringLiteral("false"));
        default:
            // Quoted so the command and its path are taken as one word.
            return u'"' + marker + u'"';
        }
    }
    QString criterion()
    {
        static const QStringList attributes
            = { "host", "host", "originalhost", "user", "exec", "all", "final", "canonical", "nomatch" };
        const QString attribute = pick(attributes);
        const QString written = negated(spelled(attribute));
        // These attributes take no argument, so nothing follows them.
        if (attribute == u"all" || attribute == u"final" || attribute == u"canonical") {
            return written;
        }
        return written + separator() + (attribute == u"exec" ? command() : argument());
    }
    QString line()
    {
        // One line in three is a Host line; the rest are Match lines with one to three criteria.
        if (below(3) == 0) {
            QString text = spelled(QStringLiteral("Host")) + separator() + argument();
            if (below(2) == 0) {
                text += pick({ " ", "\t" }) + argument();
            }
            return text;
        }
        QString text = spelled(QStringLiteral("Match")) + separator() + criterion();
        for (int more = below(3); more > 0; --more) {
            text += pick({ " ", " ", " ", "\t", "", "=", " = " }) + criterion();
        }
        // One Match line in ten ends with an open quote.
        if (below(10) == 0) {
            text += u'"';
        }
        return text;
    }
};

TEST_F(SshTokenizerDifferentialTest, VerdictsOnDrawnLinesAgreeWithSsh)
{
    const QString sshProgram = QStandardPaths::findExecutable(QStringLiteral("ssh"));
    // The test needs an installed ssh on the search path.
    ASSERT_FALSE(sshProgram.isEmpty());
    const QString empty = home.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString markerFile = home.filePath(QStringLiteral("ran"));
    // An absolute path is needed because PATH below names an empty directory.
    marker = QStringLiteral("/usr/bin/touch ") + markerFile;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("PATH"), empty);
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));

    const QStringList names = { QStringLiteral("true"), QStringLiteral("other") };
    int tried = 0;
    int decided = 0;
    int refused = 0;
    int applied = 0;
    int undecided = 0;
    QSet<QString> seen;
    // Repeated lines are skipped without counting, so tried counts 400 distinct lines.
    while (tried < 400) {
        const QString drawn = line();
        if (seen.contains(drawn)) {
            continue;
        }
        seen.insert(drawn);
        ++tried;
        // `User true` makes Match user true apply.
        const QString text = QStringLiteral("User true\n") + drawn
            + QStringLiteral("\n\tIgnoreUnknown Nothing\nHost *\n\tIgnoreUnknown Foo\nFoo 1\n");
        write(QStringLiteral("config"), text.toUtf8());
        SshReading::Source source;
        source.mainPath = config();
        source.texts.insert(config(), text);
        // The model reads the same text that was written to the file ssh reads.
        const SshReading reading(source);
        for (const QString& name : names) {
            QProcess ssh;
            ssh.setProcessEnvironment(environment);
            ssh.setWorkingDirectory(empty);
            ssh.setStandardInputFile(QProcess::nullDevice());
            // -G prints the configuration without connecting; "--" keeps a name from being read as
            // an option.
            ssh.start(sshProgram, { QStringLiteral("-G"), QStringLiteral("-F"), config(), QStringLiteral("--"), name });
            ASSERT_TRUE(ssh.waitForFinished(TestSupport::hangCapMs));
            // Only a normal exit with code 0 counts as ssh accepting.
            const bool sshAccepts = ssh.exitStatus() == QProcess::NormalExit && ssh.exitCode() == 0;
            const SshReading::Verdict verdict = reading.verdict(name);
            // Verdicts the model cannot decide (exec sections) are counted but not compared.
            if (verdict.outcome == SshReading::Outcome::undecided) {
                ++undecided;
                continue;
            }
            ++decided;
            refused += sshAccepts ? 0 : 1;
            applied += ssh.readAllStandardError().contains("Bad configuration option: foo") ? 1 : 0;
            EXPECT_EQ(verdict.accepted(), sshAccepts)
                << qPrintable(drawn) << " for " << qPrintable(name) << ": " << qPrintable(verdict.reason) << " / "
                << ssh.readAllStandardError().constData();
        }
    }
    std::printf("%d lines tried: %d verdicts decided (%d refused by ssh, %d where the line's section applied), "
                "%d undecided (exec)\n",
        tried, decided, refused, applied, undecided);
    // Two names are asked per line, so of 400 lines (800 asks) more than 400 must be decided.
    EXPECT_GT(decided, tried);
    EXPECT_GT(undecided, 0);
    // With 400 lines, the drawn section must take effect in more than 40 asks, so the
    // IgnoreUnknown check is really exercised.
    EXPECT_GT(applied, tried / 10);
    // More than tried/10 decided asks must be accepted by ssh, so the accepting side is covered
    // too.
    EXPECT_GT(decided - refused, tried / 10);
}

using SshTokenizerRenameTest = DocumentFixture;

// A Match section renamed to criteria ssh refuses (a quoted word followed by "="), in the main file or an
// included one, is refused, and ssh confirms it refuses every host with them; "=" after an unquoted word
// is read.
TEST_F(SshTokenizerRenameTest, CriteriaSshRefusesAreRefused)
{
    const QString included = path(QStringLiteral("inc.conf"));
    // As in the table tests, a quoted word followed by "=" leaves an empty word, which ssh
    // refuses.
    const QStringList refused = { "\"host\"=web", "\"host\" =web", "\"host\"=\"web\"", "host \"db\"=web" };
    // The first pass puts the Match section in the main file, the second in the included one.
    for (const bool inIncluded : { false, true }) {
        const QByteArray section = "Match host db\n\tUser m\n";
        writeConfigAndIncluded(
            inIncluded ? "Include " + included.toUtf8() + "\nHost a\n\tUser a\n" : section + "Host a\n\tUser a\n",
            inIncluded ? section : QByteArray());
        for (const QString& criteria : refused) {
            auto document = open();
            // The section is found by its criteria text, "host db".
            const EntryEdit::Result result = EntryEdit::rename(*entry(*document, QStringLiteral("host db")), criteria);
            EXPECT_TRUE(result.refused()) << qPrintable(criteria);
            // Host a is not what the Match names, yet ssh still refuses it, so the renamed
            // criteria make the whole file refused.
            write(QStringLiteral("after"), "Match " + criteria.toUtf8() + "\n\tUser m\nHost a\n\tUser a\n");
            EXPECT_FALSE(sshAccepts(QStringLiteral("a"), QStringLiteral("after"))) << qPrintable(criteria);
        }
        auto document = open();
        // After an unquoted word the "=" is read as a separator, so the criteria become "host
        // web".
        ASSERT_TRUE(
            EntryEdit::rename(*entry(*document, QStringLiteral("host db")), QStringLiteral("host =web")).done());
        document->save();
        EXPECT_TRUE(sshAccepts(QStringLiteral("a")));
        // ssh now gives web the User from the renamed section.
        EXPECT_TRUE(oracle(QStringLiteral("web")).contains(QStringLiteral("\nuser m\n")));
    }
}

} // namespace
