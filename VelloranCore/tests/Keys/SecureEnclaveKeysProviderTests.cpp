/*
 * Tests how SecureEnclaveKeysProvider reads the agent socket setting from the user's login shell,
 * and how it writes or removes the SSH_AUTH_SOCK line in that shell's start-up file.
 * dependencies() injects a login shell with a time limit, an agent path that never runs and an
 * optional alert collector. script() writes small shell programs that act as fake shells.
 * ShellSetUp clears SSH_AUTH_SOCK for each test, so any value read can only come from a shell's
 * start-up files. The AgentInfo cases cover which file and line each shell gets and how paths are
 * quoted.
 */
#include "Platform/Foundation/AppPaths.h"
#include "Platform/System/ChildProcess.h"
#include "Platform/System/LoginItem.h"
#include "VelloranCore/Keys/SecureEnclaveKeysProvider.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using AgentInfo = SecureEnclaveKeysProvider::AgentInfo;

const QString kNoAgent = QStringLiteral("/nonexistent/VelloranAgent");

// A provider whose agent is a program that never runs here and whose login shell is the given one.
SecureEnclaveKeysProvider::Dependencies dependencies(const QString& shell, QStringList* alerts = nullptr)
{
    SecureEnclaveKeysProvider::Dependencies result;
    result.loginShell = LoginShell(shell, std::chrono::seconds(10));
    result.agent = AgentProcess(kNoAgent, QDir::tempPath() + QStringLiteral("/velloran-test-no-agent.pid"));
    if (alerts) {
        // The lambda captures the pointer, so the alert list must outlive the provider.
        result.alertHandler = [alerts](const QString& message, const QString&) { *alerts << message; };
    }
    return result;
}

QString script(const TestSupport::TempHome& home, const QString& relative, const QByteArray& body)
{
    const QString path = home.filePath(relative);
    TestSupport::writeFile(path, "#!/bin/sh\n" + body);
    // Owner-only read, write and execute, so the provider can run the script as a shell.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

class ShellSetUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What a new shell reports must come from its start-up files, not from this process.
        saved = qgetenv("SSH_AUTH_SOCK");
        qunsetenv("SSH_AUTH_SOCK");
    }
    void TearDown() override
    {
        // An original value that was unset or empty is left unset.
        if (!saved.isEmpty()) {
            qputenv("SSH_AUTH_SOCK", saved);
        }
    }
    QByteArray saved;
};

} // namespace

TEST(AgentInfo, ShellDecidesStartUpFileAndLine)
{
    TestSupport::TempHome home;
    const QString socket = AppPaths::agentSocketPath();
    // correctAuthSockPath is the agent socket path from AppPaths.
    EXPECT_EQ(AgentInfo::correctAuthSockPath(), socket);
    struct Case {
        const char* shell;
        std::optional<QString> file;
        std::optional<QString> line;
    };
    // The file and line depend on the shell program's exact name. zsh, bash and fish are known
    // whatever their folder, while tcsh, an upper-case ZSH and an empty path get neither.
    const Case cases[] = {
        { "/bin/zsh", QStringLiteral("~/.zshrc"), QStringLiteral("export SSH_AUTH_SOCK=") + socket },
        { "/usr/bin/bash", QStringLiteral("~/.bashrc"), QStringLiteral("export SSH_AUTH_SOCK=") + socket },
        { "/usr/local/bin/fish", QStringLiteral("~/.config/fish/config.fish"),
            QStringLiteral("set -gx SSH_AUTH_SOCK ") + socket },
        { "/bin/tcsh", std::nullopt, std::nullopt },
        { "/bin/ZSH", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        // Only the third field, the shell path, matters for these two lookups.
        const AgentInfo info { false, QString(), QString::fromUtf8(c.shell) };
        EXPECT_EQ(info.rcFileLocation(), c.file) << c.shell;
        EXPECT_EQ(info.authSockSetCommand(), c.line) << c.shell;
    }
    EXPECT_TRUE((AgentInfo { false, socket, QStringLiteral("/bin/bash") }).isAuthSockEnvCorrect());
    // The environment value must equal the socket path exactly; one extra character fails the
    // check.
    EXPECT_FALSE((AgentInfo { false, socket + QLatin1Char('x'), QStringLiteral("/bin/bash") }).isAuthSockEnvCorrect());
    // fish also drops the form older versions wrote.
    EXPECT_EQ((AgentInfo { false, {}, QStringLiteral("/bin/fish") }).authSockCommandsToRemove(),
        (QStringList {
            QStringLiteral("set -gx SSH_AUTH_SOCK ") + socket, QStringLiteral("set -x SSH_AUTH_SOCK=") + socket }));
}

TEST(AgentInfo, PathsThatNeedQuotesAreQuotedForEachShell)
{
    TestSupport::TempHome home;
    // Sets the data folder to one whose name holds an apostrophe and a space.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/it's data")));
    const QString socket = AppPaths::agentSocketPath();
    // bash wraps the path in single quotes and writes each apostrophe as '\'', while fish
    // backslash-escapes it inside the quotes. So it's data becomes 'it'\''s data' for bash and
    // 'it\'s data' for fish.
    EXPECT_EQ((AgentInfo { false, {}, QStringLiteral("/bin/bash") }).authSockSetCommand(),
        QStringLiteral("export SSH_AUTH_SOCK='") + QString(socket).replace(QStringLiteral("'"), QStringLiteral("'\\''"))
            + QStringLiteral("'"));
    EXPECT_EQ((AgentInfo { false, {}, QStringLiteral("/bin/fish") }).authSockSetCommand(),
        QStringLiteral("set -gx SSH_AUTH_SOCK '") + QString(socket).replace(QStringLiteral("'"), QStringLiteral("\\'"))
            + QStringLiteral("'"));
}

TEST_F(ShellSetUp, CollectReadsTheShellsValueAndStripsZshTitleSequences)
{
    TestSupport::TempHome home;
    // The fake zsh fails unless it is called with -i -c printenv SSH_AUTH_SOCK, so a wrong command
    // line yields no value.
    const QString zsh = script(home, QStringLiteral("bin/zsh"),
        "[ \"$1 $2 $3\" = '-i -c printenv SSH_AUTH_SOCK' ] || exit 9\n"
        "printf '  \\033]2;title\\007\\007/run/agent.sock\\007\\n\\n'\n");
    const SecureEnclaveKeysProvider provider(false, dependencies(zsh));
    const AgentInfo info = provider.collectAgentInfo();
    EXPECT_EQ(info.shell, zsh);
    // The script surrounds the path with leading spaces, a terminal title sequence, stray bell
    // characters and blank lines, and collection must reduce all of that to the bare path.
    EXPECT_EQ(info.authSockEnv, QStringLiteral("/run/agent.sock"));
    EXPECT_FALSE(info.isRunning);
}

TEST_F(ShellSetUp, AShellThatHangsGivesNoValueWithinTheLimit)
{
    TestSupport::TempHome home;
    const QString bash = script(home, QStringLiteral("bin/bash"), "echo /early; sleep 30\n");
    auto deps = dependencies(bash);
    // A 300 ms limit on a script that sleeps for 30 seconds: the value printed before the limit is
    // discarded, not returned.
    deps.loginShell = LoginShell(bash, std::chrono::milliseconds(300));
    const SecureEnclaveKeysProvider provider(false, deps);
    EXPECT_TRUE(provider.collectAgentInfo().authSockEnv.isEmpty());
}

TEST_F(ShellSetUp, BashInstallTwiceThenDisableKeepsEveryOtherByte)
{
    if (!QFileInfo::exists(QStringLiteral("/bin/bash"))) {
        GTEST_SKIP() << "bash is not installed";
    }
    TestSupport::TempHome home;
    // The start-up file is a link into a dotfiles folder, with CR LF lines and no final line feed.
    const QByteArray original = "# my settings\r\n\r\nalias ll='ls -l'";
    const QString target = home.filePath(QStringLiteral("dotfiles/bashrc"));
    ASSERT_TRUE(TestSupport::writeFile(target, original));
    ::chmod(QFile::encodeName(target).constData(), 0600);
    ASSERT_TRUE(QFile::link(target, home.filePath(QStringLiteral(".bashrc"))));

    QStringList alerts;
    SecureEnclaveKeysProvider provider(false, dependencies(QStringLiteral("/bin/bash"), &alerts));
    provider.installAgent();
    const QString line = QStringLiteral("export SSH_AUTH_SOCK=") + AppPaths::agentSocketPath();
    // The line goes after a CR LF that matches the file's line ends, with no final line feed
    // added, and it is written to the link's target rather than the link.
    EXPECT_EQ(TestSupport::readFile(target), original + "\r\n" + line.toUtf8());
    EXPECT_TRUE(provider.collectAgentInfo().isAuthSockEnvCorrect());
    // Installing also enables the agent's login item.
    EXPECT_TRUE(LoginItem::agent(kNoAgent).isEnabled());
    EXPECT_TRUE(alerts.isEmpty());

    provider.installAgent();
    // A second install finds the line and does not add it again.
    EXPECT_EQ(TestSupport::readFile(target).count(line.toUtf8()), 1);

    provider.disableAgent();
    // Disabling restores the original bytes exactly, keeps .bashrc a symbolic link and keeps the
    // target's 0600 mode.
    EXPECT_EQ(TestSupport::readFile(target), original);
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral(".bashrc"))).isSymLink());
    struct stat info { };
    ::stat(QFile::encodeName(target).constData(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_FALSE(LoginItem::agent(kNoAgent).isEnabled());
    // After disabling, the real bash reads no value from its start-up file.
    EXPECT_TRUE(provider.collectAgentInfo().authSockEnv.isEmpty());
}

TEST_F(ShellSetUp, FishLineWorksInFish)
{
    const QString fish = QStandardPaths::findExecutable(QStringLiteral("fish"));
    if (fish.isEmpty()) {
        GTEST_SKIP() << "fish is not installed";
    }
    TestSupport::TempHome home;
    // A data folder whose path needs quoting.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/my data")));
    const QString config = home.filePath(QStringLiteral(".config/fish/config.fish"));
    ASSERT_TRUE(TestSupport::writeFile(config, "set -gx EDITOR vi\n"));
    SecureEnclaveKeysProvider provider(false, dependencies(fish));
    provider.installAgent();
    // The config's own line stays first, and the new line uses fish's set -gx with a quoted path.
    EXPECT_TRUE(TestSupport::readFile(config).startsWith("set -gx EDITOR vi\nset -gx SSH_AUTH_SOCK '"))
        << TestSupport::readFile(config).constData();

    ChildProcess::Options options;
    options.program = fish;
    options.arguments = { QStringLiteral("-c"), QStringLiteral("echo $SSH_AUTH_SOCK") };
    options.timeout = std::chrono::seconds(10);
    // Running fish itself shows that the written line parses and sets the variable to the socket
    // path.
    const auto result = ChildProcess::run(options);
    EXPECT_EQ(QString::fromUtf8(result.output).trimmed(), AppPaths::agentSocketPath()) << result.error.constData();
    EXPECT_TRUE(provider.collectAgentInfo().isAuthSockEnvCorrect());

    // The form older versions wrote is removed too.
    ASSERT_TRUE(TestSupport::writeFile(config,
        TestSupport::readFile(config) + "set -x SSH_AUTH_SOCK=" + QFile::encodeName(AppPaths::agentSocketPath())
            + "\n"));
    // Disabling removes both the current and the older form, leaving only the user's line.
    provider.disableAgent();
    EXPECT_EQ(TestSupport::readFile(config), "set -gx EDITOR vi\n");
}

TEST_F(ShellSetUp, MissingStartUpFileIsNotCreatedAndMissingAgentIsAlerted)
{
    TestSupport::TempHome home;
    // This fake zsh sources .zshrc only when the file exists, so a value appears only once the
    // file is there.
    const QString zsh = script(
        home, QStringLiteral("bin/zsh"), "[ -f \"$HOME/.zshrc\" ] && . \"$HOME/.zshrc\"; printenv SSH_AUTH_SOCK\n");
    QStringList alerts;
    auto deps = dependencies(zsh, &alerts);
    // With an empty path the agent's executable comes from its own search, and the test skips if
    // that search finds one.
    deps.agent = AgentProcess(QString(), QDir::tempPath() + QStringLiteral("/velloran-test-no-agent.pid"));
    if (!deps.agent.executable().isEmpty()) {
        GTEST_SKIP() << "an agent program lies beside the test";
    }
    SecureEnclaveKeysProvider provider(false, deps);
    provider.installAgent();
    // No agent beside the program: the alert, and the shell step still runs.
    EXPECT_EQ(alerts, QStringList { QStringLiteral("Cannot install VelloranAgent") });
    // Installing never creates a missing start-up file.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".zshrc"))));

    ASSERT_TRUE(TestSupport::writeFile(home.filePath(QStringLiteral(".zshrc")), "# zsh\n"));
    // Once the file exists, the next install adds the line.
    provider.installAgent();
    EXPECT_TRUE(provider.collectAgentInfo().isAuthSockEnvCorrect());
}

TEST_F(ShellSetUp, DisableLeavesAStartUpFileThatPointsElsewhere)
{
    TestSupport::TempHome home;
    const QByteArray rc = "export SSH_AUTH_SOCK=/elsewhere\n";
    ASSERT_TRUE(TestSupport::writeFile(home.filePath(QStringLiteral(".bashrc")), rc));
    // The fake bash sources .bashrc and prints the result, so the provider reads /elsewhere.
    const QString bash = script(home, QStringLiteral("bin/bash"), ". \"$HOME/.bashrc\"; printenv SSH_AUTH_SOCK\n");
    SecureEnclaveKeysProvider provider(false, dependencies(bash));
    // A value that is not this agent's socket is left alone, and the file stays unchanged.
    provider.disableAgent();
    EXPECT_EQ(TestSupport::readFile(home.filePath(QStringLiteral(".bashrc"))), rc);
}

TEST_F(ShellSetUp, BackgroundInstallAndCollectReportOnTheMainThread)
{
    TestSupport::TempHome home;
    ASSERT_TRUE(TestSupport::writeFile(home.filePath(QStringLiteral(".bashrc")), "# bash\n"));
    const QString bash = script(home, QStringLiteral("bin/bash"), ". \"$HOME/.bashrc\"; printenv SSH_AUTH_SOCK\n");
    QStringList alerts;
    auto deps = dependencies(bash, &alerts);
    deps.agent = AgentProcess(QString(), QDir::tempPath() + QStringLiteral("/velloran-test-no-agent.pid"));
    auto provider = std::make_unique<SecureEnclaveKeysProvider>(false, deps);

    bool installed = false;
    // This overload does the work in the background and calls back on the main thread, which the
    // callback checks.
    provider->installAgent([&] {
        EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
        installed = true;
    });
    // Destroying the provider right away must not stop the work already started.
    provider.reset(); // the work keeps what it needs
    ASSERT_TRUE(TestSupport::waitUntil([&] { return installed; }, std::chrono::seconds(20)));
    EXPECT_TRUE(TestSupport::readFile(home.filePath(QStringLiteral(".bashrc"))).contains("export SSH_AUTH_SOCK="));
    // The alert is expected only when no agent program was found.
    if (deps.agent.executable().isEmpty()) {
        EXPECT_EQ(alerts, QStringList { QStringLiteral("Cannot install VelloranAgent") });
    }

    std::optional<AgentInfo> info;
    // The provider is a temporary, yet its callback still arrives later through the wait.
    SecureEnclaveKeysProvider(false, deps).collectAgentInfo([&](const AgentInfo& collected) { info = collected; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return info.has_value(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(info->isAuthSockEnvCorrect());
}
