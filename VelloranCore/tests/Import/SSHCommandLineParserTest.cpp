#include "VelloranCore/Files/SSHCommandLineParser.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/Keyword.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString importedText(const SSHCommandLineParser& parser, Store& store)
{
    ConfigEntry* entry = store.insert<ConfigEntry>();
    parser.updateConfigEntry(*entry);
    QString text;
    entry->appendToContent(text);
    return text;
}

QStringList entryOptions(const SSHCommandLineParser& parser)
{
    Store store;
    ConfigEntry* entry = store.insert<ConfigEntry>();
    parser.updateConfigEntry(*entry);
    QStringList options;
    for (const KeyValueGroup* group : entry->keyValueGroups()) {
        for (const KeyValue* option : group->keyValues()) {
            options.append(option->key() + u' ' + option->value().value_or(QString()));
        }
    }
    return options;
}

AppError parseFailure(const QString& command)
{
    try {
        SSHCommandLineParser parser(command);
    } catch (const AppError& error) {
        return error;
    }
    ADD_FAILURE() << "no error for " << qPrintable(command);
    return AppError::genericError(QString());
}

TEST(SSHCommandLineParserTest, PreviewOfHostUserPortAndOption)
{
    SSHCommandLineParser parser(QStringLiteral("ssh -p 2222 -A admin@db1"));
    EXPECT_EQ(parser.description(),
        QStringLiteral("# Parsed from command line:\n# ssh -p 2222 -A admin@db1\nHost db1\n\tHostName db1\n"
                       "\tUser admin\n\tPort 2222\n\tForwardAgent yes"));
    SSHCommandLineParser none(QStringLiteral("ssh -A"));
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.description().contains(QStringLiteral("\nHost Cannot be parsed\tForwardAgent yes")));
}

TEST(SSHCommandLineParserTest, Destinations)
{
    const struct {
        const char* command;
        const char* host;
        const char* user;
        std::optional<int> port;
    } cases[] = {
        { "admin@db1", "db1", "admin", std::nullopt },
        { "ssh", "ssh", nullptr, std::nullopt },
        { "  ssh\t-p 2200 db1  ", "db1", nullptr, 2200 },
        { "ssh -l root -p 22 db1", "db1", "root", 22 },
        { "ssh -l root bob@db1", "db1", "root", std::nullopt },
        { "ssh bob@db1 -l root", "db1", "bob", std::nullopt },
        { "ssh a@b@db1", "db1", "a@b", std::nullopt },
        { "ssh -F cfg db1", "db1", nullptr, std::nullopt },
        { "ssh ssh://user@host:2200", "host", "user", 2200 },
        { "ssh ssh://[::1]:2200/", "::1", nullptr, 2200 },
        { "ssh -p 7 ssh://user@host:2200", "host", "user", 7 },
        { "ssh -o User=bob -o Port=2022 alias1", "alias1", "bob", 2022 },
    };
    for (const auto& c : cases) {
        SSHCommandLineParser parser(QString::fromUtf8(c.command));
        ASSERT_TRUE(parser.isValid()) << c.command;
        EXPECT_EQ(parser.host->hostName, QString::fromUtf8(c.host)) << c.command;
        EXPECT_EQ(parser.host->user, c.user ? std::optional(QString::fromUtf8(c.user)) : std::nullopt) << c.command;
        EXPECT_EQ(parser.port, c.port) << c.command;
    }
}

TEST(SSHCommandLineParserTest, CommentKeepsWhatHasNoConfigurationForm)
{
    SSHCommandLineParser parser(QStringLiteral("ssh -F cfg -Z -f db1 -v uptime -la"));
    EXPECT_EQ(parser.comment,
        QStringLiteral("Parsed from command line:\nssh -F cfg -Z -f db1 -v uptime -la\nUnparsed option: -Z\n"
                       "Unparsed option: uptime\nUnparsed option: -la\nUnparsed option: -F cfg\n"
                       "Unparsed option: -f"));
    EXPECT_EQ(parser.host->user, std::nullopt);
}

TEST(SSHCommandLineParserTest, Errors)
{
    EXPECT_EQ(parseFailure(QString()).kind(), AppError::Case::noInputCommandForParse);
    const AppError badPort = parseFailure(QStringLiteral("ssh -p abc db1"));
    EXPECT_EQ(badPort.kind(), AppError::Case::commandLineParseError);
    EXPECT_EQ(badPort.message(), QStringLiteral("Invalid value(s) for option -p: abc, db1"));
    EXPECT_EQ(parseFailure(QStringLiteral("ssh -p 70000 db1")).message(),
        QStringLiteral("Invalid value(s) for option -p: 70000"));
    QString withNul = QStringLiteral("ssh db1 ");
    withNul.append(QChar(0));
    withNul.append(QStringLiteral("x"));
    const QStringList refused = { QStringLiteral("ssh db1\nProxyCommand evil"), QStringLiteral("ssh db1\r x"),
        QStringLiteral("ssh -o 'User=a\rb' db1"), withNul };
    for (const QString& command : refused) {
        EXPECT_EQ(parseFailure(command).kind(), AppError::Case::commandLineParseError) << qPrintable(command);
    }
}

TEST(SSHCommandLineParserTest, SplitsLikeAShell)
{
    EXPECT_EQ(splitCommandLine(QStringLiteral(R"(ssh  -o 'ProxyCommand nc %h %p' "a b"c d\ e "x\"y" '')")),
        (QStringList { "ssh", "-o", "ProxyCommand nc %h %p", "a bc", "d e", "x\"y", "" }));
    EXPECT_EQ(splitCommandLine(QStringLiteral("a\t\"b c")), (QStringList { "a", "b c" }));
}

TEST(SSHCommandLineParserTest, ForwardingArguments)
{
    const struct {
        const char* forward;
        bool remote;
        const char* value;
    } cases[] = {
        { "8080:localhost:80", false, "8080 localhost:80" },
        { "127.0.0.1:8080:localhost:80", false, "127.0.0.1:8080 localhost:80" },
        { "[::1]:8080:host:80", false, "[::1]:8080 host:80" },
        { "8080:[::1]:80", false, "8080 [::1]:80" },
        { "8080:/path/to.sock", false, "8080 /path/to.sock" },
        { "/local.sock:host:80", false, "/local.sock host:80" },
        { "/r.sock:/l.sock", true, "/r.sock /l.sock" },
        { "9000", true, "9000" },
        { "127.0.0.1:9000", true, "127.0.0.1:9000" },
        { "8080", false, nullptr },
        { "8080:host", false, nullptr },
        { "a:b:c:d:e", false, nullptr },
        { "[::1:8080:host:80", false, nullptr },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forwardingValue(QString::fromUtf8(c.forward), c.remote),
            c.value ? std::optional(QString::fromUtf8(c.value)) : std::nullopt)
            << c.forward;
    }
}

TEST(SSHCommandLineParserTest, FlagsAndOptionsInTheEntry)
{
    const struct {
        const char* command;
        QStringList options;
    } cases[] = {
        { "ssh -M h", { "ControlMaster yes" } },
        { "ssh -MM h", { "ControlMaster ask" } },
        { "ssh -MMM h", { "ControlMaster yes" } },
        { "ssh -k h", {} },
        { "ssh -2 h", {} },
        { "ssh -K -k h", { "GSSAPIAuthentication yes", "GSSAPIDelegateCredentials no" } },
        { "ssh -k -K h", { "GSSAPIAuthentication yes", "GSSAPIDelegateCredentials yes" } },
        { "ssh -A -o ForwardAgent=no h", { "ForwardAgent yes", "ForwardAgent no" } },
        { "ssh -o LogLevel=ERROR -q h", { "LogLevel QUIET", "LogLevel ERROR" } },
        { "ssh -oSetEnv=FOO=bar h", { "SetEnv FOO=bar" } },
        { "ssh -o 'SetEnv FOO=\"a b\"' h", { "SetEnv FOO=\"a b\"" } },
        { "ssh -o 'ProxyCommand ssh -W %h:%p gw | tee /dev/null' h",
            { "ProxyCommand ssh -W %h:%p gw | tee /dev/null" } },
        { "ssh -o \"ServerAliveInterval \\\"30\\\"\" h", { "ServerAliveInterval 30" } },
        { "ssh -o NoSuchOption=1 h", {} },
        { "ssh -i '/my keys/id' -i /k2 h", { "IdentityFile /my keys/id", "IdentityFile /k2" } },
        { "ssh -S '/tmp/a b' h", { "ControlPath /tmp/a b" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entryOptions(SSHCommandLineParser(QString::fromUtf8(c.command))), c.options) << c.command;
    }
    SSHCommandLineParser preview(QStringLiteral("ssh -2 h"));
    EXPECT_TRUE(preview.description().endsWith(QStringLiteral("\n\tProtocol 2")));
}

TEST(SSHCommandLineParserTest, IdentityFileWithBlankIsQuotedOnce)
{
    Store store;
    const QString text = importedText(SSHCommandLineParser(QStringLiteral("ssh -i '/my keys/id' h")), store);
    EXPECT_TRUE(text.contains(QStringLiteral("\tIdentityFile \"/my keys/id\"\n"))) << qPrintable(text);
}

// What the created entry means to ssh must be what the command line means to it.
class SSHCommandLineOracleTest : public ::testing::TestWithParam<const char*> {
protected:
    static QByteArray sshConfig(const QStringList& arguments)
    {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("ssh"), QStringList { "-G" } + arguments);
        process.waitForFinished(30000);
        return process.exitCode() == 0 ? process.readAllStandardOutput()
                                       : QByteArray("failed: ") + process.readAllStandardError();
    }
};

TEST_P(SSHCommandLineOracleTest, EntryMeansWhatTheCommandMeans)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty()) {
        GTEST_SKIP() << "ssh is not installed";
    }
    TestSupport::TempHome home;
    QTemporaryDir dir;
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath(QStringLiteral("k")), "key"));
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath(QStringLiteral("my k")), "key"));
    const QString command = QString::fromUtf8(GetParam()).replace(QStringLiteral("{dir}"), dir.path());

    SSHCommandLineParser parser(command);
    ASSERT_TRUE(parser.isValid());
    Store store;
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(TestSupport::writeFile(config, importedText(parser, store).toUtf8()));

    const QByteArray expected = sshConfig(QStringList { "-F", "/dev/null" } + splitCommandLine(command).mid(1));
    const QByteArray actual = sshConfig({ "-F", config, parser.host->hostName });
    EXPECT_EQ(actual, expected) << qPrintable(TestSupport::readFile(config));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SSHCommandLineOracleTest,
    ::testing::Values("ssh -p 2222 -i {dir}/k -L 8080:localhost:80 -o ServerAliveInterval=30 -J jump user@host",
        "ssh -l user host", "ssh -p2222 -luser host", "ssh -oServerAliveInterval=15 -oSetEnv=FOO=bar host",
        "ssh -o 'SetEnv FOO=\"a b\"' host", "ssh -vAX host", "ssh -4 host", "ssh -6 host", "ssh ssh://user@host:2200",
        "ssh host ls -la", "ssh host -p 2222 ls -la", "ssh -A -a host", "ssh -a -A host", "ssh -X -x host",
        "ssh -Y -x host", "ssh -vvv host", "ssh -vv host", "ssh -q -o LogLevel=ERROR host",
        "ssh -o LogLevel=ERROR -q host", "ssh -tt host", "ssh -T -t host", "ssh -N host", "ssh -N -t host",
        "ssh -t -N host", "ssh -o StdinNull=yes -o SessionType=none host",
        "ssh -L '[::1]:8080:host:80' -L 8080:/path/to.sock -R /r.sock:/l.sock -R 9000 -D 1080 -D 1081 host",
        "ssh -l a b@host", "ssh b@host -l a", "ssh -K -k host", "ssh -k -K host",
        "ssh -C -g -c aes128-ctr -m hmac-sha2-256 -e none -b 127.0.0.1 -S {dir}/ctl -M host",
        "ssh -o User=bob -o Port=2022 -o HostName=real.example alias1", "ssh -i '{dir}/my k' -i {dir}/k host",
        "ssh -o 'ProxyCommand ssh -W %h:%p gw' host", "ssh -E {dir}/log host"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::to_string(info.index); });

} // namespace
