#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Network/ConnectionCommand.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "VelloranCore/Network/HostConnection.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

using Part = ConnectionCommand::Part;
using Option = ConnectionCommand::Part::Option;
using Provider = ConnectionCommandsProvider;

namespace {

HostConnection host(const char* json)
{
    const auto connection = HostConnection::fromJson(QByteArray(json));
    EXPECT_TRUE(connection.has_value()) << json;
    return connection.value_or(HostConnection(QStringLiteral("x"), std::nullopt));
}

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
const ConnectionCommand withPassword(QStringLiteral("e"), QStringLiteral("e"),
    { Part::string(QStringLiteral("connect ")), Part(Option::passwordID, QStringLiteral("--id="), QStringLiteral(" ")),
        Part(Option::hostname, {}, {}) },
    false);

} // namespace

struct RenderCase {
    const char* name;
    const ConnectionCommand* command;
    const char* host;
    const char* rendered; // nullptr: refused
};

class ConnectionCommandRender : public ::testing::TestWithParam<RenderCase> { };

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
    EXPECT_EQ(urlHostname.getCommand(spaced), QStringLiteral("ssh://h%20st"));
    EXPECT_FALSE(urlHostname.getURL(spaced));
}

// A second interpreter behind a template of the user's (bash -c, su -c, tmux, python3 -c…) reads a
// value anew: a value with characters a shell reads as code is never handed to such a template, by
// OpenSSH's own sets for user and host names. The predefined commands pass each value to ssh as one
// word and keep every value.
TEST(ConnectionCommand, AUserTemplateNeverGetsAValueThatAShellReadsAsCode)
{
    const struct {
        const char* value;
        bool refusedAsUser;
        bool refusedAsHost;
    } cases[] = {
        { "alice", false, false },
        { "alice@corp", false, false },
        { "web-1.example", false, false },
        { "fe80::1%eth0", false, false },
        { "u$(touch x)", true, true },
        { "u`id`", true, true },
        { "it's", true, true },
        { "say\"hi", true, true },
        { "a;id", true, true },
        { "a&id", true, true },
        { "a|id", true, true },
        { "a<b", true, true },
        { "a>b", true, true },
        { "a{b}", true, true },
        { "a\tb", true, true },
        { "a\nid", true, true },
        { "a\x1b[2J", true, true },
        { "a\x7f", true, true },
        { "-oProxyCommand=id", true, true },
        { "a -oProxyCommand=id", true, true },
        { "a\\", true, true },
        // Only in host names and the other values.
        { "$HOME", false, true },
        { "a\\b", false, true },
        { "a,b", false, true },
        { "Domain User", false, true },
    };
    const HostConnection plain = host(R"({"alias":"w","hostName":"h","user":"u"})");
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
    for (const ConnectionCommand& command : templates) {
        EXPECT_FALSE(command.unsafeValue(plain));
        EXPECT_TRUE(command.getShellCommand(plain));
        for (const auto& entry : cases) {
            const QString value = QString::fromUtf8(entry.value);
            QJsonObject asUser { { "alias", "w" }, { "hostName", "h" }, { "user", value } };
            QJsonObject asHost { { "alias", "w" }, { "hostName", value }, { "user", "u" } };
            QJsonObject asAlias { { "alias", value }, { "hostName", "h" }, { "user", "u" } };
            for (const auto& [fields, refused, option] : { std::tuple(asUser, entry.refusedAsUser, Option::user),
                     std::tuple(asHost, entry.refusedAsHost, Option::hostname),
                     std::tuple(asAlias, entry.refusedAsHost, Option::alias) }) {
                // An alias is its first name, up to a blank.
                if (option == Option::alias
                    && (!command.hasOption(Option::alias) || value.contains(u' ') || value.contains(u'\t'))) {
                    continue;
                }
                const HostConnection connection = *HostConnection::fromJson(fields);
                const auto unsafe = command.unsafeValue(connection);
                EXPECT_EQ(unsafe.has_value(), refused) << command.name().toStdString() << ": " << entry.value;
                EXPECT_EQ(command.getShellCommand(connection).has_value(), !refused)
                    << command.name().toStdString() << ": " << entry.value;
                if (unsafe) {
                    EXPECT_EQ(unsafe->option, option) << entry.value;
                    EXPECT_EQ(unsafe->value, value) << entry.value;
                }
                // The predefined commands pass it to ssh as one word.
                const ConnectionCommand& predefined = option == Option::alias ? predefinedAlias : predefinedHostname;
                EXPECT_FALSE(predefined.unsafeValue(connection)) << entry.value;
                if (!value.startsWith(u'-')) {
                    EXPECT_TRUE(predefined.getShellCommand(connection)) << entry.value;
                }
            }
        }
    }
    // A URL encodes every value, and a value the template does not use is none of its business.
    EXPECT_FALSE(urlHostname.unsafeValue(host(R"x({"alias":"w","hostName":"h","user":"u$(id)"})x")));
    EXPECT_FALSE(cmdAlias.unsafeValue(host(R"x({"alias":"w","hostName":"h;id","user":"u$(id)"})x")));
    EXPECT_EQ(templates[1].templateText(), QStringLiteral("tmux new-session -s {alias} 'ssh {user}@{hostname}'"));
}

TEST(ConnectionCommand, LineBreaksInTheCommandsOwnTextAreFound)
{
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
    EXPECT_FALSE(cmdHostname.holdsLineBreak());
}

TEST(ConnectionCommand, UrlOnlyForUrlCommandsAndWrapperOnlyWithoutPasswordPart)
{
    const auto withAccount = host(R"({"alias":"w","account":"ACC"})");
    const auto withoutAccount = host(R"({"alias":"w"})");
    EXPECT_FALSE(cmdAlias.getURL(withAccount));
    EXPECT_TRUE(urlAlias.getURL(withAccount));

    EXPECT_TRUE(cmdAlias.useConnectWrapper(withAccount));
    EXPECT_FALSE(cmdAlias.useConnectWrapper(withoutAccount));
    EXPECT_FALSE(withPassword.useConnectWrapper(withAccount));
    EXPECT_TRUE(cmdHostname.hasOption(Option::user));
    EXPECT_FALSE(cmdAlias.hasOption(Option::user));

    const auto temporary = ConnectionCommand::temporaryCommand({ Part::string(QStringLiteral("ssh-copy-id ")) });
    EXPECT_TRUE(temporary.isPreddefined());
    EXPECT_FALSE(temporary.isURL());
    EXPECT_TRUE(temporary.id().isEmpty());
    EXPECT_EQ(temporary.getCommand(withAccount), QStringLiteral("ssh-copy-id "));
}

TEST(ConnectionCommand, JsonFormKeepsEveryKeyAndRefusesUnknownOptions)
{
    const QJsonObject json = cmdHostname.toJson();
    EXPECT_EQ(json.keys(),
        (QStringList { QStringLiteral("id"), QStringLiteral("isPreddefined"), QStringLiteral("isURL"),
            QStringLiteral("name"), QStringLiteral("parts") }));
    EXPECT_EQ(ConnectionCommand::fromJson(json), cmdHostname);

    QJsonObject unknownOption = json;
    unknownOption[QStringLiteral("parts")]
        = QJsonArray { QJsonObject { { "option", "shell" }, { "prefix", "" }, { "suffix", "" } } };
    EXPECT_FALSE(ConnectionCommand::fromJson(unknownOption));
    for (const char* key : { "id", "name", "parts", "isURL", "isPreddefined" }) {
        QJsonObject missing = json;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(ConnectionCommand::fromJson(missing)) << key;
    }
}

class ConnectionCommandsProviderTest : public ::testing::Test {
protected:
    void SetUp() override { reopenSettings(); }
    void TearDown() override
    {
        Settings::setManager(nullptr);
        AppType::setCurrent(std::nullopt);
    }

    // Settings over the test's own file, read afresh as after a restart.
    void reopenSettings()
    {
        if (m_defaults) {
            Settings::manager().synchronize();
        }
        m_defaults = std::make_shared<UserDefaults>(m_home.filePath(QStringLiteral("settings.conf")));
        Settings::setManager(std::make_shared<Settings>(m_defaults));
    }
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
    EXPECT_EQ(names(direct),
        (QStringList { QStringLiteral("ssh alias"), QStringLiteral("ssh user@hostname -p port"),
            QStringLiteral("ssh://alias"), QStringLiteral("ssh://user@hostname:port") }));
    EXPECT_EQ(direct.defaultCommandId(), QStringLiteral("cmd_ssh_alias"));
    EXPECT_TRUE(direct.command(QStringLiteral("cmd_ssh_hostname")));

    AppType::setCurrent(AppType::appStore);
    const Provider sandboxed;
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
    EXPECT_EQ(provider.commands().front().name(), QStringLiteral("Mosh"));
    const QJsonDocument stored
        = QJsonDocument::fromJson(m_defaults->data(QStringLiteral("connectionCommands")).value_or(QByteArray()));
    ASSERT_TRUE(stored.isArray());
    EXPECT_EQ(stored.array().size(), 1) << "built-in commands are never stored";

    Provider afterRestart = restarted();
    EXPECT_EQ(afterRestart.command(mine.id()), mine);
    EXPECT_EQ(afterRestart.defaultCommandId(), mine.id());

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
    provider.deleteCommand(QStringLiteral("url_ssh_alias"));
    provider.deleteCommand(QStringLiteral("no-such-command"));
    EXPECT_EQ(provider.commands().size(), 4u);
    EXPECT_FALSE(provider.duplicateCommand(QStringLiteral("no-such-command")));

    // A user command stored under the fallback's id replaces it; deleting it brings the built-in back.
    const ConnectionCommand replacement(QStringLiteral("url_ssh_alias"), QStringLiteral("Mine"),
        { Part::string(QStringLiteral("ssh://")), Part(Option::hostname, {}, {}) }, true);
    provider.addCommand(replacement);
    Provider reloaded = restarted();
    EXPECT_EQ(reloaded.fallbackCommand(), replacement);
    reloaded.deleteCommand(QStringLiteral("url_ssh_alias"));
    EXPECT_TRUE(reloaded.fallbackCommand().isPreddefined());
    EXPECT_EQ(reloaded.fallbackCommand().name(), QStringLiteral("ssh://alias"));

    // A stored default that names no command falls back instead of failing.
    reloaded.setDefaultCommandId(QStringLiteral("gone"));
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
    std::thread reader([&] {
        while (!done) {
            for (const auto& command : provider.commands()) {
                if (provider.command(command.id())) {
                    ++reads;
                }
            }
        }
    });
    for (int index = 0; index < 60; ++index) {
        const QString id = QStringLiteral("user-%1").arg(index);
        provider.addCommand(ConnectionCommand(id, id, { Part::string(QStringLiteral("ssh ")) }, false));
        if (index % 2 == 0) {
            provider.deleteCommand(id);
        }
    }
    done = true;
    reader.join();
    EXPECT_EQ(provider.commands().size(), 34u);
    EXPECT_GT(reads.load(), 0);
}
