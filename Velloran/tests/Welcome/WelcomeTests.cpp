/*
 * Tests for the first-run welcome window. They cover preselecting a terminal from the desktop
 * name, switch rows that keep exactly one row on, and scrolling for long lists. They also check
 * what finish() writes to Settings and the autostart login item, and that closing early quits
 * through AppDelegate with nothing stored. WelcomeFixture clears the shared UserDefaults and
 * Settings instances and supplies a temporary home, so every test starts from empty stored values.
 * The last two tests check that WelcomeInstaller plugs the welcome, what's-new and About windows
 * into an AppDelegate.
 */
#include "App/ActionRouter.h"
#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "Components/PageSlideView.h"
#include "Welcome/AboutScene.h"
#include "Welcome/HorizontalCheck.h"
#include "Welcome/TerminalSwitch.h"
#include "Welcome/WelcomeScene.h"
#include "Welcome/WhatsNewScene.h"
#include "Wiring/WelcomeInstaller.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/System/LoginItem.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Members are built before the constructor body and destroyed after the destructor body, so the
// temporary home exists the whole time the singletons are cleared or in use.
class WelcomeFixture {
public:
    WelcomeFixture()
    {
        // Clearing both instances here and again in the destructor keeps one test's stored values
        // out of the next.
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
    }
    ~WelcomeFixture()
    {
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    // Temporary home directory; paths such as the autostart folder are resolved beneath it through
    // filePath.
    TestSupport::TempHome home;
};

// Builds a TerminalInfo from a dotted id: the first field is the last dotted section ("a.Two"
// gives "Two"), then the full id, no optional value and an empty string.
TerminalInfo terminal(const char* id)
{
    return { QString::fromLatin1(id).section(u'.', -1), QString::fromLatin1(id), std::nullopt, QString() };
}

// Fields are: whether a tray exists, the executable path (with a space, which the login-item check
// relies on), the desktop name, and an empty handover callback.
WelcomeScene::Environment environment(bool tray, const QString& desktop = QStringLiteral("GNOME"))
{
    return { tray, QStringLiteral("/opt/My Apps/velloran"), desktop, {} };
}

TEST(Welcome, PicksTheDesktopsOwnTerminalAndKeepsOneRowOn)
{
    WelcomeFixture fixture;
    // Each case gives the installed terminal ids, the desktop string, and the index expected to be
    // preselected.
    struct Case {
        QList<const char*> terminals;
        const char* desktop;
        int selected;
    };
    // A GNOME desktop picks index 1 and KDE picks index 2; "ubuntu:GNOME" still matches through
    // its GNOME part; with no match the first terminal, index 0, is chosen.
    const Case cases[] = {
        { { "com.example.Alacritty", "org.gnome.Terminal", "org.kde.konsole" }, "GNOME", 1 },
        { { "com.example.Alacritty", "org.gnome.Terminal", "org.kde.konsole" }, "KDE", 2 },
        { { "com.example.Alacritty", "org.kde.konsole" }, "ubuntu:GNOME", 1 },
        { { "com.example.Alacritty", "com.example.Kitty" }, "KDE", 0 },
    };
    for (const Case& c : cases) {
        QList<TerminalInfo> terminals;
        for (const char* id : c.terminals) {
            terminals.append(terminal(id));
        }
        WelcomeScene welcome(terminals, environment(true, QString::fromLatin1(c.desktop)));
        EXPECT_EQ(welcome.selectedIndex(), c.selected) << c.desktop;
    }

    WelcomeScene welcome({ terminal("a.One"), terminal("a.Two"), terminal("a.Three") }, environment(true));
    const QList<TerminalSwitch*> rows = welcome.terminalRows();
    ASSERT_EQ(rows.size(), 3);
    rows.at(0)->toggle()->click(); // the selected row's switch turned off stays on
    EXPECT_EQ(welcome.selectedIndex(), 0);
    EXPECT_TRUE(rows.at(0)->isOn());
    // Switching on another row moves the selection there and turns the previous row off.
    rows.at(2)->toggle()->click();
    EXPECT_EQ(welcome.selectedIndex(), 2);
    EXPECT_FALSE(rows.at(0)->isOn());
    EXPECT_TRUE(rows.at(2)->isOn());
    // Three rows fit without a scroll area.
    EXPECT_FALSE(welcome.findChild<QScrollArea*>(QStringLiteral("terminalsScroll")));

    // Seven rows get wrapped in a scroll area whose height is capped at 250.
    QList<TerminalInfo> seven;
    for (int i = 0; i < 7; ++i) {
        seven.append(terminal(qPrintable(QStringLiteral("a.T%1").arg(i))));
    }
    WelcomeScene many(seven, environment(true));
    auto* scroll = many.findChild<QScrollArea*>(QStringLiteral("terminalsScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->maximumHeight(), 250);
}

TEST(Welcome, FinishStoresTheChoicesAndHandsOver)
{
    WelcomeFixture fixture;
    Settings& settings = Settings::manager();
    const QString defaultTerminal = settings.sshTerminal();
    QDir().mkpath(fixture.home.filePath(QStringLiteral(".ssh")));

    // An empty list keeps the stored terminal.
    {
        int handedOver = 0;
        WelcomeScene::Environment env = environment(true);
        // openMainDocument is the handover callback; the counter shows that finishing calls it
        // exactly once.
        env.openMainDocument = [&handedOver] { ++handedOver; };
        WelcomeScene welcome({}, env);
        welcome.show();
        // With no configuration file the button offers to create one; once a file is written
        // below, it reads "Open Configuration".
        EXPECT_EQ(welcome.finishButton()->text(), QStringLiteral("Create Configuration"));
        QSignalSpy finished(&welcome, &WelcomeScene::finished);
        QSignalSpy closedEarly(&welcome, &WelcomeScene::closedUnfinished);
        // Finishing emits finished but not closedUnfinished and hides the window. It stores the
        // defaults: tray icon on, dock icon off, no launch at login.
        welcome.finishButton()->click();
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(closedEarly.count(), 0);
        EXPECT_EQ(handedOver, 1);
        EXPECT_FALSE(welcome.isVisible());
        EXPECT_TRUE(settings.welcomeScreenWasShowed());
        EXPECT_EQ(settings.sshTerminal(), defaultTerminal);
        EXPECT_TRUE(settings.showMenuBarIcon());
        EXPECT_FALSE(settings.showDockIcon());
        EXPECT_FALSE(settings.launchOnStart());
        EXPECT_FALSE(LoginItem::application(QStringLiteral("/x")).isEnabled());
    }

    // A fake list: the chosen terminal, the tray switch off, launch at login on.
    TestSupport::writeFile(settings.configFilePath(), "Host a\n");
    WelcomeScene welcome({ terminal("org.gnome.Terminal"), terminal("com.example.Kitty") }, environment(true));
    welcome.show();
    EXPECT_EQ(welcome.finishButton()->text(), QStringLiteral("Open Configuration"));
    // Picks the second terminal, turns the tray icon off and launch at login on.
    welcome.terminalRows().at(1)->toggle()->click();
    welcome.menuBarIconCheck()->toggle()->click();
    welcome.launchCheck()->toggle()->click();
    // finish() is called directly instead of through the button; with the tray icon off, the dock
    // icon is stored as on.
    welcome.finish();
    EXPECT_EQ(settings.sshTerminal(), QStringLiteral("com.example.Kitty"));
    EXPECT_FALSE(settings.showMenuBarIcon());
    EXPECT_TRUE(settings.showDockIcon());
    EXPECT_TRUE(settings.launchOnStart());
    // The login item is looked up by the same executable path the environment supplied.
    const LoginItem item = LoginItem::application(QStringLiteral("/opt/My Apps/velloran"));
    ASSERT_TRUE(item.isEnabled());
    EXPECT_EQ(item.filePath(),
        fixture.home.filePath(QStringLiteral(".config/autostart/org.quorvex.osx.velloran.helper.desktop")));
    // The Exec line quotes the path because it contains a space, and sets launch-helper=true
    // through env.
    EXPECT_TRUE(
        TestSupport::readFile(item.filePath()).contains("\nExec=env launch-helper=true \"/opt/My Apps/velloran\"\n"));
}

TEST(Welcome, WithoutATrayTheIconChoiceIsNotOfferedNorStored)
{
    WelcomeFixture fixture;
    // The dock icon is preset to true; without a tray the scene must leave it as it is and never
    // write showMenuBarIcon.
    Settings::manager().setShowDockIcon(true);
    WelcomeScene welcome({ terminal("org.gnome.Terminal") }, environment(false));
    EXPECT_FALSE(welcome.menuBarIconCheck());
    EXPECT_FALSE(welcome.findChild<HorizontalCheck*>(QStringLiteral("showMenuBarIcon")));
    welcome.finish();
    EXPECT_EQ(Settings::manager().sshTerminal(), QStringLiteral("org.gnome.Terminal"));
    EXPECT_TRUE(Settings::manager().showDockIcon());
    // isUndefined shows the key was never written at all, not merely written as false.
    EXPECT_TRUE(Settings::manager().storage()->object(QStringLiteral("showMenuBarIcon")).isUndefined());
}

// Closing the welcome (the window manager's close button) before finishing quits with nothing stored.
TEST(Welcome, ClosingBeforeFinishingQuitsAndStoresNothing)
{
    WelcomeFixture fixture;
    DocumentsController documents;
    AppDelegate delegate(&documents);
    // quit is replaced so the test records the exit code instead of ending the process, and
    // environment lookups always return empty.
    std::optional<int> quitCode;
    delegate.quit = [&quitCode](int code) { quitCode = code; };
    delegate.environmentValue = [](const char*) { return QString(); };
    delegate.unsetEnvironmentValue = [](const char*) {};
    QPointer<WelcomeScene> shown;
    // The factory hands the scene to AppDelegate and keeps a QPointer so the test can reach it
    // afterwards.
    delegate.welcomeWindowFactory = [&shown] {
        shown = new WelcomeScene({ terminal("org.gnome.Terminal") }, environment(true));
        return shown.data();
    };
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->isVisible());
    QSignalSpy closedEarly(shown.data(), &WelcomeScene::closedUnfinished);
    shown->close();
    EXPECT_EQ(closedEarly.count(), 1);
    // The quit arrives later, so the test keeps waiting until the exit code is recorded.
    EXPECT_TRUE(TestSupport::waitUntil([&quitCode] { return quitCode.has_value(); }));
    EXPECT_EQ(quitCode, 0);
    EXPECT_FALSE(Settings::manager().welcomeScreenWasShowed());
    // None of the four keys the welcome would store is written after an early close.
    for (const char* key : { "DefaultsSSHTerminal", "showMenuBarIcon", "showDockIcon", "launchOnStart" }) {
        EXPECT_TRUE(Settings::manager().storage()->object(QString::fromLatin1(key)).isUndefined()) << key;
    }
    EXPECT_TRUE(documents.configFiles().isEmpty());
}

// The welcome the installer plugs in hands over to the application object it was installed into:
// finishing it opens the main configuration there.
TEST(Welcome, TheInstalledWelcomeHandsOverToItsApplication)
{
    WelcomeFixture fixture;
    const QString config = Utils::sshConfigFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
    ASSERT_TRUE(TestSupport::writeFile(config, "Host alpha\n"));
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Settings::manager().setLastNewFeaturesVersion(std::numeric_limits<qint64>::max());
    DocumentsController documents;
    AppDelegate delegate(&documents);
    delegate.quit = [](int) {};
    delegate.environmentValue = [](const char*) { return QString(); };
    delegate.unsetEnvironmentValue = [](const char*) {};
    WelcomeInstaller::install(delegate);
    delegate.applicationDidFinishLaunching();
    // The installed factory must yield a WelcomeScene; the cast fails the test otherwise.
    auto* welcome = qobject_cast<WelcomeScene*>(delegate.welcomeWindow());
    ASSERT_TRUE(welcome);
    EXPECT_TRUE(documents.configFiles().isEmpty());
    welcome->finish();
    // The configuration opens asynchronously, so the test waits for exactly one open file, then
    // closes all documents before teardown.
    EXPECT_TRUE(TestSupport::waitUntil([&documents] { return documents.configFiles().size() == 1; }));
    documents.closeAllNow();
}

TEST(Welcome, InstallerPlugsTheWindowsIntoTheApplication)
{
    WelcomeFixture fixture;
    DocumentsController documents;
    AppDelegate delegate(&documents);
    WelcomeInstaller::install(delegate);
    ASSERT_TRUE(delegate.welcomeWindowFactory);
    ASSERT_TRUE(delegate.whatsNewPresenter);
    delegate.whatsNewPresenter();
    WhatsNewScene* news = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Keeps the first WhatsNewScene found among the top-level widgets.
        news = news ? news : qobject_cast<WhatsNewScene*>(widget);
    }
    ASSERT_TRUE(news);
    // The installed presenter shows the application's bundled pages, so its page count equals that
    // of loadAll().
    EXPECT_EQ(news->pages()->dataCount(), NewFeatureItem::loadAll().size());
    EXPECT_TRUE(news->windowTitle().startsWith(QStringLiteral("What’s New in Version")));
    news->close();
    // Both sends return true, and as counted below each one opens its own About window.
    ASSERT_TRUE(ActionRouter::sendAction(QStringLiteral("showAboutWindow:")));
    ASSERT_TRUE(ActionRouter::sendAction(QStringLiteral("showAboutWindow:")));
    int abouts = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* about = qobject_cast<AboutScene*>(widget); about && about->isVisible()) {
            ++abouts;
            about->close();
        }
    }
    EXPECT_EQ(abouts, 2) << "each request opens another window";
}

} // namespace
