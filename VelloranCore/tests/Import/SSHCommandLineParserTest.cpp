/*
 * Tests turning a pasted ssh command into a configuration entry. SSHCommandLineParser splits the
 * command as a shell would, reads the destination, user, port and options, and throws AppError on
 * bad or unsafe input. SSHCommandImport::createHost then builds a Host entry from the parser in a
 * new ConfigFile. The helpers imported, importedText and entryOptions run that import for the
 * tests. The oracle test writes the entry to a file and checks that `ssh -G` prints the same
 * settings for the entry as for the original command line. Tests that run ssh are skipped when no
 * ssh executable is found.
 */
#include "VelloranCore/Files/SSHCommandLineParser.h"

#include "VelloranCore/Edit/SSHCommandImport.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The entry the import makes in a new document. Lines ssh must judge are asked of it as the dialog asks,
// or taken as they are when only the entry's shape matters.
ConfigEntry* imported(ConfigFile& document, const SSHCommandLineParser& parser, bool askSsh)
{
    document.initWithType(QStringLiteral("SSH Config File"));
    QStringList judged;
    ConfigEntry* entry = nullptr;
    // createHost may stop with a result whose sshLine asks for a line to be judged by ssh. The
    // caller adds that line to judged and calls again, as the dialog does.
    EntryEdit::Result result = SSHCommandImport::createHost(document, nullptr, parser, judged, &entry);
    // The loop ends when no line is asked for, or when the asked line is already in judged, so the
    // same request cannot repeat forever.
    while (result.sshLine && !judged.contains(*result.sshLine)) {
        if (askSsh) {
            // With askSsh set, every line the import asks about must get no refusal from ssh.
            const std::optional<QString> refusal = ConfigValueCheck::sshVerdict(*result.sshLine);
            EXPECT_FALSE(refusal.has_value())
                << qPrintable(*result.sshLine) << ": " << qPrintable(refusal.value_or(""));
        }
        judged.append(*result.sshLine);
        result = SSHCommandImport::createHost(document, nullptr, parser, judged, &entry);
    }
    EXPECT_TRUE(result.done()) << qPrintable(result.refusal) << qPrintable(result.sshLine.value_or(QString()));
    // Returns nullptr when the import did not finish, so callers get empty text or no options.
    return result.done() ? entry : nullptr;
}

QString importedText(const SSHCommandLineParser& parser)
{
    ConfigFile document;
    QString text;
    if (const ConfigEntry* entry = imported(document, parser, true)) {
        text = document.entryText(*entry);
    }
    return text;
}

QStringList entryOptions(const SSHCommandLineParser& parser)
{
    ConfigFile document;
    QStringList options;
    if (const ConfigEntry* entry = imported(document, parser, false)) {
        for (const KeyValueGroup* group : entry->keyValueGroups()) {
            for (const KeyValue* option : group->keyValues()) {
                // Each option becomes "key value"; an option without a value gives the key
                // followed by a single blank.
                options.append(option->key() + u' ' + option->value().value_or(QString()));
            }
        }
    }
    return options;
}

// Returns the AppError thrown while the parser is constructed. When nothing is thrown it records a
// test failure and returns a placeholder error.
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
    // The preview opens with the original command as comment lines, then writes the Host block
    // with one option per tab-indented line.
    EXPECT_EQ(parser.description(),
        QStringLiteral("# Parsed from command line:\n# ssh -p 2222 -A admin@db1\nHost db1\n\tHostName db1\n"
                       "\tUser admin\n\tPort 2222\n\tForwardAgent yes"));
    // With no destination the parser is not valid, yet the preview still shows the options it
    // read.
    SSHCommandLineParser none(QStringLiteral("ssh -A"));
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.description().contains(QStringLiteral("\nHost Cannot be parsed\tForwardAgent yes")));
}

// The first of -o User, -l and user@ sets the user, and the first of -o Port, -p and a URL port
// sets the port. A lone word is the destination even when it is "ssh", the user is everything
// before the last '@', and "-o Port=ssh" becomes 22.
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
        { "ssh -l a -l b db1", "db1", "a", std::nullopt },
        { "ssh -o User=ci deploy@db1", "db1", "ci", std::nullopt },
        { "ssh -o Port=2200 -p 3300 db1", "db1", nullptr, 2200 },
        { "ssh -p 1 -p 2 db1", "db1", nullptr, 1 },
        { "ssh ssh://db1:3333 -p 2222", "db1", nullptr, 3333 },
        { "ssh a@b@db1", "db1", "a@b", std::nullopt },
        { "ssh -F cfg db1", "db1", nullptr, std::nullopt },
        { "ssh ssh://user@host:2200", "host", "user", 2200 },
        { "ssh ssh://db1:2200/", "db1", nullptr, 2200 },
        { "ssh -o Port=ssh db1", "db1", nullptr, 22 },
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
    // Anything without a configuration form is kept in the comment: the unknown -Z, the command
    // words after the destination, and "-F cfg", which is listed last. -f and -v add no line.
    SSHCommandLineParser parser(QStringLiteral("ssh -F cfg -Z -f db1 -v uptime -la"));
    EXPECT_EQ(parser.comment,
        QStringLiteral("Parsed from command line:\nssh -F cfg -Z -f db1 -v uptime -la\nUnparsed option: -Z\n"
                       "Unparsed option: uptime\nUnparsed option: -la\nUnparsed option: -F cfg"));
    EXPECT_EQ(parser.host->user, std::nullopt);

    // The target of -W has no configuration form; each flag given twice is recorded twice, in order.
    SSHCommandLineParser stdio(QStringLiteral("ssh -E a -W gw:22 -E b db1"));
    EXPECT_TRUE(stdio.comment.endsWith(
        QStringLiteral("\nUnparsed option: -E a\nUnparsed option: -W gw:22\nUnparsed option: -E b")))
        << qPrintable(stdio.comment);
}

TEST(SSHCommandLineParserTest, Errors)
{
    // An empty command fails with its own kind, noInputCommandForParse; every other failure here
    // is commandLineParseError.
    EXPECT_EQ(parseFailure(QString()).kind(), AppError::Case::noInputCommandForParse);
    const AppError badPort = parseFailure(QStringLiteral("ssh -p abc db1"));
    EXPECT_EQ(badPort.kind(), AppError::Case::commandLineParseError);
    // The message for a bad -p lists the value and also the argument that follows it, "abc, db1".
    EXPECT_EQ(badPort.message(), QStringLiteral("Invalid value(s) for option -p: abc, db1"));
    EXPECT_EQ(parseFailure(QStringLiteral("ssh -p 70000 db1")).message(),
        QStringLiteral("Invalid value(s) for option -p: 70000"));
    QString withNul = QStringLiteral("ssh db1 ");
    withNul.append(QChar(0));
    withNul.append(QStringLiteral("x"));
    // A line break or a NUL anywhere in the command is refused, also inside a quoted -o value.
    const QStringList refused = { QStringLiteral("ssh db1\nProxyCommand evil"), QStringLiteral("ssh db1\r x"),
        QStringLiteral("ssh -o 'User=a\rb' db1"), withNul };
    for (const QString& command : refused) {
        EXPECT_EQ(parseFailure(command).kind(), AppError::Case::commandLineParseError) << qPrintable(command);
    }
}

TEST(SSHCommandLineParserTest, SplitsLikeAShell)
{
    // Quotes are removed and quoted and unquoted parts that touch join into one word ("a b"c
    // becomes "a bc"). A backslash keeps a blank or a quote, '' gives an empty word, and runs of
    // blanks separate words only once.
    EXPECT_EQ(splitCommandLine(QStringLiteral(R"(ssh  -o 'ProxyCommand nc %h %p' "a b"c d\ e "x\"y" '')")),
        (QStringList { "ssh", "-o", "ProxyCommand nc %h %p", "a bc", "d e", "x\"y", "" }));
    // A quote left open at the end takes the rest of the text as one word.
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
        { "ssh -k h", { "GSSAPIDelegateCredentials no" } },
        { "ssh -2 h", {} },
        { "ssh -K -k h", { "GSSAPIAuthentication yes", "GSSAPIDelegateCredentials no" } },
        { "ssh -k -K h", { "GSSAPIDelegateCredentials yes", "GSSAPIAuthentication yes" } },
        // A flag sets its option whatever -o said before or says after it.
        { "ssh -A -o ForwardAgent=no h", { "ForwardAgent yes" } },
        { "ssh -o LogLevel=ERROR -q h", { "LogLevel QUIET" } },
        { "ssh -o IdentityFile=k2 -i k1 h", { "IdentityFile k2", "IdentityFile k1" } },
        { "ssh -t -T -t h", { "RequestTTY yes" } },
        // ssh -f needs a command: the entry keeps it.
        { "ssh -f -n h true", { "ForkAfterAuthentication yes", "StdinNull yes", "RemoteCommand true" } },
        { "ssh -s h sftp", { "SessionType subsystem" } },
        { "ssh -w 1:2 h", { "Tunnel yes", "TunnelDevice 1:2" } },
        { "ssh -W gw:22 h",
            { "ClearAllForwardings yes", "ExitOnForwardFailure yes", "SessionType none", "RequestTTY no" } },
        { "ssh -oSetEnv=FOO=bar h", { "SetEnv FOO=bar" } },
        { "ssh -o 'SetEnv FOO=\"a b\"' h", { "SetEnv FOO=\"a b\"" } },
        { "ssh -o 'ProxyCommand ssh -W %h:%p gw | tee /dev/null' h",
            { "ProxyCommand ssh -W %h:%p gw | tee /dev/null" } },
        { "ssh -o \"ServerAliveInterval \\\"30\\\"\" h", { "ServerAliveInterval 30" } },
        { "ssh -i '/my keys/id' -i /k2 h", { "IdentityFile \"/my keys/id\"", "IdentityFile /k2" } },
        { "ssh -S '/tmp/a b' h", { "ControlPath \"/tmp/a b\"" } },
        // Keywords ssh knows beyond the vocabulary are kept; those it reads past are dropped.
        { "ssh -o SetupTimeout=5 -o ProtocolKeepAlives=30 -o GSSAPIClientIdentity=me h",
            { "SetupTimeout 5", "ProtocolKeepAlives 30", "GSSAPIClientIdentity me" } },
        { "ssh -o SessionType=none -o UseRoaming=no h", { "SessionType none" } },
    };
    for (const auto& c : cases) {
        // Each command goes through the full import, with no lines judged by ssh, and the entry's
        // options are compared in order.
        EXPECT_EQ(entryOptions(SSHCommandLineParser(QString::fromUtf8(c.command))), c.options) << c.command;
    }
    SSHCommandLineParser preview(QStringLiteral("ssh -2 h"));
    // -2 leaves no option in the entry, but the preview still shows Protocol 2.
    EXPECT_TRUE(preview.description().endsWith(QStringLiteral("\n\tProtocol 2")));
}

TEST(SSHCommandLineParserTest, IdentityFileWithBlankIsQuotedOnce)
{
    // A path with a blank is written with one pair of double quotes, not quoted again over the
    // quotes the command had.
    const QString text = importedText(SSHCommandLineParser(QStringLiteral("ssh -i '/my keys/id' h")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tIdentityFile \"/my keys/id\"\n"))) << qPrintable(text);
}

// A pasted command passes the check every edit passes: refused as a whole when an option cannot be
// written so that ssh reads it as meant, else the entry is one that ssh takes with the meaning given.
TEST(SSHCommandLineParserTest, HostileCommandsAreRefusedOrImportedAsMeant)
{
    // Each command is refused as a whole: an option ssh would reject or read differently, a stray
    // quote or '#', an unknown keyword, or a keyword such as Include or Match that has no place
    // inside one entry.
    for (const char* command :
        { "ssh -o Include=/etc/passwd host", "ssh -o UseKeychain=yes host", "ssh -o ServerAliveInterval=abc host",
            "ssh -o 'User=\"a' host", "ssh -o 'Ciphers=aes128-ctr, x' host", "ssh -o Port=99999 host",
            "ssh -o 'HostName #h' host", "ssh 'my\"host'", "ssh '#host'", "ssh -o ConnectTimeout=soon host",
            "ssh -o NoSuchOption=1 h", "ssh -o 'SetEnv=A=1 B' host", "ssh -o 'Match=all' host" }) {
        EXPECT_EQ(parseFailure(QString::fromUtf8(command)).kind(), AppError::Case::commandLineParseError) << command;
    }
    // The refusal checks above run even without ssh; only the checks below need the executable.
    if (QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty()) {
        GTEST_SKIP() << "ssh is not installed";
    }
    const struct {
        const char* command;
        QStringList readings;
    } imported[] = {
        { "ssh -o 'User=a b' host", { "user a b" } },
        { "ssh -l 'a\"b' host", { "user a\"b" } },
        { "ssh 'john doe@host'", { "user john doe" } },
        { "ssh -i '/tmp/a\"b' host", { "identityfile /tmp/a\"b" } },
        { "ssh -o 'HostKeyAlias \"a b\"' host", { "hostkeyalias a b" } },
        // ssh goes to the background only with a command: the entry keeps it, or leaves -f out.
        { "ssh -n -f host 'cmd'", { "forkafterauthentication yes", "remotecommand cmd", "stdinnull yes" } },
        { "ssh -f host", { "forkafterauthentication no" } },
    };
    for (const auto& c : imported) {
        SCOPED_TRACE(c.command);
        TestSupport::TempHome home;
        QTemporaryDir dir;
        SSHCommandLineParser parser(QString::fromUtf8(c.command));
        ASSERT_TRUE(parser.isValid());
        const QString config = dir.filePath(QStringLiteral("config"));
        ASSERT_TRUE(TestSupport::writeFile(config, importedText(parser).toUtf8()));
        QProcess ssh;
        // Standard input comes from the null device, so ssh cannot wait on the terminal.
        ssh.setStandardInputFile(QProcess::nullDevice());
        ssh.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), config, parser.host->hostName });
        // The wait is capped by hangCapMs, so a hanging ssh fails the test instead of stalling it.
        ssh.waitForFinished(TestSupport::hangCapMs);
        const QString output = QString::fromUtf8(ssh.readAllStandardOutput());
        ASSERT_EQ(ssh.exitCode(), 0) << qPrintable(TestSupport::readFile(config))
                                     << ssh.readAllStandardError().constData();
        for (const QString& reading : c.readings) {
            // ssh -G prints each setting as a lower-case keyword and its value on a line of its
            // own, so each reading is matched as a whole line.
            EXPECT_TRUE(output.contains(u'\n' + reading + u'\n')) << qPrintable(reading) << "\n"
                                                                  << qPrintable(TestSupport::readFile(config));
        }
    }
}

// What the created entry means to ssh must be what the command line means to it: `ssh -G` on a
// configuration holding only the entry prints what it prints for the command line. The remote command is
// given on both sides, as ssh checks some options against it (-f and -s need one).
struct OracleCase {
    // The command as pasted; "{dir}" stands for the temporary folder that holds the key files.
    const char* command;
    // The command's trailing remote command, split as the shell would split it, or null when there
    // is none.
    const char* remoteCommand = nullptr;
    // The entry keeps the command as its RemoteCommand (ssh -f needs one): ssh is asked for the entry
    // without a command, and for the command line with the command as that option.
    bool commandInEntry = false;
};

void PrintTo(const OracleCase& c, std::ostream* os)
{
    *os << c.command;
}

class SSHCommandLineOracleTest : public ::testing::TestWithParam<OracleCase> {
protected:
    // Runs `ssh -G` with the given arguments. On a non-zero exit it returns "failed: " followed by
    // standard error, so a comparison shows why ssh refused.
    static QByteArray sshConfig(const QStringList& arguments)
    {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("ssh"), QStringList { "-G" } + arguments);
        process.waitForFinished(TestSupport::hangCapMs);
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
    // ssh takes an -i file only when it exists.
    for (const char* name : { "k", "k1", "k2", "my k" }) {
        ASSERT_TRUE(TestSupport::writeFile(dir.filePath(QString::fromUtf8(name)), "key"));
    }
    // Places the temporary folder's path wherever "{dir}" appears, so the -i files exist when ssh
    // checks them.
    const QString command = QString::fromUtf8(GetParam().command).replace(QStringLiteral("{dir}"), dir.path());
    const QStringList remoteCommand
        = GetParam().remoteCommand ? splitCommandLine(QString::fromUtf8(GetParam().remoteCommand)) : QStringList();

    SSHCommandLineParser parser(command);
    ASSERT_TRUE(parser.isValid());
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(TestSupport::writeFile(config, importedText(parser).toUtf8()));

    // The command line's arguments without the leading program word.
    QStringList arguments = splitCommandLine(command).mid(1);
    QStringList given = remoteCommand;
    if (GetParam().commandInEntry) {
        // For "ssh -f host true" the arguments become ["-o", "RemoteCommand=true", "-f", "host"]:
        // the trailing command words are dropped and given as that option instead. A quoted
        // command such as 'uptime; df -h' is a single word, so only one argument is dropped.
        arguments = QStringList { "-o", QStringLiteral("RemoteCommand=") + remoteCommand.join(u' ') }
            + arguments.mid(0, arguments.size() - remoteCommand.size());
        given.clear();
    }
    // "-F /dev/null" keeps any other configuration out of the expected output.
    const QByteArray expected = sshConfig(QStringList { "-F", "/dev/null" } + arguments);
    // The command line itself must be one that ssh accepts, or the comparison would mean nothing.
    ASSERT_FALSE(expected.startsWith("failed: ")) << expected.constData();
    // The entry is looked up by its host name in the written file, with the remote command
    // appended unless the entry already holds it.
    const QByteArray actual = sshConfig(QStringList { "-F", config, parser.host->hostName } + given);
    EXPECT_EQ(actual, expected) << qPrintable(TestSupport::readFile(config));
}

// Cases are named by their index, because a command's characters cannot form a test name.
INSTANTIATE_TEST_SUITE_P(CommandLines, SSHCommandLineOracleTest,
    ::testing::Values(
        OracleCase { "ssh -p 2222 -i {dir}/k -L 8080:localhost:80 -o ServerAliveInterval=30 -J jump user@host" },
        OracleCase { "ssh -l user host" }, OracleCase { "ssh -p2222 -luser host" },
        OracleCase { "ssh -oServerAliveInterval=15 -oSetEnv=FOO=bar host" },
        OracleCase { "ssh -o 'SetEnv FOO=\"a b\"' host" }, OracleCase { "ssh -vAX host" }, OracleCase { "ssh -4 host" },
        OracleCase { "ssh -6 host" }, OracleCase { "ssh ssh://user@host:2200" },
        OracleCase { "ssh host ls -la", "ls -la" }, OracleCase { "ssh host -p 2222 ls -la", "ls -la" },
        // The first of -o, -p, -l and the destination sets port and user.
        OracleCase { "ssh -o Port=2200 -p 3300 host" }, OracleCase { "ssh -p 3300 -o Port=2200 host" },
        OracleCase { "ssh -p 1 -p 2 host" }, OracleCase { "ssh ssh://host:3333 -p 2222" },
        OracleCase { "ssh -p 2222 ssh://host:3333" }, OracleCase { "ssh -o User=ci deploy@host" },
        OracleCase { "ssh deploy@host -o User=ci" }, OracleCase { "ssh -l a b@host" }, OracleCase { "ssh b@host -l a" },
        OracleCase { "ssh -l a -o User=b -l c host" },
        OracleCase { "ssh -o User=bob -o Port=2022 -o HostName=real.example -o hostname=other alias1" },
        // A flag sets its option whatever -o set before or sets after it; of two flags the later wins.
        OracleCase { "ssh -A -a host" }, OracleCase { "ssh -a -A host" },
        OracleCase { "ssh -A -o ForwardAgent=no host" }, OracleCase { "ssh -o ForwardAgent=no -A host" },
        OracleCase { "ssh -X -x host" }, OracleCase { "ssh -Y -x host" },
        OracleCase { "ssh -o ForwardX11Trusted=no -Y host" }, OracleCase { "ssh -4 -6 -o AddressFamily=inet host" },
        OracleCase { "ssh -o Compression=no -C host" }, OracleCase { "ssh -e x -o EscapeChar=y -e z host" },
        OracleCase { "ssh -o BindAddress=127.0.0.2 -b 127.0.0.1 host" },
        OracleCase { "ssh -o Ciphers=aes256-ctr -c aes128-ctr -m hmac-sha2-512 host" },
        OracleCase { "ssh -q -o LogLevel=ERROR host" }, OracleCase { "ssh -o LogLevel=ERROR -q host" },
        OracleCase { "ssh -K -k host" }, OracleCase { "ssh -k -K host" }, OracleCase { "ssh -k host" },
        OracleCase { "ssh -o GSSAPIDelegateCredentials=no -K host" },
        // Flags that step from the value before them.
        OracleCase { "ssh -vvv host" }, OracleCase { "ssh -vv host" }, OracleCase { "ssh -v -v -v -v host" },
        OracleCase { "ssh -v -q -v host" }, OracleCase { "ssh -o LogLevel=ERROR -v -v host" },
        OracleCase { "ssh -o LogLevel=DEBUG3 -v host" }, OracleCase { "ssh -tt host" },
        OracleCase { "ssh -t -T -t host" }, OracleCase { "ssh -t -t -t host" },
        OracleCase { "ssh -o RequestTTY=yes -t host" }, OracleCase { "ssh -T -t host" }, OracleCase { "ssh -M host" },
        OracleCase { "ssh -MM host" }, OracleCase { "ssh -M -M -M host" },
        OracleCase { "ssh -o ControlMaster=yes -M host" }, OracleCase { "ssh -o ControlMaster=auto -M host" },
        // Sessions, standard input and tunnels.
        OracleCase { "ssh -N host" }, OracleCase { "ssh -N -t host" }, OracleCase { "ssh -t -N host" },
        OracleCase { "ssh -o SessionType=none -N host" },
        OracleCase { "ssh -o StdinNull=yes -o SessionType=none host" }, OracleCase { "ssh -s host sftp", "sftp" },
        OracleCase { "ssh -o SetupTimeout=5 -o GSSAPIClientIdentity=me host" },
        OracleCase { "ssh -o ProtocolKeepAlives=30 host" }, OracleCase { "ssh -f host true", "true", true },
        OracleCase { "ssh -f -o StdinNull=no host true", "true", true },
        OracleCase { "ssh -n -f host 'uptime; df -h'", "'uptime; df -h'", true }, OracleCase { "ssh -n host" },
        OracleCase { "ssh -f -N host" }, OracleCase { "ssh -W gw:22 host" }, OracleCase { "ssh -W gw:22 -t host" },
        OracleCase { "ssh -o ClearAllForwardings=no -W gw:22 -L 8080:localhost:80 host" },
        OracleCase { "ssh -W gw:22 -o ExitOnForwardFailure=no -L 8080:localhost:80 host" },
        OracleCase { "ssh -w 1 host" }, OracleCase { "ssh -w any:2 host" },
        OracleCase { "ssh -o Tunnel=ethernet -w 1 host" }, OracleCase { "ssh -o TunnelDevice=3:4 -w 1 -w 2 host" },
        // Repeatable options keep command-line order across flags and -o.
        OracleCase { "ssh -o IdentityFile={dir}/k2 -i {dir}/k1 host" },
        OracleCase { "ssh -i {dir}/k1 -o IdentityFile={dir}/k2 -i {dir}/k host" },
        OracleCase { "ssh -i '{dir}/my k' -i {dir}/k host" },
        OracleCase { "ssh -L 1:a:1 -o 'LocalForward 2 a:2' -L 3:a:3 -D 1080 -o DynamicForward=1081 -D 1082 host" },
        OracleCase { "ssh -L '[::1]:8080:host:80' -L 8080:/path/to.sock -R /r.sock:/l.sock -R 9000 -D 1080 host" },
        OracleCase { "ssh -o SendEnv=A -o SendEnv=B -o SetEnv=C=1 -o SetEnv=D=2 host" },
        // Of two lines of a keyword whose last value ssh keeps, the later.
        OracleCase { "ssh -o StreamLocalBindMask=0177 -o StreamLocalBindMask=0077 host" },
        OracleCase { "ssh -J jump -o 'ProxyCommand nc %h %p' host" },
        OracleCase { "ssh -o 'ProxyCommand ssh -W %h:%p gw' host" },
        OracleCase { "ssh -C -g -c aes128-ctr -m hmac-sha2-256 -e none -b 127.0.0.1 -S {dir}/ctl -M host" },
        OracleCase { "ssh -E {dir}/log host" }),
    [](const ::testing::TestParamInfo<OracleCase>& info) { return std::to_string(info.index); });

} // namespace
