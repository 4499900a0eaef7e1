/*
 * Tests ConfigValueCheck's verdicts on option values, and ConfigValue's word splitting, against
 * tables of expected spellings and, where an ssh binary is on the PATH, against what `ssh -G`
 * itself prints. Each admitted value is written under `Host x` in a scratch config and read back
 * by ssh. The expected dump line is then searched for as a whole line. Checks that need ssh are
 * dropped quietly in the table-driven tests, while the algorithm and verdict tests report a skip
 * instead.
 */
#include "VelloranCore/Reading/ConfigValueCheck.h"

#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/Keyword.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Searches the PATH on every call; an empty result means no ssh, and callers then drop only the
// parts that run it, keeping the table checks.
bool haveSsh()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty();
}

// What `ssh -G` prints for host x of a file holding `Host x` and the line; "failed: …" when ssh
// refuses it.
QString sshReading(const QString& line)
{
    // The scratch directory and its config file are removed when `dir` leaves scope, which is
    // after ssh has finished and its output has been read.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    TestSupport::writeFile(config, QStringLiteral("Host x\n\t%1\n").arg(line).toUtf8());
    QProcess ssh;
    // Standard input is the null device, so ssh cannot sit waiting on the terminal while it only
    // prints its configuration.
    ssh.setStandardInputFile(QProcess::nullDevice());
    // `-F` makes ssh read only this file, so the user's own config cannot add lines to the dump;
    // `-G` prints the settings for host x and exits without connecting.
    ssh.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), config, QStringLiteral("x") });
    // Bounds the wait by the suite's hang cap, so a stuck ssh cannot stall the whole test run.
    ssh.waitForFinished(TestSupport::hangCapMs);
    // Exit code zero means ssh accepted the file; any other code returns stderr behind the
    // "failed: " prefix, which callers test for to tell a refusal from a reading.
    return ssh.exitCode() == 0 ? QString::fromUtf8(ssh.readAllStandardOutput())
                               : QStringLiteral("failed: ") + QString::fromUtf8(ssh.readAllStandardError());
}

// One row of the hostile-value table: a null `stored` means the check must refuse, and a null
// `reading` means ssh need only accept the written line.
struct ValueCase {
    const char* key;
    // The raw text as entered, before any trimming or quoting the check applies.
    const char* typed;
    // The text stored and written; none when the value is refused.
    const char* stored;
    // A line `ssh -G` prints for the written option: the meaning typed.
    const char* reading;
};

// Values a user, a script or a pasted command gives: each is refused, or written so that ssh reads it
// as meant.
const ValueCase hostileValues[] = {
    { "User", "john doe", "\"john doe\"", "user john doe" },
    { "User", "a\"b", nullptr, nullptr },
    { "User", "\"a\\\"b\"", "\"a\\\"b\"", "user a\"b" },
    { "User", "#root", nullptr, nullptr },
    { "User", "\"#root\"", "\"#root\"", "user #root" },
    { "User", "john \"the\" doe", nullptr, nullptr },
    { "User", "\"quoted user\"", "\"quoted user\"", "user quoted user" },
    { "User", "  root  ", "root", "user root" },
    { "User", "root #admin", nullptr, nullptr },
    { "User", "\"\"", nullptr, nullptr },
    { "User", "", nullptr, nullptr },
    { "User", "a\nb", nullptr, nullptr },
    { "User", "a\rb", nullptr, nullptr },
    { "HostName", "my host", "\"my host\"", "hostname my host" },
    { "HostName", "=x", nullptr, nullptr },
    { "HostName", "'", nullptr, nullptr },
    { "HostName", "my  host", "\"my  host\"", "hostname my  host" },
    { "HostKeyAlias", "a b", "\"a b\"", "hostkeyalias a b" },
    { "Port", "99999", nullptr, nullptr },
    { "Port", "0", nullptr, nullptr },
    { "Port", "abc", nullptr, nullptr },
    { "Port", "2222", "2222", "port 2222" },
    { "ConnectTimeout", "abc", nullptr, nullptr },
    { "ConnectTimeout", "1m30s", "1m30s", "connecttimeout 90" },
    { "ConnectTimeout", "none", "none", "connecttimeout none" },
    { "ServerAliveInterval", "abc", nullptr, nullptr },
    { "ServerAliveInterval", "1h", "1h", "serveraliveinterval 3600" },
    { "ServerAliveInterval", "99999999999", nullptr, nullptr },
    { "ConnectionAttempts", "-1", nullptr, nullptr },
    { "ServerAliveCountMax", "3", "3", "serveralivecountmax 3" },
    { "Ciphers", "aes128-ctr, aes256-ctr", nullptr, nullptr },
    { "Ciphers", "aes128-ctr,aes256-ctr", "aes128-ctr,aes256-ctr", "ciphers aes128-ctr,aes256-ctr" },
    { "Ciphers", "aes128-CTR", nullptr, nullptr },
    // ssh skips the empty name.
    { "Ciphers", "aes128-ctr,,aes256-ctr", "aes128-ctr,,aes256-ctr", "ciphers aes128-ctr,aes256-ctr" },
    { "HostKeyAlgorithms", "ssh-ed25519*", "ssh-ed25519*", nullptr },
    { "SetEnv", "FOO=bar baz", nullptr, nullptr },
    { "SetEnv", "FOO=\"bar baz\"", "FOO=\"bar baz\"", "setenv FOO=bar baz" },
    { "SetEnv", "A=1 B=2", "A=1 B=2", "setenv B=2" },
    { "SendEnv", "A=1", nullptr, nullptr },
    { "SendEnv", "LANG LC_*", "LANG LC_*", "sendenv LC_*" },
    { "IdentityFile", "/tmp/a\"b", nullptr, nullptr },
    { "IdentityFile", "'/tmp/my key'", "'/tmp/my key'", "identityfile /tmp/my key" },
    { "IdentityFile", "/tmp/my key", "\"/tmp/my key\"", "identityfile /tmp/my key" },
    { "ProxyCommand", "ssh -W %h:%p \"gw", nullptr, nullptr },
    { "ProxyCommand", "sh -c \"nc %h %p\"", "sh -c \"nc %h %p\"", "proxycommand sh -c \"nc %h %p\"" },
    { "RemoteCommand", "=ls", nullptr, nullptr },
    { "StrictHostKeyChecking", "maybe", nullptr, nullptr },
    { "StrictHostKeyChecking", "Accept-New", "Accept-New", "stricthostkeychecking accept-new" },
    { "Compression", "true", nullptr, nullptr },
    { "BatchMode", "yes please", nullptr, nullptr },
    { "LocalForward", "8080", nullptr, nullptr },
    { "LocalForward", "8080 localhost:80", "8080 localhost:80", "localforward 8080 [localhost]:80" },
    { "UserKnownHostsFile", "/a /b", "/a /b", "userknownhostsfile /a /b" },
    { "UserKnownHostsFile", "/a #b", nullptr, nullptr },
    { "EscapeChar", "ab", nullptr, nullptr },
    { "EscapeChar", "^A", "^A", nullptr },
    { "AddKeysToAgent", "confirm 1h", "confirm 1h", nullptr },
    { "AddKeysToAgent", "maybe", nullptr, nullptr },
    { "IPQoS", "af21 cs1", "af21 cs1", "ipqos af21 cs1" },
    { "IPQoS", "fast", nullptr, nullptr },
    { "StreamLocalBindMask", "0888", nullptr, nullptr },
    { "ControlPersist", "10m", "10m", "controlpersist 600" },
    { "ControlPersist", "later", nullptr, nullptr },
    { "ProxyJump", "a b", nullptr, nullptr },
    { "LogLevel", "debug3", "debug3", "loglevel DEBUG3" },
    { "LogLevel", "loud", nullptr, nullptr },
};

// Refused rows must give a non-empty reason; admitted rows must store exactly the expected text
// and, with ssh present, be accepted and read as meant. For example, `john doe` for User is stored
// as `"john doe"` and ssh prints `user john doe`.
TEST(ConfigValueCheckTest, HostileValuesAreRefusedOrWrittenAsMeant)
{
    for (const ValueCase& c : hostileValues) {
        const QString key = QString::fromUtf8(c.key);
        const ConfigValueCheck::Result result = ConfigValueCheck::option(key, QString::fromUtf8(c.typed));
        // Labels every failure inside the loop with the key and typed text, so the failing row can
        // be found.
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        if (!c.stored) {
            // On a wrongful admission the stored text is printed, showing what would have been
            // written.
            EXPECT_FALSE(result.admitted()) << qPrintable(result.text.value_or(QString()));
            EXPECT_FALSE(result.reason.isEmpty());
            continue;
        }
        // ASSERT ends the test at the first wrongly refused row, since `*result.text` below would
        // otherwise dereference an empty optional.
        ASSERT_TRUE(result.admitted()) << qPrintable(result.reason);
        EXPECT_EQ(*result.text, QString::fromUtf8(c.stored));
        if (!haveSsh()) {
            continue;
        }
        // Key and stored text are joined by one space, the form the config file would hold.
        const QString reading = sshReading(key + u' ' + *result.text);
        ASSERT_FALSE(reading.startsWith(QStringLiteral("failed: "))) << qPrintable(reading);
        if (c.reading) {
            // Newlines on both sides match a whole dump line, so `port 2222` cannot be satisfied
            // by a line such as `port 22222`.
            EXPECT_TRUE(reading.contains(u'\n' + QString::fromUtf8(c.reading) + u'\n')) << qPrintable(reading);
        }
    }
}

// literalOption takes text meant literally rather than as a config spelling. Each case checks the
// stored spelling, that ConfigValue reads it back to the same literal, and that ssh reads it so
// too. For example, `/tmp/"x"` is stored in double quotes with each inner quote escaped.
TEST(ConfigValueCheckTest, LiteralValuesAreQuotedNeverRead)
{
    const struct {
        const char* key;
        const char* literal;
        const char* stored;
        const char* reading;
    } cases[] = {
        { "IdentityFile", "/tmp/\"x\"", "\"/tmp/\\\"x\\\"\"", "identityfile /tmp/\"x\"" },
        { "IdentityFile", "/tmp/'my' key", "\"/tmp/'my' key\"", "identityfile /tmp/'my' key" },
        { "IdentityFile", "/tmp/plain", "/tmp/plain", "identityfile /tmp/plain" },
        { "User", "back\\slash", "back\\slash", "user back\\slash" },
        { "User", "a\\\"b", "\"a\\\\\\\"b\"", "user a\\\"b" },
    };
    for (const auto& c : cases) {
        const ConfigValueCheck::Result result
            = ConfigValueCheck::literalOption(QString::fromUtf8(c.key), QString::fromUtf8(c.literal));
        SCOPED_TRACE(c.literal);
        ASSERT_TRUE(result.admitted()) << qPrintable(result.reason);
        EXPECT_EQ(*result.text, QString::fromUtf8(c.stored));
        // Round trip: the stored spelling must give back the literal exactly, so the check's
        // quoting and ConfigValue's reading agree.
        EXPECT_EQ(ConfigValue(QString::fromUtf8(c.key), *result.text).word(), QString::fromUtf8(c.literal));
        if (haveSsh()) {
            const QString reading = sshReading(QString::fromUtf8(c.key) + u' ' + *result.text);
            EXPECT_TRUE(reading.contains(u'\n' + QString::fromUtf8(c.reading) + u'\n')) << qPrintable(reading);
        }
    }
}

// A literal is never read for tokens: its percent signs are written as ssh's literal percent, and a
// variable, which ssh cannot be told to leave alone, is refused.
TEST(ConfigValueCheckTest, LiteralPercentSignsStayPercentSigns)
{
    const auto host = ConfigValueCheck::literalOption(QStringLiteral("HostName"), QStringLiteral("fe80::1%eth0"));
    ASSERT_TRUE(host.admitted()) << qPrintable(host.reason);
    // The single percent is doubled, and the dump line below shows ssh reading it back as one
    // percent sign.
    EXPECT_EQ(*host.text, QStringLiteral("fe80::1%%eth0"));
    if (haveSsh()) {
        EXPECT_TRUE(sshReading(QStringLiteral("HostName ") + *host.text).contains(u"\nhostname fe80::1%eth0\n"));
    }
    const auto key = ConfigValueCheck::literalOption(QStringLiteral("IdentityFile"), QStringLiteral("/keys/100% mine"));
    ASSERT_TRUE(key.admitted()) << qPrintable(key.reason);
    // Both treatments apply together: double quotes for the space, and the percent still doubled
    // inside them.
    EXPECT_EQ(*key.text, QStringLiteral("\"/keys/100%% mine\""));
    // A `${...}` variable has no escaped form, so the whole literal is refused rather than
    // written.
    EXPECT_FALSE(
        ConfigValueCheck::literalOption(QStringLiteral("IdentityFile"), QStringLiteral("/keys/${NOPE}/id")).admitted());
    // Where ssh expands nothing, the text stays as it is.
    EXPECT_EQ(
        ConfigValueCheck::literalOption(QStringLiteral("User"), QStringLiteral("50%")).text, QStringLiteral("50%"));
}

// portProblem is set for anything but plain decimal from 1 to 65535: 65536, one past the top,
// fails, as do a sign, a space, hex and the empty string.
TEST(ConfigValueCheckTest, PortsAliasesAndMarkers)
{
    for (const char* port : { "1", "22", "65535" }) {
        EXPECT_FALSE(ConfigValueCheck::portProblem(QString::fromUtf8(port))) << port;
    }
    for (const char* port : { "", "0", "65536", "70000", "99999", "-1", "+22", " 22", "2 2", "abc", "0x16" }) {
        EXPECT_TRUE(ConfigValueCheck::portProblem(QString::fromUtf8(port))) << port;
    }
    // ssh reads a service name as its port: the port is stored as that number.
    EXPECT_EQ(ConfigValueCheck::option(QStringLiteral("Port"), QStringLiteral("ssh")).text, QStringLiteral("22"));
    // A quoted number is admitted and kept as written, quotes included, not turned into a bare
    // number.
    EXPECT_EQ(
        ConfigValueCheck::option(QStringLiteral("Port"), QStringLiteral("\"2222\"")).text, QStringLiteral("\"2222\""));
    // A name that no service lookup resolves is refused rather than stored.
    EXPECT_FALSE(ConfigValueCheck::option(QStringLiteral("Port"), QStringLiteral("no-such-service")).admitted());
    // Host patterns may hold several words, `*` and `?` wildcards and `!` negation; quotes,
    // backslash escapes, comments, a leading `=` and newlines below are refused.
    for (const char* alias : { "web", "web db", "*.example.org !bad.example.org", "h?st" }) {
        EXPECT_FALSE(ConfigValueCheck::aliasProblem(QString::fromUtf8(alias))) << alias;
    }
    for (const char* alias : { "my\"host", "'web'", "a\\ b", "web #prod", "#web", "=web", "a\nb" }) {
        EXPECT_TRUE(ConfigValueCheck::aliasProblem(QString::fromUtf8(alias))) << alias;
    }
    // Commas and quotes are allowed in a marker, but a newline would let the text after it stand
    // as its own `Host` line.
    EXPECT_FALSE(ConfigValueCheck::markerProblem(QStringLiteral("tag, with \"quotes\"")));
    EXPECT_TRUE(ConfigValueCheck::markerProblem(QStringLiteral("tag\nHost evil")));
}

// The check looks at a value's words over its characters: a word whose characters stand together in the
// value (written without quotes, or in quotes without escapes) is taken there, so that a quoted value of
// megabytes is not built again; a word of separate runs is built. Both splits read the same words.
TEST(ConfigValueCheckTest, WordsThatStandTogetherInAValueAreTakenOverItsCharacters)
{
    // `over` gives, per word, whether that word shares the value's characters rather than being
    // built as a new string.
    const struct {
        const char* value;
        QStringList words;
        // Which words stand over the value's characters.
        std::vector<bool> over;
    } cases[] = {
        { "plain", { "plain" }, { true } },
        { "a \"b c\" d", { "a", "b c", "d" }, { true, true, true } },
        { "'x y'", { "x y" }, { true } },
        { "\"ab\"\"\"", { "ab" }, { true } },
        { "\\\"abc", { "\"abc" }, { true } },
        { "a\"b\"", { "ab" }, { false } },
        { "\"a\"b", { "ab" }, { false } },
        { "\"a\\\"b\"", { "a\"b" }, { false } },
        { "x\\\\ y", { "x\\", "y" }, { false, true } },
        { "a\\ b", { "a b" }, { false } },
        { "\"\" z", { "", "z" }, { false, true } },
        { "a # \"b c\"", { "a" }, { true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromUtf8(c.value);
        // splitWordsOver and splitWords must agree on every word, so only storage differs between
        // the two splits.
        const std::optional<QStringList> over = ConfigValue::splitWordsOver(value);
        ASSERT_TRUE(over.has_value());
        EXPECT_EQ(*over, c.words);
        EXPECT_EQ(ConfigValue::splitWords(value), c.words);
        ASSERT_EQ(over->size(), qsizetype(c.over.size()));
        for (qsizetype i = 0; i < over->size(); ++i) {
            const QChar* at = over->at(i).constData();
            EXPECT_EQ(at >= value.constData() && at < value.constData() + value.size(), c.over[std::size_t(i)]) << i;
        }
    }
    // Unclosed quotes make both splits give nullopt; the last case shows a backslash before a
    // closing single quote leaves the quote open.
    for (const char* open : { "\"a b", "a\"b", "'a\\'" }) {
        EXPECT_EQ(ConfigValue::splitWordsOver(QString::fromUtf8(open)), std::nullopt) << open;
        EXPECT_EQ(ConfigValue::splitWords(QString::fromUtf8(open)), std::nullopt) << open;
    }
}

// A value is held as the file spells it; commands get what ssh reads from it.
TEST(ConfigValueCheckTest, AValueGivesTheWordsSshReadsFromItsSpelling)
{
    const struct {
        const char* key;
        const char* spelling;
        const char* word;
    } cases[] = {
        { "User", "\"john doe\"", "john doe" },
        { "User", "'a b'", "a b" },
        { "User", "\"a\\\"b\"", "a\"b" },
        { "HostName", "plain", "plain" },
        { "HostName", "fe80::1%%eth0", "fe80::1%eth0" },
        // Not one word to ssh: handed on as it stands.
        { "User", "a\"b", "a\"b" },
        // Taken whole by ssh: quotes are part of the text.
        { "ProxyCommand", "nc \"%h\" %p", "nc \"%h\" %p" },
        { "ProxyJump", "jump1,jump2", "jump1,jump2" },
        // ssh -G reads "proxyjump jump1" from this.
        { "ProxyJump", "jump1 jump2", "jump1" },
        // A path where ssh expands tokens: "%%" is a percent sign.
        { "ForwardAgent", "/run/a%%b", "/run/a%b" },
        { "#VELLORANTerminal", "\"x\"", "\"x\"" },
    };
    // word() gives what ssh reads from a stored spelling: `fe80::1%%eth0` for HostName reads as
    // one percent, while ProxyCommand's quotes stay part of its text.
    for (const auto& c : cases) {
        EXPECT_EQ(
            ConfigValue(QString::fromUtf8(c.key), QString::fromUtf8(c.spelling)).word(), QString::fromUtf8(c.word))
            << c.key << ' ' << c.spelling;
    }
    // words() splits a many-word value as ssh does: `"my host:80"` is one word with its quotes
    // removed.
    EXPECT_EQ(ConfigValue(Keyword::LocalForward, QStringLiteral("8080 \"my host:80\"")).words(),
        QStringList({ QStringLiteral("8080"), QStringLiteral("my host:80") }));
    // An unclosed quote gives no words at all rather than a partial list.
    EXPECT_EQ(ConfigValue(Keyword::User, QStringLiteral("\"open")).words(), std::nullopt);
    for (const QString& literal : { QStringLiteral("plain"), QStringLiteral("my key"), QStringLiteral("a\"b\\") }) {
        // spelled() then word() returns the literal unchanged, including an inner quote and a
        // trailing backslash.
        EXPECT_EQ(ConfigValue(Keyword::IdentityFile, ConfigValue::spelled(literal)).word(), literal);
    }
}

// The names the check takes for algorithm lists are the ones the installed ssh knows.
TEST(ConfigValueCheckTest, AlgorithmNamesAreThoseOfTheInstalledSsh)
{
    if (!haveSsh()) {
        GTEST_SKIP() << "ssh is not installed";
    }
    const struct {
        const char* key;
        const char* query;
    } lists[] = { { "Ciphers", "cipher" }, { "MACs", "mac" }, { "KexAlgorithms", "kex" },
        { "HostKeyAlgorithms", "key" }, { "PubkeyAcceptedAlgorithms", "key-sig" } };
    for (const auto& list : lists) {
        QProcess ssh;
        // `ssh -Q` lists the supported names one per line; each must be admitted for the matching
        // key, so the check never refuses an algorithm the installed ssh knows.
        ssh.start(QStringLiteral("ssh"), { QStringLiteral("-Q"), QString::fromUtf8(list.query) });
        ssh.waitForFinished(TestSupport::hangCapMs);
        const QStringList names = QString::fromUtf8(ssh.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // An empty list fails the test, so an ssh run that printed nothing cannot pass by checking
        // no names.
        ASSERT_FALSE(names.isEmpty());
        for (const QString& name : names) {
            const auto result = ConfigValueCheck::option(QString::fromUtf8(list.key), name);
            EXPECT_TRUE(result.admitted()) << list.key << " " << qPrintable(name) << ": " << qPrintable(result.reason);
        }
    }
}

// sshVerdict gives nothing for a line ssh accepts and a message for one it refuses.
TEST(ConfigValueCheckTest, SshVerdictJudgesOneLine)
{
    if (!haveSsh()) {
        GTEST_SKIP() << "ssh is not installed";
    }
    EXPECT_FALSE(ConfigValueCheck::sshVerdict(QStringLiteral("User \"john doe\"")));
    // The unquoted two-word user is refused, and the message names the keyword so the user can
    // find it.
    const auto refused = ConfigValueCheck::sshVerdict(QStringLiteral("User john doe"));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QStringLiteral("User"))) << qPrintable(*refused);
    // In the user's words: no scratch file, line number or closing count of ssh's.
    const auto forwarding = ConfigValueCheck::sshVerdict(QStringLiteral("LocalForward 8080 nowhere"));
    ASSERT_TRUE(forwarding);
    for (const char* raw : { "/", "line", "terminating" }) {
        EXPECT_FALSE(forwarding->contains(QString::fromLatin1(raw))) << qPrintable(*forwarding);
    }
    // The message shows the expected form of the value, written in the user's terms.
    EXPECT_TRUE(forwarding->contains(QStringLiteral("8080 localhost:80"))) << qPrintable(*forwarding);
    // A value holding a newline is refused, so a second line such as a Match cannot ride along
    // inside one option.
    EXPECT_TRUE(ConfigValueCheck::sshVerdict(QStringLiteral("User a\nMatch exec true")));
    // A jump host is judged as a value, whatever its name: no host of the scratch file is it.
    for (const char* jump : { "ProxyJump x", "ProxyJump xx,x", "ProxyJump u@X:22" }) {
        EXPECT_FALSE(ConfigValueCheck::sshVerdict(QString::fromLatin1(jump))) << jump;
    }
}

} // namespace
