/*
 * Tests how KeyStoreKeysProvider finds and sets up the SSH agent. It reads SSH_AUTH_SOCK as a new
 * shell sees it. Installing starts the agent, enables a login item and adds an SSH_AUTH_SOCK line
 * to the shell's start-up file; disabling reverses these steps. Most shells here are small sh
 * scripts written into a TestSupport::TempHome that source a start-up file and print the variable.
 * The dependency helpers choose between an agent path that never exists and the agent program at
 * VELLORAN_AGENT_PATH. ShellSetUp clears SSH_AUTH_SOCK and the Settings and UserDefaults
 * singletons around each test, and AgentStopper stops any agent a test started.
 */
#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/System/AgentProcess.h"
#include "Platform/System/ChildProcess.h"
#include "Platform/System/LoginItem.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Keys/KeyStoreKeysProvider.h"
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

using AgentInfo = KeyStoreKeysProvider::AgentInfo;

// A path that never exists, so the provider can report on the shell without starting an agent.
const QString kNoAgent = QStringLiteral("/nonexistent/VelloranAgent");

// A provider whose agent is a program that never runs here and whose login shell is the given one.
KeyStoreKeysProvider::Dependencies dependencies(const QString& shell, QStringList* alerts = nullptr)
{
    KeyStoreKeysProvider::Dependencies result;
    // Gives the login shell ten seconds to print the variable.
    result.loginShell = LoginShell(shell, std::chrono::seconds(10));
    // The pid file goes under the temp folder, apart from any real agent's pid file.
    result.agent = AgentProcess(kNoAgent, QDir::tempPath() + QStringLiteral("/velloran-test-no-agent.pid"));
    if (alerts) {
        // Keeps only the alert title and drops the body.
        result.alertHandler = [alerts](const QString& message, const QString&) { *alerts << message; };
    }
    return result;
}

// A provider whose agent is the real agent program, run for the test's home (its socket and pid file
// under XDG_DATA_HOME).
KeyStoreKeysProvider::Dependencies withRealAgent(const QString& shell)
{
    KeyStoreKeysProvider::Dependencies result;
    result.loginShell = LoginShell(shell, std::chrono::seconds(10));
    result.agent = AgentProcess(QStringLiteral(VELLORAN_AGENT_PATH));
    return result;
}

// Stops the real agent a test started, whatever the test's outcome.
struct AgentStopper {
    // Stops the agent through a fresh AgentProcess for the same program, so the stop still runs
    // when an ASSERT ends the test early.
    ~AgentStopper() { AgentProcess(QStringLiteral(VELLORAN_AGENT_PATH)).stop(); }
};

// The relative path may contain folders, such as "bin/zsh". The file name chooses which start-up
// file the provider edits. The script is made owner-executable so it can run as the login shell.
QString script(const TestSupport::TempHome& home, const QString& relative, const QByteArray& body)
{
    const QString path = home.filePath(relative);
    TestSupport::writeFile(path, "#!/bin/sh\n" + body);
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
        // Each test's settings (which files an install wrote to) live in its own home.
        resetSettings();
    }
    void TearDown() override
    {
        resetSettings();
        // An empty saved value is taken as "was unset", so nothing is put back.
        if (!saved.isEmpty()) {
            qputenv("SSH_AUTH_SOCK", saved);
        }
    }
    // Runs both before and after each test, so neither an earlier test's settings nor this test's
    // settings carry over.
    static void resetSettings()
    {
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }
    QByteArray saved;
};

} // namespace

// The shell's file name picks the start-up file and the syntax of the line: export for zsh and
// bash, set -gx for fish. The match is case-sensitive, so "/bin/ZSH" gets nothing. tcsh and an
// empty shell also give neither a file nor a line.
TEST(AgentInfo, ShellDecidesStartUpFileAndLine)
{
    TestSupport::TempHome home;
    const QString socket = AppPaths::agentSocketPath();
    EXPECT_EQ(AgentInfo::correctAuthSockPath(), socket);
    struct Case {
        const char* shell;
        std::optional<QString> file;
        std::optional<QString> line;
    };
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
        // The fields are, in order, whether the agent is running, the SSH_AUTH_SOCK a new shell
        // reported, and the login shell.
        const AgentInfo info { false, QString(), QString::fromUtf8(c.shell) };
        EXPECT_EQ(info.rcFileLocation(), c.file) << c.shell;
        EXPECT_EQ(info.authSockSetCommand(), c.line) << c.shell;
    }
    // The reported value must equal the socket path exactly; a single extra character makes it
    // wrong.
    EXPECT_TRUE((AgentInfo { false, socket, QStringLiteral("/bin/bash") }).isAuthSockEnvCorrect());
    EXPECT_FALSE((AgentInfo { false, socket + QLatin1Char('x'), QStringLiteral("/bin/bash") }).isAuthSockEnvCorrect());
    // fish also drops the form older versions wrote.
    EXPECT_EQ((AgentInfo { false, {}, QStringLiteral("/bin/fish") }).authSockCommandsToRemove(),
        (QStringList {
            QStringLiteral("set -gx SSH_AUTH_SOCK ") + socket, QStringLiteral("set -x SSH_AUTH_SOCK=") + socket }));
}

// A data folder with an apostrophe forces quoting. For "it's", bash gets 'it'\''s': close the
// quote, add an escaped quote, reopen. fish gets 'it\'s', because fish honours \' inside single
// quotes.
TEST(AgentInfo, PathsThatNeedQuotesAreQuotedForEachShell)
{
    TestSupport::TempHome home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/it's data")));
    const QString socket = AppPaths::agentSocketPath();
    EXPECT_EQ((AgentInfo { false, {}, QStringLiteral("/bin/bash") }).authSockSetCommand(),
        QStringLiteral("export SSH_AUTH_SOCK='") + QString(socket).replace(QStringLiteral("'"), QStringLiteral("'\\''"))
            + QStringLiteral("'"));
    EXPECT_EQ((AgentInfo { false, {}, QStringLiteral("/bin/fish") }).authSockSetCommand(),
        QStringLiteral("set -gx SSH_AUTH_SOCK '") + QString(socket).replace(QStringLiteral("'"), QStringLiteral("\\'"))
            + QStringLiteral("'"));
}

// The script exits with 9 unless it is started as `-i -c` with the whole command as one argument.
// It prints leading spaces, a terminal title sequence, stray BEL bytes and blank lines around the
// path. The value must come back as exactly "/run/agent.sock".
TEST_F(ShellSetUp, CollectReadsTheShellsValueAndStripsZshTitleSequences)
{
    TestSupport::TempHome home;
    const QString zsh = script(home, QStringLiteral("bin/zsh"),
        "[ \"$1 $2 $3\" = '-i -c printenv SSH_AUTH_SOCK' ] || exit 9\n"
        "printf '  \\033]2;title\\007\\007/run/agent.sock\\007\\n\\n'\n");
    const KeyStoreKeysProvider provider(false, dependencies(zsh));
    const AgentInfo info = provider.collectAgentInfo();
    EXPECT_EQ(info.shell, zsh);
    EXPECT_EQ(info.authSockEnv, QStringLiteral("/run/agent.sock"));
    // Not running, because the agent path does not exist.
    EXPECT_FALSE(info.isRunning);
}

// The shell prints a value and then sleeps past the 300 ms limit. The early output is discarded,
// and the value comes back empty.
TEST_F(ShellSetUp, AShellThatHangsGivesNoValueWithinTheLimit)
{
    TestSupport::TempHome home;
    const QString bash = script(home, QStringLiteral("bin/bash"), "echo /early; sleep 30\n");
    auto deps = dependencies(bash);
    deps.loginShell = LoginShell(bash, std::chrono::milliseconds(300));
    const KeyStoreKeysProvider provider(false, deps);
    EXPECT_TRUE(provider.collectAgentInfo().authSockEnv.isEmpty());
}

// The start-up file is a symbolic link with CR LF line ends and no final line break. Installing
// must add the line with a matching CR LF, and only once when repeated. Disabling must restore the
// exact original bytes, keep the link a link, and keep the target's 0600 mode.
TEST_F(ShellSetUp, BashInstallTwiceThenDisableKeepsEveryOtherByte)
{
    if (!QFileInfo::exists(QStringLiteral("/bin/bash"))) {
        GTEST_SKIP() << "bash is not installed";
    }
    TestSupport::TempHome home;
    AgentStopper stopper;
    // The start-up file is a link into a dotfiles folder, with CR LF lines and no final line feed.
    const QByteArray original = "# my settings\r\n\r\nalias ll='ls -l'";
    const QString target = home.filePath(QStringLiteral("dotfiles/bashrc"));
    ASSERT_TRUE(TestSupport::writeFile(target, original));
    ::chmod(QFile::encodeName(target).constData(), 0600);
    ASSERT_TRUE(QFile::link(target, home.filePath(QStringLiteral(".bashrc"))));

    KeyStoreKeysProvider provider(false, withRealAgent(QStringLiteral("/bin/bash")));
    const auto installed = provider.installAgent();
    EXPECT_TRUE(installed.failures.isEmpty()) << installed.failures.join(QLatin1Char('\n')).toStdString();
    const QString line = QStringLiteral("export SSH_AUTH_SOCK=") + AppPaths::agentSocketPath();
    // The separator goes before the new line, so the file still ends without a line break, as it
    // did originally.
    EXPECT_EQ(TestSupport::readFile(target), original + "\r\n" + line.toUtf8());
    // The result already shows the agent running and new shells pointing at it.
    EXPECT_TRUE(installed.info.isRunning);
    EXPECT_TRUE(installed.info.isAuthSockEnvCorrect());
    EXPECT_EQ(installed.info.executable, QFileInfo(QStringLiteral(VELLORAN_AGENT_PATH)).canonicalFilePath());
    EXPECT_TRUE(AgentProcess::answers(AppPaths::agentSocketPath(), 1000));
    EXPECT_TRUE(LoginItem::agent(QStringLiteral(VELLORAN_AGENT_PATH)).isEnabled());

    EXPECT_TRUE(provider.installAgent().failures.isEmpty());
    EXPECT_EQ(TestSupport::readFile(target).count(line.toUtf8()), 1);

    const auto disabled = provider.disableAgent();
    EXPECT_TRUE(disabled.failures.isEmpty()) << disabled.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(disabled.info.isRunning);
    EXPECT_EQ(TestSupport::readFile(target), original);
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral(".bashrc"))).isSymLink());
    struct stat info { };
    ::stat(QFile::encodeName(target).constData(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_FALSE(LoginItem::agent(QStringLiteral(VELLORAN_AGENT_PATH)).isEnabled());
    EXPECT_FALSE(AgentProcess::answers(AppPaths::agentSocketPath(), 1000));
    // After disabling, a new bash shell no longer sees SSH_AUTH_SOCK.
    EXPECT_TRUE(provider.collectAgentInfo().authSockEnv.isEmpty());
}

TEST_F(ShellSetUp, NoShellLineUnlessTheAgentAnswersAndEveryFailureIsReported)
{
    TestSupport::TempHome home;
    AgentStopper stopper;
    const QByteArray rc = "# bash\n";
    const QString rcPath = home.filePath(QStringLiteral(".bashrc"));
    const QString bash = script(home, QStringLiteral("bin/bash"), ". \"$HOME/.bashrc\"; printenv SSH_AUTH_SOCK\n");
    // A program that exits at once stands in for an agent that cannot start.
    const QString dead = script(home, QStringLiteral("broken/VelloranAgent"), "exit 3\n");
    const LoginItem item = LoginItem::agent(QString());
    struct Case {
        const char* name;
        std::function<void(KeyStoreKeysProvider::Dependencies&)> prepare;
        const char* failure;
    };
    // Each case breaks one install step and must produce exactly one failure message that names
    // that step.
    const Case cases[] = {
        { "agent not found",
            [](auto& deps) {
                deps.agent = AgentProcess(QString(), QDir::tempPath() + QStringLiteral("/velloran-test-no-agent.pid"));
            },
            "VelloranAgent was not found" },
        { "agent does not start", [&](auto& deps) { deps.agent = AgentProcess(dead); }, "did not start" },
        // Even root cannot write into a folder that is a file, or beside /proc/version.
        { "autostart entry not writable",
            [&](auto&) { ASSERT_TRUE(TestSupport::writeFile(LoginItem::autostartFolder(), "not a folder")); },
            "autostart entry" },
        { "shell file not writable",
            [&](auto&) {
                // The start-up file becomes a link to /proc/version, which cannot be written even
                // as root.
                QFile::remove(rcPath);
                ASSERT_TRUE(QFile::link(QStringLiteral("/proc/version"), rcPath));
            },
            "cannot be added to ~/.bashrc" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears leftovers from the previous case. The start-up file may be a link, and the
        // autostart folder may be a file or a directory.
        QFile::remove(rcPath);
        QFile::remove(LoginItem::autostartFolder());
        QDir(LoginItem::autostartFolder()).removeRecursively();
        ASSERT_TRUE(TestSupport::writeFile(rcPath, rc));
        auto deps = withRealAgent(bash);
        QStringList alerts;
        QStringList bodies;
        deps.alertHandler = [&](const QString& message, const QString& body) {
            alerts << message;
            bodies << body;
        };
        c.prepare(deps);
        if (std::string(c.name) == "agent not found" && !deps.agent.executable().isEmpty()) {
            continue; // an agent program lies beside the test
        }
        // The real agent is used unless the case replaced it, and the shell is the script that
        // sources ~/.bashrc.
        const auto result = KeyStoreKeysProvider(false, deps).installAgent();
        ASSERT_EQ(result.failures.size(), 1);
        EXPECT_TRUE(result.failures.first().contains(QString::fromLatin1(c.failure)))
            << result.failures.first().toStdString();
        // Only a shell-file failure happens after the agent has started and the login item has
        // been enabled. In every other case nothing is written, enabled or left running.
        if (std::string(c.name) == "shell file not writable") {
            // The agent itself was installed; only the line is missing, and the panel says so.
            EXPECT_TRUE(QFileInfo(rcPath).isSymLink());
            EXPECT_TRUE(result.info.isRunning);
            EXPECT_TRUE(item.isEnabled());
        } else {
            EXPECT_EQ(TestSupport::readFile(rcPath), rc);
            EXPECT_FALSE(item.isEnabled());
            EXPECT_FALSE(result.info.isRunning);
        }
        // A missing agent must raise one alert, and its body must list every folder that was
        // searched.
        if (std::string(c.name) == "agent not found") {
            EXPECT_EQ(alerts, QStringList { QStringLiteral("Cannot install VelloranAgent") });
            // The user is told where the program was looked for.
            for (const QString& folder : AgentProcess::searchFolders()) {
                EXPECT_TRUE(bodies.value(0).contains(folder)) << bodies.value(0).toStdString();
            }
        }
    }
}

// Runs only where fish is installed. It checks that the written line, quoted because the data
// folder has a space, really sets the variable in fish. It also checks that disabling removes both
// the current form and the legacy set -x form.
TEST_F(ShellSetUp, FishLineWorksInFish)
{
    const QString fish = QStandardPaths::findExecutable(QStringLiteral("fish"));
    if (fish.isEmpty()) {
        GTEST_SKIP() << "fish is not installed";
    }
    TestSupport::TempHome home;
    // A data folder whose path needs quoting.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/my data")));
    AgentStopper stopper;
    const QString config = home.filePath(QStringLiteral(".config/fish/config.fish"));
    ASSERT_TRUE(TestSupport::writeFile(config, "set -gx EDITOR vi\n"));
    KeyStoreKeysProvider provider(false, withRealAgent(fish));
    provider.installAgent();
    // The line is appended after the user's existing content, which stays first.
    EXPECT_TRUE(TestSupport::readFile(config).startsWith("set -gx EDITOR vi\nset -gx SSH_AUTH_SOCK '"))
        << TestSupport::readFile(config).constData();

    ChildProcess::Options options;
    options.program = fish;
    options.arguments = { QStringLiteral("-c"), QStringLiteral("echo $SSH_AUTH_SOCK") };
    options.timeout = TestSupport::hangCap;
    // fish reads config.fish even for -c, so echo prints the value that the added line sets.
    const auto result = ChildProcess::run(options);
    EXPECT_EQ(QString::fromUtf8(result.output).trimmed(), AppPaths::agentSocketPath()) << result.error.constData();
    EXPECT_TRUE(provider.collectAgentInfo().isAuthSockEnvCorrect());

    // The form older versions wrote is removed too.
    ASSERT_TRUE(TestSupport::writeFile(config,
        TestSupport::readFile(config) + "set -x SSH_AUTH_SOCK=" + QFile::encodeName(AppPaths::agentSocketPath())
            + "\n"));
    provider.disableAgent();
    EXPECT_EQ(TestSupport::readFile(config), "set -gx EDITOR vi\n");
}

// When the start-up file is missing, installing must not create it. It reports one failure naming
// ~/.zshrc while the agent still runs. Once the file exists, a repeat install succeeds and new
// shells see the socket.
TEST_F(ShellSetUp, MissingStartUpFileIsNotCreatedAndSaidSo)
{
    TestSupport::TempHome home;
    AgentStopper stopper;
    const QString zsh = script(
        home, QStringLiteral("bin/zsh"), "[ -f \"$HOME/.zshrc\" ] && . \"$HOME/.zshrc\"; printenv SSH_AUTH_SOCK\n");
    KeyStoreKeysProvider provider(false, withRealAgent(zsh));
    const auto result = provider.installAgent();
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures.first().contains(QStringLiteral("~/.zshrc")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".zshrc"))));
    EXPECT_TRUE(result.info.isRunning);

    ASSERT_TRUE(TestSupport::writeFile(home.filePath(QStringLiteral(".zshrc")), "# zsh\n"));
    EXPECT_TRUE(provider.installAgent().failures.isEmpty());
    EXPECT_TRUE(provider.collectAgentInfo().isAuthSockEnvCorrect());
}

TEST_F(ShellSetUp, ALineBreakInAPathReachesNeitherAutostartNorShellFile)
{
    TestSupport::TempHome home;
    AgentStopper stopper;
    ASSERT_TRUE(TestSupport::writeFile(home.filePath(QStringLiteral(".bashrc")), "# bash\n"));
    const QString bash = script(home, QStringLiteral("bin/bash"), ". \"$HOME/.bashrc\"; printenv SSH_AUTH_SOCK\n");
    // An agent in a folder whose name carries a line and a command of its own.
    const QString crafted = script(home, QStringLiteral("x\nExec=touch pwned\n/VelloranAgent"), "exit 0\n");
    auto deps = withRealAgent(bash);
    deps.agent = AgentProcess(crafted);
    const auto result = KeyStoreKeysProvider(false, deps).installAgent();
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures.first().contains(QStringLiteral("line break")));
    EXPECT_FALSE(QFileInfo::exists(LoginItem::agent(crafted).filePath()));
    EXPECT_EQ(TestSupport::readFile(home.filePath(QStringLiteral(".bashrc"))), "# bash\n");

    // A data folder (and so a socket path) with a line break: the agent runs, no line is written.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/d\ne")));
    const AgentInfo info { true, {}, bash };
    // An empty optional means no set command is produced for a socket path that contains a line
    // break.
    EXPECT_FALSE(info.authSockSetCommand());
}

// The agent path does not exist. The start-up file points SSH_AUTH_SOCK at another socket, so
// disabling must leave that line and the file untouched.
TEST_F(ShellSetUp, DisableLeavesAStartUpFileThatPointsElsewhere)
{
    TestSupport::TempHome home;
    const QByteArray rc = "export SSH_AUTH_SOCK=/elsewhere\n";
    ASSERT_TRUE(TestSupport::writeFile(home.filePath(QStringLiteral(".bashrc")), rc));
    const QString bash = script(home, QStringLiteral("bin/bash"), ". \"$HOME/.bashrc\"; printenv SSH_AUTH_SOCK\n");
    KeyStoreKeysProvider provider(false, dependencies(bash));
    provider.disableAgent();
    EXPECT_EQ(TestSupport::readFile(home.filePath(QStringLiteral(".bashrc"))), rc);
}

// Disabling removes the line only from the files installing wrote it to: a line the user had
// before installing stays. Only an install without a record (an earlier version's) is undone by the
// shell's start-up file alone.
TEST_F(ShellSetUp, DisableRemovesOnlyWhatInstallAdded)
{
    TestSupport::TempHome home;
    AgentStopper stopper;
    const QString bash = script(home, QStringLiteral("bin/bash"), ". \"$HOME/.bashrc\"; printenv SSH_AUTH_SOCK\n");
    const QString zsh = script(home, QStringLiteral("bin/zsh"), ". \"$HOME/.zshrc\"; printenv SSH_AUTH_SOCK\n");
    const QString bashrc = home.filePath(QStringLiteral(".bashrc"));
    const QString zshrc = home.filePath(QStringLiteral(".zshrc"));
    const QByteArray line = "export SSH_AUTH_SOCK=" + QFile::encodeName(AppPaths::agentSocketPath());

    // An earlier version's install: nothing recorded, the shell's line goes.
    ASSERT_TRUE(TestSupport::writeFile(bashrc, "# bash\n" + line + "\n"));
    // Before any install, the record is absent, an empty optional, unlike an empty list.
    EXPECT_FALSE(Settings::manager().agentShellStartupFiles());
    KeyStoreKeysProvider(false, dependencies(bash)).disableAgent();
    EXPECT_EQ(TestSupport::readFile(bashrc), "# bash\n");
    // After disabling, the record is an empty list, not absent.
    EXPECT_EQ(Settings::manager().agentShellStartupFiles(), QStringList());

    // The user's own line: installing adds nothing and records no file, disabling keeps the line and
    // says that new shells still point at the socket.
    Settings::manager().storage()->removeObject(QStringLiteral("agentShellStartupFiles"));
    const QByteArray own = "# bash\n" + line + "\nalias ll='ls -l'\n";
    ASSERT_TRUE(TestSupport::writeFile(bashrc, own));
    KeyStoreKeysProvider bashProvider(false, withRealAgent(bash));
    const auto installed = bashProvider.installAgent();
    EXPECT_TRUE(installed.failures.isEmpty()) << installed.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(TestSupport::readFile(bashrc), own);
    EXPECT_EQ(Settings::manager().agentShellStartupFiles(), QStringList());
    const auto disabled = bashProvider.disableAgent();
    EXPECT_EQ(TestSupport::readFile(bashrc), own);
    ASSERT_EQ(disabled.failures.size(), 1);
    // Disabling reports that the user's own line still points new shells at the agent socket, and
    // it leaves that line in place.
    EXPECT_TRUE(disabled.failures.first().contains(QStringLiteral("still set SSH_AUTH_SOCK")));

    // Written to ~/.zshrc, then the user moves to bash with a line of their own: disabling takes the
    // line out of ~/.zshrc alone.
    ASSERT_TRUE(TestSupport::writeFile(zshrc, "# zsh\n"));
    // A zsh install writes the line and records ~/.zshrc. A later disable through the bash
    // provider follows that record instead of the current shell's file.
    const auto zshInstalled = KeyStoreKeysProvider(false, withRealAgent(zsh)).installAgent();
    EXPECT_TRUE(zshInstalled.failures.isEmpty()) << zshInstalled.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(TestSupport::readFile(zshrc), "# zsh\n" + line + "\n");
    EXPECT_EQ(Settings::manager().agentShellStartupFiles(), QStringList { zshrc });
    bashProvider.disableAgent();
    EXPECT_EQ(TestSupport::readFile(zshrc), "# zsh\n");
    EXPECT_EQ(TestSupport::readFile(bashrc), own);
    EXPECT_EQ(Settings::manager().agentShellStartupFiles(), QStringList());
}

// The callback forms run the work in the background and must call back on the main thread. The
// provider is destroyed right after installAgent returns, and the result must still arrive.
TEST_F(ShellSetUp, BackgroundInstallAndCollectReportOnTheMainThread)
{
    TestSupport::TempHome home;
    AgentStopper stopper;
    ASSERT_TRUE(TestSupport::writeFile(home.filePath(QStringLiteral(".bashrc")), "# bash\n"));
    const QString bash = script(home, QStringLiteral("bin/bash"), ". \"$HOME/.bashrc\"; printenv SSH_AUTH_SOCK\n");
    const auto deps = withRealAgent(bash);
    auto provider = std::make_unique<KeyStoreKeysProvider>(false, deps);

    std::optional<KeyStoreKeysProvider::AgentActionResult> installed;
    provider->installAgent([&](const KeyStoreKeysProvider::AgentActionResult& result) {
        EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
        installed = result;
    });
    provider.reset(); // the work keeps what it needs
    ASSERT_TRUE(TestSupport::waitUntil([&] { return installed.has_value(); }));
    EXPECT_TRUE(installed->failures.isEmpty());
    EXPECT_TRUE(installed->info.isRunning);
    EXPECT_TRUE(TestSupport::readFile(home.filePath(QStringLiteral(".bashrc"))).contains("export SSH_AUTH_SOCK="));

    std::optional<AgentInfo> info;
    // The temporary provider is destroyed at the end of the statement, before the collected info
    // arrives.
    KeyStoreKeysProvider(false, deps).collectAgentInfo([&](const AgentInfo& collected) { info = collected; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return info.has_value(); }));
    EXPECT_TRUE(info->isAuthSockEnvCorrect());
}
