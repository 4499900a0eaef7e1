#include "App/Responder.h"
#include "AppTestSupport.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

using namespace AppTestSupport;

namespace {

MainWindowController* mainController(AppFixture& app)
{
    ConfigFile* document = app.documents->configFiles().value(0);
    return document ? qobject_cast<MainWindowController*>(app.documents->windowControllers(document).value(0))
                    : nullptr;
}

TEST(MainWindow, TitleNamesTheApplicationAndAFileOtherThanConfig)
{
    for (const char* name : { "config", "work.conf" }) {
        SCOPED_TRACE(name);
        AppFixture app;
        const QString path = app.home.filePath(QStringLiteral(".ssh/") + QLatin1String(name));
        QDir().mkpath(QFileInfo(path).path());
        TestSupport::writeFile(path, "Host alpha\n");
        Settings::manager().setConfigFilePath(path);
        app.delegate->applicationDidFinishLaunching();
        MainWindowController* controller = mainController(app);
        ASSERT_NE(controller, nullptr);
        QString title = controller->mainWindow()->windowTitle();
        title.remove(QStringLiteral("[*]"));
        const QString expected = QString::fromLatin1(name) == QLatin1String("config")
            ? Bundle::appName()
            : Bundle::appName() + QStringLiteral(" — ") + QLatin1String(name);
        EXPECT_EQ(title, expected);
        EXPECT_EQ(QFileInfo(controller->mainWindow()->windowFilePath()).fileName(), QLatin1String(name));
    }
}

TEST(MainWindow, SplitViewKeepsItsBoundsAndHandsTheContextToItsPanes)
{
    struct ContextPane : QLabel, MainWindowContextConsumer {
        using QLabel::QLabel;
        void setContext(const MainWindowContext& context) override { document = context.document; }
        QPointer<ConfigFile> document;
    };
    {
        AppFixture app([](ApplicationServices& services) {
            services.mainWindow.detail = [](QWidget* parent) { return new ContextPane(parent); };
        });
        app.writeConfig("Host alpha\n");
        app.delegate->applicationDidFinishLaunching();
        MainWindowController* controller = mainController(app);
        ASSERT_NE(controller, nullptr);
        MainSplitViewController* split = controller->splitView();
        EXPECT_EQ(split->sidebar()->minimumWidth(), 200);
        EXPECT_EQ(split->sidebar()->maximumWidth(), 400);
        EXPECT_EQ(split->detail()->minimumWidth(), 400);
        auto* pane = dynamic_cast<ContextPane*>(split->detail());
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->document, controller->configFile());
        split->toggleSidebar();
        EXPECT_TRUE(split->isSidebarCollapsed());
        split->toggleSidebar();
        EXPECT_FALSE(split->isSidebarCollapsed());
    }
}

TEST(MainWindow, AResponderRegisteredAfterASelectionIsToldItAtOnce)
{
    struct Aware : Responder, SelectedEntryAware {
        using Responder::Responder;
    };
    AppFixture app;
    app.writeConfig("Host alpha\n");
    app.delegate->applicationDidFinishLaunching();
    MainWindowController* controller = mainController(app);
    ASSERT_NE(controller, nullptr);
    ConfigFile* document = controller->configFile();
    ConfigEntry* alpha = nullptr;
    for (ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        alpha = entry->alias() == QLatin1String("alpha") ? entry : alpha;
    }
    ASSERT_NE(alpha, nullptr);
    controller->mainContext().selectEntry(alpha->objectID());
    Aware late(controller);
    std::vector<AnyCancellable> subscriptions;
    controller->mainContext()
        .selectedEntrySubject
        ->sink([&late, document](const std::optional<ObjectID>& id) { late.setSelectedEntry(document, id); })
        .store(subscriptions);
    EXPECT_EQ(late.selectedEntry(), alpha);
    // A deleted entry reads as none.
    ModelTestAccess::deleteConfigEntry(document, alpha);
    EXPECT_EQ(late.selectedEntry(), nullptr);
}

TEST(MainWindow, ClosingTheMainWindowClosesTheKeysManager)
{
    AppFixture app;
    app.writeConfig("Host alpha\n");
    app.delegate->applicationDidFinishLaunching();
    MainWindowController* controller = mainController(app);
    ASSERT_NE(controller, nullptr);
    QLabel keysManager(QStringLiteral("keys"));
    keysManager.setObjectName(QStringLiteral("KeysManagerWindow"));
    keysManager.show();
    controller->mainWindow()->close();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !keysManager.isVisible(); }));
}

} // namespace
