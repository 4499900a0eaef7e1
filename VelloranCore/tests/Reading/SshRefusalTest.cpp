#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "VelloranCore/Reading/SshReading.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Stage = KeywordFacts::Stage;

std::string stageName(Stage stage)
{
    switch (stage) {
    case Stage::never:
        return "accepted";
    case Stage::reading:
        return "refused whenever read";
    case Stage::used:
        return "refused where used";
    case Stage::connecting:
        return "refused when connecting";
    }
    return "";
}

// When the installed ssh refuses one option line: `ssh -G` of a file where the line stands in the
// section of the host asked for and of one where it stands in another section; for a line `-G`
// takes, a real connection towards a loopback port that takes the connection and never answers, so
// that ssh either stops at the line before its key exchange or waits for the server's banner.
class SshStages {
public:
    SshStages()
    {
        m_ssh = QStandardPaths::findExecutable(QStringLiteral("ssh"));
        m_listener.listen(QHostAddress::LocalHost);
    }

    bool ready() const { return !m_ssh.isEmpty() && m_listener.isListening() && m_folder.isValid(); }

    // `connect`: try a real connection when `ssh -G` takes the line in the host's section.
    Stage stage(const QString& line, bool connect, QString* errors = nullptr) const
    {
        const Result applying = run({ QStringLiteral("-G") }, QStringLiteral("Host x\n\t%1\n").arg(line));
        const Result elsewhere
            = run({ QStringLiteral("-G") }, QStringLiteral("Host other\n\t%1\nHost x\n\tUser u\n").arg(line));
        if (errors) {
            *errors = applying.errors + elsewhere.errors;
        }
        if (!applying.accepted) {
            return elsewhere.accepted ? Stage::used : Stage::reading;
        }
        if (!connect) {
            return Stage::never;
        }
        // The line first: a HostName or Port of its own must not be the one used.
        const auto connected = run({ QStringLiteral("x"), QStringLiteral("true") },
            QStringLiteral("Host x\n\t%1\n\tHostName 127.0.0.1\n\tPort %2\n\tBatchMode yes\n\tConnectTimeout 2\n"
                           "\tUserKnownHostsFile /dev/null\n\tStrictHostKeyChecking no\n")
                .arg(line)
                .arg(m_listener.serverPort()));
        if (errors) {
            *errors += connected.errors;
        }
        const bool keyExchange = connected.errors.contains(QStringLiteral("banner exchange"))
            || connected.errors.contains(QStringLiteral("kex_exchange_identification"));
        return keyExchange ? Stage::never : Stage::connecting;
    }

    // Whether ssh, asked to connect to x with the sections given first, gets as far as the server's
    // banner (it stops before when it refuses a value it uses to connect).
    bool connectionStarts(const QString& sections, QString* errors = nullptr) const
    {
        const auto connected = run({ QStringLiteral("x"), QStringLiteral("true") },
            sections
                + QStringLiteral("Host *\n\tHostName 127.0.0.1\n\tPort %1\n\tBatchMode yes\n\tConnectTimeout 2\n"
                                 "\tUserKnownHostsFile /dev/null\n\tStrictHostKeyChecking no\n")
                      .arg(m_listener.serverPort()));
        if (errors) {
            *errors = connected.errors;
        }
        return connected.errors.contains(QStringLiteral("banner exchange"))
            || connected.errors.contains(QStringLiteral("kex_exchange_identification"));
    }

    // The lines `ssh -G` prints for the host x of a file holding `Host x` and the lines; none when it
    // refuses the file. A last HostName spares ssh a name lookup where CNAME rules make it resolve.
    std::optional<QStringList> printed(const QString& lines) const
    {
        const auto result = run(
            { QStringLiteral("-G") }, QStringLiteral("Host x\n") + lines + QStringLiteral("\tHostName 127.0.0.1\n"));
        if (!result.accepted) {
            return std::nullopt;
        }
        return result.output.split(u'\n', Qt::SkipEmptyParts);
    }

private:
    struct Result {
        bool accepted;
        QString errors;
        QString output;
    };

    Result run(QStringList arguments, const QString& text) const
    {
        const QString config = m_folder.filePath(QStringLiteral("config-%1").arg(++m_count));
        TestSupport::writeFile(config, text.toUtf8());
        arguments.prepend(config);
        arguments.prepend(QStringLiteral("-F"));
        if (arguments.contains(QStringLiteral("-G"))) {
            arguments.append(QStringLiteral("x"));
        }
        QProcess ssh;
        ssh.setStandardInputFile(QProcess::nullDevice());
        ssh.start(m_ssh, arguments);
        const bool finished = ssh.waitForFinished(60000);
        EXPECT_TRUE(finished) << qPrintable(text);
        return { finished && ssh.exitStatus() == QProcess::NormalExit && ssh.exitCode() == 0,
            QString::fromUtf8(ssh.readAllStandardError()), QString::fromUtf8(ssh.readAllStandardOutput()) };
    }

    QString m_ssh;
    QTcpServer m_listener;
    QTemporaryDir m_folder;
    mutable int m_count = 0;
};

class SshRefusalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_ssh.ready()) {
            GTEST_SKIP() << "ssh is not installed or no loopback port could be opened";
        }
        qputenv("VELLORAN_SET", "/set");
        qunsetenv("VELLORAN_UNSET");
    }
    void TearDown() override { qunsetenv("VELLORAN_SET"); }

    SshStages m_ssh;
};

struct Row {
    const char* key;
    const char* value;
    Stage when;
};

// Lines of a file as ssh judges them, each asked of ssh itself: refused whenever ssh reads the line,
// only where its value is the one used, only when ssh connects with it, or taken.
const Row rows[] = {
    // One word where ssh takes one, a value that is only a comment, a quote left open.
    { "User", "x y", Stage::reading },
    { "User", "#x", Stage::reading },
    { "User", "\"x y\"", Stage::never },
    { "User", "x #y", Stage::never },
    { "User", "\"x", Stage::reading },
    { "HostName", "a b", Stage::reading },
    { "IgnoreUnknown", "a b", Stage::reading },
    { "IdentityFile", "a b", Stage::reading },
    { "LocalForward", "1", Stage::reading },
    { "LocalForward", "1 a:2 3", Stage::reading },
    { "SendEnv", "A B C", Stage::never },
    // Values ssh checks.
    { "Port", "abc", Stage::reading },
    { "Port", "0", Stage::reading },
    { "Port", "70000", Stage::reading },
    { "Port", "22x", Stage::reading },
    { "Port", "ssh", Stage::never },
    { "Port", "022", Stage::never },
    { "Port", "+22", Stage::never },
    { "Port", "\"22\"", Stage::never },
    { "Compression", "maybe", Stage::reading },
    { "Compression", "YES", Stage::never },
    { "StrictHostKeyChecking", "maybe", Stage::reading },
    { "ServerAliveInterval", "x", Stage::reading },
    { "ServerAliveInterval", "1m30s", Stage::never },
    { "Ciphers", "foo", Stage::reading },
    { "LogLevel", "foo", Stage::reading },
    { "SendEnv", "A=b", Stage::reading },
    { "SetEnv", "A", Stage::reading },
    { "EscapeChar", "ab", Stage::reading },
    { "ConnectionAttempts", "-1", Stage::reading },
    { "ConnectionAttempts", "1x", Stage::reading },
    { "ConnectionAttempts", "0", Stage::used },
    { "StreamLocalBindMask", "0789", Stage::never },
    { "SetEnv", "=a", Stage::reading },
    { "SendEnv", "\"\"", Stage::reading },
    { "UserKnownHostsFile", "a none", Stage::reading },
    { "CanonicalizePermittedCNAMEs", "none", Stage::never },
    { "CanonicalizePermittedCNAMEs", "a:b none", Stage::reading },
    { "CanonicalizePermittedCNAMEs", "a:", Stage::reading },
    { "IPQoS", "af21 0x10", Stage::never },
    { "ControlPersist", "ask", Stage::reading },
    { "AddKeysToAgent", "confirm x", Stage::reading },
    { "AddKeysToAgent", "10m", Stage::never },
    { "EscapeChar", "^", Stage::never },
    { "Ciphers", "-foo", Stage::never },
    { "Ciphers", ",,", Stage::never },
    { "HostKeyAlgorithms", "ssh-ed*", Stage::never },
    { "ServerAliveInterval", "-0", Stage::never },
    { "ServerAliveInterval", "1m-1", Stage::reading },
    // Deprecated keywords are read past, whatever their words.
    { "Protocol", "a b c", Stage::never },
    // Commands and jump hosts are the rest of the line.
    { "ProxyCommand", "#x", Stage::never },
    { "ProxyJump", "a b", Stage::never },
    // Variables and tokens, expanded while reading, in the value used, or only when connecting.
    { "IdentityAgent", "${VELLORAN_UNSET}", Stage::reading },
    { "ForwardAgent", "${VELLORAN_UNSET}", Stage::reading },
    { "ControlPath", "${VELLORAN_UNSET}", Stage::used },
    { "UserKnownHostsFile", "${VELLORAN_UNSET}", Stage::used },
    { "ControlPath", "%Q", Stage::used },
    { "IdentityAgent", "%Q", Stage::used },
    { "HostName", "%Q", Stage::used },
    { "HostName", "${VELLORAN_UNSET}", Stage::never },
    { "RemoteCommand", "%Q", Stage::used },
    { "IdentityFile", "${VELLORAN_UNSET}/id", Stage::connecting },
    { "CertificateFile", "${VELLORAN_UNSET}/c", Stage::connecting },
    { "IdentityFile", "%Q", Stage::connecting },
    { "ProxyCommand", "nc %Q", Stage::connecting },
    { "ProxyJump", "j%Q", Stage::connecting },
    { "IdentityFile", "${VELLORAN_SET}/%d/id", Stage::never },
    // Forwardings: ports (0 only where the server picks one), socket paths, IPv6 in brackets.
    { "LocalForward", "8080 localhost:80", Stage::never },
    { "LocalForward", "8080 localhost", Stage::reading },
    { "LocalForward", "0 h:80", Stage::reading },
    { "LocalForward", "8080 h:0", Stage::reading },
    { "LocalForward", "abc h:80", Stage::reading },
    { "LocalForward", "ssh h:80", Stage::never },
    { "LocalForward", "70000 h:80", Stage::reading },
    { "LocalForward", "[::1]:8080 h:80", Stage::never },
    { "LocalForward", "8080 [::1]:80", Stage::never },
    { "LocalForward", "[::1 h:80", Stage::reading },
    { "LocalForward", "8080 [h]x:80", Stage::reading },
    { "LocalForward", "/tmp/s h:80", Stage::never },
    { "LocalForward", "8080 /tmp/s", Stage::never },
    { "LocalForward", "8080 ${VELLORAN_SET}", Stage::never },
    { "LocalForward", "8080 h:80:90", Stage::reading },
    { "LocalForward", "8080 :80", Stage::never },
    { "LocalForward", "8080 h:", Stage::reading },
    { "LocalForward", "8080 h\\:x:80", Stage::never },
    { "RemoteForward", "8080", Stage::never },
    { "RemoteForward", "0", Stage::never },
    { "RemoteForward", "0 h:80", Stage::never },
    { "RemoteForward", "abc", Stage::reading },
    { "RemoteForward", "8080 h", Stage::reading },
    { "RemoteForward", "/tmp/s", Stage::never },
    { "RemoteForward", "8080:h:80", Stage::reading },
    { "DynamicForward", "1080", Stage::never },
    { "DynamicForward", "localhost:1080", Stage::never },
    { "DynamicForward", "0", Stage::reading },
    { "DynamicForward", "[::1]:0", Stage::reading },
    { "DynamicForward", "/tmp/s", Stage::never },
    { "DynamicForward", "a:b:c", Stage::reading },
    // Jump hosts: [user@]host[:port] or an ssh:// URI without a path, each between commas; the value
    // ends at a blank or a "#".
    { "ProxyJump", "/tmp/x", Stage::reading },
    { "ProxyJump", "h/22", Stage::reading },
    { "ProxyJump", "h:22", Stage::never },
    { "ProxyJump", "h:", Stage::never },
    { "ProxyJump", "h:0", Stage::reading },
    { "ProxyJump", "h:ssh", Stage::never },
    { "ProxyJump", "@h", Stage::reading },
    { "ProxyJump", "u@", Stage::reading },
    { "ProxyJump", "a@b@c", Stage::never },
    { "ProxyJump", "a,,b", Stage::reading },
    { "ProxyJump", "a,b:0", Stage::reading },
    { "ProxyJump", "[::1]:22", Stage::never },
    { "ProxyJump", "[::1", Stage::reading },
    { "ProxyJump", "[a]b", Stage::reading },
    { "ProxyJump", "[a/b]:22", Stage::never },
    { "ProxyJump", "ssh://u@h:22", Stage::never },
    { "ProxyJump", "ssh://h:22/", Stage::never },
    { "ProxyJump", "ssh://h/path", Stage::reading },
    { "ProxyJump", "ssh://[::1]:22", Stage::reading },
    { "ProxyJump", "ssh://%zz@h", Stage::reading },
    { "ProxyJump", "ssh://a..b", Stage::reading },
    { "ProxyJump", "a#b", Stage::never },
    { "ProxyJump", "a,#b", Stage::reading },
    { "ProxyJump", "#x", Stage::reading },
    { "ProxyJump", "a:0 b", Stage::reading },
    { "ProxyJump", "none", Stage::never },
    // Rekey limits: an amount of at least 16 bytes (or 0, or default) that fits, then a time or none.
    { "RekeyLimit", "1G", Stage::never },
    { "RekeyLimit", "0", Stage::never },
    { "RekeyLimit", "15", Stage::reading },
    { "RekeyLimit", "-1", Stage::reading },
    { "RekeyLimit", "default", Stage::never },
    { "RekeyLimit", "DEFAULT", Stage::reading },
    { "RekeyLimit", "1.5G", Stage::never },
    { "RekeyLimit", ".5G", Stage::never },
    { "RekeyLimit", "1.5", Stage::reading },
    { "RekeyLimit", "100.5", Stage::never },
    { "RekeyLimit", "1KB", Stage::reading },
    { "RekeyLimit", "1 G", Stage::reading },
    { "RekeyLimit", "7E", Stage::never },
    { "RekeyLimit", "8E", Stage::reading },
    { "RekeyLimit", "9223372036854775807", Stage::never },
    { "RekeyLimit", "9223372036854775808", Stage::reading },
    { "RekeyLimit", "1G 1h", Stage::never },
    { "RekeyLimit", "1G none", Stage::never },
    { "RekeyLimit", "1G NONE", Stage::reading },
    { "RekeyLimit", "1G x", Stage::reading },
    // Tun devices: local[:remote], each a number up to 2147483645 or any.
    { "TunnelDevice", "0:1", Stage::never },
    { "TunnelDevice", "ANY:any", Stage::never },
    { "TunnelDevice", "+1", Stage::never },
    { "TunnelDevice", "2147483645", Stage::never },
    { "TunnelDevice", "2147483646", Stage::reading },
    { "TunnelDevice", "-1", Stage::reading },
    { "TunnelDevice", "1:", Stage::reading },
    { "TunnelDevice", ":1", Stage::reading },
    { "TunnelDevice", "1:2:3", Stage::reading },
    { "TunnelDevice", "0x1", Stage::reading },
    // Destinations of remote SOCKS forwardings, and the domains canonicalisation tries.
    { "PermitRemoteOpen", "any", Stage::never },
    { "PermitRemoteOpen", "a:1 b:*", Stage::never },
    { "PermitRemoteOpen", "[::1]:22", Stage::never },
    { "PermitRemoteOpen", "a:ssh", Stage::never },
    { "PermitRemoteOpen", "a", Stage::reading },
    { "PermitRemoteOpen", "a:0", Stage::reading },
    { "PermitRemoteOpen", "a/22", Stage::reading },
    { "PermitRemoteOpen", "a:1 none", Stage::reading },
    { "CanonicalDomains", "a.example b_c.example 1a a.", Stage::never },
    { "CanonicalDomains", "none", Stage::never },
    // An empty word, which ssh takes for no value at all.
    { "HostName", "\"\"", Stage::reading },
    { "IdentityFile", "\"\"", Stage::reading },
    { "Ciphers", "\"\"", Stage::reading },
    { "RekeyLimit", "\"\"", Stage::reading },
    { "UserKnownHostsFile", "/a \"\"", Stage::reading },
    // GSSAPI key exchange: names of the kinds ssh knows, up to the first empty one.
    { "GSSAPIKexAlgorithms", "gss-gex-sha1-,gss-curve25519-sha256-", Stage::never },
    { "GSSAPIKexAlgorithms", "gss-group14-sha256-x", Stage::never },
    { "GSSAPIKexAlgorithms", "gss-gex-sha1-,,foo", Stage::never },
    { "GSSAPIKexAlgorithms", "foo", Stage::reading },
    { "GSSAPIKexAlgorithms", "gss-foo", Stage::reading },
    { "GSSAPIKexAlgorithms", "gss-gex-sha1-,foo", Stage::reading },
    { "CanonicalDomains", "none a.example", Stage::reading },
    { "CanonicalDomains", "-a", Stage::reading },
    { "CanonicalDomains", "a..b", Stage::reading },
    { "CanonicalDomains", "a/b", Stage::reading },
    { "CanonicalDomains", "\"\"", Stage::reading },
    { "CanonicalDomains",
        "a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 a14 a15 a16 a17 a18 a19 a20 a21 a22 a23 a24 a25 a26 a27 a28 a29 "
        "a30 a31 a32",
        Stage::never },
    { "CanonicalDomains",
        "a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 a12 a13 a14 a15 a16 a17 a18 a19 a20 a21 a22 a23 a24 a25 a26 a27 a28 a29 "
        "a30 a31 a32 a33",
        Stage::used },
};

// The judge of a line on its own says what ssh does with it, and when.
TEST_F(SshRefusalTest, TheJudgeRefusesALineWhenSshDoes)
{
    for (const Row& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        const QString value = QString::fromUtf8(row.value);
        const QString line = key + u' ' + value;
        SCOPED_TRACE(qPrintable(line));
        const auto refusal = ConfigValueCheck::sshRefusal(key, value);
        EXPECT_EQ(stageName(refusal ? refusal->when : Stage::never), stageName(row.when));
        const KeywordFacts* facts = KeywordFacts::of(key);
        ASSERT_TRUE(facts);
        if (refusal) {
            EXPECT_FALSE(refusal->reason.isEmpty());
            // A value refused only for the hosts that use it makes an edit of its keyword one that can
            // change a verdict.
            EXPECT_TRUE(refusal->when == Stage::reading || facts->changesVerdict);
        }
        const bool connects = facts->variables == Stage::connecting || facts->tokens == Stage::connecting;
        QString errors;
        EXPECT_EQ(stageName(m_ssh.stage(line, connects, &errors)), stageName(row.when)) << qPrintable(errors);
    }
}

// Every line of a keyword whose lines add up is judged where ssh uses it, not only the first: a value
// ssh refuses only when it connects stops the connection from any line that applies, and from none
// that does not. The reading's verdict for x is the connection's outcome.
TEST_F(SshRefusalTest, EveryApplyingLineThatAddsUpIsJudgedWhenConnecting)
{
    const struct {
        const char* what;
        const char* sections;
        bool connects;
    } cases[] = {
        { "the second IdentityFile of the host's section",
            "Host x\n\tIdentityFile /tmp/a\n\tIdentityFile ${VELLORAN_UNSET}/id\n", false },
        { "an IdentityFile of a later section",
            "Host *\n\tIdentityFile /tmp/a\nHost x\n\tIdentityFile /tmp/b\n\tIdentityFile /tmp/%Q\n", false },
        { "a CertificateFile after one of another section",
            "Host *\n\tCertificateFile /tmp/c\nHost x\n\tCertificateFile ${VELLORAN_UNSET}/c\n", false },
        { "a section of other hosts",
            "Host other\n\tIdentityFile ${VELLORAN_UNSET}/id\nHost x\n\tIdentityFile /tmp/a\n", true },
        { "every line taken", "Host x\n\tIdentityFile /tmp/a\n\tIdentityFile ${VELLORAN_SET}/b\n", true },
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString errors;
        EXPECT_EQ(m_ssh.connectionStarts(QString::fromUtf8(c.sections), &errors), c.connects) << qPrintable(errors);
        SshReading::Source source;
        source.mainPath = folder.filePath(QStringLiteral("config"));
        source.texts.insert(source.mainPath, QString::fromUtf8(c.sections));
        const SshReading::Verdict verdict = SshReading(source).verdict(QStringLiteral("x"));
        EXPECT_EQ(verdict.accepted(), c.connects) << qPrintable(verdict.reason);
        if (!c.connects) {
            ASSERT_TRUE(verdict.line);
            EXPECT_EQ(verdict.line->number, QString::fromUtf8(c.sections).count(u'\n'));
        }
    }
}

// The words ssh takes of each keyword, whether a second line adds to the first or is never used, and
// whether a line in a section of other hosts counts, as the installed ssh reads them. Each keyword's
// sample value is the first of a few that ssh takes for it, picked by ssh.
TEST_F(SshRefusalTest, EachKeywordIsReadAsItsRowSays)
{
    const QStringList candidates = { QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("7"),
        QStringLiteral("a"), QStringLiteral("1080"), QStringLiteral("1 a:2"), QStringLiteral("A=1"),
        QStringLiteral("aes128-ctr"), QStringLiteral("hmac-sha2-256"), QStringLiteral("curve25519-sha256"),
        QStringLiteral("ssh-ed25519"), QStringLiteral("inet"), QStringLiteral("subsystem"), QStringLiteral("sha256"),
        QStringLiteral("quiet"), QStringLiteral("user"), QStringLiteral("af21"), QStringLiteral("a:1"),
        QStringLiteral("0:1"), QStringLiteral("*.a:*.b"), QStringLiteral("gss-gex-sha1-"), QStringLiteral("local1") };
    const auto baseline = m_ssh.printed(QString());
    ASSERT_TRUE(baseline);
    int oneWord = 0;
    int everySection = 0;
    for (const QString& name : KeywordFacts::names()) {
        const KeywordFacts& facts = *KeywordFacts::of(name);
        if (facts.reading == KeywordFacts::Reading::section) {
            continue;
        }
        SCOPED_TRACE(qPrintable(name));
        QString sample;
        QString other;
        for (const QString& candidate : candidates) {
            if (m_ssh.printed(QStringLiteral("\t%1 %2\n").arg(name, candidate))) {
                (sample.isEmpty() ? sample : other) = candidate;
                if (!other.isEmpty()) {
                    break;
                }
            }
        }
        if (sample.isEmpty()) {
            ADD_FAILURE() << "ssh takes none of the samples";
            continue;
        }
        // A line in a section of other hosts counts only for the keywords ssh reads in every section.
        for (const QString& value : { sample, other }) {
            const auto here = m_ssh.printed(QStringLiteral("\t%1 %2\n").arg(name, value));
            if (value.isEmpty() || !here || *here == *baseline) {
                continue;
            }
            const auto elsewhere = m_ssh.printed(QStringLiteral("Host other\n\t%1 %2\nHost x\n").arg(name, value));
            EXPECT_EQ(elsewhere && *elsewhere != *baseline, facts.everySection) << "in another section";
            everySection += facts.everySection ? 1 : 0;
            break;
        }
        if (facts.arguments == KeywordFacts::Arguments::oneWord) {
            ++oneWord;
            EXPECT_FALSE(m_ssh.printed(QStringLiteral("\t%1 %2 %2\n").arg(name, sample))) << "a second word";
        }
        if (facts.arguments == KeywordFacts::Arguments::words && facts.maxWords == INT_MAX) {
            EXPECT_TRUE(m_ssh.printed(QStringLiteral("\t%1 %2 %2 %2\n").arg(name, sample))) << "more words";
        }
        if (other.isEmpty()) {
            continue;
        }
        const auto single = m_ssh.printed(QStringLiteral("\t%1 %2\n").arg(name, sample));
        const auto both = m_ssh.printed(QStringLiteral("\t%1 %2\n\t%1 %3\n").arg(name, sample, other));
        ASSERT_TRUE(single && both);
        if (facts.reading == KeywordFacts::Reading::ignored) {
            EXPECT_EQ(*single, *both);
            continue;
        }
        // A second line that changes nothing printed is never used; one whose lines come beside the
        // first's adds to it; one whose lines stand in place of the first's replaces it.
        const bool keepsFirst
            = std::all_of(single->begin(), single->end(), [&](const QString& line) { return both->contains(line); });
        const KeywordFacts::Reading read = *single == *both ? KeywordFacts::Reading::firstValue
            : keepsFirst                                    ? KeywordFacts::Reading::addsUp
                                                            : KeywordFacts::Reading::lastValue;
        EXPECT_EQ(int(facts.reading), int(read)) << qPrintable(both->join(u'|'));
    }
    EXPECT_GT(oneWord, 60);
    EXPECT_EQ(everySection, 2);
}

// Where each keyword that expands "${VAR}" or "%" tokens makes ssh stop at one it cannot expand, as
// its row says: while reading, in the value used, or only when connecting. The listener never
// answers, so ssh never gets as far as running a KnownHostsCommand or a LocalCommand.
TEST_F(SshRefusalTest, ExpansionsStopSshWhereTheRowSays)
{
    int asked = 0;
    for (const QString& name : KeywordFacts::names()) {
        if (name == u"knownhostscommand" || name == u"localcommand") {
            continue;
        }
        const KeywordFacts& facts = *KeywordFacts::of(name);
        // A socket path where only those expand, and a second word where the keyword takes two.
        const QString head = facts.expandsPathsOnly ? QStringLiteral("/tmp/") : QStringLiteral("a");
        const QString tail = facts.minWords == 2 ? QStringLiteral(" 1") : QString();
        const std::pair<Stage, QString> cases[]
            = { { facts.variables, QStringLiteral("${VELLORAN_UNSET}") }, { facts.tokens, QStringLiteral("%Q") } };
        for (const auto& [stage, value] : cases) {
            if (stage == Stage::never) {
                continue;
            }
            const QString line = name + u' ' + head + value + tail;
            SCOPED_TRACE(qPrintable(line));
            ++asked;
            QString errors;
            EXPECT_EQ(stageName(m_ssh.stage(line, true, &errors)), stageName(stage)) << qPrintable(errors);
        }
    }
    EXPECT_GT(asked, 20);
}

} // namespace
