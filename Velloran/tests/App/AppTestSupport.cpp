/*
 * Sets up application tests: AppFixture resets the settings stores, installs the main window and
 * the test's concerns, builds the application and records its quitting and environment lookups in
 * members instead of acting on the process. Free helpers find config entries by alias, select a
 * host in the real sidebar, wait for and answer message boxes by object name, and wait for the
 * shared edit queue to go idle. The destructor waits for worker threads and closes leftover boxes
 * before the delegate and documents go.
 */
#include "AppTestSupport.h"

#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "Sidebar/SidebarView.h"
#include "Wiring/MainWindowInstaller.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/URLAccessor.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace AppTestSupport {

// Every panel returns no path, the non-standard file is refused and the missing-file report shows
// nothing.
class SilentPrompter : public URLAccessPrompter {
public:
    std::optional<QString> runOpenPanel(const QString&, CheckConfigFileOpenSavePanelDelegate&) override
    {
        return std::nullopt;
    }
    std::optional<QString> runSavePanel(const QString&, CheckConfigFileOpenSavePanelDelegate&) override
    {
        return std::nullopt;
    }
    bool confirmNonStandardFile(const AccessorConfig&, const QString&) override { return false; }
    void reportMissingFile(const AccessorConfig&, const QString&) override { }
};

// Scans all entries and returns the first whose alias matches exactly, or nullptr.
ConfigEntry* entryNamed(const ConfigFile& document, const QString& alias)
{
    for (ConfigEntry* found : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        if (found->alias() == alias) {
            return found;
        }
    }
    return nullptr;
}

void selectInSidebar(MainWindowController& controller, const ConfigFile& document, const QString& alias)
{
    auto* sidebar = qobject_cast<SidebarView*>(controller.splitView()->sidebar());
    ASSERT_NE(sidebar, nullptr);
    ConfigEntry* host = entryNamed(document, alias);
    ASSERT_NE(host, nullptr) << alias.toStdString();
    sidebar->revealEntry(host->objectID());
    // Processing events lets the sidebar's selection reach the main context before the assertion
    // checks it.
    QCoreApplication::processEvents();
    ASSERT_EQ(controller.mainContext().selectedEntry(), host) << alias.toStdString();
}

AppFixture::AppFixture(const std::function<void(ApplicationServices&)>& install)
{
    // Both stores are reset before any installer runs, and again in the destructor, so no settings
    // carry over between tests.
    UserDefaults::setStandard(nullptr);
    Settings::setManager(nullptr);
    MainWindowInstaller::install(services);
    if (install) {
        install(services);
    }
    start(ApplicationInstaller::make(services));
}

AppFixture::AppFixture(WholeApplication)
{
    UserDefaults::setStandard(nullptr);
    Settings::setManager(nullptr);
    // Unlike the first constructor, every concern is installed here, with false as the second
    // argument where main passes whether it is the primary instance.
    start(ApplicationInstaller::install(services, false));
    // Marking the largest version as already seen keeps What's New from opening on its own.
    Settings::manager().setLastNewFeaturesVersion(std::numeric_limits<qint64>::max());
}

void AppFixture::start(Application application)
{
    documents = std::move(application.documents);
    delegate = std::move(application.delegate);
    delegate->quit = [this](int code) { quitCode = code; };
    // An absent name and a name mapped to nullopt both read as an empty string.
    delegate->environmentValue = [this](const char* name) {
        const auto value = environment.find(QByteArray(name));
        return value != environment.end() && value->second ? *value->second : QString();
    };
    delegate->unsetEnvironmentValue = [this](const char* name) { environment.erase(QByteArray(name)); };
    // Only the will-finish step runs here; the did-finish step and any URIs are left to the test.
    delegate->applicationWillFinishLaunching();
    // Tests answer file access questions themselves, never through a modal panel.
    URLAccessor::setPrompter(std::make_shared<SilentPrompter>());
    Settings::manager().setWelcomeScreenWasShowed(true);
}

AppFixture::~AppFixture()
{
    // A connection still being started on a worker uses the fixture's connector.
    QThreadPool::globalInstance()->waitForDone();
    // Boxes are closed before the delegate and documents go, and again afterwards for any box
    // their destruction opened.
    closeAlerts();
    delegate.reset();
    documents.reset();
    closeAlerts();
    URLAccessor::setPrompter(nullptr);
    Settings::setManager(nullptr);
    UserDefaults::setStandard(nullptr);
}

QString AppFixture::writeConfig(const QByteArray& text)
{
    const QString path = Utils::sshConfigFile();
    QDir().mkpath(QFileInfo(path).path());
    TestSupport::writeFile(path, text);
    // Owner read and write only, since ssh rejects a config file others can write.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QMessageBox* waitForAlert(const QString& objectName, std::chrono::milliseconds timeout)
{
    QMessageBox* found = nullptr;
    TestSupport::waitUntil(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible() && box->objectName() == objectName) {
                    found = box;
                    return true;
                }
            }
            return false;
        },
        timeout);
    // Stays nullptr when no matching visible box appears within the timeout.
    return found;
}

void answer(QMessageBox* box, const QString& buttonName)
{
    // A null box or a missing button clicks nothing; events are still processed.
    if (auto* button = box ? box->findChild<QAbstractButton*>(buttonName) : nullptr) {
        button->click();
    }
    QCoreApplication::processEvents();
}

void closeAlerts()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            // Rejecting rather than deleting lets each box close through its normal path.
            box->reject();
        }
    }
    QCoreApplication::processEvents();
    // Boxes that deleted themselves did so with deleteLater(), which a test's loop never reaches.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void settleEdits()
{
    EXPECT_TRUE(TestSupport::waitUntil([] { return EditQueue::shared().idle(); }));
}

} // namespace AppTestSupport
