#include "TestPaths.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/Settings.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

const QString executable = QStringLiteral(VELLORAN_BINARY_DIR "/Velloran/velloran");

// The real program started as a user starts it, on an X server of its own (Xvfb) and a bus of its
// own, driven with xdotool: key presses go to its real windows.
class RealStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (xvfb.isEmpty() || m_xdotool.isEmpty() || daemon.isEmpty()) {
            GTEST_SKIP() << "needs Xvfb, xdotool and dbus-daemon (scripts/deps.sh test)";
        }
        // The server writes its display's number once it listens. It keeps running when its last client
        // leaves (without -noreset it resets then, and an application started meanwhile finds no server).
        // Its display is one of its own, far above those of servers that search from 0, and one that no
        // client can reach is given up for another.
        for (int attempt = 0; attempt < 3 && m_display.isEmpty(); ++attempt) {
            if (m_server.state() != QProcess::NotRunning) {
                m_server.kill();
                m_server.waitForFinished(TestSupport::hangCapMs);
            }
            const qint64 number = 100 + (QCoreApplication::applicationPid() + attempt * 331) % 800;
            m_server.start(xvfb,
                { QLatin1Char(':') + QString::number(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                    QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset") });
            ASSERT_TRUE(m_server.waitForStarted(TestSupport::hangCapMs));
            // A display in use ends the server at once.
            if (!TestSupport::waitUntil(
                    [&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; })
                || !m_server.canReadLine()) {
                continue;
            }
            const QString display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed());
            if (reachable(display)) {
                m_display = display;
            }
        }
        ASSERT_FALSE(m_display.isEmpty()) << "no X server could be reached";
        m_bus.start(
            daemon, { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        ASSERT_TRUE(m_bus.waitForStarted(TestSupport::hangCapMs));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return m_bus.canReadLine(); })) << "no bus";
        m_busAddress = QString::fromLatin1(m_bus.readLine().trimmed());

        // The settings name a config that no longer exists.
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
        Settings::manager().setWelcomeScreenWasShowed(true);
        Settings::manager().setLastNewFeaturesVersion(100);
        Settings::manager().setConfigFilePath(m_home.filePath(QStringLiteral("gone/config")));
        Settings::manager().synchronize();
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    void TearDown() override
    {
        // Asked to end, so that the X server removes its lock and socket: one killed leaves them behind,
        // and the next servers of this machine, of other test programs too, race for the stale display.
        for (QProcess* process : { &m_app, &m_windowManager, &m_bus, &m_server }) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(TestSupport::hangCapMs)) {
                    process->kill();
                    process->waitForFinished(TestSupport::hangCapMs);
                }
            }
        }
    }

    // Whether a client connects to the display.
    bool reachable(const QString& display) const
    {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        probe.setProcessEnvironment(environment);
        probe.start(m_xdotool, { QStringLiteral("getdisplaygeometry") });
        return probe.waitForFinished(TestSupport::hangCapMs) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0;
    }

    void startApplication()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        environment.remove(QStringLiteral("launch-helper"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(executable, {});
        ASSERT_TRUE(m_app.waitForStarted(TestSupport::hangCapMs));
    }

    QString xdotool(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(environment);
        process.start(m_xdotool, arguments);
        process.waitForFinished(TestSupport::hangCapMs);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Which size of window a search looks for: an alert or a panel, or a document's window.
    enum class Size { any, small, large };

    // The visible windows whose title matches and whose size fits.
    QStringList windows(const QString& titlePattern, Size size)
    {
        QStringList found;
        // Qt does not always set the old title property xdotool searches: look at every visible
        // window and read its title.
        const QStringList ids = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral(".*") })
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QRegularExpression title(titlePattern);
        for (const QString& id : ids) {
            if (!title.match(xdotool({ QStringLiteral("getwindowname"), id })).hasMatch()) {
                continue;
            }
            const QString shell = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id });
            const int width = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(shell).captured(1).toInt();
            // The application's hidden helper window covers the whole screen; alerts are small.
            if (width == 0 || width >= 1280 || (size == Size::small && width >= 600)
                || (size == Size::large && width < 600)) {
                continue;
            }
            found.append(id);
        }
        return found;
    }

    // The first such window; empty when none comes in 30 s or the application ended.
    QString waitForWindow(const QString& titlePattern, Size size = Size::any)
    {
        QString window;
        TestSupport::waitUntil([&] {
            window = windows(titlePattern, size).value(0);
            return !window.isEmpty() || m_app.state() == QProcess::NotRunning;
        });
        return window;
    }

    void press(const QString& window, const QStringList& keys)
    {
        xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
        QStringList arguments { QStringLiteral("key"), QStringLiteral("--clearmodifiers") };
        xdotool(arguments + keys);
    }

    void type(const QString& window, const QString& text)
    {
        xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
        xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
    }

    // The exit status once the application ended by itself; none when it still runs after 30 s.
    std::optional<int> exitCode()
    {
        if (!m_app.waitForFinished(TestSupport::hangCapMs)) {
            return std::nullopt;
        }
        return m_app.exitStatus() == QProcess::NormalExit ? m_app.exitCode() : -1;
    }

    void stopApplication()
    {
        m_app.terminate();
        if (!m_app.waitForFinished(TestSupport::hangCapMs)) {
            m_app.kill();
            m_app.waitForFinished(TestSupport::hangCapMs);
        }
    }

    // Starts a window manager on the display (openbox, which frames windows with a title bar); false
    // when none is installed.
    bool startWindowManager()
    {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            return false;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        // Its own settings and theme, where the package puts them (the tests' folders hide the machine's).
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // It runs its start-up command once it manages the screen.
        const QString ready = m_runtime.filePath(QStringLiteral("wm-ready"));
        m_windowManager.start(
            openbox, { QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + ready });
        return m_windowManager.waitForStarted(TestSupport::hangCapMs)
            && TestSupport::waitUntil([&] { return QFileInfo::exists(ready); });
    }

    // A window's place on the screen: its top-left corner ("x,y"), as the X server has it.
    QString origin(const QString& window)
    {
        // The window manager may still be moving a window that just showed: the place it settles at.
        QPoint settled(-1, -1);
        TestSupport::waitUntil([&] {
            const QString shell = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window });
            const QPoint now(QRegularExpression(QStringLiteral("(?m)^X=(-?\\d+)")).match(shell).captured(1).toInt(),
                QRegularExpression(QStringLiteral("(?m)^Y=(-?\\d+)")).match(shell).captured(1).toInt());
            const bool same = now == settled;
            settled = now;
            return same;
        });
        return QStringLiteral("%1,%2").arg(settled.x()).arg(settled.y());
    }

    // The start-up question has no title of its own: the desktop shows the application's name.
    QString waitForQuestion() { return waitForWindow(QStringLiteral("^Velloran$"), Size::small); }
    // The main window is named after the application too.
    QString waitForMainWindow() { return waitForWindow(QStringLiteral("^Velloran"), Size::large); }

    TestSupport::TempHome m_home;
    QTemporaryDir m_runtime;
    QString m_xdotool;
    QString m_display;
    QString m_busAddress;
    QProcess m_server;
    QProcess m_bus;
    QProcess m_app;
    QProcess m_windowManager;
};

TEST_F(RealStart, QuitAndEscapeEndWithStatusOne)
{
    for (const QString& key : { QStringLiteral("alt+q"), QStringLiteral("Escape") }) {
        SCOPED_TRACE(key.toStdString());
        startApplication();
        const QString question = waitForQuestion();
        ASSERT_FALSE(question.isEmpty()) << "no start-up question";
        press(question, { key });
        EXPECT_EQ(exitCode(), std::optional<int>(1));
    }
}

TEST_F(RealStart, OpenShowsTheChooserAndTheChosenConfigOpensNextTime)
{
    const QString chosen = m_home.filePath(QStringLiteral("elsewhere/config"));
    ASSERT_TRUE(TestSupport::writeFile(chosen, "Host chosen\n    HostName chosen.example\n"));
    startApplication();
    const QString question = waitForQuestion();
    ASSERT_FALSE(question.isEmpty());
    press(question, { QStringLiteral("Return") });
    const QString chooser = waitForWindow(QStringLiteral("^Open"));
    ASSERT_FALSE(chooser.isEmpty()) << "no file chooser; running: " << (m_app.state() == QProcess::Running);
    type(chooser, chosen);
    press(chooser, { QStringLiteral("Return") });
    ASSERT_FALSE(waitForMainWindow().isEmpty()) << "the chosen config is not shown";
    EXPECT_EQ(m_app.state(), QProcess::Running);
    stopApplication();

    startApplication();
    ASSERT_FALSE(waitForMainWindow().isEmpty());
    EXPECT_TRUE(windows(QStringLiteral("^Velloran$"), Size::small).isEmpty()) << "asked again";
    stopApplication();
}

TEST_F(RealStart, CreateMakesAnUntitledConfigAndWhereItIsSavedOpensNextTime)
{
    startApplication();
    const QString question = waitForQuestion();
    ASSERT_FALSE(question.isEmpty());
    press(question, { QStringLiteral("alt+c") });
    const QString window = waitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no untitled config; running: " << (m_app.state() == QProcess::Running);
    press(window, { QStringLiteral("ctrl+s") });
    const QString panel = waitForWindow(QStringLiteral("^Save"));
    ASSERT_FALSE(panel.isEmpty());
    const QString made = m_home.filePath(QStringLiteral("made/config"));
    QDir().mkpath(QFileInfo(made).path());
    type(panel, made);
    press(panel, { QStringLiteral("Return") });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(made); }));
    // The settings remember it at once.
    const QString settings
        = m_home.filePath(QStringLiteral(".config/org.quorvex.osx.velloran/org.quorvex.osx.velloran.conf"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(settings).contains(made.toUtf8()); }))
        << TestSupport::readFile(settings).constData();
    stopApplication();

    startApplication();
    ASSERT_FALSE(waitForMainWindow().isEmpty());
    EXPECT_TRUE(windows(QStringLiteral("^Velloran$"), Size::small).isEmpty()) << "asked again";
    stopApplication();
}

// Under a window manager that frames windows, a window comes back where it was: its frame, not its
// client area, is put at the kept place (which would move it a title bar lower at every opening).
TEST_F(RealStart, WindowsOpenWhereTheyWereClosed)
{
    if (!startWindowManager()) {
        GTEST_SKIP() << "needs openbox (scripts/deps.sh test)";
    }
    const QString config = m_home.filePath(QStringLiteral(".ssh/config"));
    ASSERT_TRUE(TestSupport::writeFile(config, "Host alpha\n    HostName alpha.example\n"));
    UserDefaults::setStandard(nullptr);
    Settings::setManager(nullptr);
    Settings::manager().setConfigFilePath(config);
    Settings::manager().synchronize();
    Settings::setManager(nullptr);
    UserDefaults::setStandard(nullptr);

    QStringList mainWindow;
    QStringList tags;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        startApplication();
        const QString window = waitForMainWindow();
        ASSERT_FALSE(window.isEmpty()) << "no main window";
        mainWindow.append(origin(window));
        for (int opening = 0; opening < 2; ++opening) {
            press(window, { QStringLiteral("ctrl+shift+t") });
            const QString tagsWindow = waitForWindow(QStringLiteral("^Tags$"));
            ASSERT_FALSE(tagsWindow.isEmpty()) << "no tags window";
            tags.append(origin(tagsWindow));
            press(tagsWindow, { QStringLiteral("Escape") });
            ASSERT_TRUE(TestSupport::waitUntil([&] { return windows(QStringLiteral("^Tags$"), Size::any).isEmpty(); }));
        }
        press(window, { QStringLiteral("ctrl+q") });
        ASSERT_TRUE(exitCode().has_value()) << "did not quit";
    }
    EXPECT_EQ(mainWindow, QStringList(mainWindow.size(), mainWindow.front()));
    EXPECT_EQ(tags, QStringList(tags.size(), tags.front()));
}

// The Delete question shows every time, whole, over its window and with the keyboard's focus, also
// under a window manager that frames and focuses windows; the window's keys work as soon as it is
// answered. A question hidden and shown again at once (to add its check box) raced with the window
// manager's handling of the hidden window: now and then it was never mapped, yet took the Return key,
// and the window it left had no active window for Qt, so Ctrl+S and Ctrl+Z did nothing.
TEST_F(RealStart, TheDeleteQuestionShowsWithTheFocusEveryTime)
{
    if (!startWindowManager()) {
        GTEST_SKIP() << "needs openbox (scripts/deps.sh test)";
    }
    const QString config = m_home.filePath(QStringLiteral(".ssh/config"));
    ASSERT_TRUE(TestSupport::writeFile(config,
        "Host alpha\n    HostName alpha.example\n\nHost beta\n    HostName beta.example\n\nHost gamma\n"
        "    HostName gamma.example\n"));
    UserDefaults::setStandard(nullptr);
    Settings::setManager(nullptr);
    Settings::manager().setConfigFilePath(config);
    Settings::manager().synchronize();
    Settings::setManager(nullptr);
    UserDefaults::setStandard(nullptr);
    startApplication();
    const QString window = waitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no main window";
    const auto saved = [&](bool withAlpha) {
        return TestSupport::waitUntil(
            [&] { return TestSupport::readFile(config).contains("Host alpha") == withAlpha; });
    };
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        // Return in the empty search field goes to the tree's first row, the global section; alpha is next.
        press(window, { QStringLiteral("ctrl+f") });
        press(window, { QStringLiteral("Return") });
        press(window, { QStringLiteral("Down") });
        press(window, { QStringLiteral("Delete") });
        // Only a viewable window is found.
        const QString question = waitForWindow(QStringLiteral("^Velloran$"), Size::small);
        ASSERT_FALSE(question.isEmpty()) << "the question is not shown";
        EXPECT_TRUE(TestSupport::waitUntil([&] { return xdotool({ QStringLiteral("getwindowfocus") }) == question; }))
            << "the question has not the focus";
        // Answered as a user does, with Return to whatever has the focus.
        xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return") });
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return windows(QStringLiteral("^Velloran$"), Size::small).isEmpty();
        })) << "the question stays";
        press(window, { QStringLiteral("ctrl+s") });
        ASSERT_TRUE(saved(false)) << "Ctrl+S did not save the deletion";
        press(window, { QStringLiteral("ctrl+z") });
        press(window, { QStringLiteral("ctrl+s") });
        ASSERT_TRUE(saved(true)) << "Ctrl+Z did not bring alpha back";
    }
    press(window, { QStringLiteral("ctrl+q") });
    EXPECT_TRUE(exitCode().has_value()) << "did not quit";
}

} // namespace
