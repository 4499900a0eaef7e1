/*
 * Tests the readers of ssh values: ports written as numbers or service names, ProxyJump values
 * split into hops, HostName values with %h and %% filled in, and jump-host values filled from a
 * set of tokens. Each case table pairs an input with its expected result, or with none where the
 * value is refused. When an ssh binary is on the PATH, each jump-host verdict is also put to ssh
 * -G through a small config file, so the parser and ssh must agree case by case.
 */
#include "VelloranCore/Files/SSHCommandLineParser.h"
#include "VelloranCore/Reading/JumpHost.h"
#include "VelloranCore/Reading/ServicePorts.h"
#include "VelloranCore/Reading/SshHostName.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Whether `ssh -G` takes a file holding `Host x` and `line`.
bool sshTakes(const QString& line)
{
    TestSupport::TempHome home;
    const QString config = home.path() + QStringLiteral("/config");
    EXPECT_TRUE(TestSupport::writeFile(config, ("Host x\n\t" + line + "\n").toUtf8()));
    QProcess ssh;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    ssh.setProcessEnvironment(environment);
    // ssh reads the null device as input, so it cannot wait on the test's own standard input.
    ssh.setStandardInputFile(QProcess::nullDevice());
    // -F names the only config file to read; -G prints the configuration for host x and exits
    // without connecting.
    ssh.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), config, QStringLiteral("x") });
    EXPECT_TRUE(ssh.waitForFinished(TestSupport::hangCapMs));
    // A nonzero exit or an abnormal end counts as ssh refusing the line.
    return ssh.exitStatus() == QProcess::NormalExit && ssh.exitCode() == 0;
}

// A port is read as ssh reads it wherever one is written: a number or a service name.
TEST(SshValueParsersTest, PortsAreNumbersOrServiceNames)
{
    // No port means portOf refuses the word.
    const struct {
        const char* word;
        std::optional<int> port;
    } cases[] = {
        { "22", 22 },
        { "ssh", 22 },
        { "https", 443 },
        { "0", 0 },
        { "+2222", 2222 },
        { " 22", 22 },
        { "65535", 65535 },
        { "65536", std::nullopt },
        { "-1", std::nullopt },
        { "0x16", std::nullopt },
        { "no-such-service", std::nullopt },
        { "", std::nullopt },
    };
    // The table fixes the accepted form: decimal only, with a leading sign or space allowed
    // ("+2222", " 22"), from 0 to 65535 ("65536", "-1" and "0x16" are refused).
    for (const auto& c : cases) {
        EXPECT_EQ(ServicePorts::portOf(QString::fromUtf8(c.word)), c.port) << c.word;
    }
    // The import reads them so too.
    EXPECT_EQ(SSHCommandLineParser(QStringLiteral("ssh -o Port=ssh db1")).port, 22);
    EXPECT_EQ(SSHCommandLineParser(QStringLiteral("ssh -p https db1")).port, 443);
    EXPECT_EQ(SSHCommandLineParser(QStringLiteral("ssh ssh://db1:https")).port, 443);
    // ssh takes no address in an ssh:// URI, and no path.
    EXPECT_FALSE(SSHCommandLineParser(QStringLiteral("ssh ssh://[::1]:2200/")).isValid());
    EXPECT_FALSE(SSHCommandLineParser(QStringLiteral("ssh ssh://db1/path")).isValid());
}

// Jump hosts as ssh reads them: each case's verdict is also asked of ssh.
TEST(SshValueParsersTest, JumpHostsAreReadAsSshReadsThem)
{
    // An empty user or a missing port means the value wrote none.
    struct Hop {
        QString user;
        QString host;
        std::optional<int> port;
    };
    const struct {
        const char* value;
        // None: ssh refuses the value.
        std::optional<QList<Hop>> hops;
    } cases[] = {
        { "gw", QList<Hop> { { {}, "gw", {} } } },
        { "admin@gw:2222", QList<Hop> { { "admin", "gw", 2222 } } },
        { "a@b@gw", QList<Hop> { { "a@b", "gw", {} } } },
        { "gw:", QList<Hop> { { {}, "gw", {} } } },
        { "gw:ssh", QList<Hop> { { {}, "gw", 22 } } },
        { "[fe80::1]:22", QList<Hop> { { {}, "fe80::1", 22 } } },
        { "ssh://u%40x;p=1@gw.example:2200", QList<Hop> { { "u@x", "gw.example", 2200 } } },
        { "ssh://gw:", QList<Hop> { { {}, "gw", {} } } },
        { "a,u@b:2", QList<Hop> { { {}, "a", {} }, { "u", "b", 2 } } },
        { "None", QList<Hop> {} },
        { "gw #note", QList<Hop> { { {}, "gw", {} } } },
        { "@gw", std::nullopt },
        { "gw:0", std::nullopt },
        { "gw:70000", std::nullopt },
        { "gw/x", std::nullopt },
        { "a,,b", std::nullopt },
        { "ssh://[fe80::1]", std::nullopt },
        { "ssh://gw/path", std::nullopt },
        { "ssh://@gw", std::nullopt },
        { "ssh://g w", std::nullopt },
    };
    const bool withSsh = !QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty();
    for (const auto& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        const std::optional<QList<JumpHost>> hops = JumpHost::hops(value);
        // ASSERT ends the test at the first differing verdict, so a refused value never has its
        // missing hops read below.
        ASSERT_EQ(hops.has_value(), c.hops.has_value()) << c.value;
        if (withSsh && !value.contains(u' ')) {
            EXPECT_EQ(sshTakes(QStringLiteral("ProxyJump ") + value), c.hops.has_value()) << c.value;
        }
        if (!hops) {
            continue;
        }
        // Sizes are compared first so that at(i) stays in range for both lists.
        ASSERT_EQ(hops->size(), c.hops->size()) << c.value;
        for (qsizetype i = 0; i < hops->size(); ++i) {
            EXPECT_EQ(hops->at(i).user, c.hops->at(i).user) << c.value;
            EXPECT_EQ(hops->at(i).host, c.hops->at(i).host) << c.value;
            EXPECT_EQ(hops->at(i).port, c.hops->at(i).port) << c.value;
        }
    }
}

// expanded puts the host name in for %h and one % for %%, and keeps an unknown token or a lone
// trailing % as written; in "%%%h" the pair gives "%" and %h gives "web".
TEST(SshValueParsersTest, HostNamesPutInTheNameAndPercentSigns)
{
    const struct {
        const char* value;
        const char* expanded;
    } cases[] = {
        { "%h.example", "web.example" },
        { "a%%h", "a%h" },
        { "%%%h", "%web" },
        { "10.0.0.1", "10.0.0.1" },
        { "%x%", "%x%" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SshHostName::expanded(QString::fromUtf8(c.value), u"web"), QString::fromUtf8(c.expanded)) << c.value;
    }
}

// ssh fills the tokens of a jump host in the command it runs for it; a token it does not know there
// (or a lone "%" at the end) stops it.
TEST(SshValueParsersTest, JumpHostsTakeTheTokensOfTheCommandSshRuns)
{
    // The cases read these positional fields as %h, %k, %n, %p and %r, in that order.
    const JumpHost::Tokens tokens { QStringLiteral("web.example"), QStringLiteral("alias"), QStringLiteral("Web"), 2200,
        QStringLiteral("bob") };
    const struct {
        const char* value;
        // No result means filled refuses the value: %d is not a token here, and a lone % at the
        // end stops it.
        std::optional<QString> filled;
    } cases[] = {
        { "%r@%n:2999", QStringLiteral("bob@Web:2999") },
        { "x%%y@a%h,b%n", QStringLiteral("x%y@aweb.example,bWeb") },
        { "%k-%p", QStringLiteral("alias-2200") },
        { "gw", QStringLiteral("gw") },
        { "%d", std::nullopt },
        { "gw%", std::nullopt },
    };
    // "x%%y@a%h,b%n" shows that tokens are filled across the whole comma list, not one hop at a
    // time.
    for (const auto& c : cases) {
        EXPECT_EQ(JumpHost::filled(QString::fromUtf8(c.value), tokens), c.filled) << c.value;
    }
}

} // namespace
