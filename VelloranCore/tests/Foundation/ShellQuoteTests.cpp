/*
 * Tests ShellQuote::quoted and joined by running real shells. Each table text is quoted and handed
 * to printf %s under whichever of /bin/sh and /bin/bash is executable. The output must equal the
 * text exactly, and the command-substitution case would leave a marker file if quoting let it run.
 * Other tests fix the exact form for plain words, the empty text, a single quote and "=", check
 * that a NUL makes both functions yield nothing, and check that joined keeps word boundaries.
 */
#include "VelloranCore/Foundation/ShellQuote.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// What the shell at `shell` prints for the script: standard output as text, or the failure.
QString runShell(const QString& shell, const QString& script)
{
    QProcess process;
    process.start(shell, { QStringLiteral("-c"), script });
    // A hang past hangCapMs, a crash or a nonzero exit gives a "<failed: ...>" text with standard
    // error; it equals no table text, and the assignment check looks for its prefix.
    if (!process.waitForFinished(TestSupport::hangCapMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList shells()
{
    QStringList found;
    // Only shells present here are used; the round-trip test asserts at least one was found.
    for (const QString& shell : { QStringLiteral("/bin/sh"), QStringLiteral("/bin/bash") }) {
        if (QFileInfo(shell).isExecutable()) {
            found.append(shell);
        }
    }
    return found;
}

struct QuoteCase {
    const char* name;
    QString text;
};

const std::vector<QuoteCase>& quoteCases()
{
    // Static, so the table is built once and the reference stays valid for ValuesIn and for the
    // loops of the joined test.
    static const std::vector<QuoteCase> cases = {
        { "empty", QString() },
        { "plain", QStringLiteral("user@host.example:22/a_b+c,d%e-f") },
        { "blank", QStringLiteral("two words") },
        { "tabsAndLeadingBlank", QStringLiteral(" \ta\t ") },
        { "singleQuote", QStringLiteral("it's") },
        { "onlyQuotes", QStringLiteral("''") },
        { "doubleQuote", QStringLiteral("say \"hi\"") },
        { "newlines", QStringLiteral("line1\nline2\n") },
        { "carriageReturn", QStringLiteral("a\rb") },
        { "commandSubstitution", QStringLiteral("$(touch /tmp/velloran-quote-test-owned)") },
        { "backticks", QStringLiteral("`id`") },
        { "variables", QStringLiteral("$HOME ${PATH} $1 $$") },
        { "history", QStringLiteral("!! !-1 !ls") },
        { "backslashes", QStringLiteral("\\ \\\\ \\n \\'") },
        { "globs", QStringLiteral("* ? [a] ~ ~root") },
        { "operators", QStringLiteral("a;b|c&d>e<f(g)h{i}j#k") },
        { "assignment", QStringLiteral("A=b") },
        { "leadingTilde", QStringLiteral("~/x") },
        { "nonAscii", QStringLiteral("Grüße – 日本語 🙂") },
        { "controlCharacters", QStringLiteral("a\x01\x1b[31mb\x7f") },
    };
    return cases;
}

class ShellQuoteTest : public ::testing::TestWithParam<QuoteCase> { };

// The shell itself is the judge: the quoted word printed by printf is the text, byte for byte.
TEST_P(ShellQuoteTest, shellPrintsTheTextUnchanged)
{
    const QString& text = GetParam().text;
    const auto quoted = ShellQuote::quoted(text);
    ASSERT_TRUE(quoted);
    ASSERT_FALSE(shells().isEmpty());
    for (const QString& shell : shells()) {
        EXPECT_EQ(runShell(shell, QStringLiteral("printf %s ") + *quoted), text) << qPrintable(shell);
    }
    // The commandSubstitution text would create this file if any shell had run it instead of
    // printing it.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/velloran-quote-test-owned")));
}

INSTANTIATE_TEST_SUITE_P(Table, ShellQuoteTest, ::testing::ValuesIn(quoteCases()),
    [](const ::testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

TEST(ShellQuote, plainWordsStayReadableAndEverythingElseIsSingleQuoted)
{
    EXPECT_EQ(ShellQuote::quoted(QStringLiteral("/home/u/.ssh/id_ed25519")), QStringLiteral("/home/u/.ssh/id_ed25519"));
    EXPECT_EQ(ShellQuote::quoted(QString()), QStringLiteral("''"));
    // Inside single quotes a quote cannot be escaped, so it is closed, an escaped quote added and
    // reopened: it's becomes 'it'\''s'.
    EXPECT_EQ(ShellQuote::quoted(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
    // "=" is quoted: as the first word of a command, a bare "A=b" would be an assignment.
    EXPECT_EQ(ShellQuote::quoted(QStringLiteral("A=b")), QStringLiteral("'A=b'"));
}

TEST(ShellQuote, refusesNul)
{
    EXPECT_FALSE(ShellQuote::quoted(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")));
    // One word with a NUL is enough to make joined yield nothing.
    EXPECT_FALSE(ShellQuote::joined({ QStringLiteral("ok"), QString(QChar(u'\0')) }));
}

// Joined words stay separate words, empty ones included, and a quoted first word runs as a command
// name, never as an assignment.
TEST(ShellQuote, joinedWordsKeepTheirBoundaries)
{
    QStringList words { QStringLiteral("printf"), QStringLiteral("[%s]") };
    for (const QuoteCase& entry : quoteCases()) {
        words.append(entry.text);
    }
    QString expected;
    for (const QuoteCase& entry : quoteCases()) {
        // printf reuses "[%s]" for each remaining argument, so every table text shows up as one
        // bracketed word; the empty text, for instance, gives [].
        expected += u'[' + entry.text + u']';
    }
    const auto command = ShellQuote::joined(words);
    ASSERT_TRUE(command);
    for (const QString& shell : shells()) {
        EXPECT_EQ(runShell(shell, *command), expected) << qPrintable(shell);
        // A quoted A=b run alone must be taken as a command name, which no shell finds, so the run
        // fails instead of assigning.
        EXPECT_TRUE(runShell(shell, *ShellQuote::joined({ QStringLiteral("A=b") })).startsWith(u"<failed"));
    }
}

} // namespace
