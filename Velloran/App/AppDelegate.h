#pragma once

#include "App/DocumentsController.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <functional>

class InMemoryDocument;
class QMenu;
class Responder;

// The application object: start-up, the two documents every start reaches (the ssh config and the
// known_hosts file), the tray icon, quitting, and the commands that belong to no window. Main thread
// only; one per process.
//
// The window of each document (the main window of a config among them) comes from the factory the
// DocumentsController was made with. Other windows plug in through the hooks
// below, set before applicationDidFinishLaunching():
// - welcomeWindowFactory: the first-run welcome window. Its finish calls
//   applicationShouldOpenUntitledFile(); closing it before that quits. Unset: the first run opens the
//   main document at once.
// - trayMenuFactory: the tray icon's menu. Unset (or no tray on the desktop): no tray icon, and
//   closing the last window quits.
// - whatsNewPresenter: shows the What's New window once per feature version. Unset: nothing is shown
//   and the version is left as it is.
// - sshURLHandler: opens an ssh:// URL handed to the application. Unset: the URL is reported and the
//   main window is shown.
// - knownHostsSearchActivator: focuses the search field of a known_hosts window (with a text or none).
// Application-wide commands are added with ActionRouter::addApplicationResponder().
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // How far start-up has come; moves only forward.
    enum class AppRunStatus : quint8 {
        uninitialized = 0,
        dontOpenDocumentWindow = 1, // started by the launch-at-login item: no window
        openDocumentWindow = 2, // started by the user
        initialized = 3, // the main config document has been opened
    };

    // What a sender of openMainDocument: may ask of the main window once it is shown: a QString puts
    // the text into the window's search field; a HostRequest creates a host entry for it.
    struct HostRequest {
        QString host;
        std::optional<int> port;
    };

    explicit AppDelegate(DocumentsController* documents, QObject* parent = nullptr);
    ~AppDelegate() override;

    DocumentsController* documents() const { return m_documents; }
    AppRunStatus runStatus() const { return m_runStatus; }
    QWidget* welcomeWindow() const { return m_welcomeWindow; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    Responder* responder() const { return m_responder; }

    // Sets the build variant, the Include flag's default, the settings, the connection commands, the
    // keyring hooks, the owner authentication, the clipboard and the file-access panels, and registers
    // the application's commands.
    void applicationWillFinishLaunching();
    // Reads "launch-helper" from the environment (and removes it, so that terminals started later do
    // not inherit it), then shows the welcome or the main document.
    void applicationDidFinishLaunching();
    void showWelcomeOrMainDocument();
    // Called by the welcome when it is finished: closes it and opens the main document. Does nothing
    // before start-up has run. Always false: no untitled document is made this way.
    bool applicationShouldOpenUntitledFile();
    // Whether the application ends now that its last window closed (logged).
    bool applicationShouldTerminateAfterLastWindowClosed();
    void updateTrayIcon();
    // The tray icon as the setting was just switched: made (as updateTrayIcon() makes it) or removed.
    void setTrayIconShown(bool shown);

    void openMainDocument(const QVariant& sender = {});
    // Opens the main configuration without a window (or finds it open) for callers that change it
    // from outside, such as scripting; none with the reason in `error` when it cannot be reached.
    ConfigFile* openMainDocumentHidden(QString* error);
    void openKnownHosts(const QVariant& sender = {});
    void forwardToMainEditor(const QVariant& sender);
    void showWhatsNewIfNeeded();
    // Opens what a start or the D-Bus Open call handed over: config and known_hosts files, ssh:// URLs.
    void openURIs(const QStringList& uris);
    // Quits after asking about every document with unsaved changes; a cancel keeps everything running.
    void terminate(int exitCode = 0);

    std::function<QWidget*()> welcomeWindowFactory;
    std::function<QMenu*()> trayMenuFactory;
    // The tray icon's image. Unset: the application's icon.
    std::function<QIcon()> trayIconImage;
    // Whether the desktop shows a tray now; asked again every trayWatchInterval while the icon is
    // wanted and there is none. Tests replace it.
    std::function<bool()> systemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    static constexpr std::chrono::milliseconds trayWatchInterval { 2000 };
    std::function<void()> whatsNewPresenter;
    std::function<void(const QUrl& url)> sshURLHandler;
    std::function<void(QObject* windowController, const std::optional<QString>& text)> knownHostsSearchActivator;
    // Whether something can bring a windowless application back (the session bus, for a second start
    // or the desktop search, or a tray icon). When nothing can, a start by the launch-at-login item
    // shows its window after all instead of leaving an unreachable process.
    bool reachableWithoutWindow = true;
    // Ends the event loop with the status; tests replace it.
    std::function<void(int exitCode)> quit;
    // The environment start-up reads; the process's own by default.
    std::function<QString(const char* name)> environmentValue;
    std::function<void(const char* name)> unsetEnvironmentValue;

private:
    void registerResponder();
    void lastWindowMayHaveClosed();
    void cannotOpenConfigFile(const QString& path);
    void documentOpenFailed(const QString& path, const QString& error, std::function<void()> done = {});
    void runOpenPanel();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<DocumentsController> m_documents;
    AppRunStatus m_runStatus = AppRunStatus::uninitialized;
    QPointer<QWidget> m_welcomeWindow;
    QPointer<QSystemTrayIcon> m_trayIcon;
    QPointer<QTimer> m_trayWatch;
    Responder* m_responder = nullptr;
    bool m_terminating = false;
    // The start-up question for a missing config (or the file chooser it leads to) is open.
    bool m_choosingMainDocument = false;
    // The untitled config made in place of a missing one: where it is first saved becomes the config.
    QPointer<ConfigFile> m_createdMainDocument;
};

Q_DECLARE_METATYPE(AppDelegate::HostRequest)
