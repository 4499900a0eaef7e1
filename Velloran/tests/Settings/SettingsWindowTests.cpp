/*
 * Tests of the settings window. makeWindow builds a SettingsViewController from four panes with
 * stubbed services, paneActions picks out its pane buttons, and firstResponder reads the widget a
 * pane wants focused. The tests cover pane buttons and switching with focus, the selectTab:
 * command through the window's router, and Ctrl+Comma reusing one window through the installed
 * SettingsResponder. They also check that scripting checkboxes write and reread their settings.
 * Each test opens with a Fixture, so it gets its own home and fresh settings.
 */
#include "App/ActionRouter.h"
#include "App/MainMenu.h"
#include "Settings/GeneralSettingsViewController.h"
#include "Settings/SSHSettingsViewController.h"
#include "Settings/ScriptingSettingsViewController.h"
#include "Settings/SettingsResponder.h"
#include "Settings/SettingsTabViewController.h"
#include "Settings/SettingsViewController.h"
#include "Settings/UpdatesSettingsViewController.h"
#include "SettingsTestSupport.h"
#include "Wiring/ApplicationServices.h"
#include "Wiring/SettingsInstaller.h"

#include "VelloranCore/Foundation/Settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The SSH pane's terminal list is stubbed to one GNOME Terminal entry, and the General pane gets a
// fixed executable path and a callback that returns true, so the window builds without asking the
// system. The caller owns the returned window, and the tests hold it in a unique_ptr.
SettingsViewController* makeWindow()
{
    SSHSettingsViewController::Services services;
    services.installedTerminals
        = [] { return QList<TerminalInfo> { SettingsTestSupport::terminal("org.gnome.Terminal") }; };
    return new SettingsViewController(
        { new GeneralSettingsViewController({ QStringLiteral("/usr/bin/velloran"), [] { return true; } }),
            new SSHSettingsViewController(services), new ScriptingSettingsViewController(),
            new UpdatesSettingsViewController() });
}

// Only checkable toolbar actions count as pane buttons. Skipping the others keeps index i here
// matching pane i, which the first test checks against paneItems.
QList<QAction*> paneActions(const SettingsViewController& window)
{
    QList<QAction*> actions;
    for (QAction* action : window.toolbar()->actions()) {
        if (action->isCheckable()) {
            actions.append(action);
        }
    }
    return actions;
}

// The pane at index must be a SettingsTabViewController, because the cast result is used directly.
QWidget* firstResponder(const SettingsViewController& window, int index)
{
    return dynamic_cast<SettingsTabViewController*>(window.pane(index))->initialFirstResponder();
}

TEST(SettingsWindow, OneExclusiveButtonPerPaneShowsThePaneAndFocusesItsFirstControl)
{
    SettingsTestSupport::Fixture fixture;
    const QStringList identifiers { QStringLiteral("PreferencesGeneralItem"), QStringLiteral("PreferencesSSHItem"),
        QStringLiteral("PreferencesScriptingItem"), QStringLiteral("PreferencesUpdateItem") };
    const QStringList labels { QStringLiteral("General"), QStringLiteral("SSH"), QStringLiteral("Scripting"),
        QStringLiteral("Update") };
    std::unique_ptr<SettingsViewController> window(makeWindow());
    const QList<QAction*> actions = paneActions(*window);
    // Four buttons, one per pane; no three-segment switch beside them.
    ASSERT_EQ(actions.size(), 4);
    for (int index = 0; index < actions.size(); ++index) {
        EXPECT_EQ(actions.at(index)->objectName(), identifiers.at(index));
        EXPECT_EQ(actions.at(index)->text(), labels.at(index));
        EXPECT_FALSE(actions.at(index)->icon().isNull());
        EXPECT_TRUE(actions.at(index)->actionGroup()->isExclusive());
        EXPECT_EQ(SettingsViewController::paneItems().at(index).identifier, identifiers.at(index));
    }

    // The spy is attached before show so that the initial selection of pane 0, made when the
    // window appears, is recorded.
    QSignalSpy switched(window.get(), &SettingsViewController::selectedTabChanged);
    window->show();
    window->activateWindow();
    // The focus checks below only hold once the window is active, so the test stops if activation
    // never comes.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->isActiveWindow(); }));
    EXPECT_EQ(window->selectedIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), firstResponder(*window, 0));
    ASSERT_FALSE(switched.isEmpty());
    EXPECT_EQ(switched.takeLast().at(0).toInt(), 0);

    // Triggering the second button selects pane 1, and the exclusive group unchecks the first.
    actions.at(1)->trigger();
    EXPECT_EQ(window->selectedIndex(), 1);
    EXPECT_FALSE(actions.at(0)->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), firstResponder(*window, 1));
    EXPECT_EQ(switched.takeLast().at(0).toInt(), 1);

    // A pane switch elsewhere (segment 3) reaches the Update pane; indexes out of range do nothing.
    window->selectTab(3);
    EXPECT_EQ(window->selectedIndex(), 3);
    EXPECT_TRUE(actions.at(3)->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), firstResponder(*window, 3));
    EXPECT_EQ(switched.takeLast().at(0).toInt(), 3);
    // -1 and 4 lie just outside the valid range 0 to 3. An empty spy afterwards also shows that
    // each earlier switch emitted exactly once, since each takeLast removed only one entry.
    for (int outside : { -1, 4 }) {
        window->selectTab(outside);
        EXPECT_EQ(window->selectedIndex(), 3);
    }
    EXPECT_TRUE(switched.isEmpty());

    // Nothing offers the dock icon: it has no meaning on this desktop.
    EXPECT_FALSE(window->findChild<QWidget*>(QStringLiteral("showDockIcon")));
    // Any checkbox whose text mentions Dock in any letter case also fails the test.
    for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
        EXPECT_FALSE(box->text().contains(QStringLiteral("Dock"), Qt::CaseInsensitive));
    }
}

// A caret blinks in a text that takes the keyboard's selection; where nothing can be typed it misleads.
TEST(SettingsWindow, NoCaretWhereNothingCanBeTyped)
{
    SettingsTestSupport::Fixture fixture;
    std::unique_ptr<SettingsViewController> window(makeWindow());
    // Every pane's controls, shown or not.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Labels may have neither keyboard selection nor editing. The object name is printed on
        // failure to identify the label.
        EXPECT_FALSE(label->textInteractionFlags() & (Qt::TextSelectableByKeyboard | Qt::TextEditable))
            << label->objectName().toStdString();
    }
    for (QTextEdit* text : window->findChildren<QTextEdit*>()) {
        // Editable text may show a caret, but read-only text must not be selectable by keyboard.
        EXPECT_TRUE(!text->isReadOnly() || !(text->textInteractionFlags() & Qt::TextSelectableByKeyboard))
            << text->objectName().toStdString();
    }
    for (QPlainTextEdit* text : window->findChildren<QPlainTextEdit*>()) {
        EXPECT_TRUE(!text->isReadOnly() || !(text->textInteractionFlags() & Qt::TextSelectableByKeyboard))
            << text->objectName().toStdString();
    }
}

TEST(SettingsWindow, SelectTabCommandSelectsThePaneOfItsIndex)
{
    SettingsTestSupport::Fixture fixture;
    std::unique_ptr<SettingsViewController> window(makeWindow());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->isActiveWindow(); }));

    // send is expected to return true both with and without an index, yet only the call carrying 3
    // changes the selection.
    EXPECT_TRUE(window->router()->send(QStringLiteral("selectTab:"), 3));
    EXPECT_EQ(window->selectedIndex(), 3);
    EXPECT_EQ(QApplication::focusWidget(), firstResponder(*window, 3));
    EXPECT_TRUE(paneActions(*window).at(3)->isChecked());
    // The command without an index does nothing.
    EXPECT_TRUE(window->router()->send(QStringLiteral("selectTab:")));
    EXPECT_EQ(window->selectedIndex(), 3);
}

TEST(SettingsWindow, CtrlCommaOpensOneWindowThroughTheApplicationResponder)
{
    SettingsTestSupport::Fixture fixture;
    // The menu command is found by its selector; ASSERT_NE stops the test if the menu lacks it.
    const auto command = std::find_if(MainMenu::commands().begin(), MainMenu::commands().end(),
        [](const MainMenu::Command& c) { return c.selector == QStringLiteral("showPreferencesWindow:"); });
    ASSERT_NE(command, MainMenu::commands().end());
    EXPECT_EQ(command->shortcut, QKeySequence(Qt::CTRL | Qt::Key_Comma));

    QObject owner;
    const ApplicationServices services;
    // Installing twice on the same owner must hand back the same responder.
    SettingsResponder* responder = SettingsInstaller::install(&owner, services);
    EXPECT_EQ(SettingsInstaller::install(&owner, services), responder);
    int made = 0;
    // The factory is replaced after install and counts constructions. made staying at 1 after two
    // sends shows the window is kept across close and shown again.
    responder->windowFactory = [&made] {
        ++made;
        return makeWindow();
    };
    ASSERT_TRUE(ActionRouter::sendAction(QStringLiteral("showPreferencesWindow:")));
    SettingsViewController* window = responder->currentWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // Pane 2 is chosen before closing so the second show can check that the pane is kept.
    window->selectTab(2);
    window->close();
    ASSERT_TRUE(ActionRouter::sendAction(QStringLiteral("showPreferencesWindow:")));
    EXPECT_EQ(responder->currentWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->selectedIndex(), 2) << "the pane last shown";
    EXPECT_EQ(made, 1);
    // Unregisters the responder before owner goes out of scope at the end of the test.
    ActionRouter::removeApplicationResponder(responder);
}

TEST(SettingsWindow, ScriptingSwitchesWriteTheirSettings)
{
    SettingsTestSupport::Fixture fixture;
    Settings& settings = Settings::manager();
    // Writes the key straight through storage as a string instead of through the typed setter.
    settings.storage()->setString(QStringLiteral("allowAppleScript"), QStringLiteral("yes"));
    ScriptingSettingsViewController pane;
    EXPECT_FALSE(pane.allowScriptingCheckbox()->isChecked()) << "a wrong type reads as the default";
    EXPECT_FALSE(pane.allowURLHandlingCheckbox()->isChecked());
    // Each click turns its switch on, and the assertions below read the values back from Settings.
    pane.allowScriptingCheckbox()->click();
    pane.allowURLHandlingCheckbox()->click();
    EXPECT_TRUE(settings.allowAppleScript());
    EXPECT_TRUE(settings.allowURLHandling());
    // The setting changes after the pane was built; the checkbox picks it up only when the pane is
    // shown.
    settings.setAllowURLHandling(false);
    pane.show();
    EXPECT_FALSE(pane.allowURLHandlingCheckbox()->isChecked()) << "read again when shown";
}

} // namespace
