/*
 * Checks that a host resolved through an ssh configuration file gives the user and the host that
 * ssh names in its password question, and that a configuration ssh rejects, a host shaped like an
 * option, and one bare output with only host and port lines all resolve to nothing.
 */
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
    // HostKeyAlias takes the place of HostName as the prompt host, %h expands to the name asked
    // for so db-1 becomes db-1.example, and Host * gives the user where no earlier block sets one.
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

} // namespace
