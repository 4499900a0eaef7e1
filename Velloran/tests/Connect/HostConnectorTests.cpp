#include "Connect/HostConnector.h"
#include "Connect/PassphraseProvider.h"
#include "Connect/ScriptService.h"
#include "ConnectTestSupport.h"
#include "StandInTerminal.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Store.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Keys/KeychainAccessor.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

HostConnection connectionFrom(const QJsonObject& fields)
{
    const std::optional<HostConnection> connection = HostConnection::fromJson(fields);
    EXPECT_TRUE(connection.has_value());
    return connection.value_or(HostConnection(QStringLiteral("invalid"), std::nullopt));
}

class Connecting : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType::setCurrent(AppType::directDownload);
        Settings::setManager(
            std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        provider = std::make_unique<PassphraseProvider>(
            runtime.filePath(QString::fromLatin1(PassphraseProvider::portName)), accessor.get());
        HostConnector::Services services;
        services.scripts = &scripts;
        services.passwords = provider.get();
        services.notify = [this](const QString& title, const QString& body) {
            std::lock_guard lock(mutex);
            notifications << title + QStringLiteral(": ") + body;
        };
        connector = std::make_unique<HostConnector>(services);
    }
    void TearDown() override
    {
        provider.reset();
        Settings::setManager(nullptr);
    }

    QStringList takeNotifications()
    {
        std::lock_guard lock(mutex);
        return std::exchange(notifications, {});
    }

    TestSupport::TempHome home;
    StandInTerminal terminal;
    QTemporaryDir runtime;
    ScriptService scripts { ConnectTest::scriptsFolder() };
    std::shared_ptr<ConnectTest::FakeAuthenticator> authenticator
        = std::make_shared<ConnectTest::FakeAuthenticator>(OwnerAuthenticator::Outcome::denied);
    std::unique_ptr<KeychainAccessor> accessor = std::make_unique<KeychainAccessor>(nullptr, authenticator);
    std::unique_ptr<PassphraseProvider> provider;
    std::unique_ptr<HostConnector> connector;
    std::mutex mutex;
    QStringList notifications;
};

TEST_F(Connecting, ValuesFromTheConfigNeverRunAnythingButSshWithTheirArguments)
{
    const QString m = terminal.markerPath();
    const QString hostnameCommand = ConnectionCommandsProvider::cmdSshHostnameId;
    const QString aliasCommand = ConnectionCommandsProvider::cmdSshAliasId;
    // A command whose own text holds a line break, as a hand-edited settings file could store it.
    const QString brokenCommand = QStringLiteral("broken");
    ConnectionCommandsProvider::service().addCommand(ConnectionCommand(brokenCommand, brokenCommand,
        { ConnectionCommand::Part::string(QStringLiteral("ssh ")),
            ConnectionCommand::Part(ConnectionCommand::Part::Option::alias, {}, QStringLiteral("\ntouch ") + m) },
        false));
    const struct {
        const char* name;
        QJsonObject fields;
        // The arguments ssh gets; none: nothing runs and the user is told.
        std::optional<QStringList> ssh;
    } cases[] = {
        { "semicolon", { { "alias", "h" }, { "hostName", "h; touch " + m }, { "command", hostnameCommand } },
            QStringList { "h; touch " + m } },
        { "quotes and substitution",
            { { "alias", "h" }, { "user", "a'b\"$(touch " + m + ")" }, { "hostName", "h" }, { "port", 2222 },
                { "command", hostnameCommand } },
            QStringList { "a'b\"$(touch " + m + ")@h", "-p", "2222" } },
        { "backquotes", { { "alias", "h" }, { "hostName", "h`touch " + m + "`" }, { "command", hostnameCommand } },
            QStringList { "h`touch " + m + "`" } },
        { "line break", { { "alias", "h" }, { "hostName", "h\ntouch " + m }, { "command", hostnameCommand } },
            QStringList { "h\ntouch " + m } },
        { "parent folders", { { "alias", "../../tmp/x" }, { "command", aliasCommand } },
            QStringList { "../../tmp/x" } },
        { "alias closing its quote", { { "alias", "web';touch${IFS}" + m + ";'" }, { "command", aliasCommand } },
            QStringList { "web';touch${IFS}" + m + ";'" } },
        { "leading dash in the user",
            { { "alias", "h" }, { "user", "-oProxyCommand=touch " + m }, { "hostName", "h" },
                { "command", hostnameCommand } },
            std::nullopt },
        { "leading dash in the alias", { { "alias", "-oProxyCommand=touch" }, { "command", aliasCommand } },
            std::nullopt },
        { "line break in a stored command", { { "alias", "web" }, { "command", brokenCommand } }, std::nullopt },
        { "terminal path", { { "alias", "web" }, { "terminal", "../../../bin/sh" } }, std::nullopt },
        { "terminal with a command", { { "alias", "web" }, { "terminal", "org.gnome.Terminal;touch " + m } },
            std::nullopt },
        { "terminal with a line break", { { "alias", "web" }, { "terminal", "org.gnome.Terminal\n" } }, std::nullopt },
        { "terminal substitution", { { "alias", "web" }, { "terminal", "$(touch " + m + ")" } }, std::nullopt },
    };
    for (const auto& entry : cases) {
        terminal.clear();
        takeNotifications();
        connector->launch(connectionFrom(entry.fields), false);
        const QList<QStringList> ssh = terminal.records(QStringLiteral("ssh"));
        if (entry.ssh) {
            ASSERT_EQ(ssh.size(), 1) << entry.name;
            EXPECT_EQ(ssh.first(), *entry.ssh) << entry.name;
            EXPECT_TRUE(takeNotifications().isEmpty()) << entry.name;
        } else {
            EXPECT_TRUE(ssh.isEmpty()) << entry.name;
            EXPECT_TRUE(terminal.records(QStringLiteral("terminal")).isEmpty()) << entry.name;
            EXPECT_EQ(takeNotifications().size(), 1) << entry.name;
        }
        EXPECT_FALSE(QFileInfo::exists(m)) << entry.name;
    }
}

// A command from template text in which {alias}, {user}, {hostname}, {port} and {passwordID} are
// placeholders without prefix or suffix.
std::vector<ConnectionCommand::Part> partsOf(const QString& text)
{
    using Part = ConnectionCommand::Part;
    std::vector<Part> parts;
    qsizetype done = 0;
    const QRegularExpression placeholder(QStringLiteral("\\{(alias|user|hostname|port|passwordID)\\}"));
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
        if (match.capturedStart() > done) {
            parts.push_back(Part::string(text.mid(done, match.capturedStart() - done)));
        }
        parts.push_back(Part(*Part::optionFromRawValue(match.captured(1)), QString(), QString()));
        done = match.capturedEnd();
    }
    if (done < text.size()) {
        parts.push_back(Part::string(text.mid(done)));
    }
    return parts;
}

TEST_F(Connecting, APlaceholderIsOneWordWhateverQuotesSurroundIt)
{
    using Part = ConnectionCommand::Part;
    const QString m = terminal.markerPath();
    const QString values[] = {
        "$(touch " + m + ")",
        "`touch " + m + "`",
        "a'b\"c",
        "; touch " + m + ";",
        "x\ntouch " + m,
        "\\\"$(touch " + m + ")\\",
        "${IFS}x",
        "*",
        "'\"'\"",
    };
    const struct {
        const char* name;
        std::vector<Part> parts;
        // The arguments ssh gets, with {v} standing for the value.
        QStringList ssh;
    } templates[] = {
        { "in double quotes", partsOf(QStringLiteral("ssh {alias} \"tmux new -s {user}\"")),
            QStringList { "web", "tmux new -s {v}" } },
        { "in single quotes", partsOf(QStringLiteral("ssh {alias} 'tmux new -s {user}'")),
            QStringList { "web", "tmux new -s {v}" } },
        { "unquoted", partsOf(QStringLiteral("ssh {alias} tmux new -s {user}")),
            QStringList { "web", "tmux", "new", "-s", "{v}" } },
        { "joined to an option", partsOf(QStringLiteral("ssh -l{user} {alias}")), QStringList { "-l{v}", "web" } },
        { "escaped quotes in double quotes", partsOf(QStringLiteral("ssh {alias} \"echo \\\"{user}\\\"\"")),
            QStringList { "web", "echo \"{v}\"" } },
        { "command substitution of the template", partsOf(QStringLiteral("ssh {alias} \"$(printf %s {user})\"")),
            QStringList { "web", "{v}" } },
        { "backquotes of the template", partsOf(QStringLiteral("ssh {alias} \"`printf %s {user}`\"")),
            QStringList { "web", "{v}" } },
        { "backslash before", partsOf(QStringLiteral("ssh {alias} x\\{user}")), QStringList { "web", "x\\{v}" } },
        { "dollar before", partsOf(QStringLiteral("ssh {alias} \"id ${user}\"")), QStringList { "web", "id ${v}" } },
        { "quotes in the prefix and suffix",
            { Part::string(QStringLiteral("ssh ")), Part(Part::Option::alias, {}, {}),
                Part(Part::Option::user, QStringLiteral(" '"), QStringLiteral("'")) },
            QStringList { "web", "{v}" } },
    };
    for (const auto& entry : templates) {
        // Stored in the settings as a user would have saved it.
        ConnectionCommandsProvider::service().addCommand(
            ConnectionCommand(QStringLiteral("quoted"), QStringLiteral("quoted"), entry.parts, false));
        for (const QString& value : values) {
            terminal.clear();
            connector->launch(
                connectionFrom({ { "alias", "web" }, { "user", value }, { "command", "quoted" } }), false);
            const QList<QStringList> ssh = terminal.records(QStringLiteral("ssh"));
            ASSERT_EQ(ssh.size(), 1) << entry.name << ": " << value.toStdString();
            QStringList expected = entry.ssh;
            expected.replaceInStrings(QStringLiteral("{v}"), value);
            EXPECT_EQ(ssh.first(), expected) << entry.name << ": " << value.toStdString();
            EXPECT_FALSE(QFileInfo::exists(m)) << entry.name << ": " << value.toStdString();
            // The value reaches the shell as an argument, never as part of its script.
            const QStringList shell = terminal.records(QStringLiteral("terminal")).value(0);
            const qsizetype script = shell.indexOf(QStringLiteral("-c")) + 1;
            ASSERT_GT(script, 0) << entry.name;
            EXPECT_FALSE(shell.at(script).contains(value)) << entry.name << ": " << value.toStdString();
        }
    }
    EXPECT_TRUE(takeNotifications().isEmpty());
}

TEST_F(Connecting, KeyPathsReachSshCopyIdAsOneArgument)
{
    Store store;
    auto* entry = store.insert<ConfigEntry>();
    entry->setAlias(QStringLiteral("web"));
    entry->setHostName(QStringLiteral("h.example"));
    EXPECT_EQ(HostConnector::sshCopyId(*entry, QStringLiteral("~/.ssh/id_ed25519")),
        QStringLiteral("ssh-copy-id -f -i ") + home.path() + QStringLiteral("/.ssh/id_ed25519 h.example"));

    entry->setUser(QStringLiteral("me"));
    entry->setPort(2222);
    const QString m = terminal.markerPath();
    for (const QString& path : { QStringLiteral("/tmp/k'ey;$(touch ") + m + QStringLiteral(")"),
             QStringLiteral("/tmp/a b\n`touch ") + m + QStringLiteral("`") }) {
        terminal.clear();
        const std::optional<QString> line = HostConnector::sshCopyId(*entry, path);
        ASSERT_TRUE(line);
        connector->runCommand(*line, QStringLiteral("web"));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("copyid")).isEmpty(); }));
        EXPECT_EQ(terminal.records(QStringLiteral("copyid")).first(),
            (QStringList { "-f", "-i", path, "-p", "2222", "me@h.example" }));
        EXPECT_FALSE(QFileInfo::exists(m));
    }
    entry->setUser(QStringLiteral("-oProxyCommand=x"));
    EXPECT_FALSE(HostConnector::sshCopyId(*entry, QStringLiteral("/k")));
}

TEST_F(Connecting, ProgramsRunInTheTerminalWithTheirArgumentsAsTheyAre)
{
    Settings::manager().setSshTerminal(systemTerminalBundleId);
    const QString m = terminal.markerPath();
    const QStringList program { "ssh-copy-id", "5", "a b;$(touch " + m + ")" };
    ASSERT_TRUE(connector->runProgram(program, QStringLiteral("Cannot show the manual page")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("copyid")).isEmpty(); }));
    EXPECT_EQ(terminal.records(QStringLiteral("terminal")).value(0), (QStringList { "--tab", "--" } + program));
    EXPECT_EQ(terminal.records(QStringLiteral("copyid")).value(0), program.mid(1));
    EXPECT_FALSE(QFileInfo::exists(m));

    // A terminal that cannot start is told under the caller's title.
    terminal.clear();
    terminal.uninstall(QStringLiteral("gnome-terminal"));
    ASSERT_TRUE(connector->runProgram(program, QStringLiteral("Cannot show the manual page")));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return !notifications.isEmpty();
    }));
    const QStringList told = takeNotifications();
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("Cannot show the manual page: "))) << told.first().toStdString();
}

TEST_F(Connecting, TabOrWindowAndTheTerminalsOwnScripts)
{
    const struct {
        bool useTab;
        bool option;
        QString terminal;
        QStringList expected;
    } cases[] = {
        { true, false, systemTerminalBundleId, { "--tab", "--", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { true, true, systemTerminalBundleId, { "--window", "--", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { false, false, systemTerminalBundleId, { "--window", "--", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { false, true, systemTerminalBundleId, { "--tab", "--", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { true, false, iTermBundleId, { "--new-tab", "-e", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { true, true, iTermBundleId, { "-e", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
    };
    for (const auto& entry : cases) {
        terminal.clear();
        Settings::manager().setUseTabForNewConnection(entry.useTab);
        Settings::manager().setSshTerminal(entry.terminal);
        connector->open(HostConnection(QStringLiteral("web"), std::nullopt), entry.option);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }));
        EXPECT_EQ(terminal.records(QStringLiteral("terminal")).value(0), entry.expected)
            << entry.useTab << entry.option << entry.terminal.toStdString();
    }

    // GNOME Terminal does not open ssh:// URLs: ssh does.
    terminal.clear();
    Settings::manager().setSshTerminal(systemTerminalBundleId);
    connector->launch(connectionFrom({ { "alias", "web" }, { "user", "me" }, { "port", 2222 },
                          { "command", ConnectionCommandsProvider::urlSshHostnameId } }),
        false);
    EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), QStringList { "ssh://me@web:2222" });
}

TEST_F(Connecting, ACommandRunWaitingForItsTerminalTellsTheCallerHowItWent)
{
    Store store;
    auto* entry = store.insert<ConfigEntry>();
    entry->setAlias(QStringLiteral("web"));
    const std::optional<QString> line = HostConnector::sshCopyId(*entry, QStringLiteral("/tmp/key"));
    ASSERT_TRUE(line);
    QString cause;
    EXPECT_EQ(connector->runCommandAndWait(*line, &cause), HostConnector::Launch::started);
    EXPECT_TRUE(cause.isEmpty());
    EXPECT_EQ(terminal.records(QStringLiteral("copyid")).value(0), (QStringList { "-f", "-i", "/tmp/key", "web" }));

    terminal.uninstall(QStringLiteral("gnome-terminal"));
    EXPECT_EQ(connector->runCommandAndWait(*line, &cause), HostConnector::Launch::failed);
    EXPECT_TRUE(cause.contains(QStringLiteral("GNOME Terminal (gnome-terminal) is not installed")))
        << cause.toStdString();
    EXPECT_TRUE(takeNotifications().isEmpty()) << "the caller tells the user";

    // A terminal that takes no commands, and none installed that does.
    Settings::manager().setSshTerminal(QStringLiteral("org.example.Viewer"));
    EXPECT_EQ(connector->runCommandAndWait(*line, &cause), HostConnector::Launch::noTerminal);
}

TEST_F(Connecting, AMissingTerminalIsNamedToTheUser)
{
    terminal.uninstall(QStringLiteral("gnome-terminal"));
    connector->launch(HostConnection(QStringLiteral("web"), std::nullopt), false);
    const QStringList told = takeNotifications();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("\u201Cweb\u201D"))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("GNOME Terminal (gnome-terminal) is not installed")))
        << told.first().toStdString();

    ScriptService empty(runtime.path());
    HostConnector::Services services;
    services.scripts = &empty;
    services.passwords = provider.get();
    services.notify = [this](const QString& title, const QString& body) {
        std::lock_guard lock(mutex);
        notifications << title + QStringLiteral(": ") + body;
    };
    HostConnector withoutScripts(services);
    withoutScripts.launch(HostConnection(QStringLiteral("web"), std::nullopt), false);
    EXPECT_EQ(takeNotifications().size(), 1);
}

TEST_F(Connecting, StoredPasswordGoesThroughThePortOnly)
{
    if (!ConnectTest::keyringAvailable()) {
        GTEST_SKIP() << "no Secret Service: run through scripts/with-test-session.sh";
    }
    const QString password = QStringLiteral("n0t-in-argv \u00E9");
    const QString account = ConnectTest::storePassword(QStringLiteral("web"), password);
    connector->launch(connectionFrom({ { "alias", "web" }, { "account", account } }), false);
    ConnectTest::removePassword(account);

    EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), QStringList { "web" });
    ASSERT_EQ(terminal.files(QStringLiteral("answer")).size(), 1);
    EXPECT_EQ(terminal.files(QStringLiteral("answer")).first(), password.toUtf8() + "\n");
    EXPECT_FALSE(provider->isArmed(account));
    EXPECT_EQ(authenticator->questions, 0);
    const QByteArray secret = password.toUtf8();
    for (const QStringList& arguments : terminal.records(QStringLiteral("terminal"))) {
        EXPECT_FALSE(arguments.join(u'\n').toUtf8().contains(secret));
        EXPECT_TRUE(arguments.contains(account));
    }
    for (const QString& kind : { QStringLiteral("env"), QStringLiteral("ps") }) {
        ASSERT_FALSE(terminal.files(kind).isEmpty()) << kind.toStdString();
        for (const QByteArray& data : terminal.files(kind)) {
            EXPECT_FALSE(data.contains(secret)) << kind.toStdString();
        }
    }
    EXPECT_TRUE(terminal.files(QStringLiteral("env")).first().contains("SSH_ASKPASS_REQUIRE=force"));
}

TEST_F(Connecting, AStoredPasswordGoesOnlyToTheQuestionOfItsOwnHost)
{
    if (!ConnectTest::keyringAvailable()) {
        GTEST_SKIP() << "no Secret Service: run through scripts/with-test-session.sh";
    }
    const QString config = home.filePath(QStringLiteral("ssh_config"));
    TestSupport::writeFile(config,
        "Host web\n  HostName web.example\n  User alice\n  ProxyJump jumpuser@jumphost\n"
        "Host keyed\n  HostName 192.0.2.7\n  User bob\n  HostKeyAlias KeyedAlias\n");
    qputenv("STANDIN_SSH_CONFIG", QFile::encodeName(config));
    // The questions nobody answers end without a terminal.
    qputenv("STANDIN_TTY", "none");
    const QString password = QStringLiteral("only-for-web");
    const QString account = ConnectTest::storePassword(QStringLiteral("web"), password);

    connector->launch(connectionFrom({ { "alias", "web" }, { "account", account } }), false);
    // The jump host's question went to the terminal; the target's got the password.
    ASSERT_EQ(terminal.files(QStringLiteral("jumpanswer")).size(), 1);
    EXPECT_FALSE(terminal.files(QStringLiteral("jumpanswer")).first().contains(password.toUtf8()));
    ASSERT_EQ(terminal.files(QStringLiteral("answer")).size(), 1);
    EXPECT_EQ(terminal.files(QStringLiteral("answer")).first(), password.toUtf8() + "\n");
    EXPECT_FALSE(provider->isArmed(account));

    // ssh names the host by its key alias when one is set.
    terminal.clear();
    connector->launch(connectionFrom({ { "alias", "keyed" }, { "account", account } }), false);
    ASSERT_EQ(terminal.files(QStringLiteral("answer")).size(), 1);
    EXPECT_EQ(terminal.files(QStringLiteral("answer")).first(), password.toUtf8() + "\n");

    // A host that ssh cannot resolve gets nothing from the port, and its arming lapses unused.
    terminal.clear();
    TestSupport::writeFile(config, "Host web\n  NoSuchOption yes\n");
    connector->launch(connectionFrom({ { "alias", "web" }, { "account", account } }), false);
    for (const QByteArray& answer : terminal.files(QStringLiteral("answer"))) {
        EXPECT_FALSE(answer.contains(password.toUtf8()));
    }
    EXPECT_TRUE(provider->isArmed(account));
    qunsetenv("STANDIN_TTY");
    qunsetenv("STANDIN_SSH_CONFIG");
    ConnectTest::removePassword(account);
    EXPECT_EQ(authenticator->questions, 0);
}

TEST_F(Connecting, ACommandThatRendersNothingTellsTheUserWhy)
{
    // A URL command whose rendering has no scheme: valid when saved for hosts with a scheme-like alias, not here.
    const QString urlCommand = QStringLiteral("bare-url");
    ConnectionCommandsProvider::service().addCommand(ConnectionCommand(urlCommand, QStringLiteral("Bare alias"),
        { ConnectionCommand::Part(ConnectionCommand::Part::Option::alias, {}, {}) }, true));
    const struct {
        const char* name;
        QJsonObject fields;
        QString cause;
    } cases[] = {
        { "URL command, scripted terminal", { { "alias", "web" }, { "command", urlCommand } },
            QStringLiteral("The connection command \u201CBare alias\u201D gives no valid URL for this host.") },
        { "URL command, terminal opened by URL",
            { { "alias", "web" }, { "command", urlCommand }, { "terminal", "org.example.Viewer" } },
            QStringLiteral("The connection command \u201CBare alias\u201D gives no valid URL for this host.") },
        { "leading dash",
            { { "alias", "web" }, { "user", "-oProxyCommand=x" }, { "hostName", "h" },
                { "command", ConnectionCommandsProvider::cmdSshHostnameId } },
            QStringLiteral("begins with \u201C-\u201D") },
    };
    for (const auto& entry : cases) {
        terminal.clear();
        connector->launch(connectionFrom(entry.fields), false);
        const QStringList told = takeNotifications();
        ASSERT_EQ(told.size(), 1) << entry.name;
        EXPECT_TRUE(told.first().startsWith(QStringLiteral("Cannot connect to \u201Cweb\u201D: ")))
            << entry.name << ": " << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(entry.cause)) << entry.name << ": " << told.first().toStdString();
        EXPECT_TRUE(terminal.records(QStringLiteral("terminal")).isEmpty()) << entry.name;
        EXPECT_TRUE(terminal.records(QStringLiteral("ssh")).isEmpty()) << entry.name;
    }
}

// A loopback port that starts to answer like an ssh server after a delay, or never.
class LatePort {
public:
    explicit LatePort(std::optional<std::chrono::milliseconds> opensAfter)
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(address);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        ::close(probe);
        if (!opensAfter) {
            return;
        }
        m_thread = std::thread([this, address, delay = *opensAfter] {
            std::this_thread::sleep_for(delay);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            ::listen(fd, 8);
            openedAt = std::chrono::steady_clock::now();
            opened = true;
            while (!m_stop) {
                timeval wait = { 0, 50000 };
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
                const int client = ::accept(fd, nullptr, nullptr);
                if (client >= 0) {
                    ::send(client, "SSH-2.0-Test\r\n", 14, MSG_NOSIGNAL);
                    ::close(client);
                }
            }
            ::close(fd);
        });
    }
    ~LatePort()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    int port = 0;
    std::atomic<bool> opened = false;
    std::chrono::steady_clock::time_point openedAt;

private:
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// One knocked connection, timed: how long it took to reach the terminal, and the longest pause of a
// 20 ms heartbeat timer on the GUI thread meanwhile.
struct KnockRun {
    bool connected = false;
    bool portOpenedFirst = false;
    std::chrono::milliseconds elapsed {};
    qint64 longestGap = 0;
    QStringList ssh;
};

TEST_F(Connecting, KnockingWaitsForThePortWithoutStallingTheWindow)
{
    const LatePort knocked(std::nullopt);
    auto run = [&](std::optional<std::chrono::milliseconds> opensAfter) {
        terminal.clear();
        LatePort server(opensAfter);
        const HostConnection connection
            = connectionFrom({ { "alias", "knocked" }, { "hostName", "127.0.0.1" }, { "port", server.port },
                { "portKnocking",
                    PortKnockingConfiguration(QStringLiteral("open(%1:tcp) delay(10)").arg(knocked.port)).toJson() } });
        KnockRun result;
        QElapsedTimer heartbeat;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(
            &timer, &QTimer::timeout, [&] { result.longestGap = std::max(result.longestGap, heartbeat.restart()); });
        const auto start = std::chrono::steady_clock::now();
        heartbeat.start();
        timer.start();
        connector->open(connection, false);
        result.connected
            = TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }, 10s);
        const auto connected = std::chrono::steady_clock::now();
        timer.stop();
        result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(connected - start);
        result.portOpenedFirst = server.opened && server.openedAt < connected;
        result.ssh = terminal.records(QStringLiteral("ssh")).value(0);
        return result;
    };
    // A stall of ours would show in every run; a busy machine that leaves the GUI thread unscheduled
    // for a moment does not: each case gets three runs to show a steady heartbeat.
    auto steady = [&](std::optional<std::chrono::milliseconds> opensAfter, const char* name) {
        KnockRun result;
        for (int attempt = 0; attempt < 3; ++attempt) {
            result = run(opensAfter);
            if (result.longestGap < 100) {
                break;
            }
        }
        EXPECT_TRUE(result.connected) << name;
        EXPECT_LT(result.longestGap, 100) << name;
        EXPECT_EQ(result.ssh, QStringList { "knocked" }) << name;
        return result;
    };

    const KnockRun late = steady(500ms, "opens after 0.5 s");
    EXPECT_TRUE(late.portOpenedFirst);
    EXPECT_LT(late.elapsed, 2000ms);

    // The knock itself takes half a second, then the port gets its two seconds.
    const KnockRun never = steady(std::nullopt, "never opens");
    EXPECT_GE(never.elapsed, 2000ms);
    EXPECT_LT(never.elapsed, 3500ms);
}

// Runs the GUI thread's events for a while.
void processEventsFor(std::chrono::milliseconds duration)
{
    TestSupport::waitUntil([] { return false; }, duration);
}

TEST_F(Connecting, AnAnswerAfterTheWaitGaveUpNeitherConnectsAgainNorRetries)
{
    const LatePort knocked(std::nullopt);
    // The GUI thread, which gets the check results and runs the retry timers, is held up while the
    // connection waits, so the answers come after the wait has given up: the open port's success, or
    // a retry queued before the hold-up whose check would now succeed.
    const struct {
        const char* name;
        std::chrono::milliseconds opensAfter;
        std::chrono::milliseconds eventsFirst;
    } cases[] = {
        { "late success", 0ms, 0ms },
        { "late retry", 1200ms, 800ms },
    };
    for (const auto& entry : cases) {
        terminal.clear();
        LatePort server(entry.opensAfter);
        const HostConnection connection
            = connectionFrom({ { "alias", "knocked" }, { "hostName", "127.0.0.1" }, { "port", server.port },
                { "portKnocking",
                    PortKnockingConfiguration(QStringLiteral("open(%1:tcp) delay(10)").arg(knocked.port)).toJson() } });
        const auto start = std::chrono::steady_clock::now();
        connector->open(connection, false);
        processEventsFor(entry.eventsFirst);
        const auto deadline = start + 15s;
        while (terminal.records(QStringLiteral("ssh")).isEmpty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(terminal.records(QStringLiteral("ssh")).size(), 1) << entry.name;
        EXPECT_GE(std::chrono::steady_clock::now() - start, HostConnector::portWaitTimeout) << entry.name;

        processEventsFor(HostConnector::checkRetryDelay * (HostConnector::maxCheckRetries + 2));
        EXPECT_EQ(terminal.records(QStringLiteral("ssh")).size(), 1) << entry.name;
        EXPECT_EQ(terminal.records(QStringLiteral("terminal")).size(), 1) << entry.name;
        EXPECT_TRUE(takeNotifications().isEmpty()) << entry.name;
    }
}

TEST(LocalSshPort, FirstActivePortOfTheServerConfiguration)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("sshd_config"));
    const struct {
        const char* name;
        QByteArray main;
        QByteArray included;
        int expected;
    } cases[] = {
        { "commented default first", "#Port 2222\nPort 2200\n", "", 2200 },
        { "nothing set", "#Port 2222\nPermitRootLogin no\n", "", 22 },
        { "include first, as Debian does", "Include sshd_config.d/*.conf\nPort 2200\n", "Port 2022\n", 2022 },
        { "include without a port", "Include sshd_config.d/*.conf\n  port=2300\n", "# Port 1\n", 2300 },
        { "not a port number", "Port ssh\nPort 70000\nPort 2400\n", "", 2400 },
        { "inside a Match block", "Match User x\n  Port 2500\n", "", 22 },
        { "include loop", "Include sshd_config\n", "", 22 },
    };
    for (const auto& entry : cases) {
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.filePath(QStringLiteral("sshd_config.d")));
        TestSupport::writeFile(config, entry.main);
        TestSupport::writeFile(folder.filePath(QStringLiteral("sshd_config.d/10-local.conf")), entry.included);
        EXPECT_EQ(ScriptService::readSSHPort(config), entry.expected) << entry.name;
    }
    EXPECT_EQ(ScriptService::readSSHPort(folder.filePath(QStringLiteral("missing"))), 22);
    const int port = ScriptService::sshPort();
    EXPECT_GE(port, 1);
    EXPECT_EQ(ScriptService::sshPort(), port);
}

TEST(Scripts, OnlyTheTableIsRun)
{
    const ScriptService scripts(ConnectTest::scriptsFolder());
    for (const QString& name : ScriptService::scriptNames) {
        EXPECT_TRUE(QFileInfo(scripts.scriptPath(name)).isFile()) << name.toStdString();
    }
    for (const QString& name :
        { QStringLiteral("connect"), QStringLiteral("../connect"), QStringLiteral("org.gnome.Terminal/../../connect"),
            QStringLiteral("org.gnome.Terminal.sh"), QStringLiteral("com.example.Term"), QString() }) {
        EXPECT_THROW(scripts.scriptPath(name), AppError) << name.toStdString();
        EXPECT_THROW(scripts.runScript(name, { QStringLiteral("true") }), AppError) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(scripts.connectWrapperPath()).isFile());
}

} // namespace
