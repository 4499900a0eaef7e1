#pragma once

#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "Wiring/ApplicationInstaller.h"
#include "Wiring/ApplicationServices.h"

#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class ConfigEntry;
class ConfigFile;
class MainWindowController;

namespace AppTestSupport {

// The answer "cancel" to every question of the core's file access, with nothing shown.
class SilentPrompter;

// A temporary home with a fresh settings store, a documents controller and an application object
// started like the program starts, whose quitting and environment are recorded instead of real.
class AppFixture {
public:
    // install: the installers of the concerns a test wants, run on `services` before the documents
    // controller is made; the main window's is always there.
    explicit AppFixture(const std::function<void(ApplicationServices&)>& install = {});
    // The application as the program wires it, every concern installed (without the session bus).
    // What's New is not shown: a test opens it itself.
    struct WholeApplication { };
    explicit AppFixture(WholeApplication);
    ~AppFixture();

    TestSupport::TempHome home;
    // What the windows are made with; a test may add to it until its first window opens.
    ApplicationServices services;
    std::unique_ptr<DocumentsController> documents;
    std::unique_ptr<AppDelegate> delegate;
    std::map<QByteArray, std::optional<QString>> environment;
    std::optional<int> quitCode;

    // The config file the settings name (~/.ssh/config), written with the given text.
    QString writeConfig(const QByteArray& text);

private:
    void start(Application application);
};

// The entry of the document with that alias; none when there is none.
ConfigEntry* entryNamed(const ConfigFile& document, const QString& alias);
// Selects the host's row in the window's real sidebar, as a click does.
void selectInSidebar(MainWindowController& controller, const ConfigFile& document, const QString& alias);

// The visible message box with that object name, waited for as long as `timeout`; none when it does not
// come. A short time-out only bounds a look for an alert that may not come.
QMessageBox* waitForAlert(const QString& objectName, std::chrono::milliseconds timeout = TestSupport::hangCap);
// Clicks the button with that name in the box.
void answer(QMessageBox* box, const QString& buttonName);
// Closes every message box left open.
void closeAlerts();
// Waits until every edit the window asked for is made or refused: the window's edits are made in their
// turn, their verdicts worked out off the GUI thread.
void settleEdits();

} // namespace AppTestSupport
