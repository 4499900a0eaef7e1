#include "Connect/HostConnector.h"
#include "Connect/PassphraseProvider.h"
#include "Connect/ScriptService.h"
#include "Connect/TerminalInfo.h"
#include "ConnectTestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

// GIO reads the application folders once per process: each suite here runs in a process of its own
// (see CMakeLists.txt) and points XDG_DATA_DIRS at its own folder before GIO is first asked.

namespace {

// Writes a minimal desktop entry under applications/. With ssh set, the entry also declares the
// x-scheme-handler/ssh type. A failed write stops only this helper, since a fatal gtest assertion
// returns from the function it sits in.
void writeDesktopFile(const QString& folder, const QString& id, const QString& name, const QString& exec, bool ssh)
{
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8()
        + "\nIcon=utilities-terminal\n";
    if (ssh) {
        text += "MimeType=x-scheme-handler/ssh;\n";
    }
    ASSERT_TRUE(
        TestSupport::writeFile(folder + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"), text));
}

// Desktop ids in list order, so that a whole ordering is checked in one comparison.
QStringList ids(const QList<TerminalInfo>& terminals)
{
    QStringList result;
    for (const TerminalInfo& terminal : terminals) {
        result << terminal.desktopId;
    }
    return result;
}

class Environment {
public:
    // Saves all three variables first, then points both data locations into fresh temporary
    // folders so that GIO finds only the entries a test writes. XDG_CURRENT_DESKTOP is saved but
    // left for each test to set.
    Environment()
    {
        for (const char* name : { "XDG_DATA_DIRS", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP" }) {
            m_saved.emplace_back(name, qgetenv(name));
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDirs.path()));
    }
    // Puts back the values read in the constructor, including the desktop name the test changed.
    ~Environment()
    {
        for (const auto& [name, value] : m_saved) {
            qputenv(name, value);
        }
    }

    QTemporaryDir home;
    QTemporaryDir dataDirs;

private:
    // Names paired with their earlier values; the names are string literals, so the pointers stay
    // valid.
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

class Recorder {
public:
    // The callback captures this, so the Recorder must outlive any call from the connector; it is
    // declared before the connector, so it is destroyed after it.
    std::function<void(const QString&, const QString&)> notify()
    {
        return [this](const QString& title, const QString& body) {
            std::lock_guard lock(mutex);
            told << title + QStringLiteral(": ") + body;
        };
    }
    // Reads and empties the list under one lock, so each check sees only what was told since the
    // previous take.
    QStringList take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(told, {});
    }
    std::mutex mutex;
    QStringList told;
};

TEST(TerminalDiscovery, HandlersAndTheScriptedTerminalsButNeverThisApplication)
{
    Environment environment;
    const QString data = environment.dataDirs.path();
    // The handler writes each of its arguments on a line of "handled". The own handler only
    // creates "looped", whose existence would show that this application was launched.
    const QString handler = data + QStringLiteral("/handler.sh");
    const QString ownHandler = data + QStringLiteral("/own.sh");
    TestSupport::writeFile(handler, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/handled\"\n");
    TestSupport::writeFile(ownHandler, "#!/bin/sh\ntouch \"$(dirname \"$0\")/looped\"\n");
    for (const QString& script : { handler, ownHandler }) {
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // GNOME Terminal and Konsole carry no ssh type yet are still expected in the list, unlike the
    // Editor entry.
    writeDesktopFile(
        data, QStringLiteral("org.gnome.Terminal"), QStringLiteral("GNOME Terminal"), QStringLiteral("true"), false);
    writeDesktopFile(data, QStringLiteral("org.kde.konsole"), QStringLiteral("Konsole"), QStringLiteral("true"), false);
    writeDesktopFile(data, QStringLiteral("com.example.SshTerm"), QStringLiteral("Alpha SSH"),
        handler + QStringLiteral(" %u"), true);
    writeDesktopFile(data, QStringLiteral("org.quorvex.osx.velloran"), QStringLiteral("Velloran"),
        ownHandler + QStringLiteral(" %U"), true);
    writeDesktopFile(
        data, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), QStringLiteral("true"), false);
    // What update-desktop-database makes when a package is installed; GIO reads handlers from it.
    // A handler of telnet:// links, which GNOME Terminal and Konsole hand URLs of that scheme to.
    const QString telnetHandler = data + QStringLiteral("/telnet.sh");
    TestSupport::writeFile(telnetHandler, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/telnet\"\n");
    QFile::setPermissions(telnetHandler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TestSupport::writeFile(data + QStringLiteral("/applications/com.example.Telnet.desktop"),
        "[Desktop Entry]\nType=Application\nName=Telnet\nExec=" + telnetHandler.toUtf8()
            + " %u\nMimeType=x-scheme-handler/telnet;\n");
    // Names both the example terminal and this application as ssh handlers.
    TestSupport::writeFile(data + QStringLiteral("/applications/mimeinfo.cache"),
        "[MIME Cache]\nx-scheme-handler/ssh=com.example.SshTerm.desktop;org.quorvex.osx.velloran.desktop;\n"
        "x-scheme-handler/telnet=com.example.Telnet.desktop;\n");

    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    // With "ubuntu:GNOME" the order is GNOME Terminal, then the other ssh handler, then Konsole;
    // this application and the Editor are missing.
    const QList<TerminalInfo> gnome = TerminalInfo::installedTerminals(true);
    EXPECT_EQ(ids(gnome), (QStringList { "org.gnome.Terminal", "com.example.SshTerm", "org.kde.konsole" }));
    ASSERT_EQ(gnome.size(), 3);
    EXPECT_EQ(gnome.at(1).name, QStringLiteral("Alpha SSH"));
    EXPECT_EQ(gnome.at(1).url, data + QStringLiteral("/applications/com.example.SshTerm.desktop"));
    EXPECT_EQ(gnome.at(1).iconName, QStringLiteral("utilities-terminal"));

    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // Without refresh, the earlier list comes back even though the desktop changed.
    EXPECT_EQ(ids(TerminalInfo::installedTerminals()), ids(gnome)) << "the cached list without refresh";
    EXPECT_EQ(ids(TerminalInfo::installedTerminals(true)),
        (QStringList { "org.kde.konsole", "com.example.SshTerm", "org.gnome.Terminal" }));

    // A terminal without scripts gets the URL; this application never does.
    TestSupport::TempHome home;
    AppType::setCurrent(AppType::directDownload);
    Settings::setManager(
        std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("s.conf")))));
    QTemporaryDir runtime;
    PassphraseProvider port(runtime.filePath(QStringLiteral("port")));
    ScriptService scripts(ConnectTest::scriptsFolder());
    Recorder recorder;
    HostConnector connector({ &scripts, &port, recorder.notify() });
    connector.launch(
        *HostConnection::fromJson(QJsonObject { { "alias", "web" }, { "terminal", "com.example.SshTerm" } }), false);
    // The handler creates the file before it writes the line: wait for the whole line.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return TestSupport::readFile(data + QStringLiteral("/handled")).endsWith('\n'); }));
    EXPECT_EQ(TestSupport::readFile(data + QStringLiteral("/handled")), QByteArray("ssh://web\n"));
    EXPECT_TRUE(recorder.take().isEmpty());

    // This application's entry, a non-terminal and an absent id each give exactly one
    // notification, which names the id.
    for (const char* terminal : { "org.quorvex.osx.velloran", "org.example.Editor", "com.example.Missing" }) {
        connector.launch(
            *HostConnection::fromJson(QJsonObject { { "alias", "web" }, { "terminal", terminal } }), false);
        const QStringList told = recorder.take();
        ASSERT_EQ(told.size(), 1) << terminal;
        EXPECT_TRUE(told.first().contains(QString::fromLatin1(terminal))) << told.first().toStdString();
    }
    // Gives a wrongly started own handler time to create its marker before the check.
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/looped")));

    // GNOME Terminal runs ssh:// URLs in ssh; a URL of another scheme goes to that scheme's handler.
    const QString telnet = QStringLiteral("telnet-url");
    ConnectionCommandsProvider::service().addCommand(ConnectionCommand(telnet, QStringLiteral("telnet://hostname"),
        { ConnectionCommand::Part::string(QStringLiteral("telnet://")),
            ConnectionCommand::Part(ConnectionCommand::Part::Option::hostname, {}, {}) },
        true));
    connector.launch(*HostConnection::fromJson(QJsonObject { { "alias", "web" }, { "hostName", "h.example" },
                         { "command", telnet }, { "terminal", gnomeTerminalDesktopId } }),
        false);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return TestSupport::readFile(data + QStringLiteral("/telnet")).endsWith('\n'); }));
    EXPECT_EQ(TestSupport::readFile(data + QStringLiteral("/telnet")), QByteArray("telnet://h.example\n"));
    EXPECT_TRUE(recorder.take().isEmpty());
    // Drops the Settings built on the temporary home before that home is removed.
    Settings::setManager(nullptr);
}

TEST(TerminalDiscoveryEmpty, NoTerminalIsANormalState)
{
    Environment environment;
    // With empty data folders, the refreshed list and the cached list are both empty, and a lookup
    // by id finds nothing.
    EXPECT_TRUE(TerminalInfo::installedTerminals(true).isEmpty());
    EXPECT_TRUE(TerminalInfo::installedTerminals().isEmpty());
    EXPECT_FALSE(TerminalInfo::installedTerminal(gnomeTerminalDesktopId));

    TestSupport::TempHome home;
    AppType::setCurrent(AppType::directDownload);
    Settings::setManager(
        std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("s.conf")))));
    // The chosen terminal is not installed.
    Settings::manager().setSshTerminal(QStringLiteral("com.example.Gone"));
    QTemporaryDir runtime;
    PassphraseProvider port(runtime.filePath(QStringLiteral("port")));
    ScriptService scripts(ConnectTest::scriptsFolder());
    Recorder recorder;
    HostConnector connector({ &scripts, &port, recorder.notify() });
    // The notification for this launch is read right after the call returns.
    connector.launch(HostConnection(QStringLiteral("web"), std::nullopt), false);
    EXPECT_EQ(recorder.take().size(), 1);
    // This notification arrives later, so the test polls under the recorder's lock before taking
    // it.
    connector.runCommand(QStringLiteral("ssh-copy-id web"), QStringLiteral("web"));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        std::lock_guard lock(recorder.mutex);
        return !recorder.told.isEmpty();
    }));
    EXPECT_TRUE(recorder.take().first().contains(QStringLiteral("Neither GNOME Terminal nor Konsole")));
    Settings::setManager(nullptr);
}

} // namespace
