#include "Connect/HostConnector.h"
#include "Connect/PassphraseProvider.h"
#include "Connect/ScriptService.h"
#include "ConnectTestSupport.h"
#include "NotificationService.h"
#include "StandInTerminal.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Store.h"
#include "Platform/System/AgentProcess.h"
#include "Platform/System/LoginItem.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Keys/AgentSocket.h"
#include "VelloranCore/Keys/KeychainAccessor.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A terminal's recorded arguments without the hold wrapper between its options and the program.
QStringList withoutHold(const QStringList& record)
{
    // Drops four elements: the one before hold.sh, hold.sh itself, and the two after it. So
    // {"--tab","--","/bin/sh","/x/hold.sh","s","t","ssh","web"} becomes
    // {"--tab","--","ssh","web"}. A record with no hold.sh, with hold.sh first, or with too few
    // elements after it is returned unchanged.
    const qsizetype at = record.indexOf(QRegularExpression(QStringLiteral(".*/hold\\.sh$")));
    if (at < 1 || record.size() < at + 3) {
        return record;
    }
    return record.mid(0, at - 1) + record.mid(at + 3);
}

// Sets an environment variable for the lifetime of the object.
class ScopedVariable {
public:
    // Remembers both the old value and whether the variable was set at all, since set-but-empty
    // and unset are restored differently.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_saved(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // Puts back the old value, or unsets a variable that did not exist before.
        if (m_wasSet) {
            qputenv(m_name, m_saved);
        } else {
            qunsetenv(m_name);
        }
    }
    // Not copyable, so two objects can never both restore the same variable.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    QByteArray m_saved;
    bool m_wasSet;
};

// A parse failure fails the current test but still returns a connection with the alias "invalid",
// so a table-driven loop can go on.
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
        // The app type is global and is set before the settings and the connector are built.
        AppType::setCurrent(AppType::directDownload);
        Settings::setManager(
            std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        provider = std::make_unique<PassphraseProvider>(
            runtime.filePath(QString::fromLatin1(PassphraseProvider::portName)), accessor.get());
        HostConnector::Services services;
        services.scripts = &scripts;
        services.passwords = provider.get();
        // Each notification is stored as "title: body" under the mutex; takeNotifications reads
        // under the same lock.
        services.notify = [this](const QString& title, const QString& body) {
            std::lock_guard lock(mutex);
            notifications << title + QStringLiteral(": ") + body;
        };
        connector = std::make_unique<HostConnector>(services);
    }
    void TearDown() override
    {
        // Releases the provider and its port first, then clears the settings manager that the
        // connector read.
        provider.reset();
        Settings::setManager(nullptr);
    }

    QStringList takeNotifications()
    {
        std::lock_guard lock(mutex);
        // Returns everything collected so far and empties the list, so each check sees only what
        // came after the previous take.
        return std::exchange(notifications, {});
    }

    TestSupport::TempHome home;
    StandInTerminal terminal;
    QTemporaryDir runtime;
    ScriptService scripts { ConnectTest::scriptsFolder() };
    // An authenticator that denies everything and counts questions; the password tests check that
    // it was never asked.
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
    // A stored command whose suffix holds a line break followed by a shell command; a launch must
    // refuse it, not run it.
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
    // For each case: ssh runs exactly once with the expected arguments and nobody is told
    // anything; or nothing runs and the user gets one notification. Either way the marker file
    // must not exist, which shows that no shell read the value as code.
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
    // Splits template text at the placeholders. "ssh {user}@{hostname}" gives a literal "ssh ",
    // user, a literal "@", hostname; text before, between and after matches becomes literals.
    std::vector<Part> parts;
    qsizetype done = 0;
    const QRegularExpression placeholder(QStringLiteral("\\{(alias|user|hostname|port|passwordID)\\}"));
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
        if (match.capturedStart() > done) {
            parts.push_back(Part::string(text.mid(done, match.capturedStart() - done)));
        }
        // The dereference is safe because the pattern matches only option names that
        // optionFromRawValue accepts.
        parts.push_back(Part(*Part::optionFromRawValue(match.captured(1)), QString(), QString()));
        done = match.capturedEnd();
    }
    if (done < text.size()) {
        parts.push_back(Part::string(text.mid(done)));
    }
    return parts;
}

// A value that holds shell code never reaches a template of the user's, whatever second interpreter
// the template hands it to: the connection is refused, and the user is told the host, the value, the
// template and what takes the value instead. The predefined commands still pass the same value to ssh
// as one argument.
TEST_F(Connecting, AValueThatHoldsShellCodeNeverReachesAUserTemplate)
{
    using Part = ConnectionCommand::Part;
    const QString m = terminal.markerPath();
    // Each value carries shell syntax: substitution, backquotes, closing quotes, &&, a line break,
    // a pipe, and a brace expansion.
    const QString values[] = {
        "u$(touch " + m + ")",
        "u`touch " + m + "`",
        "u'; touch " + m + "; '",
        "u\"; touch " + m + "; \"",
        "u && touch " + m,
        "u\ntouch " + m,
        "u|touch " + m,
        "u{,}",
    };
    // Templates whose second interpreter this machine has; the stand-in terminal runs them.
    const QString templates[] = {
        QStringLiteral("bash -o pipefail -c 'ssh {user}@{hostname} | cat'"),
        QStringLiteral("bash -O extglob -c \"ssh {user}@{hostname}\""),
        QStringLiteral("script -qc 'ssh {user}@{hostname}' /dev/null"),
        QStringLiteral("flock %1 -c 'ssh {user}@{hostname}'").arg(terminal.markerPath() + QStringLiteral(".lock")),
        QStringLiteral("env -S 'ssh {user}@{hostname}'"),
        QStringLiteral("python3 -c 'import os; os.system(\"ssh {user}@{hostname}\")'"),
        QStringLiteral("sh -c 'ssh \"$1\"@\"$2\"' sh {user} {hostname}"),
    };
    // Every template is added under the id "hostile", the command that each connection below
    // names.
    for (const QString& text : templates) {
        ConnectionCommandsProvider::service().addCommand(
            ConnectionCommand(QStringLiteral("hostile"), QStringLiteral("Hostile"), partsOf(text), false));
        for (const QString& value : values) {
            terminal.clear();
            takeNotifications();
            connector->launch(connectionFrom({ { "alias", "web" }, { "hostName", "web.example" }, { "user", value },
                                  { "command", "hostile" } }),
                false);
            EXPECT_TRUE(terminal.records(QStringLiteral("terminal")).isEmpty()) << text.toStdString();
            EXPECT_TRUE(terminal.records(QStringLiteral("ssh")).isEmpty()) << text.toStdString();
            const QStringList told = takeNotifications();
            // Exactly one notification per refusal. It names the host in quotes, the template
            // text, the field as "user name", and the hint about predefined commands.
            ASSERT_EQ(told.size(), 1) << text.toStdString() << ": " << value.toStdString();
            EXPECT_TRUE(told.first().contains(QStringLiteral("\u201Cweb\u201D"))) << told.first().toStdString();
            EXPECT_TRUE(told.first().contains(text)) << told.first().toStdString();
            EXPECT_TRUE(told.first().contains(QStringLiteral("user name"))) << told.first().toStdString();
            EXPECT_TRUE(told.first().contains(QStringLiteral("The predefined commands, which pass each value as one "
                                                             "argument, take any value")))
                << told.first().toStdString();
            // A value containing a line break is not quoted verbatim, because the notification
            // itself must stay on a single line.
            if (!value.contains(u'\n')) {
                EXPECT_TRUE(told.first().contains(value)) << told.first().toStdString();
            }
            EXPECT_FALSE(told.first().contains(u'\n')) << told.first().toStdString();
            EXPECT_FALSE(QFileInfo::exists(m)) << text.toStdString() << ": " << value.toStdString();
        }
    }
    // The same values through the predefined command reach ssh whole, as one argument.
    for (const QString& value : values) {
        terminal.clear();
        connector->launch(connectionFrom({ { "alias", "web" }, { "hostName", "web.example" }, { "user", value },
                              { "command", ConnectionCommandsProvider::cmdSshHostnameId } }),
            false);
        EXPECT_EQ(
            terminal.records(QStringLiteral("ssh")).value(0), QStringList { value + QStringLiteral("@web.example") });
    }
    // A host name of the same kind is refused as well, named as such.
    ConnectionCommandsProvider::service().addCommand(
        ConnectionCommand(QStringLiteral("hostile"), QStringLiteral("Hostile"),
            { Part::string(QStringLiteral("watch ssh ")), Part(Part::Option::hostname, {}, {}) }, false));
    takeNotifications();
    // A host name carrying shell code is refused the same way, and the message names the field as
    // "host name".
    connector->launch(
        connectionFrom({ { "alias", "web" }, { "hostName", "h$(touch " + m + ")" }, { "command", "hostile" } }), false);
    const QStringList told = takeNotifications();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("host name \u201Ch$(touch "))) << told.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(m));
    EXPECT_TRUE(takeNotifications().isEmpty());
}

TEST_F(Connecting, KeyPathsReachSshCopyIdAsOneArgument)
{
    // A store of its own holds an entry that belongs to no document.
    Store store;
    auto* entry = store.insert<ConfigEntry>();
    ModelTestAccess::setAlias(entry, QStringLiteral("web"));
    ModelTestAccess::setHostName(entry, QStringLiteral("h.example"));
    // A leading ~ is expanded against the home folder. With no user and no port, the line ends
    // with just the host name.
    EXPECT_EQ(HostConnector::sshCopyId(*entry, QStringLiteral("~/.ssh/id_ed25519")),
        QStringLiteral("ssh-copy-id -f -i ") + home.path() + QStringLiteral("/.ssh/id_ed25519 h.example"));

    ModelTestAccess::setUser(entry, QStringLiteral("me"));
    ModelTestAccess::setPort(entry, 2222);
    const QString m = terminal.markerPath();
    // Paths holding a quote, a semicolon, a substitution, a blank, a line break and backquotes.
    for (const QString& path : { QStringLiteral("/tmp/k'ey;$(touch ") + m + QStringLiteral(")"),
             QStringLiteral("/tmp/a b\n`touch ") + m + QStringLiteral("`") }) {
        terminal.clear();
        const std::optional<QString> line = HostConnector::sshCopyId(*entry, path);
        ASSERT_TRUE(line);
        connector->runCommand(*line, QStringLiteral("web"));
        // The terminal runs the line asynchronously, so the test waits until ssh-copy-id has
        // recorded its arguments.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("copyid")).isEmpty(); }));
        EXPECT_EQ(terminal.records(QStringLiteral("copyid")).first(),
            (QStringList { "-f", "-i", path, "-p", "2222", "me@h.example" }));
        EXPECT_FALSE(QFileInfo::exists(m));
    }
    ModelTestAccess::setUser(entry, QStringLiteral("-oProxyCommand=x"));
    // A user beginning with "-" would be read as an option, so sshCopyId returns no line.
    EXPECT_FALSE(HostConnector::sshCopyId(*entry, QStringLiteral("/k")));
}

TEST_F(Connecting, ProgramsRunInTheTerminalWithTheirArgumentsAsTheyAre)
{
    Settings::manager().setSshTerminal(gnomeTerminalDesktopId);
    const QString m = terminal.markerPath();
    const QStringList program { "ssh-copy-id", "5", "a b;$(touch " + m + ")" };
    // runProgram takes an argument list and runs it without a shell. The title is used only if the
    // terminal fails, which is reported later as a notification.
    ASSERT_TRUE(connector->runProgram(program, QStringLiteral("Cannot show the manual page")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("copyid")).isEmpty(); }));
    // GNOME Terminal gets "--tab --" followed by the program exactly as given; ssh-copy-id then
    // records every argument after its own name.
    EXPECT_EQ(
        withoutHold(terminal.records(QStringLiteral("terminal")).value(0)), (QStringList { "--tab", "--" } + program));
    EXPECT_EQ(terminal.records(QStringLiteral("copyid")).value(0), program.mid(1));
    EXPECT_FALSE(QFileInfo::exists(m));

    // A terminal that cannot start is told under the caller's title.
    terminal.clear();
    terminal.uninstall(QStringLiteral("gnome-terminal"));
    terminal.uninstall(QStringLiteral("konsole"));
    // With no terminal installed runProgram still returns true; the failure comes later,
    // asynchronously, so the notification list is polled under the mutex.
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
    // The option argument inverts the tab setting: tab true with option true gives a window.
    // Konsole takes "--new-tab -e", or just "-e" for a window. In every case the alias reaches the
    // script as the positional parameter $1 and is never spliced into the script text.
    const struct {
        bool useTab;
        bool option;
        QString terminal;
        QStringList expected;
    } cases[] = {
        { true, false, gnomeTerminalDesktopId, { "--tab", "--", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { true, true, gnomeTerminalDesktopId, { "--window", "--", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { false, false, gnomeTerminalDesktopId, { "--window", "--", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { false, true, gnomeTerminalDesktopId, { "--tab", "--", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { true, false, konsoleDesktopId, { "--new-tab", "-e", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
        { true, true, konsoleDesktopId, { "-e", "/bin/sh", "-c", "ssh \"${1}\"", "sh", "web" } },
    };
    for (const auto& entry : cases) {
        terminal.clear();
        Settings::manager().setUseTabForNewConnection(entry.useTab);
        Settings::manager().setSshTerminal(entry.terminal);
        connector->open(HostConnection(QStringLiteral("web"), std::nullopt), entry.option);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }));
        EXPECT_EQ(withoutHold(terminal.records(QStringLiteral("terminal")).value(0)), entry.expected)
            << entry.useTab << entry.option << entry.terminal.toStdString();
    }

    // GNOME Terminal does not open ssh:// URLs: ssh does.
    terminal.clear();
    Settings::manager().setSshTerminal(gnomeTerminalDesktopId);
    connector->launch(connectionFrom({ { "alias", "web" }, { "user", "me" }, { "port", 2222 },
                          { "command", ConnectionCommandsProvider::urlSshHostnameId } }),
        false);
    EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), QStringList { "ssh://me@web:2222" });
}

// A user name with "@" (a domain account) connects in either terminal, by command and by ssh:// URL,
// and ssh reads it back as that user and host.
TEST_F(Connecting, ADomainUserConnectsInEitherTerminalByCommandOrUrl)
{
    // The provider tells the model which fields each command uses.
    ConnectionCommandsProvider::service();
    // The entry is built through test access, with a user name that contains "@".
    Store store;
    auto* entry = store.insert<ConfigEntry>();
    ModelTestAccess::setAlias(entry, QStringLiteral("web"));
    ModelTestAccess::setHostName(entry, QStringLiteral("h.example"));
    ModelTestAccess::setUser(entry, QStringLiteral("a@b.c"));
    const struct {
        QString command;
        QStringList ssh;
    } commands[] = {
        { ConnectionCommandsProvider::cmdSshHostnameId, { "a@b.c@h.example" } },
        { ConnectionCommandsProvider::urlSshHostnameId, { "ssh://a%40b.c@h.example" } },
    };
    for (const QString& chosen : { gnomeTerminalDesktopId, konsoleDesktopId }) {
        for (const auto& command : commands) {
            const std::string name = chosen.toStdString() + " " + command.command.toStdString();
            terminal.clear();
            takeNotifications();
            // The keywords on the entry choose the terminal and the command; they are removed at
            // the end of each round so the next round starts clean.
            ModelTestAccess::addKeyword(entry, Keyword::VELLORANTerminal, chosen);
            ModelTestAccess::addKeyword(entry, Keyword::VELLORANConnectionCommand, command.command);
            // The entry must pass the connection check; on failure its errors are joined into the
            // message.
            EXPECT_TRUE(entry->validateForConnection().isValid)
                << name << ": " << entry->validateForConnection().errors.join(u' ').toStdString();
            connector->launch(HostConnection(*entry), false);
            // Konsole's script returns once the program has started, before ssh has run.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }))
                << name;
            const QStringList record = terminal.records(QStringLiteral("terminal")).value(0);
            EXPECT_EQ(
                record.value(0), chosen == konsoleDesktopId ? QStringLiteral("--new-tab") : QStringLiteral("--tab"))
                << name;
            EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), command.ssh) << name;
            EXPECT_TRUE(takeNotifications().isEmpty()) << name;

            QProcess resolve;
            // "ssh -G -F /dev/null" prints the resolved settings without connecting, which shows
            // how the real ssh reads each argument form.
            resolve.start(QStringLiteral("ssh"), QStringList { "-G", "-F", "/dev/null" } + command.ssh);
            ASSERT_TRUE(resolve.waitForFinished(TestSupport::hangCapMs)) << name;
            const QString resolved = QString::fromUtf8(resolve.readAllStandardOutput());
            EXPECT_TRUE(resolved.contains(QStringLiteral("\nuser a@b.c\n"))) << name << resolved.toStdString();
            EXPECT_TRUE(resolved.contains(QStringLiteral("\nhostname h.example\n"))) << name;

            ModelTestAccess::removeKeyValue(entry, entry->getAppOptionKeyValue(Keyword::VELLORANTerminal));
            ModelTestAccess::removeKeyValue(entry, entry->getAppOptionKeyValue(Keyword::VELLORANConnectionCommand));
        }
    }
}

TEST_F(Connecting, ACommandRunWaitingForItsTerminalTellsTheCallerHowItWent)
{
    Store store;
    auto* entry = store.insert<ConfigEntry>();
    ModelTestAccess::setAlias(entry, QStringLiteral("web"));
    const std::optional<QString> line = HostConnector::sshCopyId(*entry, QStringLiteral("/tmp/key"));
    ASSERT_TRUE(line);
    QString cause;
    // The run waits for the terminal: started with an empty cause, and ssh-copy-id received the
    // path "/tmp/key" and the alias web.
    EXPECT_EQ(connector->runCommandAndWait(*line, &cause), HostConnector::Launch::started);
    EXPECT_TRUE(cause.isEmpty());
    EXPECT_EQ(terminal.records(QStringLiteral("copyid")).value(0), (QStringList { "-f", "-i", "/tmp/key", "web" }));

    terminal.uninstall(QStringLiteral("gnome-terminal"));
    terminal.uninstall(QStringLiteral("konsole"));
    // With both terminals uninstalled the result is failed and the cause names the missing
    // terminal; nothing is notified, because reporting is left to the caller.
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
    // With GNOME Terminal, the default choice, missing, a launch gives one notification naming the
    // host and the missing program.
    terminal.uninstall(QStringLiteral("gnome-terminal"));
    terminal.uninstall(QStringLiteral("konsole"));
    connector->launch(HostConnection(QStringLiteral("web"), std::nullopt), false);
    const QStringList told = takeNotifications();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("\u201Cweb\u201D"))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("GNOME Terminal (gnome-terminal) is not installed")))
        << told.first().toStdString();

    // A script service over the runtime folder, where no scripts exist: a launch still ends in a
    // single notification.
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
    // The records are read below without waiting, so the launch has finished its run when it
    // returns, and the password can already be removed.
    connector->launch(connectionFrom({ { "alias", "web" }, { "account", account } }), false);
    ConnectTest::removePassword(account);

    EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), QStringList { "web" });
    ASSERT_EQ(terminal.files(QStringLiteral("answer")).size(), 1);
    // The answer file holds the password followed by a newline, as it came through the port.
    EXPECT_EQ(terminal.files(QStringLiteral("answer")).first(), password.toUtf8() + "\n");
    // The arming was used up by the answer, and no authentication question was asked for a
    // password stored without one.
    EXPECT_FALSE(provider->isArmed(account));
    EXPECT_EQ(authenticator->questions, 0);
    const QByteArray secret = password.toUtf8();
    // No terminal argument list contains the password; each one names the account instead.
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
    // SSH_ASKPASS_REQUIRE=force makes ssh ask the helper even when a terminal is present.
    EXPECT_TRUE(terminal.files(QStringLiteral("env")).first().contains("SSH_ASKPASS_REQUIRE=force"));
}

TEST_F(Connecting, AStoredPasswordGoesOnlyToTheQuestionOfItsOwnHost)
{
    if (!ConnectTest::keyringAvailable()) {
        GTEST_SKIP() << "no Secret Service: run through scripts/with-test-session.sh";
    }
    // web jumps through a host with another user, keyed sets a HostKeyAlias, and fronted jumps
    // through the same address and user on port 2222 to reach port 2200.
    const QString config = home.filePath(QStringLiteral("ssh_config"));
    TestSupport::writeFile(config,
        "Host web\n  HostName web.example\n  User alice\n  ProxyJump jumpuser@jumphost\n"
        "Host keyed\n  HostName 192.0.2.7\n  User bob\n  HostKeyAlias KeyedAlias\n"
        // A front on the same address and user, another port: its question is the target's.
        "Host fronted\n  HostName web.example\n  User alice\n  Port 2200\n  ProxyJump alice@web.example:2222\n");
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
    // keyed's question names the host by its key alias, and still gets the password.
    ASSERT_EQ(terminal.files(QStringLiteral("answer")).size(), 1);
    EXPECT_EQ(terminal.files(QStringLiteral("answer")).first(), password.toUtf8() + "\n");

    // A hop that asks the target's own question is an ssh below the target's: its question goes to
    // the terminal, and the target's own still gets the password.
    terminal.clear();
    connector->launch(connectionFrom({ { "alias", "fronted" }, { "account", account } }), false);
    // fronted is a single ssh; the hop's question, which looks like the target's, goes to the
    // terminal, and the target's own question gets the password.
    ASSERT_EQ(terminal.records(QStringLiteral("ssh")).size(), 1);
    ASSERT_EQ(terminal.files(QStringLiteral("jumpanswer")).size(), 1);
    EXPECT_FALSE(terminal.files(QStringLiteral("jumpanswer")).first().contains(password.toUtf8()));
    ASSERT_EQ(terminal.files(QStringLiteral("answer")).size(), 1);
    EXPECT_EQ(terminal.files(QStringLiteral("answer")).first(), password.toUtf8() + "\n");

    // A host that ssh cannot resolve gets nothing from the port, and its arming lapses unused.
    terminal.clear();
    // An option that ssh does not know stops it from resolving the host, so nothing matches the
    // question and the provider stays armed.
    TestSupport::writeFile(config, "Host web\n  NoSuchOption yes\n");
    connector->launch(connectionFrom({ { "alias", "web" }, { "account", account } }), false);
    for (const QByteArray& answer : terminal.files(QStringLiteral("answer"))) {
        EXPECT_FALSE(answer.contains(password.toUtf8()));
    }
    EXPECT_TRUE(provider->isArmed(account));
    // The variables are unset by hand here, unlike the scoped ones used in later tests.
    qunsetenv("STANDIN_TTY");
    qunsetenv("STANDIN_SSH_CONFIG");
    ConnectTest::removePassword(account);
    EXPECT_EQ(authenticator->questions, 0);
}

TEST_F(Connecting, ACommandThatRendersNothingTellsTheUserWhy)
{
    // A URL command whose rendering has no scheme: valid when saved for hosts with a scheme-like alias, not here.
    const QString urlCommand = QStringLiteral("bare-url");
    // A URL command made only of the alias, so "web" renders with no scheme.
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
    // Each refusal gives exactly one message, beginning "Cannot connect to “web”: " and containing
    // the specific cause, and no terminal or ssh runs.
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

// A connection whose ssh fails keeps its terminal, with a line saying so, until Enter is pressed; one
// that succeeds closes it. The stand-in terminal gives the program a pipe for standard input and notes
// whether it was still waiting there when it had said so.
TEST_F(Connecting, AFailedConnectionStaysOnScreenUntilEnter)
{
    const ScopedVariable tty("STANDIN_TTY", "enter");
    const struct {
        QString terminal;
        bool blankWindow;
    } terminals[] = {
        { gnomeTerminalDesktopId, false },
        { gnomeTerminalDesktopId, true },
        { konsoleDesktopId, false },
        { konsoleDesktopId, true },
    };
    for (const auto& entry : terminals) {
        Settings::manager().setSshTerminal(entry.terminal);
        // 0 is the success path and 255 is ssh's failure status.
        for (const int status : { 0, 255 }) {
            const std::string name
                = entry.terminal.toStdString() + (entry.blankWindow ? " window " : " tab ") + std::to_string(status);
            terminal.clear();
            const ScopedVariable sshStatus("STANDIN_SSH_STATUS", QByteArray::number(status));
            connector->launch(HostConnection(QStringLiteral("web"), std::nullopt), entry.blankWindow);
            // The wrapper writes the hold file: the first line is "closed" or "waited", the second
            // is the status, and only a failure adds the Enter prompt quoting that status.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.files(QStringLiteral("hold")).isEmpty(); }))
                << name;
            const QByteArray hold = terminal.files(QStringLiteral("hold")).first();
            const QList<QByteArray> lines = hold.split('\n');
            EXPECT_EQ(lines.value(0), status == 0 ? QByteArray("closed") : QByteArray("waited")) << name;
            EXPECT_EQ(lines.value(1), QByteArray::number(status)) << name;
            EXPECT_EQ(hold.contains("The command ended with status 255. Press Enter to close."), status != 0) << name;
            EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), QStringList { "web" }) << name;
            EXPECT_TRUE(takeNotifications().isEmpty()) << name;
        }
    }
}

// ssh-copy-id's exit status comes back through the status file, from either terminal, for the keys
// manager to decide whether the key is the host's.
TEST_F(Connecting, TheExitStatusOfACommandReachesItsStatusFile)
{
    // Each terminal is run with status 0 and with status 1.
    for (const QString& chosen : { gnomeTerminalDesktopId, konsoleDesktopId }) {
        Settings::manager().setSshTerminal(chosen);
        for (const int status : { 0, 1 }) {
            const std::string name = chosen.toStdString() + " " + std::to_string(status);
            terminal.clear();
            const ScopedVariable copyStatus("STANDIN_COPYID_STATUS", QByteArray::number(status));
            // The status file gets its own name per terminal and status, so a file left from an
            // earlier round cannot satisfy the wait.
            const QString statusFile = runtime.filePath(QStringLiteral("status-%1-%2").arg(chosen).arg(status));
            QString cause;
            EXPECT_EQ(connector->runCommandAndWait(QStringLiteral("ssh-copy-id -i /tmp/key web"), &cause, statusFile),
                HostConnector::Launch::started)
                << name << cause.toStdString();
            ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(statusFile); })) << name;
            // The file holds the status followed by a newline, for example "1\n".
            EXPECT_EQ(TestSupport::readFile(statusFile), QByteArray::number(status) + "\n") << name;
            EXPECT_EQ(terminal.records(QStringLiteral("copyid")).value(0), (QStringList { "-i", "/tmp/key", "web" }))
                << name;
        }
    }
}

TEST_F(Connecting, AKonsoleThatCannotStartIsReported)
{
    Settings::manager().setSshTerminal(konsoleDesktopId);
    // A Konsole that writes an error to stderr and exits with 1: the notification quotes that
    // stderr text and the exit status.
    terminal.replace(QStringLiteral("konsole"), "echo 'qt.qpa.xcb: could not connect to display' >&2\nexit 1\n");
    connector->launch(HostConnection(QStringLiteral("web"), std::nullopt), false);
    const QStringList told = takeNotifications();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(
        told.first().startsWith(QStringLiteral("Cannot connect to \u201Cweb\u201D: Konsole could not be started")))
        << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("could not connect to display"))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("Konsole ended with status 1"))) << told.first().toStdString();
    EXPECT_TRUE(terminal.records(QStringLiteral("ssh")).isEmpty());

    // A Konsole that hands the tab to one that runs already ends at once with status 0; the tab's
    // program starts a moment later. That is a start.
    terminal.replace(QStringLiteral("konsole"),
        "while [ $# -gt 0 ] && [ \"$1\" != -e ]; do shift; done\nshift\n"
        "( sleep 0.3; \"$@\" ) </dev/null >/dev/null 2>&1 &\nexit 0\n");
    connector->launch(HostConnection(QStringLiteral("web"), std::nullopt), false);
    EXPECT_TRUE(takeNotifications().isEmpty());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }));
}

TEST_F(Connecting, AChosenTerminalThatIsNotInstalledGivesWayToTheInstalledOne)
{
    Settings::manager().setSshTerminal(gnomeTerminalDesktopId);
    terminal.uninstall(QStringLiteral("gnome-terminal"));
    // "--new-tab" as the first terminal argument shows that Konsole ran. No notification means the
    // fallback was silent, and clear prepares for the next entry point.
    const auto ranInKonsole = [&](const char* name) {
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("terminal")).isEmpty(); }))
            << name;
        EXPECT_EQ(terminal.records(QStringLiteral("terminal")).first().value(0), QStringLiteral("--new-tab")) << name;
        EXPECT_TRUE(takeNotifications().isEmpty()) << name;
        terminal.clear();
    };
    // The fallback is checked through each way of starting: a plain launch, a connection naming
    // GNOME Terminal, runCommandAndWait and runProgram.
    connector->launch(HostConnection(QStringLiteral("web"), std::nullopt), false);
    ranInKonsole("connection");
    connector->launch(connectionFrom({ { "alias", "web" }, { "terminal", gnomeTerminalDesktopId } }), false);
    ranInKonsole("connection naming GNOME Terminal");
    QString cause;
    EXPECT_EQ(connector->runCommandAndWait(QStringLiteral("ssh-copy-id web"), &cause), HostConnector::Launch::started);
    ranInKonsole("ssh-copy-id");
    ASSERT_TRUE(connector->runProgram({ QStringLiteral("ssh"), QStringLiteral("web") }, QStringLiteral("Cannot")));
    ranInKonsole("manual page");
}

// With no notification service answering, a failure is shown in the window.
TEST_F(Connecting, AFailureNoNotificationServiceTakesIsShownInTheWindow)
{
    if (ConnectTest::notificationServiceAnswers()) {
        GTEST_SKIP() << "a notification service answers in this session";
    }
    terminal.uninstall(QStringLiteral("gnome-terminal"));
    terminal.uninstall(QStringLiteral("konsole"));
    QStringList shown;
    HostConnector::Services services;
    services.scripts = &scripts;
    services.passwords = provider.get();
    // No notify is set, only showInWindow, so a failure that no notification service takes ends up
    // here.
    services.showInWindow = [&](const QString& title, const QString& body) {
        std::lock_guard lock(mutex);
        shown << title + QStringLiteral(": ") + body;
    };
    HostConnector withoutNotifications(services);
    withoutNotifications.launch(HostConnection(QStringLiteral("web"), std::nullopt), false);
    // Read without waiting: the launch reported its failure before it returned.
    std::lock_guard lock(mutex);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Cannot connect to \u201Cweb\u201D: ")));
    EXPECT_TRUE(shown.first().contains(QStringLiteral("is not installed"))) << shown.first().toStdString();
}

// Every ssh started (a connection, a URL connection, ssh-copy-id, a program such as man) gets the
// application's agent while its socket answers, and nothing of it once the agent is gone.
TEST_F(Connecting, ProgramsGetTheApplicationsAgentOnlyWhileItAnswers)
{
    const QString sshAgent = QStandardPaths::findExecutable(QStringLiteral("ssh-agent"));
    if (sshAgent.isEmpty()) {
        GTEST_SKIP() << "ssh-agent is not installed";
    }
    // The inherited socket is saved and unset, so any SSH_AUTH_SOCK seen later can only have come
    // from the app's agent.
    const QByteArray inherited = qgetenv("SSH_AUTH_SOCK");
    qunsetenv("SSH_AUTH_SOCK");
    const QString socket = AppPaths::agentSocketPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(socket).absolutePath()));
    ASSERT_TRUE(LoginItem::agent(QStringLiteral("/usr/libexec/velloran/VelloranAgent")).setEnabled(true));
    QProcess agent;
    // -D keeps ssh-agent in the foreground under QProcess, and -a sets the socket path.
    agent.start(sshAgent, { QStringLiteral("-D"), QStringLiteral("-a"), socket });
    ASSERT_TRUE(agent.waitForStarted(TestSupport::hangCapMs));
    // The socket file comes a moment before the agent listens on it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return AgentProcess::answers(socket, 1000); }));

    Settings::manager().setSshTerminal(gnomeTerminalDesktopId);
    // Four starts: a plain connection, a URL connection, runCommandAndWait and runProgram.
    const std::function<void()> starts[] = {
        [&] { connector->launch(HostConnection(QStringLiteral("web"), std::nullopt), false); },
        [&] {
            connector->launch(
                connectionFrom({ { "alias", "web" }, { "command", ConnectionCommandsProvider::urlSshAliasId } }),
                false);
        },
        [&] {
            QString cause;
            connector->runCommandAndWait(QStringLiteral("ssh web"), &cause);
        },
        [&] {
            connector->runProgram({ QStringLiteral("ssh"), QStringLiteral("web") }, QStringLiteral("Cannot"));
        },
    };
    // Runs every start once and collects the environment each ssh recorded; this is called once
    // while the agent is alive and once after it is killed.
    const auto environments = [&] {
        QList<QByteArray> result;
        for (int i = 0; i < 4; ++i) {
            terminal.clear();
            starts[i]();
            // ssh records its arguments after its environment.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }))
                << i;
            result << terminal.files(QStringLiteral("env")).value(0);
        }
        return result;
    };
    for (const QByteArray& environment : environments()) {
        // Each environment sets SSH_AUTH_SOCK to the app's socket.
        EXPECT_TRUE(environment.split('\n').contains("SSH_AUTH_SOCK=" + QFile::encodeName(socket)))
            << environment.toStdString();
    }

    // The agent is killed: its socket file stays behind, dead.
    agent.kill();
    agent.waitForFinished(TestSupport::hangCapMs);
    ASSERT_TRUE(QFileInfo::exists(socket));
    for (const QByteArray& environment : environments()) {
        EXPECT_FALSE(environment.contains("SSH_AUTH_SOCK=")) << environment.toStdString();
    }
    EXPECT_TRUE(takeNotifications().isEmpty());
    // The inherited value is put back only if there was one.
    if (!inherited.isEmpty()) {
        qputenv("SSH_AUTH_SOCK", inherited);
    }
}

// ssh reads the file of the document the connection comes from, and reaches the port a known host
// names.
TEST_F(Connecting, SshGetsTheDocumentsFileAndTheKnownHostsPort)
{
    const QString standard = home.filePath(QStringLiteral(".ssh/config"));
    const QString other = home.filePath(QStringLiteral("work config"));
    ASSERT_TRUE(TestSupport::writeFile(standard, "Host web\n"));
    ASSERT_TRUE(TestSupport::writeFile(other, "Host web\n"));
    const QString link = home.filePath(QStringLiteral("linked-config"));
    ASSERT_TRUE(QFile::link(standard, link));
    const struct {
        const char* name;
        QJsonObject fields;
        std::optional<QString> configFile;
        QStringList ssh;
    } cases[] = {
        { "standard file", { { "alias", "web" } }, standard, { "web" } },
        { "link to the standard file", { { "alias", "web" } }, link, { "web" } },
        { "another file", { { "alias", "web" } }, other, { "-F", other, "web" } },
        { "another file, URL command", { { "alias", "web" }, { "command", ConnectionCommandsProvider::urlSshAliasId } },
            other, { "-F", other, "ssh://web" } },
        { "known host with a port", { { "alias", "h.example" }, { "port", 2222 } }, std::nullopt,
            { "-p", "2222", "h.example" } },
        { "known host, command naming the port",
            { { "alias", "h.example" }, { "hostName", "h.example" }, { "port", 2222 },
                { "command", ConnectionCommandsProvider::cmdSshHostnameId } },
            std::nullopt, { "h.example", "-p", "2222" } },
        { "known host, URL command",
            { { "alias", "h.example" }, { "port", 2222 }, { "command", ConnectionCommandsProvider::urlSshAliasId } },
            std::nullopt, { "-p", "2222", "ssh://h.example" } },
    };
    for (const auto& entry : cases) {
        terminal.clear();
        connector->launch(connectionFrom(entry.fields), false, entry.configFile);
        EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), entry.ssh) << entry.name;
        EXPECT_TRUE(takeNotifications().isEmpty()) << entry.name;
    }

    // The known-hosts editor's connection for "[h.example]:2222".
    terminal.clear();
    // The connection built from an alias and a port, as the known-hosts editor makes it, gives the
    // same "-p 2222 h.example".
    connector->launch(HostConnection(QStringLiteral("h.example"), 2222), false);
    EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), (QStringList { "-p", "2222", "h.example" }));

    // The standard file itself a link: a document of the file it points to is the standard one.
    QFile::remove(standard);
    ASSERT_TRUE(QFile::link(other, standard));
    EXPECT_TRUE(HostConnector::sshOptions(
        HostConnection(QStringLiteral("web"), std::nullopt), ConnectionCommand::defaultCommand(), other)
                    .isEmpty());
}

// The options reach the real ssh as it reads its configuration.
TEST(SshOptions, TheRealSshReadsTheDocumentsFile)
{
    TestSupport::TempHome home;
    // The apostrophe and blanks in the path check that the options survive the shell quoting.
    const QString other = home.filePath(QStringLiteral("it's a config"));
    ASSERT_TRUE(TestSupport::writeFile(other, "Host web\n    HostName web.example.org\n    Port 2200\n"));
    // The command text alone, and text whose values come as positional parameters.
    const QStringList programs[] = {
        ScriptService::shellCommand(QStringLiteral("ssh -G web")),
        ScriptService::shellCommand(QStringLiteral("ssh -G \"$1\"")) + QStringList { "sh", "web" },
    };
    for (const QStringList& plain : programs) {
        // withSshOptions puts "-F file" into both forms: the plain command text and text whose
        // values come as positional parameters. The real "ssh -G" then shows web.example.org and
        // port 2200 taken from that file.
        const QStringList program = HostConnector::withSshOptions(plain, { "-F", other });
        QProcess ssh;
        ssh.start(program.first(), program.mid(1));
        ASSERT_TRUE(ssh.waitForFinished(TestSupport::hangCapMs));
        const QString output = QString::fromUtf8(ssh.readAllStandardOutput());
        EXPECT_TRUE(output.contains(QStringLiteral("\nhostname web.example.org\n"))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("\nport 2200\n"))) << output.toStdString();
    }
}

// A loopback port that starts to answer like an ssh server after a delay or when told to (open()), or
// never.
class LatePort {
public:
    // Binding a probe to port 0 on loopback lets the kernel pick a free port, which is read back
    // and then released. Without a delay nothing ever listens there, so connections are refused.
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
        // The thread polls every 5 ms until the delay passes, open() is called or the port is
        // stopped, then binds the chosen port with SO_REUSEADDR and listens.
        m_thread = std::thread([this, address, delay = *opensAfter] {
            const auto until = std::chrono::steady_clock::now() + delay;
            while (!m_open && !m_stop && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(5ms);
            }
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            ::listen(fd, 8);
            opened = true;
            while (!m_stop) {
                // The 50 ms receive timeout makes accept return now and then, so the loop sees
                // m_stop.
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
        // Stopping and joining in the destructor ends the thread before the object it uses goes
        // away.
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // Opens a port made with a delay now.
    void open() { m_open = true; }

    int port = 0;
    std::atomic<bool> opened = false;

private:
    std::atomic<bool> m_open = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// The window's thread runs its events while a knocked connection waits for the ssh port: the port opens
// only when that thread has run an event queued after the connection started, so a wait on that thread
// would give up before the port opens. Whether the wait saw the port open is in the connector's log.
TEST_F(Connecting, KnockingWaitsForThePortWithoutStallingTheWindow)
{
    // The port being knocked on never opens.
    const LatePort knocked(std::nullopt);
    // The connector's debug logging is turned on so the LogCapture objects see the "wait result"
    // lines.
    QLoggingCategory::setFilterRules(QStringLiteral("org.quorvex.osx.velloran.log.app.HostConnector.debug=true"));
    const auto connectTo = [&](const LatePort& server) {
        // The knocking sequence is open(port:tcp) followed by delay(10) on the knocked port.
        connector->open(
            connectionFrom({ { "alias", "knocked" }, { "hostName", "127.0.0.1" }, { "port", server.port },
                { "portKnocking",
                    PortKnockingConfiguration(QStringLiteral("open(%1:tcp) delay(10)").arg(knocked.port)).toJson() } }),
            false);
    };
    {
        const LogCapture log;
        terminal.clear();
        // A one-hour delay means that only open() can open this port.
        LatePort server(std::chrono::hours(1));
        connectTo(server);
        std::optional<bool> connectedBeforeTheEvent;
        // The queued event runs only when the GUI thread processes events. It notes that ssh has
        // not started yet and then opens the port, so a wait that blocked this thread could never
        // succeed.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                connectedBeforeTheEvent = !terminal.records(QStringLiteral("ssh")).isEmpty();
                server.open();
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }));
        EXPECT_EQ(connectedBeforeTheEvent, false);
        EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), QStringList { "knocked" });
        // One successful wait is logged.
        EXPECT_EQ(log.count(QStringLiteral("wait result=success")), 1);
    }
    {
        // A port that never opens: the connection goes ahead once the wait gives up.
        const LogCapture log;
        terminal.clear();
        const LatePort server(std::nullopt);
        const auto start = std::chrono::steady_clock::now();
        connectTo(server);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }));
        // The connection went ahead only after the full wait timeout had passed.
        EXPECT_GE(std::chrono::steady_clock::now() - start, HostConnector::portWaitTimeout);
        EXPECT_EQ(terminal.records(QStringLiteral("ssh")).value(0), QStringList { "knocked" });
        EXPECT_EQ(log.count(QStringLiteral("wait result=timedOut")), 1);
    }
    QLoggingCategory::setFilterRules(QString());
}

// Runs the GUI thread's events for a while.
void processEventsFor(std::chrono::milliseconds duration)
{
    // A predicate that is never true turns waitUntil into a fixed period of event processing.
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
        const auto deadline = start + TestSupport::hangCap;
        // Polling with sleep runs no events, so the GUI thread stays held up and every result
        // queues until the wait has given up.
        while (terminal.records(QStringLiteral("ssh")).isEmpty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(terminal.records(QStringLiteral("ssh")).size(), 1) << entry.name;
        EXPECT_GE(std::chrono::steady_clock::now() - start, HostConnector::portWaitTimeout) << entry.name;

        // Runs events longer than any retry chain, retry delay times (max retries + 2); still
        // exactly one ssh and one terminal record, and nobody is told anything.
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
    // The first active Port wins. An Include is read where it appears, "port=2300" is accepted,
    // non-numbers and 70000 are skipped, a Port inside a Match block is ignored, and an include
    // loop falls back to 22.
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
        // The folder is rebuilt for every case, so an included file from an earlier case cannot
        // leak in.
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.filePath(QStringLiteral("sshd_config.d")));
        TestSupport::writeFile(config, entry.main);
        TestSupport::writeFile(folder.filePath(QStringLiteral("sshd_config.d/10-local.conf")), entry.included);
        EXPECT_EQ(ScriptService::readSSHPort(config), entry.expected) << entry.name;
    }
    EXPECT_EQ(ScriptService::readSSHPort(folder.filePath(QStringLiteral("missing"))), 22);
    // sshPort is at least 1 and returns the same value when called again.
    const int port = ScriptService::sshPort();
    EXPECT_GE(port, 1);
    EXPECT_EQ(ScriptService::sshPort(), port);
}

TEST(Scripts, OnlyTheTableIsRun)
{
    const ScriptService scripts(ConnectTest::scriptsFolder());
    // Every name in the table has its script file in place.
    for (const QString& name : ScriptService::scriptNames) {
        EXPECT_TRUE(QFileInfo(scripts.scriptPath(name)).isFile()) << name.toStdString();
    }
    // Path tricks, a name with ".sh", an unknown terminal id and the empty name all throw
    // AppError, both when asking for a path and when running.
    for (const QString& name :
        { QStringLiteral("connect"), QStringLiteral("../connect"), QStringLiteral("org.gnome.Terminal/../../connect"),
            QStringLiteral("org.gnome.Terminal.sh"), QStringLiteral("com.example.Term"), QString() }) {
        EXPECT_THROW(scripts.scriptPath(name), AppError) << name.toStdString();
        EXPECT_THROW(scripts.runScript(name, { QStringLiteral("true") }), AppError) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(scripts.connectWrapperPath()).isFile());
}

// The terminal's wrapper writes its start and status files into folders that may have gone and been
// made again by someone else: a link planted under either name is never written through.
TEST(Scripts, NoStartOrStatusFileIsWrittenThroughAPlantedLink)
{
    QTemporaryDir work;
    const QString victim = work.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(TestSupport::writeFile(victim, "the user's own\n"));
    const QString hold = ConnectTest::scriptsFolder() + QStringLiteral("/hold.sh");
    // hold.sh takes the start file, the status file and then the program; standard input is the
    // null device so it never waits for Enter.
    const auto runHold = [&](const QString& started, const QString& status) {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("/bin/sh"), { hold, started, status, QStringLiteral("true") });
        EXPECT_TRUE(process.waitForFinished(TestSupport::hangCapMs));
        return process.exitCode();
    };

    // Links at the start file and at the status file's first name: neither is followed.
    const QString planted = work.filePath(QStringLiteral("planted"));
    QDir().mkpath(planted);
    // Links at the start file, at "status.part" and at a dangling name; "status.part" is the name
    // the status file is written under first.
    ASSERT_TRUE(QFile::link(victim, planted + QStringLiteral("/started")));
    ASSERT_TRUE(QFile::link(victim, planted + QStringLiteral("/status.part")));
    ASSERT_TRUE(QFile::link(work.filePath(QStringLiteral("made-through-link")), planted + QStringLiteral("/dangling")));
    // Both runs still exit 0. The victim is unchanged, no status file appears, and no file is made
    // at the dangling link's target.
    EXPECT_EQ(runHold(planted + QStringLiteral("/started"), planted + QStringLiteral("/status")), 0);
    EXPECT_EQ(runHold(planted + QStringLiteral("/dangling"), QString()), 0);
    EXPECT_EQ(TestSupport::readFile(victim), "the user's own\n");
    EXPECT_FALSE(QFileInfo::exists(planted + QStringLiteral("/status")));
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("made-through-link"))));

    // A link at the status file's final name is replaced, not written through.
    const QString linked = work.filePath(QStringLiteral("linked"));
    QDir().mkpath(linked);
    // Here the link sits at the final status name; after the run a regular file holding "0\n"
    // stands there and the victim is unchanged.
    ASSERT_TRUE(QFile::link(victim, linked + QStringLiteral("/status")));
    EXPECT_EQ(runHold(QString(), linked + QStringLiteral("/status")), 0);
    EXPECT_EQ(TestSupport::readFile(victim), "the user's own\n");
    EXPECT_FALSE(QFileInfo(linked + QStringLiteral("/status")).isSymLink());
    EXPECT_EQ(TestSupport::readFile(linked + QStringLiteral("/status")), "0\n");

    // Without anything planted both files are written as before.
    const QString clean = work.filePath(QStringLiteral("clean"));
    QDir().mkpath(clean);
    // With nothing planted, the start file exists and the status file holds "0\n".
    EXPECT_EQ(runHold(clean + QStringLiteral("/started"), clean + QStringLiteral("/status")), 0);
    EXPECT_TRUE(QFileInfo(clean + QStringLiteral("/started")).isFile());
    EXPECT_EQ(TestSupport::readFile(clean + QStringLiteral("/status")), "0\n");
}

} // namespace
