/*
 * Tests how connection commands turn a host's fields into a URL, a display string or a shell
 * command line, and how the provider keeps and serves those commands. The rendering tests compare
 * output with literals. Other tests check that a user's own template is only given values whose
 * every character is in an allowed set, while predefined commands quote any value as one word. The
 * execution tests run real interpreters through SshRuns, a fake ssh placed first on PATH that
 * records its argument vector, to see which values ran code. The provider tests reopen the
 * settings over a temporary file to model a restart, and check variants, storage, deletion,
 * fallbacks and reads from a second thread.
 */
#include "TemplateParts.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Network/ConnectionCommand.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "VelloranCore/Network/HostConnection.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <tuple>

using Part = ConnectionCommand::Part;
using Option = ConnectionCommand::Part::Option;
using Provider = ConnectionCommandsProvider;

namespace {

// Parses a host from JSON for one test case. A parse failure is reported as a test failure, and a
// placeholder host built from 'x' is returned so the test can carry on.
HostConnection host(const char* json)
{
    const auto connection = HostConnection::fromJson(QByteArray(json));
    EXPECT_TRUE(connection.has_value()) << json;
    return connection.value_or(HostConnection(QStringLiteral("x"), std::nullopt));
}

// The last constructor argument is true for URL commands and false for command lines. Each Part is
// an option with a prefix and a suffix, which are written only when that option has a value, as
// cmdNothingOptional shows.
const ConnectionCommand urlAlias(QStringLiteral("a"), QStringLiteral("a"),
    { Part::string(QStringLiteral("ssh://")), Part(Option::alias, {}, {}) }, true);
const ConnectionCommand urlHostname(QStringLiteral("b"), QStringLiteral("b"),
    { Part::string(QStringLiteral("ssh://")), Part(Option::user, {}, QStringLiteral("@")),
        Part(Option::hostname, {}, {}), Part(Option::port, QStringLiteral(":"), {}) },
    true);
const ConnectionCommand cmdAlias(QStringLiteral("c"), QStringLiteral("c"),
    { Part::string(QStringLiteral("ssh ")), Part(Option::alias, {}, {}) }, false);
const ConnectionCommand cmdHostname(QStringLiteral("d"), QStringLiteral("d"),
    { Part::string(QStringLiteral("ssh ")), Part(Option::user, {}, QStringLiteral("@")), Part(Option::hostname, {}, {}),
        Part(Option::port, QStringLiteral(" -p "), {}) },
    false);
// The predefined form of the two command lines: every value goes to ssh quoted as one word.
const ConnectionCommand predefinedAlias
    = ConnectionCommand::temporaryCommand({ Part::string(QStringLiteral("ssh ")), Part(Option::alias, {}, {}) });
const ConnectionCommand predefinedHostname = ConnectionCommand::temporaryCommand(
    { Part::string(QStringLiteral("ssh ")), Part(Option::user, {}, QStringLiteral("@")), Part(Option::hostname, {}, {}),
        Part(Option::port, QStringLiteral(" -p "), {}) });
// Passes the password id, taken from the host's account field, behind '--id='. The whole part is
// left out when there is no account, as passwordIdMissing shows.
const ConnectionCommand withPassword(QStringLiteral("e"), QStringLiteral("e"),
    { Part::string(QStringLiteral("connect ")), Part(Option::passwordID, QStringLiteral("--id="), QStringLiteral(" ")),
        Part(Option::hostname, {}, {}) },
    false);

// Programs run at once, each in a folder of its own, with an `ssh` first on PATH that records its
// arguments: whether a run made the marker file "pwned", and what ssh got.
class SshRuns {
public:
    SshRuns()
    {
        // The fake ssh writes each argument followed by a NUL byte into ssh.args in its working
        // folder. That lets arguments that hold blanks or newlines be split back exactly.
        const QString bin = m_folder.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        TestSupport::writeFile(bin + QStringLiteral("/ssh"), "#!/bin/sh\nprintf '%s\\0' \"$@\" > ssh.args\n");
        // Only the owner may run it, which is enough for the processes this object starts.
        QFile::setPermissions(bin + QStringLiteral("/ssh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The fake's folder goes first on PATH, so every template that calls ssh reaches the fake
        // and not the real program.
        m_environment.insert(QStringLiteral("PATH"), bin + u':' + m_environment.value(QStringLiteral("PATH")));
    }

    // Starts the program and returns its run's number.
    std::size_t start(const QStringList& program)
    {
        // Each run gets a folder named after its index. That folder is the working directory,
        // where both ssh.args and any 'pwned' marker file appear.
        const QString folder = m_folder.filePath(QString::number(m_runs.size()));
        QDir().mkpath(folder);
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(folder);
        process->setProcessEnvironment(m_environment);
        // The first element is the program and the rest are its arguments. start does not wait, so
        // many runs can proceed side by side.
        process->start(program.first(), program.mid(1));
        m_runs.push_back({ folder, std::move(process) });
        return m_runs.size() - 1;
    }

    struct Outcome {
        bool marker;
        QStringList ssh;
    };
    // Waits for the run to end.
    Outcome finish(std::size_t run)
    {
        const Run& item = m_runs.at(run);
        // Two minutes leaves room for the many processes that are started at once.
        EXPECT_TRUE(item.process->waitForFinished(120000));
        QStringList ssh
            = QString::fromUtf8(TestSupport::readFile(item.folder + QStringLiteral("/ssh.args"))).split(QChar(0));
        // Every argument ends with a NUL, so split leaves a trailing empty string, and removeLast
        // drops it.
        ssh.removeLast();
        return { QFileInfo::exists(item.folder + QStringLiteral("/pwned")), ssh };
    }

private:
    struct Run {
        QString folder;
        std::unique_ptr<QProcess> process;
    };
    // Declared before m_runs, so the processes are destroyed before the folder they work in is
    // removed.
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    std::vector<Run> m_runs;
};

} // namespace

struct RenderCase {
    const char* name;
    const ConnectionCommand* command;
    const char* host;
    const char* rendered; // nullptr: refused
};

class ConnectionCommandRender : public ::testing::TestWithParam<RenderCase> { };

// For a URL command, the rendered text must also equal the fully encoded URL, so the two paths
// cannot disagree.
TEST_P(ConnectionCommandRender, RendersEscapedForItsTarget)
{
    const RenderCase& item = GetParam();
    const auto rendered = item.command->getCommand(host(item.host));
    if (!item.rendered) {
        EXPECT_FALSE(rendered) << rendered.value_or(QString()).toStdString();
        EXPECT_FALSE(item.command->getURL(host(item.host)));
        return;
    }
    ASSERT_TRUE(rendered);
    EXPECT_EQ(*rendered, QString::fromUtf8(item.rendered));
    if (item.command->isURL()) {
        const auto url = item.command->getURL(host(item.host));
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), *rendered);
    }
}

// The alias is cut at its first blank, a missing HostName falls back to the alias, IPv6 is
// bracketed, and a user's '@' and ':' are percent-encoded. Predefined commands single-quote shell
// text, writing an embedded quote as '\''. User templates refuse such text, a NUL, and any value
// starting with '-', even in a URL command. An empty user is still written as the word ''.
INSTANTIATE_TEST_SUITE_P(Cases, ConnectionCommandRender,
    ::testing::Values(
        RenderCase { "urlFull", &urlHostname, R"({"alias":"web","hostName":"h.example","user":"me","port":2222})",
            "ssh://me@h.example:2222" },
        RenderCase { "urlNoUserNoPort", &urlHostname, R"({"alias":"web","hostName":"h.example"})", "ssh://h.example" },
        RenderCase { "urlAliasFirstName", &urlAlias, R"({"alias":"web prod"})", "ssh://web" },
        RenderCase { "urlHostFallsBackToAlias", &urlHostname, R"({"alias":"web prod","port":22})", "ssh://web:22" },
        RenderCase { "urlIpv6Bracketed", &urlHostname, R"({"alias":"v6","hostName":"::1","user":"me","port":22})",
            "ssh://me@[::1]:22" },
        RenderCase { "urlUserEncoded", &urlHostname, R"({"alias":"x","hostName":"h.example","user":"a@b:c"})",
            "ssh://a%40b%3Ac@h.example" },
        RenderCase { "cmdAliasFirstName", &cmdAlias, R"({"alias":"web prod"})", "ssh web" },
        RenderCase { "cmdFull", &cmdHostname, R"({"alias":"w","hostName":"h.example","user":"me","port":2222})",
            "ssh me@h.example -p 2222" },
        RenderCase { "cmdNothingOptional", &cmdHostname, R"({"alias":"w","hostName":"h.example"})", "ssh h.example" },
        RenderCase { "cmdQuotesShellText", &predefinedHostname,
            R"({"alias":"w","hostName":"h;rm -rf ~","user":"it's"})", R"(ssh 'it'\''s'@'h;rm -rf ~')" },
        RenderCase { "cmdQuotesSubstitution", &predefinedAlias, R"x({"alias":"$(id)"})x", "ssh '$(id)'" },
        // A template of the user's never gets a value that a shell could read as code.
        RenderCase { "cmdUserTemplateRefusesShellText", &cmdHostname,
            R"({"alias":"w","hostName":"h;rm -rf ~","user":"me"})", nullptr },
        RenderCase { "cmdUserTemplateRefusesSubstitution", &cmdAlias, R"x({"alias":"$(id)"})x", nullptr },
        RenderCase { "cmdEmptyUserStaysAWord", &cmdHostname, R"({"alias":"w","hostName":"h","user":""})", "ssh ''@h" },
        RenderCase { "cmdNulRefused", &cmdHostname, R"({"alias":"w","hostName":"h\u0000;id"})", nullptr },
        RenderCase { "cmdHostAsOption", &cmdHostname, R"({"alias":"w","hostName":"-oProxyCommand=id"})", nullptr },
        RenderCase { "cmdUserAsOption", &cmdHostname, R"({"alias":"w","hostName":"h","user":"-F/tmp/x"})", nullptr },
        RenderCase { "cmdAliasAsOption", &cmdAlias, R"({"alias":"-oProxyCommand=id"})", nullptr },
        RenderCase { "urlHostAsOption", &urlHostname, R"({"alias":"w","hostName":"-oProxyCommand=id"})", nullptr },
        RenderCase { "passwordIdPart", &withPassword, R"({"alias":"w","hostName":"h","account":"ABC-1"})",
            "connect --id=ABC-1 h" },
        RenderCase { "passwordIdMissing", &withPassword, R"({"alias":"w","hostName":"h"})", "connect h" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionCommand, HostsThatMakeNoValidUrlGiveNoUrl)
{
    // The text is still escaped, but a host name with a blank is no URL host: no URL, and the
    // caller must not fall back to running the text as a command line.
    const auto spaced = host(R"({"alias":"x","hostName":"h st"})");
    // getCommand still returns the text, with the blank percent-encoded, but getURL returns
    // nothing.
    EXPECT_EQ(urlHostname.getCommand(spaced), QStringLiteral("ssh://h%20st"));
    EXPECT_FALSE(urlHostname.getURL(spaced));
}

// A second interpreter behind a template of the user's (bash -c, perl -e, awk, python3 -c, env -S…)
// reads a value anew and decodes what it likes in it: a template of the user's is given a value only
// when every character is in the allowed set, and the refusal names the first one outside it. The
// predefined commands pass each value to ssh as one word and keep every value.
TEST(ConnectionCommand, AUserTemplateIsGivenOnlyPlainValues)
{
    const struct {
        const char* value;
        // The character named when the value fills {user}, and when it fills {hostname} or {alias};
        // nullptr: the value is given.
        const char* asUser;
        const char* asHost;
    } cases[] = {
        { "alice", nullptr, nullptr },
        { "a@b.c", nullptr, "@" },
        { "alice@corp", nullptr, "@" },
        { "web-1.example_2", nullptr, nullptr },
        { "10.0.0.5", nullptr, nullptr },
        { "fe80::1%eth0", ":", nullptr },
        { "[fe80::1%eth0]", "[", nullptr },
        { "[::1]", "[", nullptr },
        { "[web]", "[", "[" },
        { "web]", "]", "]" },
        { "a%b", "%", "%" },
        { "fe80::1%", ":", "%" },
        { "fe80::1%eth:0", ":", ":" },
        { "fe80::1%eth0%1", ":", "%" },
        { "u$(touch x)", "$", "$" },
        { "u`id`", "`", "`" },
        { "it's", "'", "'" },
        { "say\"hi", "\"", "\"" },
        { "a;id", ";", ";" },
        { "a&id", "&", "&" },
        { "a|id", "|", "|" },
        { "a<b", "<", "<" },
        { "a>b", ">", ">" },
        { "a{b}", "{", "{" },
        { "a\tb", "\t", "\t" },
        { "a\nid", "\n", "\n" },
        { "a\x1b[2J", "\x1b", "\x1b" },
        { "a\x7f", "\x7f", "\x7f" },
        { "-oProxyCommand=id", "=", "=" },
        { "a -oProxyCommand=id", " ", " " },
        { "a\\", "\\", "\\" },
        // Characters OpenSSH itself takes in a user name, which a second interpreter decodes.
        { "$HOME", "$", "$" },
        { "a\\b", "\\", "\\" },
        { "a,b", ",", "," },
        { "Domain User", " ", " " },
        { "a+b", "+", "+" },
        { "$a[system+q[touch],q[pwned]]", "$", "$" },
        { "\\x3btouch\\x20pwned\\x3b", "\\", "\\" },
        { "j\u00f6rg", "\u00f6", "\u00f6" },
        { "a\U0001F600", "\U0001F600", "\U0001F600" },
    };
    // A plain host that every template must accept; it is checked before any of the cases.
    const HostConnection plain = host(R"({"alias":"w","hostName":"h","user":"u"})");
    // Two user templates that hand values to another program inside quotes: bash -c and tmux. Only
    // tmux uses {alias}, so the alias rows run for tmux and are skipped for pipefail.
    const ConnectionCommand templates[] = {
        ConnectionCommand(QStringLiteral("pipefail"), QStringLiteral("pipefail"),
            { Part::string(QStringLiteral("bash -o pipefail -c 'ssh ")), Part(Option::user, {}, QStringLiteral("@")),
                Part(Option::hostname, {}, QStringLiteral(" | tee log'")) },
            false),
        ConnectionCommand(QStringLiteral("tmux"), QStringLiteral("tmux"),
            { Part::string(QStringLiteral("tmux new-session -s ")), Part(Option::alias, {}, {}),
                Part(Option::user, QStringLiteral(" 'ssh "), QStringLiteral("@")),
                Part(Option::hostname, {}, QStringLiteral("'")) },
            false),
    };
    int given = 0;
    int refusedCount = 0;
    for (const ConnectionCommand& command : templates) {
        EXPECT_FALSE(command.unsafeValue(plain));
        EXPECT_TRUE(command.getShellCommand(plain));
        for (const auto& entry : cases) {
            const QString value = QString::fromUtf8(entry.value);
            QJsonObject asUser { { "alias", "w" }, { "hostName", "h" }, { "user", value } };
            QJsonObject asHost { { "alias", "w" }, { "hostName", value }, { "user", "u" } };
            QJsonObject asAlias { { "alias", value }, { "hostName", "h" }, { "user", "u" } };
            // Each value is tried in the user, hostname and alias fields. The hostname and alias
            // rows share the asHost expectation, while a user name may hold '@' but not ':' or
            // '['.
            for (const auto& [fields, first, option] :
                { std::tuple(asUser, entry.asUser, Option::user), std::tuple(asHost, entry.asHost, Option::hostname),
                    std::tuple(asAlias, entry.asHost, Option::alias) }) {
                const bool refused = first != nullptr;
                // An alias is its first name, up to a blank.
                if (option == Option::alias
                    && (!command.hasOption(Option::alias) || value.contains(u' ') || value.contains(u'\t'))) {
                    continue;
                }
                const HostConnection connection = *HostConnection::fromJson(fields);
                // unsafeValue reports the option, the whole value, and the first character outside
                // the allowed set.
                const auto unsafe = command.unsafeValue(connection);
                EXPECT_EQ(unsafe.has_value(), refused) << command.name().toStdString() << ": " << entry.value;
                EXPECT_EQ(command.getShellCommand(connection).has_value(), !refused)
                    << command.name().toStdString() << ": " << entry.value;
                if (unsafe) {
                    EXPECT_EQ(unsafe->option, option) << entry.value;
                    EXPECT_EQ(unsafe->value, value) << entry.value;
                    EXPECT_EQ(unsafe->character, QString::fromUtf8(first)) << entry.value;
                }
                // These counts feed the bounds at the end, which catch a table that has quietly
                // stopped testing one of the two branches.
                ++(refused ? refusedCount : given);
                // The predefined commands pass it to ssh as one word.
                const ConnectionCommand& predefined = option == Option::alias ? predefinedAlias : predefinedHostname;
                EXPECT_FALSE(predefined.unsafeValue(connection)) << entry.value;
                // Only values that do not start with '-' must render here. A leading '-' is
                // refused on other grounds than the allowed set, as the option render cases show.
                if (!value.startsWith(u'-')) {
                    EXPECT_TRUE(predefined.getShellCommand(connection)) << entry.value;
                }
            }
        }
    }
    // More than 10 given and more than 100 refused across both templates; the numbers follow from
    // the table above.
    EXPECT_GT(given, 10);
    EXPECT_GT(refusedCount, 100);
    // A URL encodes every value, and a value the template does not use is none of its business.
    EXPECT_FALSE(urlHostname.unsafeValue(host(R"x({"alias":"w","hostName":"h","user":"u$(id)"})x")));
    EXPECT_FALSE(cmdAlias.unsafeValue(host(R"x({"alias":"w","hostName":"h;id","user":"u$(id)"})x")));
    // templateText rebuilds the braces form from the parts, putting each prefix and suffix around
    // its placeholder.
    EXPECT_EQ(templates[1].templateText(), QStringLiteral("tmux new-session -s {alias} 'ssh {user}@{hostname}'"));
}

// The templates that handed a value to a second interpreter, run for real. The interpreter decides
// which value runs code there: each template first runs as a predefined command would (no allowed
// set), and a value that made the marker file appear must be refused for the same template of the
// user's. No value the user's template is given runs anything, and each reaches ssh as one word.
TEST(ConnectionCommand, NoValueGivenToAUserTemplateRunsCodeInItsInterpreter)
{
    // The payloads that ran code through these templates, and values that must keep working.
    const QString values[] = {
        QStringLiteral("$a[system+q[touch],q[pwned]]"),
        QStringLiteral("\\x3btouch\\x20pwned\\x3b"),
        QStringLiteral("\\073touch\\040pwned\\073"),
        QStringLiteral("a\\ntouch pwned\\n"),
        QStringLiteral("$(touch pwned)"),
        QStringLiteral("alice"),
        QStringLiteral("a@b.c"),
        QStringLiteral("web-1.example"),
    };
    const struct {
        const char* program;
        const char* text;
        // Whether a plain value reaches ssh unchanged: perl reads "@b" in its string as an empty array.
        bool keepsValue;
    } templates[] = {
        { "perl", R"(perl -e 'system("ssh {user}\@{hostname}")')", false },
        { "python3", R"(python3 -c 'import os; os.system("ssh {user}@{hostname}")')", true },
        { "awk", R"(awk 'BEGIN{system("ssh {user}@{hostname}")}')", true },
        { "env", R"(env -S 'sh -c "ssh {user}@{hostname}"')", true },
        { "sh", R"(sh -c 'ssh {user}@{hostname}')", true },
    };
    // unguarded is the run of the predefined form. guarded is the run of the user form, and is
    // absent when that form refused the value.
    struct Case {
        std::string name;
        bool keepsValue;
        QString destination;
        std::size_t unguarded;
        std::optional<std::size_t> guarded;
    };
    SshRuns runs;
    std::vector<Case> cases;
    QStringList missing;
    for (const auto& entry : templates) {
        // A missing interpreter is recorded and skipped, and the test ends as skipped only after
        // checking the templates that did run.
        if (QStandardPaths::findExecutable(QString::fromLatin1(entry.program)).isEmpty()) {
            missing << QString::fromLatin1(entry.program);
            continue;
        }
        const std::vector<Part> parts = templateOf(QString::fromUtf8(entry.text));
        const ConnectionCommand mine(QStringLiteral("m"), QStringLiteral("m"), parts, false);
        const ConnectionCommand predefined = ConnectionCommand::temporaryCommand(parts);
        for (const QString& value : values) {
            // Each value goes once into the user field and once into the hostname field.
            // destination is the single user@host word that ssh should receive.
            for (const auto& [destination, fields] :
                { std::pair(value + QStringLiteral("@h"),
                      QJsonObject { { "alias", "w" }, { "hostName", "h" }, { "user", value } }),
                    std::pair(QStringLiteral("u@") + value,
                        QJsonObject { { "alias", "w" }, { "hostName", value }, { "user", "u" } }) }) {
                const HostConnection connection = *HostConnection::fromJson(fields);
                const auto unguarded = predefined.getShellCommand(connection);
                // The predefined form accepts any value, so it must always render.
                ASSERT_TRUE(unguarded);
                const auto guarded = mine.getShellCommand(connection);
                // A refusal from getShellCommand must match unsafeValue exactly.
                EXPECT_EQ(!guarded, mine.unsafeValue(connection).has_value());
                // Every run is started here before any is awaited, so they all run at the same
                // time.
                cases.push_back({ std::string(entry.text) + " with " + destination.toStdString(), entry.keepsValue,
                    destination, runs.start(unguarded->program()),
                    guarded ? std::optional(runs.start(guarded->program())) : std::nullopt });
            }
        }
    }
    int codeRan = 0;
    int given = 0;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const bool runsCode = runs.finish(item.unguarded).marker;
        codeRan += runsCode ? 1 : 0;
        // A value that ran code through the predefined form must have been refused by the user
        // form.
        EXPECT_TRUE(!item.guarded || !runsCode);
        if (item.guarded) {
            ++given;
            const SshRuns::Outcome outcome = runs.finish(*item.guarded);
            EXPECT_FALSE(outcome.marker);
            // ssh must get exactly one argument, the destination. Its value is compared only when
            // the interpreter keeps plain values intact.
            ASSERT_EQ(outcome.ssh.size(), 1);
            if (item.keepsValue) {
                EXPECT_EQ(outcome.ssh.first(), item.destination);
            }
        }
    }
    // The payloads did run code without the allowed sets, and plain values went through.
    if (missing.isEmpty()) {
        // At least five code runs are required only when every interpreter is installed; this
        // proves the payloads are live.
        EXPECT_GE(codeRan, 5);
    }
    EXPECT_GT(given, 0);
    if (!missing.isEmpty()) {
        GTEST_SKIP() << missing.size() << " of " << std::size(templates)
                     << " templates not run, their interpreter is not installed: " << missing.join(u' ').toStdString();
    }
}

// The script of a command line never holds a value: whatever quotes the template puts around a
// placeholder, the value is one word there. The allowed sets keep a template of the user's from such
// values; a predefined command, which takes any value, runs through the same script.
TEST(ConnectionCommand, APlaceholderIsOneWordWhateverQuotesSurroundIt)
{
    // Values a shell reads anew (globs, variables, blanks, backslashes), though none holds code.
    const QString values[] = {
        "*",
        "$IFS",
        "$HOME/x",
        "a b",
        "x\\y",
        "~root",
        "#c",
        "!!",
        "[ab]?",
    };
    const struct {
        const char* name;
        std::vector<Part> parts;
        // The arguments ssh gets, with {v} standing for the value.
        QStringList ssh;
    } templates[] = {
        { "in double quotes", templateOf(QStringLiteral("ssh {alias} \"tmux new -s {user}\"")),
            QStringList { "web", "tmux new -s {v}" } },
        { "in single quotes", templateOf(QStringLiteral("ssh {alias} 'tmux new -s {user}'")),
            QStringList { "web", "tmux new -s {v}" } },
        { "unquoted", templateOf(QStringLiteral("ssh {alias} tmux new -s {user}")),
            QStringList { "web", "tmux", "new", "-s", "{v}" } },
        { "joined to an option", templateOf(QStringLiteral("ssh -l{user} {alias}")), QStringList { "-l{v}", "web" } },
        { "escaped quotes in double quotes", templateOf(QStringLiteral("ssh {alias} \"echo \\\"{user}\\\"\"")),
            QStringList { "web", "echo \"{v}\"" } },
        { "command substitution of the template", templateOf(QStringLiteral("ssh {alias} \"$(printf %s {user})\"")),
            QStringList { "web", "{v}" } },
        { "backquotes of the template", templateOf(QStringLiteral("ssh {alias} \"`printf %s {user}`\"")),
            QStringList { "web", "{v}" } },
        { "backslash before", templateOf(QStringLiteral("ssh {alias} x\\{user}")), QStringList { "web", "x\\{v}" } },
        { "dollar before", templateOf(QStringLiteral("ssh {alias} \"id ${user}\"")), QStringList { "web", "id ${v}" } },
        { "quotes in the prefix and suffix",
            { Part::string(QStringLiteral("ssh ")), Part(Option::alias, {}, {}),
                Part(Option::user, QStringLiteral(" '"), QStringLiteral("'")) },
            QStringList { "web", "{v}" } },
    };
    // The values go through the predefined form, so none of them is refused, and the result
    // depends only on how the script passes each value.
    SshRuns runs;
    std::vector<std::tuple<std::size_t, QString, QStringList>> started;
    for (const auto& entry : templates) {
        const ConnectionCommand command = ConnectionCommand::temporaryCommand(entry.parts);
        for (const QString& value : values) {
            // The alias is 'web', which each of these templates places as ssh's first or last
            // argument.
            const auto line = command.getShellCommand(
                *HostConnection::fromJson(QJsonObject { { "alias", "web" }, { "user", value } }));
            ASSERT_TRUE(line) << entry.name;
            // None of these values occurs in the templates' own text, so any match would mean the
            // value had been spliced into the script.
            EXPECT_FALSE(line->script.contains(value)) << entry.name << ": " << value.toStdString();
            QStringList expected = entry.ssh;
            // {v} is replaced with the raw value, so globs, variables, tildes and backslashes must
            // reach ssh unexpanded.
            expected.replaceInStrings(QStringLiteral("{v}"), value);
            started.emplace_back(runs.start(line->program()), QString::fromLatin1(entry.name) + u' ' + value, expected);
        }
    }
    for (const auto& [run, name, expected] : started) {
        EXPECT_EQ(runs.finish(run).ssh, expected) << name.toStdString();
    }
}

TEST(ConnectionCommand, LineBreaksInTheCommandsOwnTextAreFound)
{
    // A newline, a carriage return and a NUL are each placed in a string part, in a prefix, and in
    // a suffix of a URL command.
    for (const QString& text : { QStringLiteral("\n"), QStringLiteral("\r"), QString(QChar(0)) }) {
        const ConnectionCommand inString(QStringLiteral("f"), QStringLiteral("f"),
            { Part::string(QStringLiteral("ssh ") + text + QStringLiteral("touch x; ")), Part(Option::alias, {}, {}) },
            false);
        const ConnectionCommand inPrefix(QStringLiteral("g"), QStringLiteral("g"),
            { Part::string(QStringLiteral("ssh ")), Part(Option::alias, text, {}) }, false);
        const ConnectionCommand inSuffix(QStringLiteral("h"), QStringLiteral("h"),
            { Part::string(QStringLiteral("ssh://")), Part(Option::alias, {}, text) }, true);
        for (const ConnectionCommand* command : { &inString, &inPrefix, &inSuffix }) {
            EXPECT_TRUE(command->holdsLineBreak()) << command->id().toStdString();
        }
    }
    // The plain command has no such character in any of its parts, so it reports none.
    EXPECT_FALSE(cmdHostname.holdsLineBreak());
}

TEST(ConnectionCommand, UrlOnlyForUrlCommandsAndWrapperOnlyWithoutPasswordPart)
{
    const auto withAccount = host(R"({"alias":"w","account":"ACC"})");
    const auto withoutAccount = host(R"({"alias":"w"})");
    // getURL is given only by URL commands, whatever the host holds.
    EXPECT_FALSE(cmdAlias.getURL(withAccount));
    EXPECT_TRUE(urlAlias.getURL(withAccount));

    // The connect wrapper is used only when the host has an account and the command has no
    // password-id part of its own.
    EXPECT_TRUE(cmdAlias.useConnectWrapper(withAccount));
    EXPECT_FALSE(cmdAlias.useConnectWrapper(withoutAccount));
    EXPECT_FALSE(withPassword.useConnectWrapper(withAccount));
    EXPECT_TRUE(cmdHostname.hasOption(Option::user));
    EXPECT_FALSE(cmdAlias.hasOption(Option::user));

    // A temporary command counts as predefined, is no URL, has an empty id, and renders its parts
    // exactly as given.
    const auto temporary = ConnectionCommand::temporaryCommand({ Part::string(QStringLiteral("ssh-copy-id ")) });
    EXPECT_TRUE(temporary.isPreddefined());
    EXPECT_FALSE(temporary.isURL());
    EXPECT_TRUE(temporary.id().isEmpty());
    EXPECT_EQ(temporary.getCommand(withAccount), QStringLiteral("ssh-copy-id "));
}

TEST(ConnectionCommand, JsonFormKeepsEveryKeyAndRefusesUnknownOptions)
{
    const QJsonObject json = cmdHostname.toJson();
    // toJson writes exactly these five keys, and fromJson gives back an equal command.
    EXPECT_EQ(json.keys(),
        (QStringList { QStringLiteral("id"), QStringLiteral("isPreddefined"), QStringLiteral("isURL"),
            QStringLiteral("name"), QStringLiteral("parts") }));
    EXPECT_EQ(ConnectionCommand::fromJson(json), cmdHostname);

    // An option name that fromJson does not know makes it refuse the whole command.
    QJsonObject unknownOption = json;
    unknownOption[QStringLiteral("parts")]
        = QJsonArray { QJsonObject { { "option", "shell" }, { "prefix", "" }, { "suffix", "" } } };
    EXPECT_FALSE(ConnectionCommand::fromJson(unknownOption));
    // Removing any single one of the five keys makes fromJson refuse the command.
    for (const char* key : { "id", "name", "parts", "isURL", "isPreddefined" }) {
        QJsonObject missing = json;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(ConnectionCommand::fromJson(missing)) << key;
    }
}

class ConnectionCommandsProviderTest : public ::testing::Test {
protected:
    // Each test starts with a Settings manager over a settings file in its own temporary home.
    void SetUp() override { reopenSettings(); }
    void TearDown() override
    {
        Settings::setManager(nullptr);
        AppType::setCurrent(std::nullopt);
    }

    // Settings over the test's own file, read afresh as after a restart.
    void reopenSettings()
    {
        // Flushes the current settings to the file before a new UserDefaults reads it, so the new
        // instance sees what a restart would find.
        if (m_defaults) {
            Settings::manager().synchronize();
        }
        m_defaults = std::make_shared<UserDefaults>(m_home.filePath(QStringLiteral("settings.conf")));
        Settings::setManager(std::make_shared<Settings>(m_defaults));
    }
    // A provider built after reopening sees only what was stored.
    Provider restarted()
    {
        reopenSettings();
        return Provider();
    }

    static QStringList names(const Provider& provider)
    {
        QStringList result;
        for (const auto& command : provider.commands()) {
            result.append(command.name());
        }
        return result;
    }

    TestSupport::TempHome m_home;
    std::shared_ptr<UserDefaults> m_defaults;
};

TEST_F(ConnectionCommandsProviderTest, VariantsOfferTheirCommandsAndDefaults)
{
    AppType::setCurrent(AppType::directDownload);
    const Provider direct;
    // Direct download offers the two command-line built-ins followed by the two URL ones, and
    // defaults to cmd_ssh_alias.
    EXPECT_EQ(names(direct),
        (QStringList { QStringLiteral("ssh alias"), QStringLiteral("ssh user@hostname -p port"),
            QStringLiteral("ssh://alias"), QStringLiteral("ssh://user@hostname:port") }));
    EXPECT_EQ(direct.defaultCommandId(), QStringLiteral("cmd_ssh_alias"));
    EXPECT_TRUE(direct.command(QStringLiteral("cmd_ssh_hostname")));

    AppType::setCurrent(AppType::appStore);
    const Provider sandboxed;
    // The app store variant has only the URL built-ins and knows no command-line ids, and both its
    // default and its fallback are url_ssh_alias.
    EXPECT_EQ(
        names(sandboxed), (QStringList { QStringLiteral("ssh://alias"), QStringLiteral("ssh://user@hostname:port") }));
    EXPECT_EQ(sandboxed.defaultCommandId(), QStringLiteral("url_ssh_alias"));
    EXPECT_FALSE(sandboxed.command(QStringLiteral("cmd_ssh_alias")));
    EXPECT_EQ(sandboxed.fallbackCommand().id(), QStringLiteral("url_ssh_alias"));

    const auto builtIn = *sandboxed.command(QStringLiteral("url_ssh_hostname"));
    EXPECT_TRUE(builtIn.isPreddefined());
    EXPECT_EQ(
        builtIn.getCommand(host(R"({"alias":"w","hostName":"h","user":"u","port":2})")), QStringLiteral("ssh://u@h:2"));
}

TEST_F(ConnectionCommandsProviderTest, UserCommandsAreStoredAndSurviveARestart)
{
    AppType::setCurrent(AppType::directDownload);
    Provider provider;
    // duplicateCommand returns a copy that is not predefined, with a new upper-case UUID as its id
    // and the same parts as the original. The copy is not added to the list.
    auto copy = provider.duplicateCommand(QStringLiteral("cmd_ssh_hostname"));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isPreddefined());
    EXPECT_NE(copy->id(), QStringLiteral("cmd_ssh_hostname"));
    EXPECT_FALSE(QUuid::fromString(copy->id()).isNull());
    EXPECT_EQ(copy->id(), copy->id().toUpper());
    EXPECT_EQ(copy->parts(), provider.command(QStringLiteral("cmd_ssh_hostname"))->parts());
    EXPECT_EQ(provider.commands().size(), 4u) << "a duplicate is not listed until it is added";

    const ConnectionCommand mine(copy->id(), QStringLiteral("Mosh"),
        { Part::string(QStringLiteral("mosh ")), Part(Option::alias, {}, {}) }, false);
    provider.addCommand(mine);
    provider.setDefaultCommandId(mine.id());
    // A user command is listed before the built-ins.
    EXPECT_EQ(provider.commands().front().name(), QStringLiteral("Mosh"));
    const QJsonDocument stored
        = QJsonDocument::fromJson(m_defaults->data(QStringLiteral("connectionCommands")).value_or(QByteArray()));
    ASSERT_TRUE(stored.isArray());
    // The stored JSON array holds only the one user command.
    EXPECT_EQ(stored.array().size(), 1) << "built-in commands are never stored";

    // After the restart, both the command and the default come back from the stored settings.
    Provider afterRestart = restarted();
    EXPECT_EQ(afterRestart.command(mine.id()), mine);
    EXPECT_EQ(afterRestart.defaultCommandId(), mine.id());

    // Deleting the default command resets the default to the variant's built-in, and the next
    // restart shows that this reset is stored too.
    afterRestart.deleteCommand(mine.id());
    EXPECT_EQ(afterRestart.defaultCommandId(), QStringLiteral("cmd_ssh_alias"));
    const Provider later = restarted();
    EXPECT_FALSE(later.command(mine.id()));
    EXPECT_EQ(later.defaultCommandId(), QStringLiteral("cmd_ssh_alias"));
}

TEST_F(ConnectionCommandsProviderTest, BuiltInsStayAndUnknownIdsAreHarmless)
{
    AppType::setCurrent(AppType::directDownload);
    Provider provider;
    // Deleting a built-in, or an id that does not exist, leaves the four commands in place.
    provider.deleteCommand(QStringLiteral("url_ssh_alias"));
    provider.deleteCommand(QStringLiteral("no-such-command"));
    EXPECT_EQ(provider.commands().size(), 4u);
    EXPECT_FALSE(provider.duplicateCommand(QStringLiteral("no-such-command")));

    // A user command stored under the fallback's id replaces it; deleting it brings the built-in back.
    const ConnectionCommand replacement(QStringLiteral("url_ssh_alias"), QStringLiteral("Mine"),
        { Part::string(QStringLiteral("ssh://")), Part(Option::hostname, {}, {}) }, true);
    // Stored under the built-in's id, the user command shadows the built-in after the restart, and
    // deleting it brings the built-in back.
    provider.addCommand(replacement);
    Provider reloaded = restarted();
    EXPECT_EQ(reloaded.fallbackCommand(), replacement);
    reloaded.deleteCommand(QStringLiteral("url_ssh_alias"));
    EXPECT_TRUE(reloaded.fallbackCommand().isPreddefined());
    EXPECT_EQ(reloaded.fallbackCommand().name(), QStringLiteral("ssh://alias"));

    // A stored default that names no command falls back instead of failing.
    reloaded.setDefaultCommandId(QStringLiteral("gone"));
    // The default id still names no command, yet the fallback is url_ssh_alias.
    EXPECT_FALSE(reloaded.command(reloaded.defaultCommandId()));
    EXPECT_EQ(reloaded.fallbackCommand().id(), QStringLiteral("url_ssh_alias"));
}

// The connector reads commands on its own thread while the settings window changes them.
TEST_F(ConnectionCommandsProviderTest, ReadsWhileChangesHappenOnAnotherThread)
{
    AppType::setCurrent(AppType::directDownload);
    Provider provider;
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };
    // The reader looks up each listed command by its id while the main thread adds and deletes
    // commands. A lookup can miss a command deleted in between, and such a miss is simply not
    // counted.
    std::thread reader([&] {
        while (!done) {
            for (const auto& command : provider.commands()) {
                if (provider.command(command.id())) {
                    ++reads;
                }
            }
        }
    });
    // Sixty additions with every even index deleted leave 30 user commands, which with the 4
    // built-ins makes the 34 checked below.
    for (int index = 0; index < 60; ++index) {
        const QString id = QStringLiteral("user-%1").arg(index);
        provider.addCommand(ConnectionCommand(id, id, { Part::string(QStringLiteral("ssh ")) }, false));
        if (index % 2 == 0) {
            provider.deleteCommand(id);
        }
    }
    // The reader stops only after every change is done, so the final count sees no changes still
    // in progress.
    done = true;
    reader.join();
    EXPECT_EQ(provider.commands().size(), 34u);
    EXPECT_GT(reads.load(), 0);
}
