#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "AppTestSupport.h"
#include "Detail/ConfigEntryDetailView.h"
#include "Detail/ConfigEntryThumbnailView.h"
#include "Detail/GroupDetailGridView.h"
#include "KnownHosts/KnownHostsWindowController.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowToolbarHandler.h"
#include "MainWindow/ToolbarItemIdentifier.h"
#include "Options/OptionsOutlineView.h"
#include "Options/OptionsPane.h"
#include "Options/OptionsTreeModel.h"
#include "Settings/SettingsResponder.h"
#include "ShellServices/ShellServicesInstaller.h"
#include "Sidebar/SidebarInstaller.h"
#include "Sidebar/SidebarView.h"
#include "Tags/TagsManagerWindow.h"
#include "Tags/TagsResponder.h"
#include "Welcome/AboutScene.h"
#include "Welcome/NewFeatureItem.h"
#include "Welcome/WelcomeInstaller.h"
#include "Welcome/WhatsNewScene.h"
#include "Wiring/ConnectInstaller.h"
#include "Wiring/KeysManagerInstaller.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "tests/support/ModelTestAccess.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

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
        app = std::make_unique<AppFixture>();
        SidebarInstaller::install();
        OptionsInstaller::install();
        TagsResponder::install();
        KnownHostsWindowController::install(app->documents.get());
        KeysManagerInstaller::install(app->delegate.get());
        ConnectInstaller::install();
        SettingsResponder::install(app->delegate.get());
        ShellServicesInstaller::install(*app->delegate);
        WelcomeInstaller::install(*app->delegate);
        // What's New is opened by the test itself.
        Settings::manager().setLastNewFeaturesVersion(std::numeric_limits<qint64>::max());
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
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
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

// Each tool window closes itself by its keys, typed into it; the main window and its document stay.
TEST_F(WindowKeys, ToolWindowsCloseThemselvesByCtrlWAndEscape)
{
    select(QStringLiteral("alpha"));
    QPointer<QWidget> main = controller->mainWindow();
    struct Opener {
        const char* name;
        std::function<QWidget*()> open;
    };
    const QList<Opener> openers = {
        { "Tags",
            [&] {
                activate(main);
                QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
                return visibleWindow(InterfaceIdentifier::tagsWindow);
            } },
        { "Preferences",
            [&] {
                activate(main);
                QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::Key_Comma));
                return visibleWindow(QStringLiteral("settingsWindow"));
            } },
        { "About",
            [&] {
                activate(main);
                controller->router()->action(QStringLiteral("showAboutWindow:"))->trigger();
                return visibleWindow(QStringLiteral("aboutWindow"));
            } },
        { "What's New", [] { return WhatsNewScene::showWindow(NewFeatureItem::loadAll()); } },
    };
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
    ConfigEntry* made = controller->mainContext().selectedEntry();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, entry(QStringLiteral("alpha")));
    EXPECT_NE(made, entry(QStringLiteral("web-template")));
    EXPECT_EQ(made->user().value_or(QString()), QStringLiteral("deploy"));
    EXPECT_FALSE(made->isTemplate()) << "the copy is no template itself";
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

} // namespace
