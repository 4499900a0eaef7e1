#pragma once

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

#include <optional>

inline const QString velloranExecutable = QStringLiteral(VELLORAN_BINARY_DIR "/Velloran/velloran");

// The real program started as a user starts it, on an X server of its own (Xvfb) and a bus of its
// own, driven with xdotool: key presses go to its real windows.
class RealProgram : public ::testing::Test {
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
        m_app.start(velloranExecutable, {});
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

    // The program opens `config` at its next start.
    void useConfig(const QString& config)
    {
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
        Settings::manager().setConfigFilePath(config);
        Settings::manager().synchronize();
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    // The value of `key` that `ssh -G` reads for `name` from `config` (its errors when it refuses).
    static QString sshValue(const QString& config, const QString& name, const QString& key)
    {
        QProcess ssh;
        ssh.setStandardInputFile(QProcess::nullDevice());
        ssh.start(
            QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), config, QStringLiteral("--"), name });
        if (!ssh.waitForFinished(TestSupport::hangCapMs) || ssh.exitCode() != 0) {
            return QString::fromUtf8(ssh.readAllStandardError());
        }
        for (const QString& line : QString::fromUtf8(ssh.readAllStandardOutput()).split(u'\n')) {
            if (line.startsWith(key + u' ')) {
                return line.mid(key.size() + 1);
            }
        }
        return {};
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
