#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "AppTestSupport.h"
#include "KeysManager/KeysManagerContext.h"
#include "KeysManager/KeysManagerWindow.h"
#include "KnownHosts/KnownHostsToolbarHandler.h"
#include "KnownHosts/KnownHostsWindowController.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowToolbarHandler.h"
#include "Search/DesktopSearchResponder.h"
#include "Settings/GeneralSettingsViewController.h"
#include "Settings/SettingsResponder.h"
#include "Settings/SettingsViewController.h"
#include "Sidebar/SidebarView.h"
#include "Tags/TagsManager.h"
#include "Tags/TagsManagerWindow.h"
#include "Tags/TagsResponder.h"
#include "Wiring/SearchInstaller.h"

#include "Platform/Keychain/Keychain.h"
#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSet>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace AppTestSupport;

namespace {

// The application as the program builds it: every concern's installer has run before the first
// window, so each main window holds all the real responders. Connections are recorded, not started.
class RealResponders : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<AppFixture>(AppFixture::WholeApplication());
        app->services.sidebar.connector = [this](const ConfigEntry& entry, bool newWindow) {
            connected.append({ entry.alias(), newWindow });
        };

        path = app->writeConfig("Host alpha\n    HostName alpha.example\nHost beta\n    HostName beta.example\n");
        TestSupport::writeFile(Utils::knownHostsFile(), "alpha.example ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIH\n");
        app->delegate->applicationDidFinishLaunching();
        document = app->documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        controller = qobject_cast<MainWindowController*>(app->documents->windowControllers(document).value(0));
        ASSERT_NE(controller, nullptr);
        QApplication::setActiveWindow(controller->mainWindow());
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller->mainWindow(), TestSupport::hangCapMs));
    }

    void TearDown() override
    {
        app.reset();
        // The keys manager, tags and settings windows are the program's for its whole run.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->parentWidget() && !qobject_cast<QMenu*>(top)) {
                top->deleteLater();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ConfigEntry* entry(const QString& alias) const { return entryNamed(*document, alias); }

    QString text(const QString& alias) const
    {
        const ConfigEntry* found = entry(alias);
        return found ? document->entryText(*found) : QString();
    }

    // Selects the host's row in the real sidebar, as a click does.
    void select(const QString& alias) { selectInSidebar(*controller, *document, alias); }

    // Triggers the command's item in the menu bar of the router's window, validated as opening the
    // menu validates it.
    static void runByMenu(ActionRouter* router, const QString& selector, const QString& identifier = {})
    {
        QAction* action = router->action(selector, identifier);
        ASSERT_NE(action, nullptr) << selector.toStdString();
        QMenu* menu = nullptr;
        for (QObject* object : action->associatedObjects()) {
            auto* candidate = qobject_cast<QMenu*>(object);
            menu
                = menu ? menu : (candidate && qobject_cast<QMenuBar*>(candidate->parentWidget()) ? candidate : nullptr);
        }
        ASSERT_NE(menu, nullptr) << selector.toStdString();
        emit menu->aboutToShow();
        ASSERT_TRUE(action->isEnabled()) << selector.toStdString();
        action->trigger();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<AppFixture> app;
    QString path;
    ConfigFile* document = nullptr;
    MainWindowController* controller = nullptr;
    QList<std::pair<QString, bool>> connected;
};

TEST_F(RealResponders, RevertByMenuLeavesEveryResponderWorking)
{
    select(QStringLiteral("beta"));
    ModelTestAccess::setAlias(entry(QStringLiteral("beta")), QStringLiteral("gamma"));
    document->undoManager()->endImplicitGroup();
    ASSERT_TRUE(document->isDocumentEdited());

    runByMenu(controller->router(), QStringLiteral("revertDocumentToSaved:"));
    answer(waitForAlert(QStringLiteral("revertAlert")), QStringLiteral("revert"));
    ASSERT_FALSE(document->isDocumentEdited());
    // The sidebar selects the remembered row again: an entry of the new store.
    EXPECT_NE(entry(QStringLiteral("beta")), nullptr);
    EXPECT_EQ(controller->mainContext().selectedEntry(), entry(QStringLiteral("beta")));
    // Every item of every menu asks its responder again (ASan watches for freed objects).
    for (QMenu* menu : controller->mainWindow()->menuBar()->findChildren<QMenu*>()) {
        emit menu->aboutToShow();
    }

    // The sidebar, the detail pane and the window responders all follow the new store.
    select(QStringLiteral("alpha"));
    ActionRouter* router = controller->router();
    EXPECT_TRUE(router->validate(QStringLiteral("duplicateEntry:")));
    EXPECT_TRUE(router->validate(QStringLiteral("checkAvailability:")));
    // The item that checks every host is served beside the plain one.
    QAction* allHosts
        = router->action(QStringLiteral("checkAvailability:"), InterfaceIdentifier::checkAvailabilityAllHosts);
    ASSERT_NE(allHosts, nullptr);
    EXPECT_TRUE(router->validate(QStringLiteral("checkAvailability:"), allHosts));
    EXPECT_TRUE(router->validate(QStringLiteral("showTagsManager:")));
    const QString identity = app->home.path() + QStringLiteral("/.ssh/id_test");
    runByMenu(router, QStringLiteral("connectToServer:"), InterfaceIdentifier::connect);
    EXPECT_EQ(connected, (QList<std::pair<QString, bool>> { { QStringLiteral("alpha"), false } }));
    ASSERT_TRUE(router->send(QStringLiteral("addIdentityFileWithPath:"), identity));
    AppTestSupport::settleEdits();
    EXPECT_TRUE(text(QStringLiteral("alpha")).contains(QStringLiteral("IdentityFile")))
        << text(QStringLiteral("alpha")).toStdString();
    EXPECT_TRUE(document->isDocumentEdited());

    runByMenu(router, QStringLiteral("undo:"));
    EXPECT_FALSE(text(QStringLiteral("alpha")).contains(QStringLiteral("IdentityFile")));
    runByMenu(router, QStringLiteral("redo:"));
    EXPECT_TRUE(text(QStringLiteral("alpha")).contains(QStringLiteral("IdentityFile")));
}

// "Open Connection" and "Open Connection in New Window" are one selector; the item's identifier
// decides, by menu and by shortcut alike.
TEST_F(RealResponders, ConnectAndConnectAltShareASelectorAndAreToldApartByIdentifier)
{
    ActionRouter* router = controller->router();
    QAction* plain = router->action(QStringLiteral("connectToServer:"), InterfaceIdentifier::connect);
    QAction* alt = router->action(QStringLiteral("connectToServer:"), InterfaceIdentifier::connectAlt);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(alt, nullptr);
    ASSERT_NE(plain, alt);
    select(QStringLiteral("alpha"));

    struct Case {
        QString identifier;
        bool byShortcut;
        bool newWindow;
    };
    const Case cases[] = {
        { InterfaceIdentifier::connect, false, false },
        { InterfaceIdentifier::connectAlt, false, true },
        { InterfaceIdentifier::connect, true, false },
        { InterfaceIdentifier::connectAlt, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString() + (c.byShortcut ? " by shortcut" : " by menu"));
        connected.clear();
        if (c.byShortcut) {
            router->validateActions();
            QTest::keySequence(
                controller->mainWindow(), router->action(QStringLiteral("connectToServer:"), c.identifier)->shortcut());
            QCoreApplication::processEvents();
        } else {
            runByMenu(router, QStringLiteral("connectToServer:"), c.identifier);
        }
        EXPECT_EQ(connected, (QList<std::pair<QString, bool>> { { QStringLiteral("alpha"), c.newWindow } }));
    }
}

// Host > Copy Configuration copies the selected host's lines, by menu and by shortcut, even while a
// text field with selected text has the focus (Edit > Copy is the field's).
TEST_F(RealResponders, CopyConfigurationCopiesTheHostWhateverHasTheFocus)
{
    select(QStringLiteral("beta"));
    auto* alias = controller->mainWindow()->findChild<QLineEdit*>(QStringLiteral("aliasTextField"));
    ASSERT_NE(alias, nullptr);
    ActionRouter* router = controller->router();
    QAction* copyConfiguration = router->action(QStringLiteral("copyConfiguration:"), InterfaceIdentifier::copyAlt);
    ASSERT_NE(copyConfiguration, nullptr);
    for (const bool byShortcut : { false, true }) {
        SCOPED_TRACE(byShortcut ? "shortcut" : "menu");
        alias->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return alias->hasFocus(); }));
        alias->selectAll();
        QApplication::clipboard()->clear();
        if (byShortcut) {
            router->validateActions();
            QTest::keySequence(controller->mainWindow(), copyConfiguration->shortcut());
            QCoreApplication::processEvents();
        } else {
            runByMenu(router, QStringLiteral("copyConfiguration:"), InterfaceIdentifier::copyAlt);
        }
        EXPECT_EQ(QApplication::clipboard()->text(), text(QStringLiteral("beta")));
        EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("HostName beta.example")));
        // Offered as plain text too, for programs that ask for no charset.
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        EXPECT_TRUE(copied->formats().contains(QStringLiteral("text/plain")))
            << copied->formats().join(u' ').toStdString();
        EXPECT_TRUE(copied->formats().contains(QStringLiteral("text/plain;charset=utf-8")));
        // Edit > Copy still copies the field's selection.
        runByMenu(router, QStringLiteral("copy:"));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta"));
    }
}

// Typing in the alias field is one undo step, and a command given while the field still has the
// focus (New Host by its shortcut) is a step of its own.
TEST_F(RealResponders, TypingThenNewHostAreTwoUndoSteps)
{
    select(QStringLiteral("alpha"));
    auto* alias = controller->mainWindow()->findChild<QLineEdit*>(QStringLiteral("aliasTextField"));
    ASSERT_NE(alias, nullptr);
    alias->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return alias->hasFocus(); }));
    alias->end(false);
    QTest::keyClicks(alias, QStringLiteral("xy"));
    AppTestSupport::settleEdits();
    ASSERT_NE(entry(QStringLiteral("alphaxy")), nullptr);
    const qsizetype before = document->fetch(FetchConfiguration<>::allEntries().fetchRequest).size();
    ActionRouter* router = controller->router();
    router->validateActions();
    QTest::keySequence(controller->mainWindow(), router->action(QStringLiteral("createEntry:"))->shortcut());
    QCoreApplication::processEvents();
    AppTestSupport::settleEdits();
    ASSERT_EQ(document->fetch(FetchConfiguration<>::allEntries().fetchRequest).size(), before + 1);

    document->undoManager()->undo();
    EXPECT_EQ(document->fetch(FetchConfiguration<>::allEntries().fetchRequest).size(), before);
    EXPECT_NE(entry(QStringLiteral("alphaxy")), nullptr);
    document->undoManager()->undo();
    EXPECT_NE(entry(QStringLiteral("alpha")), nullptr);
    EXPECT_EQ(entry(QStringLiteral("alphaxy")), nullptr);
}

// A shortcut does not end the editing of a field: Ctrl+S while a User is typed saves that User.
TEST_F(RealResponders, SavingWhileAFieldIsTypedInSavesWhatItHolds)
{
    select(QStringLiteral("alpha"));
    auto* user = controller->mainWindow()->findChild<QLineEdit*>(QStringLiteral("userField"));
    ASSERT_NE(user, nullptr);
    user->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return user->hasFocus(); }));
    user->selectAll();
    QTest::keyClicks(user, QStringLiteral("mary ann"));
    ActionRouter* router = controller->router();
    router->validateActions();
    QTest::keySequence(controller->mainWindow(), router->action(QStringLiteral("saveDocument:"))->shortcut());
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return TestSupport::readFile(document->fileURL()).contains("User \"mary ann\"\n");
    })) << TestSupport::readFile(document->fileURL()).toStdString();
    EXPECT_FALSE(document->isDocumentEdited());
    // The field shows the value as the file now spells it.
    EXPECT_EQ(user->text(), QStringLiteral("\"mary ann\""));
}

// The desktop search offers the hosts of the main configuration: opening and saving another
// configuration beside it leaves them in place.
TEST_F(RealResponders, AnotherDocumentLeavesTheSearchToTheMainConfiguration)
{
    if (!Keychain::hasSessionBusAddress() || !QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus: run through scripts/with-test-session.sh";
    }
    SearchInstaller::prepare();
    SearchInstaller::install(*app->delegate, *app->documents, app->services.connector, true);
    auto* search = app->delegate->findChild<DesktopSearchResponder*>();
    ASSERT_NE(search, nullptr);
    const auto found
        = [search](const QString& term) { return search->resultMetas(search->initialResultSet({ term })).size(); };
    // The index is built on a worker after a save and swapped in whole.
    const auto rebuilt = [search] { return TestSupport::waitUntil([search] { return !search->isRebuilding(); }); };
    document->save();
    ASSERT_TRUE(rebuilt());
    EXPECT_EQ(found(QStringLiteral("alpha")), 1);

    const QString other = app->home.path() + QStringLiteral("/other.conf");
    TestSupport::writeFile(other, "Host gamma\n    HostName gamma.example\n");
    auto* second = qobject_cast<ConfigFile*>(app->documents->openDocument(other, true).document.data());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, document);
    EXPECT_EQ(found(QStringLiteral("alpha")), 1);
    EXPECT_EQ(found(QStringLiteral("gamma")), 0);
    second->save();
    ASSERT_TRUE(rebuilt());
    EXPECT_EQ(found(QStringLiteral("alpha")), 1);
    EXPECT_EQ(found(QStringLiteral("gamma")), 0);

    // The main configuration's own saves still rebuild it.
    ModelTestAccess::setAlias(entry(QStringLiteral("beta")), QStringLiteral("delta"));
    document->save();
    ASSERT_TRUE(rebuilt());
    EXPECT_EQ(found(QStringLiteral("delta")), 1);
    EXPECT_EQ(found(QStringLiteral("beta")), 0);
}

// The tray lists the main configuration's hosts: another document opened, saved and closed leaves them.
TEST_F(RealResponders, AnotherDocumentLeavesTheTrayToTheMainConfiguration)
{
    ASSERT_TRUE(app->delegate->trayMenuFactory);
    QMenu* tray = app->delegate->trayMenuFactory();
    ASSERT_NE(tray, nullptr);
    const auto hosts = [tray] {
        QStringList titles;
        for (const QAction* action : tray->actions()) {
            if (action->property("tag").toInt() == 2) {
                titles.append(action->text());
            }
        }
        return titles;
    };
    document->save();
    EXPECT_EQ(hosts(), QStringList({ "alpha", "beta" }));

    const QString other = app->home.path() + QStringLiteral("/other.conf");
    TestSupport::writeFile(other, "Host gamma\n    HostName gamma.example\n");
    auto* second = qobject_cast<ConfigFile*>(app->documents->openDocument(other, true).document.data());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, document);
    second->save();
    EXPECT_EQ(hosts(), QStringList({ "alpha", "beta" }));
    app->documents->closeDocumentNow(second);
    QCoreApplication::processEvents();
    EXPECT_EQ(hosts(), QStringList({ "alpha", "beta" }));

    // The main configuration's own saves still rebuild it.
    ModelTestAccess::setAlias(entry(QStringLiteral("beta")), QStringLiteral("delta"));
    document->save();
    EXPECT_EQ(hosts(), QStringList({ "alpha", "delta" }));
}

// What the wiring hands each concern leads to the application's one application object and documents
// controller: the sidebar's known_hosts command, the known_hosts window's way back to the main window,
// the configurations of the keys manager and the tags manager, and the tray box of the settings.
TEST_F(RealResponders, EachWindowReachesTheApplicationThroughWhatItIsHanded)
{
    const auto topLevel = [](const QString& name) -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name && top->isVisible()) {
                return top;
            }
        }
        return nullptr;
    };
    select(QStringLiteral("alpha"));
    runByMenu(controller->router(), QStringLiteral("openInKnownHosts:"));
    QWidget* knownHosts = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (knownHosts = topLevel(QStringLiteral("KnownHostsWindow"))); }));
    KnownHostsWindowController* knownHostsController = nullptr;
    for (InMemoryDocument* open : app->documents->documents()) {
        for (WindowController* made : app->documents->windowControllers(open)) {
            knownHostsController
                = knownHostsController ? knownHostsController : qobject_cast<KnownHostsWindowController*>(made);
        }
    }
    ASSERT_NE(knownHostsController, nullptr);
    EXPECT_EQ(knownHostsController->toolbarHandler()->searchField()->text(), QStringLiteral("alpha.example"));

    ASSERT_TRUE(ActionRouter::forWindow(knownHosts)
                    ->send(QStringLiteral("createOrFilterConfigEntryInMainEditor:"), QStringLiteral("beta")));
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return controller->toolbarHandler()->filterField()->text() == QLatin1String("beta"); }));

    ASSERT_TRUE(controller->router()->send(QStringLiteral("openKeysManager:")));
    auto* keys = qobject_cast<KeysManagerWindow*>(topLevel(QStringLiteral("KeysManagerWindow")));
    ASSERT_NE(keys, nullptr);
    QStringList hosts;
    for (const KeysManagerContext::Host& host : keys->context()->sshCopyIdHosts()) {
        hosts << host.alias;
    }
    EXPECT_EQ(hosts, QStringList({ "alpha", "beta" }));

    ASSERT_TRUE(controller->router()->send(QStringLiteral("showTagsManager:")));
    TagsManagerWindow* tags = TagsManagerWindow::find();
    ASSERT_NE(tags, nullptr);
    ASSERT_FALSE(document->isDocumentEdited());
    ASSERT_FALSE(tags->manager()->createTag(QStringLiteral("Staging"), QStringLiteral("#5319E7")));
    EXPECT_TRUE(document->isDocumentEdited()) << "a new tag reaches the file with the next save";

    QMenu trayMenu;
    app->delegate->systemTrayAvailable = [] { return true; };
    app->delegate->trayMenuFactory = [&trayMenu] { return &trayMenu; };
    Settings::manager().setShowMenuBarIcon(false);
    ASSERT_EQ(app->delegate->trayIcon(), nullptr);
    auto* settings = app->delegate->findChild<SettingsResponder*>();
    ASSERT_NE(settings, nullptr);
    // The General pane acts on the setting however it changes (its box is disabled without a tray).
    ASSERT_NE(settings->showPreferencesWindow()->findChild<GeneralSettingsViewController*>(), nullptr);
    Settings::manager().setShowMenuBarIcon(true);
    EXPECT_NE(app->delegate->trayIcon(), nullptr);
    Settings::manager().setShowMenuBarIcon(false);
    EXPECT_EQ(app->delegate->trayIcon(), nullptr);
}

// Close and Quit from the menu bar, and Open SSH Config from the menu of another window once the
// main window is gone.
TEST_F(RealResponders, CloseOpenSSHConfigAndQuitByMenu)
{
    ASSERT_TRUE(controller->router()->send(QStringLiteral("openKnownHosts:")));
    QWidget* knownHosts = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            knownHosts = top->objectName() == QLatin1String("KnownHostsWindow") && top->isVisible() ? top : knownHosts;
        }
        return knownHosts != nullptr;
    }));

    QApplication::setActiveWindow(controller->mainWindow());
    runByMenu(controller->router(), QStringLiteral("performClose:"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return app->documents->configFiles().isEmpty(); }));
    // The known_hosts window is still open: nothing ends.
    EXPECT_FALSE(app->quitCode.has_value());
    ASSERT_TRUE(knownHosts->isVisible());

    ActionRouter* knownHostsRouter = ActionRouter::forWindow(knownHosts);
    ASSERT_NE(knownHostsRouter, nullptr);
    QApplication::setActiveWindow(knownHosts);
    runByMenu(knownHostsRouter, QStringLiteral("openMainDocument:"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !app->documents->configFiles().isEmpty(); }));
    document = app->documents->configFiles().value(0);
    auto* reopened = qobject_cast<MainWindowController*>(app->documents->windowControllers(document).value(0));
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return reopened->mainWindow()->isVisible(); }));
    EXPECT_EQ(QFileInfo(document->fileURL()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());

    runByMenu(knownHostsRouter, QStringLiteral("terminate:"));
    EXPECT_EQ(app->quitCode.value_or(-1), 0);
    EXPECT_TRUE(app->documents->documents().isEmpty());
}

// Every shortcut a window answers: the actions of its menu bar (and their submenus), of its
// widgets, and its QShortcuts. Qt runs none of a sequence bound twice in one window.
QHash<QKeySequence, QStringList> keySequencesOf(QWidget* window)
{
    QSet<QAction*> actions;
    std::function<void(QAction*)> collect = [&](QAction* action) {
        if (actions.contains(action)) {
            return;
        }
        actions.insert(action);
        if (QMenu* menu = action->menu()) {
            for (QAction* child : menu->actions()) {
                collect(child);
            }
        }
    };
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.append(window);
    for (QWidget* widget : std::as_const(widgets)) {
        for (QAction* action : widget->actions()) {
            collect(action);
        }
    }
    for (QAction* action : window->findChildren<QAction*>()) {
        collect(action);
    }
    if (ActionRouter* router = ActionRouter::forWindow(window)) {
        for (QAction* action : router->actions()) {
            collect(action);
        }
    }
    QHash<QKeySequence, QStringList> bound;
    for (QAction* action : std::as_const(actions)) {
        for (const QKeySequence& sequence : action->shortcuts()) {
            if (!sequence.isEmpty()) {
                bound[sequence].append(action->objectName());
            }
        }
    }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        for (const QKeySequence& sequence : shortcut->keys()) {
            if (!sequence.isEmpty()) {
                bound[sequence].append(QStringLiteral("QShortcut ") + shortcut->objectName());
            }
        }
    }
    return bound;
}

TEST_F(RealResponders, NoWindowKindBindsAKeySequenceTwice)
{
    ActionRouter* router = controller->router();
    select(QStringLiteral("alpha"));
    for (const char* selector :
        { "openKeysManager:", "openKnownHosts:", "showTagsManager:", "showPreferencesWindow:" }) {
        QApplication::setActiveWindow(controller->mainWindow());
        EXPECT_TRUE(router->send(QString::fromLatin1(selector))) << selector;
        QCoreApplication::processEvents();
    }
    const QStringList kinds = { QStringLiteral("mainWindow"), QStringLiteral("KeysManagerWindow"),
        QStringLiteral("KnownHostsWindow"), InterfaceIdentifier::tagsWindow, QStringLiteral("settingsWindow") };
    QStringList walked;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        walked.clear();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && kinds.contains(top->objectName())) {
                walked.append(top->objectName());
            }
        }
        return walked.size() == kinds.size();
    })) << walked.join(QLatin1Char(' ')).toStdString();

    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !kinds.contains(top->objectName())) {
            continue;
        }
        const QHash<QKeySequence, QStringList> bound = keySequencesOf(top);
        // Windows with the menu bar answer its shortcuts; the tags and settings windows only their close
        // keys (the tags window gets Ctrl+W through the main window's, as a tool window of it).
        if (!top->findChild<QMenuBar*>()) {
            QList<QKeySequence> keys = bound.keys();
            std::sort(keys.begin(), keys.end());
            QList<QKeySequence> closing = { QKeySequence(Qt::Key_Escape) };
            if (top->objectName() != InterfaceIdentifier::tagsWindow) {
                closing.append(QKeySequence(Qt::CTRL | Qt::Key_W));
            }
            std::sort(closing.begin(), closing.end());
            EXPECT_EQ(keys, closing) << top->objectName().toStdString();
        } else {
            EXPECT_FALSE(bound.isEmpty()) << top->objectName().toStdString();
        }
        for (auto it = bound.cbegin(); it != bound.cend(); ++it) {
            EXPECT_EQ(it.value().size(), 1)
                << it.key().toString().toStdString() << " in " << top->objectName().toStdString() << ": "
                << it.value().join(QStringLiteral(", ")).toStdString();
        }
    }
}

} // namespace
