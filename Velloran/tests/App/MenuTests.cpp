/*
 * Drives the main menu of a launched application window: each command is run through its menu item
 * or its key shortcut and its effect is checked. The fixture launches with one config, registers a
 * responder for the commands of parts built later that records their selectors, and places a text
 * field in the sidebar for the editing commands. run() looks up the QAction in the window's router
 * and validates actions first. It then triggers the action from its menu or sends its key sequence
 * to the window. Other tests check command enabling, closing and quitting, alternate menu items
 * and that no two shortcuts collide, both in the windows and in MainMenu's command table.
 */
#include "App/ActionRouter.h"
#include "App/MainMenu.h"
#include "AppTestSupport.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowToolbarHandler.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace AppTestSupport;

namespace {

// Records the commands that the parts built later will answer, as they will: through a window
// responder registered for every main window.
QStringList& recorded()
{
    // A function-local static, so the responder lambdas, which capture only the selector, can
    // append to it.
    static QStringList list;
    return list;
}

// Only the recorder responder answers these selectors, so a recorded selector proves the command
// reached the window's responders.
const QStringList laterCommands = { QStringLiteral("createEntry:"), QStringLiteral("createGroup:"),
    QStringLiteral("showImportSSHCommand:"), QStringLiteral("showAddIncludePattern:") };

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before launch so selectors from an earlier test never count.
        recorded().clear();
        app = std::make_unique<AppFixture>([](ApplicationServices& services) {
            services.mainWindow.addResponder(QStringLiteral("recorder"), [](const MainWindowContext&, QObject* parent) {
                auto* responder = new Responder(parent);
                for (const QString& selector : laterCommands) {
                    responder->addAction(selector, [selector](const ActionSender&) { recorded().append(selector); });
                }
                return responder;
            });
            // A text field in the sidebar for the editing commands.
            services.mainWindow.sidebar = [](QWidget* parent) {
                auto* field = new QLineEdit(parent);
                field->setObjectName(QStringLiteral("sidebarField"));
                return field;
            };
        });
        path = app->writeConfig("Host alpha\n    HostName alpha.example\n");
        app->delegate->applicationDidFinishLaunching();
        document = app->documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        controller = qobject_cast<MainWindowController*>(app->documents->windowControllers(document).value(0));
        ASSERT_NE(controller, nullptr);
        window = controller->mainWindow();
        // Key sequences go to the active window, so the test waits until the window manager has
        // really activated it.
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        field = window->findChild<QLineEdit*>(QStringLiteral("sidebarField"));
        ASSERT_NE(field, nullptr);
    }

    // Resetting the application closes its windows; the raw pointers below are owned by it and
    // dangle afterwards.
    void TearDown() override { app.reset(); }

    QAction* command(const QString& selector)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; callers must handle null.
        QAction* action = controller->router()->action(selector);
        EXPECT_NE(action, nullptr) << selector.toStdString();
        return action;
    }

    // Runs the command through its menu item or its shortcut.
    void run(const QString& selector, bool byShortcut)
    {
        QAction* action = command(selector);
        if (!action) {
            return;
        }
        // A disabled QAction ignores both trigger and shortcut, so enabled states are brought up
        // to date first.
        controller->router()->validateActions();
        if (byShortcut) {
            ASSERT_FALSE(action->shortcut().isEmpty()) << selector.toStdString();
            QTest::keySequence(window, action->shortcut());
        } else {
            QMenu* menu = nullptr;
            for (QObject* object : action->associatedObjects()) {
                // Keeps the first QMenu among the associated objects, passing over toolbars or
                // other widgets holding the same action.
                menu = menu ? menu : qobject_cast<QMenu*>(object);
            }
            ASSERT_NE(menu, nullptr) << selector.toStdString();
            // Emitted as if the menu opened, so the menu's own update on showing runs before the
            // item is triggered.
            emit menu->aboutToShow();
            action->trigger();
        }
        // Lets queued work from the command finish before the caller asserts on it.
        QCoreApplication::processEvents();
    }

    void edit()
    {
        ConfigEntry* entry = ModelTestAccess::createConfigEntry(document, nullptr);
        // The counter gives each edit a new alias (beta1, beta2, …), so every call is a real
        // change.
        ModelTestAccess::setAlias(entry, QStringLiteral("beta%1").arg(++edits));
        // Closes the undo group so the edit is one step that a single undo: reverses.
        document->undoManager()->endImplicitGroup();
        ASSERT_TRUE(document->isDocumentEdited());
    }

    std::unique_ptr<AppFixture> app;
    QString path;
    ConfigFile* document = nullptr;
    MainWindowController* controller = nullptr;
    Window* window = nullptr;
    QLineEdit* field = nullptr;
    int edits = 0;
};

TEST_F(MenuFixture, FileAndEditCommandsWorkByMenuAndByShortcut)
{
    // Each command runs once through its menu and once through its shortcut.
    for (const bool byShortcut : { false, true }) {
        SCOPED_TRACE(byShortcut ? "shortcut" : "menu");

        for (const QString& selector : laterCommands) {
            recorded().clear();
            // Commands without a shortcut run through the menu even in the shortcut pass.
            run(selector, byShortcut && !command(selector)->shortcut().isEmpty());
            EXPECT_EQ(recorded(), QStringList { selector });
        }

        // Find takes the focus into the search field of the window's toolbar.
        field->setFocus();
        run(QStringLiteral("activateSearchField:"), byShortcut);
        EXPECT_TRUE(controller->toolbarHandler()->filterField()->hasFocus());
        field->setFocus();

        edit();
        // Without focus in the text field, undo and redo go to the document rather than to the
        // field's own text.
        field->clearFocus();
        run(QStringLiteral("undo:"), byShortcut);
        EXPECT_FALSE(document->isDocumentEdited());
        run(QStringLiteral("redo:"), byShortcut);
        EXPECT_TRUE(document->isDocumentEdited());

        run(QStringLiteral("saveDocument:"), byShortcut);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_TRUE(TestSupport::readFile(path).contains("Host "));

        edit();
        // Always through the menu; the confirmation alert is answered next.
        run(QStringLiteral("revertDocumentToSaved:"), false);
        answer(waitForAlert(QStringLiteral("revertAlert")), QStringLiteral("revert"));
        EXPECT_FALSE(document->isDocumentEdited());

        // The alert took activation; the window and field must have it back before the editing
        // shortcuts go to the field.
        QApplication::setActiveWindow(window);
        field->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return field->hasFocus(); }));
        field->setText(QStringLiteral("one two"));
        run(QStringLiteral("selectAll:"), byShortcut);
        EXPECT_EQ(field->selectedText(), QStringLiteral("one two"));
        run(QStringLiteral("copy:"), byShortcut);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one two"));
        run(QStringLiteral("cut:"), byShortcut);
        EXPECT_EQ(field->text(), QString());
        run(QStringLiteral("paste:"), byShortcut);
        EXPECT_EQ(field->text(), QStringLiteral("one two"));
        // Selects "one " (four characters from 0), so delete leaves "two".
        field->setSelection(0, 4);
        run(QStringLiteral("delete:"), byShortcut);
        EXPECT_EQ(field->text(), QStringLiteral("two"));
        field->clearFocus();
    }
}

TEST_F(MenuFixture, OpenKnownHostsWaitsForItsEditor)
{
    controller->router()->validateActions();
    // Right after launch, validation leaves this command disabled.
    EXPECT_FALSE(command(QStringLiteral("openKnownHosts:"))->isEnabled());
}

TEST_F(MenuFixture, CloseAndQuitByShortcut)
{
    run(QStringLiteral("performClose:"), true);
    // Closing is not finished when run() returns, so the test polls until no document is left.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return app->documents->documents().isEmpty(); }));
    // The last window closed without a tray: the application ends.
    EXPECT_EQ(app->quitCode.value_or(-1), 0);
}

TEST_F(MenuFixture, QuitByShortcut)
{
    run(QStringLiteral("terminate:"), true);
    // With nothing edited, quitting asks nothing: status 0 and every document closed.
    EXPECT_EQ(app->quitCode.value_or(-1), 0);
    EXPECT_TRUE(app->documents->documents().isEmpty());
}

TEST_F(MenuFixture, BothItemsOfAnAlternatePairAreShown)
{
    auto* hostMenu = window->findChild<QMenu*>(QStringLiteral("hostMenu"));
    ASSERT_NE(hostMenu, nullptr);
    // Which items of the host menu are visible is decided when it is about to show.
    emit hostMenu->aboutToShow();
    QStringList names;
    for (QAction* action : hostMenu->actions()) {
        if (action->isVisible()) {
            names << action->objectName();
        }
    }
    for (const char* name : { "connect", "connectAlt", "check_availability", "check_availability_all_hosts" }) {
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    }
    // Both items share a selector; the object name picks the all-hosts one.
    QAction* all = controller->router()->action(
        QStringLiteral("checkAvailability:"), QStringLiteral("check_availability_all_hosts"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_A));
}

TEST_F(MenuFixture, NoTwoActionsOfAWindowShareAKeySequence)
{
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Menus are top-level popups, not windows with shortcuts of their own.
        if (!top->isWindow() || qobject_cast<QMenu*>(top)) {
            continue;
        }
        ++windows;
        // A set, so an action that is both a child and added to the window is counted once.
        QSet<QAction*> actions;
        for (QAction* action : top->findChildren<QAction*>()) {
            actions.insert(action);
        }
        for (QAction* action : top->actions()) {
            actions.insert(action);
        }
        QHash<QKeySequence, QString> seen;
        for (QAction* action : std::as_const(actions)) {
            for (const QKeySequence& sequence : action->shortcuts()) {
                if (sequence.isEmpty()) {
                    continue;
                }
                EXPECT_FALSE(seen.contains(sequence))
                    << sequence.toString().toStdString() << " on " << action->objectName().toStdString() << " and "
                    << seen.value(sequence).toStdString() << " in " << top->objectName().toStdString();
                // Records the owner's name for the failure message of a later clash.
                seen.insert(sequence, action->objectName());
            }
        }
    }
    // Guards against passing vacuously when no window was found.
    EXPECT_GE(windows, 1);
    // The table itself: every command named, every shortcut unique.
    QSet<QString> shortcuts;
    // Also checks MainMenu's table directly, independent of which actions the windows built.
    for (const MainMenu::Command& c : MainMenu::commands()) {
        EXPECT_FALSE(c.selector.isEmpty());
        if (!c.shortcut.isEmpty()) {
            EXPECT_FALSE(shortcuts.contains(c.shortcut.toString())) << c.shortcut.toString().toStdString();
            shortcuts.insert(c.shortcut.toString());
        }
    }
}

} // namespace
