/*
 * Exercises HostConnection, the value that connection commands read, built either from a
 * ConfigEntry in a Store or from a bare host name. The tests check which entry fields and keyword
 * options it takes, that its JSON form round-trips, and which malformed JSON it refuses. They also
 * check that ConnectionCommand receives values unquoted and token-expanded, the way ssh reads
 * them. The last test runs the installed ssh with -G against a temporary config to learn the
 * expanded host name, and it skips when ssh is absent.
 */
#include "Platform/Store/Store.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Network/ConnectionCommand.h"
#include "VelloranCore/Network/HostConnection.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns the top-level keys of a JSON object. QJsonObject::keys is sorted, so callers compare
// against an alphabetical list, and input that is not an object yields an empty list.
QStringList keysOf(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object().keys();
}

} // namespace

TEST(HostConnection, TakesTheEntrysValuesAndOptions)
{
    Store store;
    auto* entry = store.insert<ConfigEntry>();
    ModelTestAccess::setAlias(entry, QStringLiteral("web prod"));
    ModelTestAccess::setUser(entry, QStringLiteral("deploy"));
    ModelTestAccess::addKeyword(
        entry, Keyword::VELLORANPassword, QStringLiteral("4C1E9B5A-0000-4000-8000-000000000001"));
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANConnectionCommand, QStringLiteral("url_ssh_alias"));
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANTerminal, QStringLiteral("org.kde.konsole"));

    // With no host name set, the test expects the ssh host to be the alias's first word ("web"
    // from "web prod") and the port to default to 22. The password keyword's value comes back as
    // account().
    HostConnection connection(*entry);
    EXPECT_EQ(connection.alias(), QStringLiteral("web prod"));
    EXPECT_EQ(connection.sshHost(), QStringLiteral("web"));
    EXPECT_EQ(connection.sshPort(), 22);
    EXPECT_EQ(connection.user(), QStringLiteral("deploy"));
    EXPECT_EQ(connection.account(), QStringLiteral("4C1E9B5A-0000-4000-8000-000000000001"));
    EXPECT_EQ(connection.command(), QStringLiteral("url_ssh_alias"));
    EXPECT_EQ(connection.terminal(), QStringLiteral("org.kde.konsole"));
    EXPECT_FALSE(connection.portKnocking());
    ASSERT_TRUE(connection.entryURL());
    // entryURL must resolve through the same store back to the very entry object.
    EXPECT_EQ(store.objectWithURI(connection.entryURL()->toString()), entry);

    ModelTestAccess::setHostName(entry, QStringLiteral("10.0.0.5"));
    ModelTestAccess::setPort(entry, 2222);
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANPortKnocking, QStringLiteral("nothing to see"));
    // A fresh HostConnection is built after the edits, and the test expects it to pick up the new
    // host, port and knocking option.
    connection = HostConnection(*entry);
    EXPECT_EQ(connection.sshHost(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(connection.sshPort(), 2222);
    // An option without any recognisable key still gives an (empty) knocking setup.
    ASSERT_TRUE(connection.portKnocking());
    EXPECT_TRUE(connection.portKnocking()->openSequence().empty());
    // The test expects an option it cannot parse to fall back to a delay of 100 and to IPv4.
    EXPECT_EQ(connection.portKnocking()->delay(), 100);
    EXPECT_FALSE(connection.portKnocking()->ipv6());
    EXPECT_TRUE(connection.description().contains(QStringLiteral("10.0.0.5")));

    // Round-tripping through encoded() and fromJson must give an equal connection, with the
    // knocking setup and entry link included.
    const auto decoded = HostConnection::fromJson(connection.encoded());
    EXPECT_EQ(decoded, connection);
}

TEST(HostConnection, JsonFormIsStableAndTolerant)
{
    const HostConnection adHoc(QStringLiteral("example.org"), std::nullopt);
    // An absent port and entry link leave their keys out entirely, and an ad-hoc connection's
    // alias is its host name.
    EXPECT_EQ(adHoc.encoded(), QByteArray(R"({"alias":"example.org","hostName":"example.org"})"));
    const auto decoded = HostConnection::fromJson(adHoc.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->alias(), QStringLiteral("example.org"));
    EXPECT_EQ(decoded->hostName(), QStringLiteral("example.org"));
    EXPECT_FALSE(decoded->port());
    EXPECT_FALSE(decoded->entryURL());

    const HostConnection full(QStringLiteral("h"), 2200, PortKnockingConfiguration(QStringLiteral("open(1:udp)")));
    EXPECT_EQ(keysOf(full.encoded()),
        (QStringList { QStringLiteral("alias"), QStringLiteral("hostName"), QStringLiteral("port"),
            QStringLiteral("portKnocking") }));
    // Decoding and then re-encoding must reproduce the same bytes, which keeps the JSON form
    // stable.
    const auto again = HostConnection::fromJson(full.encoded());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->encoded(), full.encoded());
    EXPECT_EQ(again->portKnocking(), full.portKnocking());

    // Keys the decoder does not know are ignored rather than refused.
    EXPECT_TRUE(HostConnection::fromJson(QByteArray(R"({"alias":"a","future":[1,2]})")));
    // Each of these must be refused: a missing alias, fields of the wrong JSON type, a port that
    // is a string or not an integer, a knocking object the decoder does not accept, a top-level
    // array, and text that is not JSON.
    for (const char* bad : { R"({"hostName":"h"})", R"({"alias":1})", R"({"alias":"a","port":"22"})",
             R"({"alias":"a","port":2.5})", R"({"alias":"a","user":false})",
             R"({"alias":"a","portKnocking":{"openSequence":[]}})", "[]", "not json" }) {
        EXPECT_FALSE(HostConnection::fromJson(QByteArray(bad))) << bad;
    }
}

// The model keeps values as the file spells them; what a command receives is what ssh reads.
TEST(HostConnection, CommandsGetTheValuesAsSshReadsThem)
{
    Store store;
    auto* entry = store.insert<ConfigEntry>();
    ModelTestAccess::setAlias(entry, QStringLiteral("web"));
    ModelTestAccess::setUser(entry, QStringLiteral("\"john doe\""));
    ModelTestAccess::setHostName(entry, QStringLiteral("'web.example.org'"));

    const HostConnection connection(*entry);
    // The surrounding double or single quotes of the stored values are stripped for the
    // connection.
    EXPECT_EQ(connection.user(), QStringLiteral("john doe"));
    EXPECT_EQ(connection.sshHost(), QStringLiteral("web.example.org"));
    const ConnectionCommand command = ConnectionCommand::temporaryCommand({
        ConnectionCommand::Part::string(QStringLiteral("ssh ")),
        ConnectionCommand::Part(ConnectionCommand::Part::Option::user, QString(), QStringLiteral("@")),
        ConnectionCommand::Part(ConnectionCommand::Part::Option::hostname, QString(), QString()),
    });
    // The user holds a space, so the command wraps it in single quotes, while the host needs no
    // quoting.
    EXPECT_EQ(command.getCommand(connection), QStringLiteral("ssh 'john doe'@web.example.org"));
    // The stored form stays as it was.
    EXPECT_EQ(entry->user(), QStringLiteral("\"john doe\""));
}

// ssh expands the tokens of a HostName before it connects: a command gets that name, and a template of
// the user's judges it, not the "%h" as written. ssh -G says what the name is.
TEST(HostConnection, AHostNameWithTokensIsTheNameSshConnectsTo)
{
    const QString ssh = QStandardPaths::findExecutable(QStringLiteral("ssh"));
    if (ssh.isEmpty()) {
        GTEST_SKIP() << "ssh is not installed: it says what the host name is";
    }
    const QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("config"));
    const ConnectionCommand mine(QStringLiteral("m"), QStringLiteral("m"),
        { ConnectionCommand::Part::string(QStringLiteral("sh -c 'ssh ")),
            ConnectionCommand::Part(ConnectionCommand::Part::Option::hostname, QString(), QStringLiteral("'")) },
        false);
    for (const char* spelling :
        { "%h.example", "\"%h-1.example\"", "a%%b", "%%h", "fe80::1%%eth0", "%h%h", "db.%h", "plain.example" }) {
        Store store;
        auto* entry = store.insert<ConfigEntry>();
        ModelTestAccess::setAlias(entry, QStringLiteral("web prod"));
        ModelTestAccess::setHostName(entry, QString::fromUtf8(spelling));
        // The config's Host line lists both words of the alias, so asking ssh for "web" matches
        // it, and %h expands to "web" (for example, "%h.example" becomes "web.example").
        ASSERT_TRUE(TestSupport::writeFile(config, QByteArray("Host web prod\n  HostName ") + spelling + "\n"));
        QProcess resolve;
        resolve.start(ssh, { QStringLiteral("-G"), QStringLiteral("-F"), config, QStringLiteral("web") });
        ASSERT_TRUE(resolve.waitForFinished(60000));
        const QString output = QString::fromUtf8(resolve.readAllStandardOutput());
        // ssh -G prints one "hostname" line holding the name after token expansion, and that
        // captured value is what HostConnection must report.
        const QString expected = QRegularExpression(QStringLiteral("(?m)^hostname (.*)$")).match(output).captured(1);
        ASSERT_FALSE(expected.isEmpty()) << spelling;

        const HostConnection connection(*entry);
        EXPECT_EQ(connection.sshHost(), expected) << spelling;
        // A name is plain when no percent sign survives expansion, or when its only one is the
        // zone separator of "fe80::1%eth0". For example, "%%h" leaves a literal "%h" and is not
        // plain.
        const bool plain = !expected.contains(u'%') || expected == QLatin1String("fe80::1%eth0");
        // The user's template must flag exactly the names that are not plain, and must render a
        // plain one as a single shell word equal to ssh's name.
        EXPECT_EQ(mine.unsafeValue(connection).has_value(), !plain) << spelling;
        if (plain) {
            EXPECT_EQ(mine.getShellCommand(connection)->values, QStringList { expected }) << spelling;
        }
    }
}
