#include "VelloranCore/Network/SshResolvedHost.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SshResolvedHost, TheUserAndTheHostThatSshShowsInItsPasswordQuestion)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("config"));
    TestSupport::writeFile(config,
        "Host web\n  HostName Web.Example\n  User alice\n  ProxyJump jumpuser@jumphost\n"
        "Host keyed\n  HostName 192.0.2.7\n  User bob\n  HostKeyAlias KeyedAlias\n"
        "Host db-*\n  HostName %h.example\n"
        "Host *\n  User fallback\n");
    const struct {
        const char* host;
        const char* user;
        const char* promptHost;
    } cases[] = {
        { "web", "alice", "web.example" },
        { "keyed", "bob", "keyedalias" },
        { "other", "fallback", "other" },
        { "db-1", "fallback", "db-1.example" },
    };
    for (const auto& entry : cases) {
        const std::optional<SshResolvedHost> resolved
            = SshResolvedHost::resolve(QString::fromLatin1(entry.host), config);
        ASSERT_TRUE(resolved) << entry.host;
        EXPECT_EQ(resolved->user(), QLatin1String(entry.user)) << entry.host;
        // ssh compares host names without regard to case; the check of the question does too.
        EXPECT_EQ(resolved->promptHost().toLower(), QLatin1String(entry.promptHost)) << entry.host;
    }

    // A configuration ssh refuses, and a host that looks like an option, resolve to nothing.
    EXPECT_FALSE(SshResolvedHost::resolve(QStringLiteral("-oProxyCommand=touch /tmp/x"), config));
    TestSupport::writeFile(config, "Host web\n  NoSuchOption yes\n");
    EXPECT_FALSE(SshResolvedHost::resolve(QStringLiteral("web"), config));
    EXPECT_FALSE(SshResolvedHost::fromOutput("host web\nport 22\n"));
}

// ssh's password question names "user@host" without a port: a hop that resolves to the target's own
// user and prompt host would be handed the target's password.
TEST(SshResolvedHost, HopsThatAskTheTargetsOwnPasswordQuestion)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("config"));
    TestSupport::writeFile(config,
        "Host target\n  HostName 10.0.0.5\n  User alice\n"
        "Host front\n  HostName 10.0.0.5\n  User alice\n  Port 2200\n  ProxyJump alice@10.0.0.5:2222\n"
        "Host front-by-name\n  HostName 10.0.0.5\n  User alice\n  ProxyJump gateway\n"
        "Host gateway\n  HostName 10.0.0.5\n  User alice\n  Port 2222\n"
        "Host other-user\n  HostName 10.0.0.5\n  User alice\n  ProxyJump bob@10.0.0.5:2222\n"
        "Host bastioned\n  HostName 10.0.0.5\n  User alice\n  ProxyJump jump.example\n"
        "Host second-hop\n  HostName 10.0.0.5\n  User alice\n  ProxyJump jump.example,alice@10.0.0.5:2222\n"
        "Host nested\n  HostName 10.0.0.5\n  User alice\n  ProxyJump inner\n"
        "Host inner\n  HostName inner.example\n  ProxyJump alice@10.0.0.5:2222\n"
        "Host keyed\n  HostName 10.0.0.5\n  User alice\n  HostKeyAlias shared\n  ProxyJump keyed-hop\n"
        "Host keyed-hop\n  HostName 10.0.0.9\n  User alice\n  HostKeyAlias SHARED\n"
        "Host keyed-apart\n  HostName 10.0.0.5\n  User alice\n  HostKeyAlias apart\n  ProxyJump alice@10.0.0.5:2222\n"
        "Host cased\n  HostName Web.Example\n  User alice\n  ProxyJump alice@WEB.example:2222\n"
        "Host piped\n  HostName 10.0.0.5\n  User alice\n  ProxyCommand ssh -p 2222 %h nc localhost 22\n"
        "Host piped-literal\n  HostName 10.0.0.5\n  User alice\n  ProxyCommand ssh -W 10.0.0.5:22 front-door\n"
        "Host piped-elsewhere\n  HostName 10.0.0.5\n  User alice\n  ProxyCommand ssh -W 10.0.0.50:22 gw\n"
        "Host via-piped-hop\n  HostName 10.0.0.5\n  User alice\n  ProxyJump piped-hop\n"
        "Host piped-hop\n  HostName hop.example\n  User carol\n  ProxyCommand ssh -W %h:%p 10.0.0.5\n"
        "Host loop\n  HostName 10.0.0.5\n  User alice\n  ProxyJump loop-a\n"
        "Host loop-a\n  HostName a.example\n  User alice\n  ProxyJump loop-b\n"
        "Host loop-b\n  HostName b.example\n  User alice\n  ProxyJump loop-a\n"
        "Host broken-hop\n  HostName 10.0.0.5\n  User alice\n  ProxyJump -oProxyCommand=x\n"
        "Host *.example\n  User dave\n");
    const struct {
        const char* host;
        bool lookalike;
    } cases[] = {
        { "target", false },
        { "front", true },
        { "front-by-name", true },
        { "other-user", false },
        { "bastioned", false },
        { "second-hop", true },
        { "nested", true },
        { "keyed", true },
        { "keyed-apart", false },
        { "cased", true },
        { "piped", true },
        { "piped-literal", true },
        { "piped-elsewhere", false },
        { "via-piped-hop", true },
        { "loop", false },
        { "broken-hop", true },
    };
    for (const auto& entry : cases) {
        const std::optional<SshResolvedHost> resolved
            = SshResolvedHost::resolve(QString::fromLatin1(entry.host), config);
        ASSERT_TRUE(resolved) << entry.host;
        EXPECT_EQ(resolved->hasLookalikeHop(config), entry.lookalike) << entry.host;
    }
}

} // namespace
