#include "App/Responder.h"
#include "AppTestSupport.h"
#include "Components/AdaptableTextView.h"
#include "Detail/ConfigEntryDetailView.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "Scripting/Scriptable.h"
#include "Wiring/ScriptingInstaller.h"
#include "Wiring/SidebarInstaller.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QUrl>
#include <QWindow>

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

// Refused requests, told in a window where no notification service shows them, share one alert while it
// is open: it shows the last one and how many there were, and a script's loop of calls opens no pile of
// windows. Once closed, the next refusal opens it afresh.
TEST(MainWindow, RefusedRequestsShareOneAlertThatCountsThem)
{
    AppFixture app;
    app.writeConfig("Host alpha\n");
    app.delegate->applicationDidFinishLaunching();
    ScriptingInstaller::install(*app.delegate, *app.documents, app.services.connector, false);
    const Scriptable scriptable = ScriptingInstaller::scriptable(*app.delegate, *app.documents, app.services.connector);
    Settings::manager().setAllowAppleScript(false);
    Settings::manager().setAllowURLHandling(false);
    const auto alerts = [] {
        QList<QMessageBox*> shown;
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->objectName() == QLatin1String("notificationAlert")) {
                shown.append(box);
            }
        }
        return shown;
    };
    const auto refuseScripting = [&] { EXPECT_THROW(scriptable.checkAllowed(), Scriptable::Error); };

    refuseScripting();
    QMessageBox* alert = waitForAlert(QStringLiteral("notificationAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Scripting is not allowed"));
    EXPECT_FALSE(alert->informativeText().contains(QStringLiteral("refused"))) << "no count for one refusal";

    // The count is of the refusals made while it is open: the one that opened it is not among them.
    refuseScripting();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return alert->informativeText().endsWith(
            QStringLiteral("\n\n1 request was refused while this message was open."));
    })) << alert->informativeText().toStdString();
    for (int call = 0; call < 3; ++call) {
        refuseScripting();
    }
    scriptable.openURLs({ QUrl(QStringLiteral("ssh://alpha")) });
    const QString count = QStringLiteral("5 requests were refused while this message was open.");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return alert->informativeText().contains(count); }))
        << alert->informativeText().toStdString();
    EXPECT_EQ(alerts(), QList<QMessageBox*> { alert });
    // It shows one of the refusals (whichever was told last: they are told from workers), its title with its text.
    const QString setting = alert->text() == QLatin1String("URL interaction is not allowed")
        ? QStringLiteral("Allow URL handling")
        : QStringLiteral("Allow scripting over D-Bus");
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("To allow it, turn on “%1”").arg(setting)))
        << alert->text().toStdString() << ": " << alert->informativeText().toStdString();

    answer(alert, QStringLiteral("ok"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return alerts().isEmpty(); }));
    refuseScripting();
    QMessageBox* next = waitForAlert(QStringLiteral("notificationAlert"));
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->informativeText().contains(QStringLiteral("refused"))) << next->informativeText().toStdString();
    closeAlerts();
    Notifier::setWindowFallback({});
}

// The title's unsaved mark comes with the first character typed into a host's notes, also in a config
// of 10,000 hosts, and not only once the typing ends: the keystrokes in the field stay one undo step,
// but that the document has changed is told as soon as the first of them is made.
TEST(MainWindow, TheUnsavedMarkShowsWithTheFirstCharacterTypedInNotes)
{
    AppFixture app([](ApplicationServices& services) { SidebarInstaller::install(services); });
    QByteArray text = "ServerAliveInterval 30\n";
    for (int i = 0; i < 10000; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "\nHost h" + n + "\n    HostName 10.0." + QByteArray::number(i / 256 % 256) + "."
            + QByteArray::number(i % 256) + "\n    User user" + QByteArray::number(i % 97) + "\n    Port "
            + QByteArray::number(2000 + i % 1000) + "\n    ForwardAgent no\n";
    }
    app.writeConfig(text);
    app.delegate->applicationDidFinishLaunching();
    MainWindowController* controller = mainController(app);
    ASSERT_NE(controller, nullptr);
    ConfigFile* document = app.documents->configFiles().value(0);
    selectInSidebar(*controller, *document, QStringLiteral("h5000"));
    QWidget* window = controller->mainWindow();
    auto* detail = window->findChild<ConfigEntryDetailView*>();
    ASSERT_NE(detail, nullptr);
    AdaptableTextView* notes = detail->notesView();
    notes->setFocus(Qt::MouseFocusReason);
    ASSERT_FALSE(window->isWindowModified());

    QTest::keyClick(notes, Qt::Key_H);
    // The turn of the event loop that follows the key, and no other.
    QCoreApplication::processEvents();
    EXPECT_EQ(entryNamed(*document, QStringLiteral("h5000"))->comment().value_or(QString()), QStringLiteral("h"));
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->windowHandle() && window->windowHandle()->title().contains(u'*'))
        << (window->windowHandle() ? window->windowHandle()->title().toStdString() : "no window");

    // The rest of the word, and the field left: one undo step takes it all back, mark included.
    QTest::keyClicks(notes, QStringLiteral("ello"));
    detail->hostNameField()->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(entryNamed(*document, QStringLiteral("h5000"))->comment().value_or(QString()), QStringLiteral("hello"));
    document->undoManager()->undo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(entryNamed(*document, QStringLiteral("h5000"))->comment().value_or(QString()).isEmpty());
    EXPECT_FALSE(window->isWindowModified());
}

} // namespace
