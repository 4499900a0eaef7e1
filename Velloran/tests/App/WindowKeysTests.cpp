#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "AppTestSupport.h"
#include "Detail/ConfigEntryDetailView.h"
#include "Detail/ConfigEntryThumbnailView.h"
#include "Detail/GroupDetailGridView.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowToolbarHandler.h"
#include "MainWindow/ToolbarItemIdentifier.h"
#include "Options/OptionsOutlineView.h"
#include "Options/OptionsTreeModel.h"
#include "Settings/SettingsResponder.h"
#include "Settings/SettingsViewController.h"
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/SidebarView.h"
#include "Tags/NewTagAreaView.h"
#include "Tags/TagsManagerWindow.h"
#include "Tags/TagsResponder.h"
#include "Welcome/AboutScene.h"
#include "Welcome/NewFeatureItem.h"
#include "Welcome/WhatsNewScene.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "tests/support/ModelTestAccess.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace AppTestSupport;

namespace {

const QByteArray config = "Host alpha\n"
                          "    HostName alpha.example\n"
                          "    #VELLORANTags Red\n"
                          "Host web-template\n"
                          "    User deploy\n"
                          "    #VELLORANTemplate yes\n"
                          "Host db-template\n"
                          "    User dba\n"
                          "    Port 5432\n"
                          "    #VELLORANTemplate yes\n"
                          "#VELLORAN_GROUP:11111111-1111-1111-1111-111111111111::-d:Servers\n"
                          "Host one\n"
                          "    HostName 127.0.0.1\n"
                          "    Port 1\n"
                          "    #VELLORANGroup 11111111-1111-1111-1111-111111111111\n"
                          "Host two\n"
                          "    HostName 127.0.0.1\n"
                          "    Port 1\n"
                          "    #VELLORANGroup 11111111-1111-1111-1111-111111111111\n";

// The application as the program builds it, every concern installed, one main window active.
class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<AppFixture>(AppFixture::WholeApplication());
        app->writeConfig(config);
        app->delegate->applicationDidFinishLaunching();
        document = app->documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        controller = qobject_cast<MainWindowController*>(app->documents->windowControllers(document).value(0));
        ASSERT_NE(controller, nullptr);
        activate(controller->mainWindow());
    }

    void TearDown() override
    {
        app.reset();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->parentWidget() && !qobject_cast<QMenu*>(top)) {
                top->deleteLater();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void activate(QWidget* window)
    {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, TestSupport::hangCapMs)) << window->objectName().toStdString();
    }

    ConfigEntry* entry(const QString& alias) const { return entryNamed(*document, alias); }

    void select(const QString& alias) { selectInSidebar(*controller, *document, alias); }

    static QWidget* visibleWindow(const QString& name)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name && top->isVisible()) {
                return top;
            }
        }
        return nullptr;
    }

    struct Opener {
        const char* name;
        std::function<QWidget*()> open;
    };
    // The tool windows opened from the main window as the user opens them, found by `find`.
    QList<Opener> toolWindowOpeners(const std::function<QWidget*(const QString&)>& find)
    {
        QPointer<QWidget> main = controller->mainWindow();
        const auto byKeys = [this, main, find](QKeySequence keys, const QString& name) {
            return [this, main, find, keys, name] {
                activate(main);
                QTest::keySequence(main, keys);
                return find(name);
            };
        };
        return {
            { "Tags", byKeys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), InterfaceIdentifier::tagsWindow) },
            { "Preferences", byKeys(QKeySequence(Qt::CTRL | Qt::Key_Comma), QStringLiteral("settingsWindow")) },
            { "About",
                [this, main, find] {
                    activate(main);
                    controller->router()->action(QStringLiteral("showAboutWindow:"))->trigger();
                    return find(QStringLiteral("aboutWindow"));
                } },
        };
    }

    std::unique_ptr<AppFixture> app;
    ConfigFile* document = nullptr;
    MainWindowController* controller = nullptr;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Runs `marked` once, as the window's title comes to mark its document edited.
class EditedMark : public QObject {
public:
    EditedMark(QWidget* window, std::function<void()> marked)
        : m_marked(std::move(marked))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ModifiedChange && static_cast<QWidget*>(watched)->isWindowModified() && m_marked) {
            std::exchange(m_marked, {})();
        }
        return false;
    }

private:
    std::function<void()> m_marked;
};

// Each tool window closes itself by its keys, typed into it; the main window and its document stay.
TEST_F(WindowKeys, ToolWindowsCloseThemselvesByCtrlWAndEscape)
{
    select(QStringLiteral("alpha"));
    QPointer<QWidget> main = controller->mainWindow();
    QList<Opener> openers = toolWindowOpeners(visibleWindow);
    openers.append({ "What's New", [] { return WhatsNewScene::showWindow(NewFeatureItem::loadAll()); } });
    const QList<std::pair<const char*, QKeySequence>> keys
        = { { "Ctrl+W", QKeySequence(Qt::CTRL | Qt::Key_W) }, { "Escape", QKeySequence(Qt::Key_Escape) } };
    for (const Opener& opener : openers) {
        for (const auto& [keyName, key] : keys) {
            SCOPED_TRACE(std::string(opener.name) + " " + keyName);
            QPointer<QWidget> window = opener.open();
            ASSERT_NE(window, nullptr);
            activate(window);
            // Typed where the user types: into the focused field when the window has one.
            QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == window
                ? QApplication::focusWidget()
                : window.data();
            QTest::keySequence(target, key);
            QCoreApplication::processEvents();
            EXPECT_TRUE(!window || !window->isVisible());
            ASSERT_TRUE(main && main->isVisible());
            EXPECT_EQ(app->documents->configFiles().size(), 1);
            EXPECT_FALSE(app->quitCode.has_value());
        }
    }
    // The main window's own Ctrl+W still closes it.
    activate(main);
    QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return app->documents->configFiles().isEmpty(); }));
}

// A window that closes on Escape and holds a drop-down list, a menu or a pop-up: one Escape closes
// what is open only, the next one closes the window.
TEST_F(WindowKeys, EscapeClosesAnOpenPopupBeforeItsWindow)
{
    QPointer<QWidget> main = controller->mainWindow();
    struct Case {
        const char* name;
        // Opens the window and in it the pop-up; returns the window.
        std::function<QWidget*()> open;
    };
    const auto preferences = [&](int pane) {
        activate(main);
        QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::Key_Comma));
        auto* window = qobject_cast<SettingsViewController*>(visibleWindow(QStringLiteral("settingsWindow")));
        if (window) {
            window->selectTab(pane);
            activate(window);
        }
        return window;
    };
    const QList<Case> cases = {
        { "Preferences, SSH, Terminal",
            [&]() -> QWidget* {
                QWidget* window = preferences(1);
                auto* terminals = window->findChild<QComboBox*>(QStringLiteral("sshTerminalsPopUp"));
                // The test's world has no terminal installed: a list of one, so that it opens.
                if (terminals->count() == 0) {
                    terminals->addItem(QStringLiteral("Terminal"));
                    terminals->setEnabled(true);
                }
                terminals->showPopup();
                return window;
            } },
        { "Preferences, SSH, connection command",
            [&]() -> QWidget* {
                QWidget* window = preferences(1);
                window->findChild<QComboBox*>(QStringLiteral("connectionCommandsPopUp"))->showPopup();
                return window;
            } },
        { "Preferences, SSH, connection commands menu",
            [&]() -> QWidget* {
                QWidget* window = preferences(1);
                auto* button = window->findChild<QToolButton*>(QStringLiteral("connectionCommandsMenuButton"));
                button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
                return window;
            } },
        { "Tags, colour palette",
            [&]() -> QWidget* {
                activate(main);
                QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
                QWidget* window = visibleWindow(InterfaceIdentifier::tagsWindow);
                activate(window);
                window->findChild<NewTagAreaView*>()->setColorPickerShown(true);
                return window;
            } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QPointer<QWidget> window = test.open();
        ASSERT_NE(window, nullptr);
        QPointer<QWidget> popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        // Sent as the window system sends it: to the window, which hands it to its open pop-up.
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_TRUE(!popup || !popup->isVisible());
        ASSERT_TRUE(window && window->isVisible());
        // The window is active again once its pop-up went (the offscreen platform forgets to say so).
        activate(window);
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_TRUE(!window || !window->isVisible());
        ASSERT_TRUE(main && main->isVisible());
    }
}

// Return in the Tags window's label field adds the tag, as the window's user types it.
TEST_F(WindowKeys, ReturnInTheTagsWindowAddsTheTag)
{
    activate(controller->mainWindow());
    QTest::keySequence(controller->mainWindow(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    QPointer<QWidget> window = visibleWindow(InterfaceIdentifier::tagsWindow);
    ASSERT_NE(window, nullptr);
    activate(window);
    auto* area = window->findChild<NewTagAreaView*>();
    ASSERT_NE(area, nullptr);
    area->labelField()->setFocus();
    QTest::keyClicks(area->labelField(), QStringLiteral("Staging"));
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(TagsRepository::defaultRepository().tag(QStringLiteral("Staging")));
    EXPECT_EQ(area->label(), QString());
    EXPECT_TRUE(window && window->isVisible());
}

// Each tool window opens wholly on screen: centred over the main window, or where it was last when
// its frame is kept; a kept frame that lies partly off screen is moved back.
TEST_F(WindowKeys, ToolWindowsOpenCentredOverTheMainWindowOrWhereTheyWereAndOnScreen)
{
    QPointer<QWidget> main = controller->mainWindow();
    const QRect available = main->screen()->availableGeometry();
    const QRect mainFrame(
        available.left() + 20, available.top() + 10, available.width() * 3 / 4, available.height() * 3 / 4);
    main->setGeometry(mainFrame);
    const auto topLevel = [](const QString& name) -> QWidget* {
        QWidget* found = nullptr;
        TestSupport::waitUntil([&] { return (found = visibleWindow(name)) != nullptr; });
        return found;
    };
    QList<Opener> openers = toolWindowOpeners(topLevel);
    openers += QList<Opener> {
        { "What's New",
            [&] {
                activate(main);
                return WhatsNewScene::showWindow(NewFeatureItem::loadAll());
            } },
        { "Keys",
            [&] {
                activate(main);
                controller->router()->send(QStringLiteral("openKeysManager:"));
                return topLevel(QStringLiteral("KeysManagerWindow"));
            } },
        { "Known Hosts",
            [&] {
                activate(main);
                controller->router()->send(QStringLiteral("openKnownHosts:"));
                return topLevel(QStringLiteral("KnownHostsWindow"));
            } },
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.name);
        QPointer<QWidget> window = opener.open();
        ASSERT_NE(window, nullptr);
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        if (frame.width() <= mainFrame.width() && frame.height() <= mainFrame.height()) {
            EXPECT_LE((frame.center() - main->frameGeometry().center()).manhattanLength(), 2);
        }
        window->close();
        QCoreApplication::processEvents();
    }

    // Kept frames: one on screen opens there, one partly below and right of the screen comes back whole.
    const QString key = QStringLiteral("frame.") + TagsManagerWindow::frameAutosaveName;
    for (const QPoint& at : { QPoint(available.left() + 60, available.top() + 50),
             QPoint(available.right() - 40, available.bottom() - 30) }) {
        SCOPED_TRACE(at.x());
        QWidget kept;
        kept.setWindowFlags(Qt::Tool);
        kept.setGeometry(QRect(at, QSize(240, 200)));
        kept.show();
        Settings::manager().storage()->setData(key, kept.saveGeometry());
        // The frame goes where the kept window's frame was, not where its client area was.
        const QPoint keptFrame = kept.frameGeometry().topLeft();
        kept.hide();
        QWidget* window = openers.first().open();
        ASSERT_NE(window, nullptr);
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y();
        if (available.contains(QRect(keptFrame, frame.size()))) {
            EXPECT_EQ(frame.topLeft(), keptFrame);
        }
        window->close();
        QCoreApplication::processEvents();
    }
}

// The about window's link buttons are usable exactly when the Help menu's items are: both ask the
// link commands, which this build may leave without addresses.
TEST_F(WindowKeys, AboutLinksFollowTheHelpMenu)
{
    ActionRouter* router = controller->router();
    router->validateActions();
    ASSERT_TRUE(router->send(QStringLiteral("showAboutWindow:")));
    auto* about = qobject_cast<AboutScene*>(visibleWindow(QStringLiteral("aboutWindow")));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->privacyButton()->isEnabled(), router->action(QStringLiteral("showPrivacyPolicy:"))->isEnabled());
    EXPECT_EQ(about->historyButton()->isEnabled(), router->action(QStringLiteral("openVersionHistory:"))->isEnabled());
}

// The template items of the Create menu run on their digits, pressed while the menu is open.
TEST_F(WindowKeys, TemplateItemsRunOnTheirDigits)
{
    select(QStringLiteral("alpha"));
    auto* create = qobject_cast<QToolButton*>(controller->toolbarHandler()->item(ToolbarItemIdentifier::addHost));
    ASSERT_NE(create, nullptr);
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "the Create menu is not open";
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QLatin1String("templateItem")) {
                shown << action->text().trimmed() + QLatin1Char(' ') + action->shortcut().toString();
            }
        }
        QTest::keyClick(menu->windowHandle(), Qt::Key_2);
        if (menu->isVisible()) {
            ADD_FAILURE() << "the digit left the menu open";
            menu->close();
        }
    });
    QTest::mouseClick(create, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList({ "db-template 1", "web-template 2" }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu closed";
    // The copy is made, and selected, once its verdict, worked out off the window's thread, is in.
    settleEdits();
    ConfigEntry* made = controller->mainContext().selectedEntry();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, entry(QStringLiteral("alpha")));
    EXPECT_NE(made, entry(QStringLiteral("web-template")));
    EXPECT_EQ(made->user().value_or(QString()), QStringLiteral("deploy"));
    EXPECT_FALSE(made->isTemplate()) << "the copy is no template itself";
}

// A new host or group is selected, its empty name field holding the focus, by the time the window's title
// marks the edit that made it: the first key typed once the title changed names the new entry, whichever
// command made it, though each of these edits is taken back and made again once its verdict, worked out
// off the window's thread, is in.
TEST_F(WindowKeys, TheFirstKeyTypedAsTheTitleMarksANewEntryNamesIt)
{
    QWidget* main = controller->mainWindow();
    auto* detail = main->findChild<ConfigEntryDetailView*>();
    ASSERT_NE(detail, nullptr);
    const QVariant webTemplate = entry(QStringLiteral("web-template"))->objectID().uriRepresentation();
    const auto keys = [main](const QKeySequence& keys) { return [main, keys] { QTest::keySequence(main, keys); }; };
    const struct {
        const char* what;
        std::function<void()> create;
        Qt::Key key;
        const char* name;
    } cases[] = {
        { "a new host", keys(QKeySequence(Qt::CTRL | Qt::Key_N)), Qt::Key_N, "n" },
        { "a duplicate", keys(QKeySequence(Qt::CTRL | Qt::Key_D)), Qt::Key_D, "d" },
        { "a copy of a template", [&] { controller->router()->send(QStringLiteral("createEntry:"), webTemplate); },
            Qt::Key_T, "t" },
        { "a new group", keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)), Qt::Key_G, "g" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        select(QStringLiteral("alpha"));
        ASSERT_FALSE(main->isWindowModified());
        bool marked = false;
        ConfigEntry* selected = nullptr;
        QWidget* focus = nullptr;
        const EditedMark watch(main, [&] {
            marked = true;
            selected = controller->mainContext().selectedEntry();
            focus = QApplication::focusWidget();
            QTest::keyClick(main->windowHandle(), c.key);
        });
        c.create();
        settleEdits();
        ASSERT_TRUE(marked) << "the title never marked the edit";
        EXPECT_EQ(focus, detail->aliasField())
            << "the focus was on " << (focus ? focus->metaObject()->className() : "nothing");
        EXPECT_EQ(detail->aliasField()->text(), QLatin1String(c.name));
        const ConfigEntry* made = entry(QString::fromLatin1(c.name));
        ASSERT_NE(made, nullptr) << "the key named nothing";
        EXPECT_EQ(made, selected) << "another entry was selected";
        // The name finished, and saved: the title marks the next edit anew.
        QTest::keyClick(detail->aliasField(), Qt::Key_Return);
        settleEdits();
        QTest::keySequence(main, QKeySequence::Save);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !main->isWindowModified(); }));
    }
}

// A group's tiles repaint when their hosts change, as the sidebar does.
TEST_F(WindowKeys, GroupTilesRepaintWhenTheirHostsChange)
{
    select(QStringLiteral("Servers"));
    auto* detail = controller->mainWindow()->findChild<ConfigEntryDetailView*>();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return detail->groupGrid() && detail->groupGrid()->isVisible(); }));
    const QList<ConfigEntryThumbnailView*> tiles = detail->groupGrid()->findChildren<ConfigEntryThumbnailView*>();
    ASSERT_EQ(tiles.size(), 2);
    QList<std::shared_ptr<PaintCounter>> counters;
    for (ConfigEntryThumbnailView* tile : tiles) {
        counters.append(std::make_shared<PaintCounter>(tile));
    }
    QCoreApplication::processEvents();
    for (const auto& counter : std::as_const(counters)) {
        counter->count = 0;
    }
    tiles.at(0)->entry()->setAvailability(HostAvailability::available);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return counters.at(0)->count > 0; }));
    QCoreApplication::processEvents();
    counters.at(1)->count = 0;
    ModelTestAccess::setAlias(tiles.at(1)->entry(), QStringLiteral("renamed"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return counters.at(1)->count > 0; }));
    EXPECT_EQ(tiles.at(1)->accessibleName(), QStringLiteral("renamed"));
}

// A tag toggled from a menu shows at once in the options' Tags row.
TEST_F(WindowKeys, TheTagsRowFollowsATagToggledFromAMenu)
{
    select(QStringLiteral("alpha"));
    auto* outline = controller->mainWindow()->findChild<OptionsOutlineView*>();
    ASSERT_NE(outline, nullptr);
    OptionsTreeModel* model = outline->optionsModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const ConfigEntryTag blue = *TagsRepository::defaultRepository().tag(QStringLiteral("Blue"));
    ASSERT_TRUE(controller->router()->send(QStringLiteral("toggleTag:"), QVariant::fromValue(blue)));
    bool tagsRowChanged = false;
    for (const QList<QVariant>& signal : std::as_const(changed)) {
        const KeyValue* option = model->keyValue(signal.at(0).toModelIndex());
        tagsRowChanged = tagsRowChanged || (option && option->keyword() == Keyword::VELLORANTags);
    }
    EXPECT_TRUE(tagsRowChanged);
    EXPECT_EQ(entry(QStringLiteral("alpha"))->tagLabels(), QStringLiteral("#Blue#Red#"));
}

// After a question or an alert closed, and after a Save, the keys reach the main window: one of its
// widgets holds the focus, and Ctrl+Z undoes the last edit. A deletion taken back selects the host.
TEST_F(WindowKeys, CtrlZUndoesTheLastEditAfterAQuestionAnAlertAndASave)
{
    QWidget* main = controller->mainWindow();
    auto* sidebar = qobject_cast<SidebarView*>(controller->splitView()->sidebar());
    ASSERT_NE(sidebar, nullptr);
    // A key goes where a typed one would: to the focused widget of the active window.
    const auto type = [](const QKeySequence& keys) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no widget has the focus";
        QTest::keySequence(focus, keys);
    };
    const auto focusInMain = [&](const char* after) {
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            QWidget* focus = QApplication::focusWidget();
            return QApplication::activeWindow() == main && focus && focus->window() == main;
        })) << after
            << ": the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    };
    const auto deleteAlpha = [&] {
        select(QStringLiteral("alpha"));
        sidebar->outlineView()->setFocus(Qt::MouseFocusReason);
        type(QKeySequence(Qt::Key_Delete));
        QMessageBox* question = waitForAlert(QStringLiteral("deleteEntry"));
        ASSERT_NE(question, nullptr);
        QTest::keyClick(question, Qt::Key_Return);
        // Gone, and the sidebar has moved on to the next host, as a user sees it.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            ConfigEntry* selected = controller->mainContext().selectedEntry();
            return !entry(QStringLiteral("alpha")) && selected && selected->alias() != QLatin1String("alpha");
        }));
    };
    const auto undoneDeletion = [&] {
        type(QKeySequence::Undo);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return entry(QStringLiteral("alpha")) != nullptr; }));
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            return controller->mainContext().selectedEntry() == entry(QStringLiteral("alpha"));
        })) << "the host that came back is selected";
    };

    // A Delete confirmed with Return.
    deleteAlpha();
    focusInMain("the question closed");
    undoneDeletion();

    // Deleted again and saved by its keys.
    deleteAlpha();
    focusInMain("the question closed");
    type(QKeySequence::Save);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !document->isDocumentEdited(); }));
    EXPECT_FALSE(TestSupport::readFile(document->fileURL()).contains("alpha"));
    focusInMain("the save");
    undoneDeletion();

    // An edit made, then one refused: the alert that says so is closed with Return.
    auto* detail = main->findChild<ConfigEntryDetailView*>();
    ASSERT_NE(detail, nullptr);
    detail->hostNameField()->setFocus(Qt::MouseFocusReason);
    detail->hostNameField()->selectAll();
    QTest::keyClicks(detail->hostNameField(), QStringLiteral("changed.example"));
    QTest::keyClick(detail->hostNameField(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return entry(QStringLiteral("alpha"))->hostName().value_or(QString()) == QStringLiteral("changed.example");
    }));
    detail->portField()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(detail->portField(), QStringLiteral("abc"));
    QTest::keyClick(detail->portField(), Qt::Key_Return);
    QMessageBox* refusal = waitForAlert(QStringLiteral("editRefused"));
    ASSERT_NE(refusal, nullptr);
    QTest::keyClick(refusal, Qt::Key_Return);
    focusInMain("the refusal closed");
    type(QKeySequence::Undo);
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return entry(QStringLiteral("alpha"))->hostName().value_or(QString()) == QStringLiteral("alpha.example");
    }));
}

} // namespace
