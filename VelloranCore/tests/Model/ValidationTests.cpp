/*
 * Checks whether a config entry can be used to open a connection or to run an availability check,
 * and which messages it reports when it cannot. Each test builds entries with the fixture's
 * helpers and changes their fields through ModelTestAccess. It then compares the validation
 * result's isValid flag and its errors list with literal text. The fixture sets the app variant to
 * direct download for every test. On teardown it clears that variant and removes any
 * connection-command options resolver, because both are process-wide and would otherwise carry
 * over into later tests.
 */
#include "ModelFixture.h"

#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Utils.h"
#include "tests/support/ModelTestAccess.h"

namespace {

class ValidationTest : public ModelFixture {
protected:
    ValidationTest() { AppType::setCurrent(AppType::directDownload); }
    ~ValidationTest() override
    {
        AppType::setCurrent(std::nullopt);
        // Tests that install their own resolver, such as the HostName and user-name tests, rely on
        // this reset so that the next test starts again from the default command's options.
        ConfigEntry::setConnectionCommandOptionsResolver(nullptr);
    }
};

// Each alias maps to its full list of errors, in the order they are reported. One alias can fail
// more than one check: 'a?b@c' gets both the wildcard message and the '@' message. Blanks and tabs
// only separate patterns, so 'web prod' and 'web\tprod*' pass.
TEST_F(ValidationTest, AliasChecksReportEachProblem)
{
    struct Case {
        QString alias;
        QStringList errors;
    };
    const QList<Case> cases = {
        { "web", {} },
        { "web prod", {} },
        { "web\tprod*", {} },
        { "web-*", { "Alias cannot contains matching characters '*' or '?'" } },
        { "a?b@c",
            { "Alias cannot contains matching characters '*' or '?'",
                "Alias contains '@' that collide with 'user@host' ssh url notation." } },
        { "!old", { "Host is configured as negated entry (alias has prefix '!')" } },
        { "-x", { "Alias '-x' begins with character '-'. This character is not allowed in ssh connection string." } },
        { "~x", { "Alias '~x' begins with character '~'. This character is not allowed in ssh connection string." } },
        { "we/b", { "Alias 'we/b' contains character '/' that is not allowed in ssh connection string." } },
    };
    for (const Case& c : cases) {
        ConfigEntry* entry = host(c.alias);
        const auto result = entry->validateForConnection();
        // isValid must agree with an empty error list, so a result that reports errors but still
        // claims to be valid, or the reverse, fails. The alias is streamed so that a failure names
        // its case.
        EXPECT_EQ(result.isValid, c.errors.isEmpty()) << qPrintable(c.alias);
        EXPECT_EQ(result.errors, c.errors) << qPrintable(c.alias);
    }
}

// Groups and the global entry are refused with no message at all. For a host, the kind, template
// and disabled checks win over the alias checks: '*' would otherwise report the wildcard error.
TEST_F(ValidationTest, KindStateAndTemplateComeFirst)
{
    EXPECT_EQ(group("g")->validateForConnection(), (ConfigEntry::ValidationResult { false, {} }));
    EXPECT_EQ(
        GlobalConfigEntry::insertInto(store)->validateForConnection(), (ConfigEntry::ValidationResult { false, {} }));
    ConfigEntry* templateEntry = host("*");
    ModelTestAccess::addKeyword(templateEntry, Keyword::VELLORANTemplate, "yes");
    EXPECT_EQ(
        templateEntry->validateForConnection().errors, QStringList({ "This configuration is marked as a template." }));
    ModelTestAccess::setInactive(templateEntry, true);
    // Once the entry is inactive, the disabled message replaces the template message rather than
    // being added to it.
    EXPECT_EQ(templateEntry->validateForConnection().errors, QStringList({ "This configuration is disabled." }));
    // An empty alias reports only 'Alias is empty' and none of the per-character messages.
    EXPECT_EQ(host("")->validateForConnection().errors, QStringList({ "Alias is empty" }));
}

TEST_F(ValidationTest, AHostNameUsedByTheCommandMakesTheAliasIrrelevant)
{
    // 'a*' is a pattern, so any command that renders the alias cannot use this entry, even though
    // it has a HostName.
    ConfigEntry* entry = host("a*");
    ModelTestAccess::setHostName(entry, QStringLiteral("a.example"));
    EXPECT_FALSE(entry->canBeUsedForConnection()) << "the default command uses the alias";
    // The resolver maps a command id to the options that command uses. 'by-host' uses the hostname
    // and not the alias; every other id, and no id at all, uses only the alias.
    ConfigEntry::setConnectionCommandOptionsResolver([](const std::optional<QString>& id) {
        return id == u"by-host" ? QStringList { "string", "user", "hostname", "port" } : QStringList { "alias" };
    });
    // Adding the keyword selects the command. Because that command's options include a hostname
    // but no alias, the wildcard alias stops blocking the connection.
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANConnectionCommand, "by-host");
    EXPECT_EQ(entry->connectionCommandId(), QStringLiteral("by-host"));
    EXPECT_TRUE(entry->canBeUsedForConnection());
    // A HostName made only of blanks counts as absent, so the alias is needed again and the check
    // fails once more.
    ModelTestAccess::setHostName(entry, QStringLiteral("  "));
    EXPECT_FALSE(entry->canBeUsedForConnection());
}

TEST_F(ValidationTest, AnyUserNameCanConnectInEitherTerminal)
{
    // Commands take the user as one argument and URLs percent-encode it: no character is refused.
    ConfigEntry::setConnectionCommandOptionsResolver([](const std::optional<QString>&) {
        return QStringList { "user", "hostname" };
    });
    ConfigEntry* entry = host("web");
    // The terminals are tried one at a time. The keyword is removed at the end of the loop body,
    // so the next pass has only its own terminal set.
    for (const QString& terminal : { gnomeTerminalDesktopId, konsoleDesktopId }) {
        ModelTestAccess::addKeyword(entry, Keyword::VELLORANTerminal, terminal);
        // An '@', a blank and a backslash: each of these would be refused if the user name were
        // checked like an alias.
        for (const QString& user : { QStringLiteral("a@b.c"), QStringLiteral("a b"), QStringLiteral("DOMAIN\\me") }) {
            ModelTestAccess::setUser(entry, user);
            EXPECT_TRUE(entry->validateForConnection().isValid) << terminal.toStdString() << " " << user.toStdString();
        }
        ModelTestAccess::removeKeyValue(entry, entry->getAppOptionKeyValue(Keyword::VELLORANTerminal));
    }
}

TEST_F(ValidationTest, TheSandboxedVariantUsesTheNarrowCharacterSet)
{
    // Overrides the fixture's direct-download variant for this test only; the destructor clears it
    // again.
    AppType::setCurrent(AppType::appStore);
    ConfigEntry* entry = host("web_1");
    // With no terminal keyword set, '_' in the alias is accepted. Only the Konsole check in this
    // variant refuses it.
    EXPECT_TRUE(entry->canBeUsedForConnection()) << "only the stricter terminal checks the set";
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANTerminal, konsoleDesktopId);
    EXPECT_EQ(entry->validateForConnection().errors,
        QStringList(
            { "Alias 'web_1' contains character '_' that is not allowed in ssh connection string in Konsole." }));
}

TEST_F(ValidationTest, AvailabilityChecksNeedAHostThatMakesAUrl)
{
    // A group passes the availability check while the global entry fails it. After that, each host
    // case pairs an alias and an optional HostName with the errors expected.
    EXPECT_TRUE(group("g")->canBeUsedForAvailabilityCheck());
    EXPECT_FALSE(GlobalConfigEntry::insertInto(store)->canBeUsedForAvailabilityCheck());
    struct Case {
        QString alias;
        std::optional<QString> hostName;
        QStringList errors;
    };
    // When a HostName is present, it is what gets checked: 'web w' passes with a HostName, but
    // 'web prod' without one is refused for naming several hosts. Patterns are refused even with a
    // HostName, as 'vpn-*' shows. The tab in 'web\t!old' appears as a blank in the message.
    const QList<Case> cases = {
        { "web", std::nullopt, {} },
        { "web", "10.0.0.1", {} },
        { "web w", "web.example", {} },
        { "*.corp", std::nullopt, { "Host '*.corp' is a pattern for many hosts, not one host that can be checked." } },
        { "vpn-*", "vpn.example", { "Host 'vpn-*' is a pattern for many hosts, not one host that can be checked." } },
        { "db? web", std::nullopt,
            { "Host 'db? web' is a pattern for many hosts, not one host that can be checked." } },
        { "web\t!old", std::nullopt,
            { "Host 'web !old' is a pattern for many hosts, not one host that can be checked." } },
        { "web prod", std::nullopt,
            { "Host 'web prod' names several hosts: give it a HostName to check the host they reach." } },
        // The host ssh reads, without the file's quotes.
        { "quoted", "\"web.example\"", {} },
        { "files", "\"my host\"", { "Host 'my host' cannot be converted to ssh url availability check." } },
        { "---", std::nullopt, { "Host '---' cannot be converted to ssh url availability check." } },
    };
    for (const Case& c : cases) {
        ConfigEntry* entry = host(c.alias);
        // setHostName takes an optional, so a std::nullopt case leaves the entry with no HostName.
        ModelTestAccess::setHostName(entry, c.hostName);
        const auto result = entry->validateForAvailabilityCheck();
        EXPECT_EQ(result.errors, c.errors) << c.alias.toStdString();
        EXPECT_EQ(result.isValid, c.errors.isEmpty()) << c.alias.toStdString();
    }
}

TEST_F(ValidationTest, ConnectionAccessors)
{
    ConfigEntry* entry = host("web prod");
    // With no HostName, sshHost is the first pattern of the alias, and the port defaults to 22.
    EXPECT_EQ(entry->sshHost(), QStringLiteral("web"));
    EXPECT_EQ(entry->sshPort(), 22);
    ModelTestAccess::setAlias(entry, "web\tprod");
    EXPECT_EQ(entry->sshHost(), QStringLiteral("web")) << "patterns may be separated by tabs";
    ModelTestAccess::setHostName(entry, QStringLiteral("10.0.0.1"));
    ModelTestAccess::setPort(entry, 2222);
    EXPECT_EQ(entry->sshHost(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(entry->sshPort(), 2222);
    // The entry has no terminal keyword, so terminalDesktopId follows the terminal chosen in the
    // settings.
    Settings::manager().setSshTerminal(gnomeTerminalDesktopId);
    EXPECT_EQ(entry->terminalDesktopId(), gnomeTerminalDesktopId);

    // Setting empty text on an entry that has no port knocking must not add an empty key.
    ModelTestAccess::setPortKnockingText(entry, QString());
    EXPECT_EQ(entry->getAppOptionKeyValue(Keyword::VELLORANPortKnocking), nullptr)
        << "nothing to remove, nothing added";
    ModelTestAccess::setPortKnockingText(entry, QStringLiteral("open(1:tcp) delay(100) ip(4)"));
    EXPECT_EQ(entry->portKnockingText(), QStringLiteral("open(1:tcp) delay(100) ip(4)"));
    // A second text replaces the first in place: the app options group still holds exactly one key
    // value.
    ModelTestAccess::setPortKnockingText(entry, QStringLiteral("open(2:udp) delay(100) ip(6)"));
    EXPECT_EQ(entry->optionGroups().value(KeywordGroup::appOptions)->keyValues().size(), 1);
    // Empty text removes the key, so both the accessor and the lookup come back empty afterwards.
    ModelTestAccess::setPortKnockingText(entry, QString());
    EXPECT_FALSE(entry->portKnockingText());
    EXPECT_EQ(entry->getAppOptionKeyValue(Keyword::VELLORANPortKnocking), nullptr);
}

} // namespace
