/*
 * Tests of what the application does at start-up and just after it. Each test builds an
 * AppFixture, then sets settings, environment entries or the delegate's replaceable hooks (welcome
 * window, ssh URL handler, tray availability, tray icon and menu). Only then does it call
 * applicationDidFinishLaunching, because the start reads them. Results are read back from the
 * delegate's run status, the documents controller's documents and windows, the fixture's
 * environment map and its quit code, which holds a value only once the application asked to quit.
 */
#include "AppTestSupport.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QUrl>

#include <gtest/gtest.h>

using namespace AppTestSupport;

namespace {

// One row of the start-mode table: the inputs (launch-helper value, first run, welcome factory
// installed), then what the start must produce.
struct StartCase {
    const char* name;
    std::optional<const char*> launchHelper; // none: the variable is not set
    bool firstRun;
    bool welcomeInstalled;
    AppDelegate::AppRunStatus expectedStatus;
    bool expectMainDocument;
    bool expectMainWindowVisible;
    bool expectWelcome;
};

// True as soon as one document has a visible window; documents without a window are skipped, and
// an empty list gives false.
bool anyMainWindowVisible(DocumentsController& documents)
{
    for (InMemoryDocument* document : documents.documents()) {
        if (QWidget* window = documents.windowOf(document); window && window->isVisible()) {
            return true;
        }
    }
    return false;
}

TEST(StartModes, EnvironmentAndFirstRunDecideWhatIsShown)
{
    using S = AppDelegate::AppRunStatus;
    // Only the exact lowercase "true" hides the main window: "TRUE", "1" and "" all start like the
    // unset case. The login start on a first run with a welcome gives dontOpenDocumentWindow, and
    // the welcome still shows.
    const StartCase cases[] = {
        { "launch-helper true", "true", false, false, S::initialized, true, false, false },
        { "launch-helper TRUE", "TRUE", false, false, S::initialized, true, true, false },
        { "launch-helper 1", "1", false, false, S::initialized, true, true, false },
        { "launch-helper empty", "", false, false, S::initialized, true, true, false },
        { "launch-helper unset", std::nullopt, false, false, S::initialized, true, true, false },
        { "first run with a welcome", std::nullopt, true, true, S::openDocumentWindow, false, false, true },
        { "first run before the welcome exists", std::nullopt, true, false, S::initialized, true, true, false },
        { "first run started at login", "true", true, true, S::dontOpenDocumentWindow, false, false, true },
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, so one row's hooks and environment entry do not reach the
        // next.
        AppFixture app;
        app.writeConfig("Host alpha\n    HostName alpha.example\n");
        // The welcome counts as already shown on every row except the first-run ones.
        Settings::manager().setWelcomeScreenWasShowed(!c.firstRun);
        if (c.launchHelper) {
            // An empty string still sets the variable, unlike std::nullopt, which leaves it out.
            app.environment[QByteArray("launch-helper")] = QString::fromLatin1(*c.launchHelper);
        }
        // Without a factory there is no welcome to show, so a first run falls back to opening the
        // main document.
        if (c.welcomeInstalled) {
            app.delegate->welcomeWindowFactory = [] {
                auto* welcome = new QLabel(QStringLiteral("Welcome"));
                welcome->setObjectName(QStringLiteral("welcome"));
                return welcome;
            };
        }
        app.delegate->applicationDidFinishLaunching();

        EXPECT_EQ(app.delegate->runStatus(), c.expectedStatus);
        EXPECT_EQ(app.documents->configFiles().size(), c.expectMainDocument ? 1 : 0);
        EXPECT_EQ(anyMainWindowVisible(*app.documents), c.expectMainWindowVisible);
        EXPECT_EQ(
            app.delegate->welcomeWindow() != nullptr && app.delegate->welcomeWindow()->isVisible(), c.expectWelcome);
        // Showing the welcome also records the new-features version, here expected to be 4.
        if (c.firstRun && c.welcomeInstalled) {
            EXPECT_EQ(Settings::manager().lastNewFeaturesVersion(), 4);
        }
        // Terminals started later must not inherit the login start.
        EXPECT_EQ(app.environment.count(QByteArray("launch-helper")), 0U);
        // No start mode, not even the one without a window, may ask to quit.
        EXPECT_FALSE(app.quitCode.has_value());
    }
}

TEST(StartModes, FinishingTheWelcomeOpensTheMainDocumentAndClosingItEarlyQuits)
{
    // The same start, then the welcome either completed (true) or closed before completion
    // (false).
    for (const bool finish : { true, false }) {
        SCOPED_TRACE(finish ? "finished" : "closed early");
        AppFixture app;
        app.writeConfig("Host alpha\n");
        Settings::manager().setWelcomeScreenWasShowed(false);
        app.delegate->welcomeWindowFactory = [] { return new QLabel(QStringLiteral("Welcome")); };
        app.delegate->applicationDidFinishLaunching();
        QPointer<QWidget> welcome = app.delegate->welcomeWindow();
        ASSERT_TRUE(welcome);
        if (finish) {
            // Completion is modelled by setting the flag and then asking for an untitled file: the
            // answer is false, yet the main document opens.
            Settings::manager().setWelcomeScreenWasShowed(true);
            EXPECT_FALSE(app.delegate->applicationShouldOpenUntitledFile());
            EXPECT_EQ(app.documents->configFiles().size(), 1);
            EXPECT_TRUE(anyMainWindowVisible(*app.documents));
            // The welcome may be hidden or deleted later; the QPointer turns null if it is
            // deleted.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return !welcome || !welcome->isVisible(); }));
            EXPECT_FALSE(app.quitCode.has_value());
        } else {
            // Closed while the flag is still unset: the application quits with status 0.
            welcome->close();
            EXPECT_TRUE(TestSupport::waitUntil([&] { return app.quitCode.has_value(); }));
            EXPECT_EQ(app.quitCode.value_or(-1), 0);
        }
    }
}

TEST(StartModes, UntitledFileRequestBeforeStartUpDoesNothing)
{
    AppFixture app;
    // Asked before applicationDidFinishLaunching, the request opens nothing.
    EXPECT_FALSE(app.delegate->applicationShouldOpenUntitledFile());
    EXPECT_TRUE(app.documents->documents().isEmpty());
}

TEST(StartModes, ClosingTheLastWindowWithoutATrayQuits)
{
    AppFixture app;
    app.writeConfig("Host alpha\n");
    app.delegate->applicationDidFinishLaunching();
    ASSERT_EQ(app.documents->configFiles().size(), 1);
    QWidget* window = app.documents->windowOf(app.documents->configFiles().first());
    ASSERT_NE(window, nullptr);
    // No tray hooks are installed here, so the last window closing ends the application and its
    // document.
    window->close();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return app.quitCode.has_value(); }));
    EXPECT_TRUE(app.documents->documents().isEmpty());
}

TEST(StartModes, DamagedWindowStateGivesTheDefaultSize)
{
    AppFixture app;
    app.writeConfig("Host alpha\n");
    // Saved window frame and split state that cannot be restored; the start must fall back to a
    // default size of at least 600 by 400.
    Settings::manager().storage()->setData(QStringLiteral("frame.MainWindow"), QByteArray("\x01\x02garbage", 9));
    Settings::manager().storage()->setData(QStringLiteral("splitState.MainWindowSplitView"), QByteArray("junk"));
    app.delegate->applicationDidFinishLaunching();
    QWidget* window = app.documents->windowOf(app.documents->configFiles().value(0));
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->width(), 600);
    EXPECT_GE(window->height(), 400);
}

// The config path of the settings: empty or relative means the standard file, whatever the current
// folder holds under that name; a missing standard file is made, readable by its owner only.
TEST(StartModes, AnEmptyOrRelativeConfigFilePathMeansTheStandardFile)
{
    struct Case {
        const char* setting; // "%1" is the home folder
        bool standardExists;
        bool expectStandard;
    };
    // Only the absolute path ("%1/other") selects the other file. The relative ones resolve to
    // ~/.ssh/config even though the current folder holds a file of that name.
    const Case cases[] = {
        { "", true, true },
        { "other", true, true },
        { "./other", true, true },
        { ".ssh/other", true, true },
        { "other", false, true },
        { "%1/other", true, false },
    };
    // The current folder is restored right after the start, before any ASSERT can leave the test
    // early.
    const QString before = QDir::currentPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        AppFixture app;
        QDir().mkpath(app.home.filePath(QStringLiteral(".ssh")));
        // Files in every place a relative setting could wrongly resolve to, each with a host that
        // marks the wrong choice.
        for (const char* name : { "other", ".ssh/other" }) {
            TestSupport::writeFile(app.home.filePath(QString::fromLatin1(name)), "Host wrong\n");
        }
        const QString standard = app.home.filePath(QStringLiteral(".ssh/config"));
        // When the standard file is absent, the start must create it.
        if (c.standardExists) {
            app.writeConfig("Host alpha\n");
        }
        ASSERT_TRUE(QDir::setCurrent(app.home.path()));
        Settings::manager().setConfigFilePath(
            QString::fromLatin1(c.setting).replace(QStringLiteral("%1"), app.home.path()));
        app.delegate->applicationDidFinishLaunching();
        ConfigFile* document = app.documents->configFiles().value(0);
        QDir::setCurrent(before);
        ASSERT_NE(document, nullptr);
        const QString expected = c.expectStandard ? standard : app.home.filePath(QStringLiteral("other"));
        // Canonical paths, so a link or a "./" in either path does not make equal files differ.
        EXPECT_EQ(QFileInfo(document->fileURL()).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
        if (c.expectStandard) {
            ASSERT_TRUE(QFileInfo::exists(standard));
            // 0x0077 selects the group and other permission bits; all must be clear.
            EXPECT_EQ(QFile::permissions(standard) & 0x0077, QFileDevice::Permissions());
        }
    }
}

} // namespace

TEST(StartModes, OnlyTheFirstSshUrlOfOneHandOverConnects)
{
    AppFixture app;
    QList<QUrl> handled;
    // Records each URL instead of connecting.
    app.delegate->sshURLHandler = [&handled](const QUrl& url) { handled.append(url); };
    app.delegate->openURIs(
        { QStringLiteral("ssh://first"), QStringLiteral("ssh://second"), QStringLiteral("ssh://third") });
    // Of the three URLs handed over together, only the first is handled; a later hand-over handles
    // its own first URL, giving two in all.
    EXPECT_EQ(handled, (QList<QUrl> { QUrl(QStringLiteral("ssh://first")) }));
    app.delegate->openURIs({ QStringLiteral("ssh://later") });
    EXPECT_EQ(handled.size(), 2);
}

TEST(StartModes, ALinkedConfigIsOneDocumentWhicheverNameOpensIt)
{
    AppFixture app;
    // ~/.ssh/config is a link into a dotfiles folder.
    const QString real = app.home.filePath(QStringLiteral("dotfiles/ssh_config"));
    ASSERT_TRUE(TestSupport::writeFile(real, "Host alpha\n"));
    QDir().mkpath(app.home.filePath(QStringLiteral(".ssh")));
    const QString link = app.home.filePath(QStringLiteral(".ssh/config"));
    // ~/.ssh/config becomes a symbolic link to the real file.
    ASSERT_TRUE(QFile::link(real, link));
    app.delegate->applicationDidFinishLaunching();
    ASSERT_EQ(app.documents->documents().size(), 1);
    // A second start hands over the link, its target, or a path through "..".
    for (const QString& given : { link, real, app.home.filePath(QStringLiteral(".ssh/../.ssh/config")) }) {
        app.delegate->openURIs({ QUrl::fromLocalFile(given).toString() });
        EXPECT_EQ(app.documents->documents().size(), 1) << given.toStdString();
    }
    // Looking up the link path finds the document that was opened at start-up.
    EXPECT_EQ(app.documents->documentForPath(link), app.documents->configFiles().first());
}

TEST(StartModes, ATrayThatComesLaterGetsTheIconAndALeftClickOpensTheMenu)
{
    AppFixture app;
    app.writeConfig("Host alpha\n");
    Settings::manager().setShowMenuBarIcon(true);
    bool trayAvailable = false;
    QMenu menu;
    int menusMade = 0;
    // Captured by reference, so changing trayAvailable later changes what the delegate sees.
    app.delegate->systemTrayAvailable = [&] { return trayAvailable; };
    app.delegate->trayIconImage = [] {
        QPixmap image(16, 16);
        image.fill(Qt::darkGray);
        return QIcon(image);
    };
    app.delegate->trayMenuFactory = [&] {
        ++menusMade;
        return &menu;
    };
    app.delegate->applicationDidFinishLaunching();
    // No tray at start-up: neither an icon nor a menu is made.
    EXPECT_EQ(app.delegate->trayIcon(), nullptr);
    EXPECT_EQ(menusMade, 0) << "no menu is built for a tray that is not there";

    trayAvailable = true;
    // Up to three watch intervals, since the tray appearing is noticed only by the delegate's
    // periodic check.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return app.delegate->trayIcon() != nullptr; }, AppDelegate::trayWatchInterval * 3));
    EXPECT_EQ(menusMade, 1);
    EXPECT_TRUE(app.delegate->trayIcon()->isVisible());

    // Trigger is the left click; it must open the menu made by the factory.
    emit app.delegate->trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    // Updating an icon that already exists must not build a second menu.
    app.delegate->updateTrayIcon();
    EXPECT_EQ(menusMade, 1) << "one icon";

    // The icon keeps the application running without a window only while its tray is there.
    EXPECT_FALSE(app.delegate->applicationShouldTerminateAfterLastWindowClosed());
    trayAvailable = false;
    EXPECT_TRUE(app.delegate->applicationShouldTerminateAfterLastWindowClosed());
}
