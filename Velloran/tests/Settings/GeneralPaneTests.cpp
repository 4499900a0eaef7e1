/*
 * Tests the general settings pane. Its launch-at-login box writes or removes an autostart entry
 * through LoginItem for a fixed application path, and shows an error naming the path when the
 * entry cannot be written. Its other boxes are bound both ways to Settings. The pane is given the
 * application path and a function that reports whether a system tray exists. While the pane is
 * shown, a timer named "trayWatch" polls that function and enables the menu bar icon box, and sets
 * its explanation, to match. Each test first creates a SettingsTestSupport::Fixture and then uses
 * Settings::manager().
 */
#include "Settings/GeneralSettingsViewController.h"
#include "Settings/SettingsViewController.h"
#include "SettingsTestSupport.h"

#include "Platform/System/LoginItem.h"
#include "VelloranCore/Foundation/Settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The path written into the entry's Exec line.
const QString applicationPath = QStringLiteral("/usr/lib/velloran/bin/velloran");

// Where LoginItem puts the autostart entry for this application.
QString entryPath()
{
    return LoginItem::application(applicationPath).filePath();
}

bool errorShown(const GeneralSettingsViewController& pane)
{
    // Shown only when the label's parent is visible and the label has text. A hidden message with
    // stale text does not count.
    return !pane.launchAtLoginError()->parentWidget()->isHidden() && !pane.launchAtLoginError()->text().isEmpty();
}

TEST(GeneralPane, LaunchAtLoginWritesAndRemovesTheEntryAndShowsItsRealState)
{
    SettingsTestSupport::Fixture fixture;
    Settings& settings = Settings::manager();
    // The tray function always reports a tray here.
    GeneralSettingsViewController pane({ applicationPath, [] { return true; } });
    QCheckBox* box = pane.launchAtLoginCheckbox();
    EXPECT_FALSE(box->isChecked());

    box->click();
    ASSERT_TRUE(QFileInfo(entryPath()).isFile());
    // The Exec line runs the application through env with launch-helper=true.
    EXPECT_TRUE(TestSupport::readFile(entryPath())
                    .contains("\nExec=env launch-helper=true " + applicationPath.toUtf8() + "\n"));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(settings.launchOnStart());
    EXPECT_FALSE(errorShown(pane));

    box->click();
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(settings.launchOnStart());

    // A change of the setting made elsewhere while the pane exists switches the entry too.
    settings.setLaunchOnStart(true);
    EXPECT_TRUE(QFileInfo(entryPath()).isFile());
    EXPECT_TRUE(box->isChecked());

    // The entry removed or written by hand: the box and the setting follow the file, not the setting.
    QFile::remove(entryPath());
    // Refreshing reads the file. The box and the setting both turn off, even though the setting
    // had been true.
    pane.refreshLaunchAtLogin();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(settings.launchOnStart());
    ASSERT_TRUE(LoginItem::application(applicationPath).setEnabled(true));
    // Showing the pane re-reads the entry the same way as refreshing it.
    pane.show();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(settings.launchOnStart());
}

TEST(GeneralPane, AnEntryThatCannotBeWrittenLeavesTheBoxOffAndSaysWhy)
{
    struct Case {
        const char* name;
        // Puts something in the way of the entry; returns the path that must be named.
        std::function<QString()> block;
    };
    const Case cases[] = {
        { "a file where the autostart folder should be",
            [] {
                // A plain file takes the autostart folder's path. Its parent is made first so the
                // file can be written.
                const QString folder = LoginItem::autostartFolder();
                QDir().mkpath(QFileInfo(folder).path());
                TestSupport::writeFile(folder, "not a folder\n");
                return folder;
            } },
        { "a folder where the entry should be",
            [] {
                // A folder at the entry's path. The file inside keeps it from being removed as an
                // empty folder.
                QDir().mkpath(entryPath());
                TestSupport::writeFile(entryPath() + QStringLiteral("/keep"), "x");
                return entryPath();
            } },
    };
    for (const Case& c : cases) {
        // A fresh fixture per case, so one case's obstacle or setting does not carry into the
        // next.
        SettingsTestSupport::Fixture fixture;
        const QString blocked = c.block();
        Settings& settings = Settings::manager();
        GeneralSettingsViewController pane({ applicationPath, [] { return true; } });
        QCheckBox* box = pane.launchAtLoginCheckbox();

        box->click();
        EXPECT_FALSE(box->isChecked()) << c.name;
        EXPECT_FALSE(settings.launchOnStart()) << c.name;
        EXPECT_FALSE(LoginItem::application(applicationPath).isEnabled()) << c.name;
        EXPECT_TRUE(errorShown(pane)) << c.name;
        EXPECT_TRUE(pane.launchAtLoginError()->text().contains(blocked))
            << c.name << ": " << pane.launchAtLoginError()->text().toStdString();

        // The same through the setting: it is put back as well.
        settings.setLaunchOnStart(true);
        // A blocked write sets the setting back to false and leaves the box off.
        EXPECT_FALSE(settings.launchOnStart()) << c.name;
        EXPECT_FALSE(box->isChecked()) << c.name;

        // Once the way is clear, turning it on works and the message goes.
        QFileInfo(blocked).isDir() ? QDir(blocked).removeRecursively() : QFile::remove(blocked);
        box->click();
        EXPECT_TRUE(box->isChecked()) << c.name;
        EXPECT_TRUE(settings.launchOnStart()) << c.name;
        EXPECT_FALSE(errorShown(pane)) << c.name;
    }
}

TEST(GeneralPane, BoxesFollowTheSettingsAndWrongTypesReadAsDefaults)
{
    SettingsTestSupport::Fixture fixture;
    Settings& settings = Settings::manager();
    // Values of the wrong type are stored directly. The pane reads them as defaults: the menu bar
    // icon on, availability checking off, launch at login off.
    settings.storage()->setString(QStringLiteral("showMenuBarIcon"), QStringLiteral("no"));
    settings.storage()->setString(QStringLiteral("checkAvailabilityOnLoad"), QStringLiteral("true"));
    settings.storage()->setInteger(QStringLiteral("launchOnStart"), 1);
    {
        GeneralSettingsViewController pane({ applicationPath, [] { return true; } });
        EXPECT_TRUE(pane.menuBarIconCheckbox()->isChecked());
        EXPECT_FALSE(pane.checkAvailabilityCheckbox()->isChecked());
        EXPECT_FALSE(pane.launchAtLoginCheckbox()->isChecked());
        EXPECT_FALSE(QFileInfo::exists(entryPath())) << "reading a setting never writes the entry";

        pane.checkAvailabilityCheckbox()->click();
        EXPECT_TRUE(settings.checkAvailabilityOnLoad());
        pane.menuBarIconCheckbox()->click();
        EXPECT_FALSE(settings.showMenuBarIcon());
        settings.setShowMenuBarIcon(true);
        EXPECT_TRUE(pane.menuBarIconCheckbox()->isChecked());
        // No dock icon widget exists.
        EXPECT_FALSE(pane.findChild<QWidget*>(QStringLiteral("showDockIcon"))) << "the dock icon has no meaning here";
        // The first responder is the menu bar icon box when a tray exists, and the launch-at-login
        // box when none does.
        EXPECT_EQ(pane.initialFirstResponder(), pane.menuBarIconCheckbox());
    }
    // Without a tray the icon cannot be shown: the box cannot be changed, and the pane says why.
    GeneralSettingsViewController pane({ applicationPath, [] { return false; } });
    EXPECT_FALSE(pane.menuBarIconCheckbox()->isEnabled());
    EXPECT_TRUE(pane.menuBarIconExplanation()->text().contains(QStringLiteral("no system tray")));
    EXPECT_EQ(pane.initialFirstResponder(), pane.launchAtLoginCheckbox());
}

// A tray that starts after the window, or stops while it shows: the box and its explanation follow it,
// the window grows to show all of the explanation, and the pane asks only while it is shown.
TEST(GeneralPane, TheTrayBoxFollowsTheTrayAsItComesAndGoes)
{
    SettingsTestSupport::Fixture fixture;
    bool tray = false;
    int asked = 0;
    // Counts every tray query. It returns the current value of `tray`, so the test can change the
    // answer later.
    auto* pane = new GeneralSettingsViewController({ applicationPath, [&] {
                                                        ++asked;
                                                        return tray;
                                                    } });
    SettingsViewController window({ pane });
    auto* watch = pane->findChild<QTimer*>(QStringLiteral("trayWatch"));
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->isActive()) << "nobody sees a hidden pane";
    QLabel* explanation = pane->menuBarIconExplanation();
    // True when the box is enabled exactly when a tray exists, and the explanation mentions no
    // tray exactly when none exists.
    const auto follows = [&] {
        return pane->menuBarIconCheckbox()->isEnabled() == tray
            && explanation->text().contains(QStringLiteral("no system tray")) == !tray;
    };
    // The width is fixed and the height starts at the size hint. The later height check then shows
    // whether the label grew to fit its changed text.
    window.resize(420, window.sizeHint().height());
    window.show();
    EXPECT_TRUE(watch->isActive());
    EXPECT_TRUE(follows());
    for (const bool next : { true, false, true }) {
        tray = next;
        // `asked` is reset, so the wait needs a fresh query made after the change.
        asked = 0;
        EXPECT_TRUE(TestSupport::waitUntil([&] { return asked > 0 && follows(); })) << next;
        // Lets the layout settle before the label's height is compared with the height its text
        // needs.
        QCoreApplication::processEvents();
        EXPECT_GE(explanation->height(), explanation->heightForWidth(explanation->width())) << next;
    }
    EXPECT_EQ(pane->initialFirstResponder(), pane->menuBarIconCheckbox());
    window.hide();
    // Hiding the window stops the polling.
    EXPECT_FALSE(watch->isActive());
}

TEST(GeneralPane, ChangesWhileNoPaneExistsTouchNoEntry)
{
    SettingsTestSupport::Fixture fixture;
    {
        // The pane is destroyed right away. A later change of the setting must not write the
        // entry.
        GeneralSettingsViewController pane({ applicationPath, [] { return true; } });
    }
    Settings::manager().setLaunchOnStart(true);
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
}

} // namespace
