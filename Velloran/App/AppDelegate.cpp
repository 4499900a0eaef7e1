/*
 * Runs the application's life around its main config document: launch installs shared services and
 * an application-wide responder, then shows either a welcome window or the config. Opening the
 * config first asks URLAccessor for access; when that or the open fails, the user may open another
 * file, create one or quit, and m_choosingMainDocument keeps the application alive meanwhile.
 * m_runStatus records what launch decided about showing a window, and lastWindowMayHaveClosed with
 * applicationShouldTerminateAfterLastWindowClosed decides quitting from the visible windows, the
 * documents and the tray icon. In this code quit is reached only through terminate, after the
 * documents controller has reviewed unsaved documents. The std::function members are hooks, and
 * each optional one is checked before use.
 */
#include "App/AppDelegate.h"

#include "App/ActionRouter.h"
#include "App/Alert.h"
#include "App/DocumentsController.h"
#include "App/FileAccessPrompter.h"
#include "App/PasswordDialog.h"
#include "App/QtClipboard.h"
#include "App/WindowController.h"
#include "App/WindowPlacement.h"

#include "Platform/System/OwnerAuthenticator.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/KnownHostsFile.h"
#include "VelloranCore/Files/URLAccessor.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/FeatureFlag.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Keys/KeychainAccessor.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

namespace {

// The feature version of this release: What's New is shown once per user up to it.
constexpr qint64 newFeaturesVersion = 4;

Logger logger()
{
    return Logger::app(QStringLiteral("AppDelegate"));
}

// The config path of the settings, made usable: a temporary folder, an empty or a relative path
// means the standard file; symbolic links are resolved.
QString mainConfigPath()
{
    QString path = Settings::manager().configFilePath();
    // Example: an empty stored path or a relative one such as "config" both fall back to
    // Utils::sshConfigFile().
    if (path.isEmpty() || QDir::isRelativePath(path) || path.startsWith(QLatin1String("/var/folders/"))) {
        path = Utils::sshConfigFile();
    }
    // canonicalFilePath is empty for a file that does not exist, so a missing config keeps its
    // unresolved path and the access request reports that path.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

AppDelegate::AppDelegate(DocumentsController* documents, QObject* parent)
    : QObject(parent)
    , m_documents(documents)
{
    // Default hooks, kept as members so they can be replaced; environmentValue gives an empty
    // string for an unset variable, so unset and empty compare alike.
    quit = [](int exitCode) { QCoreApplication::exit(exitCode); };
    environmentValue
        = [](const char* name) { return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString(); };
    unsetEnvironmentValue = [](const char* name) { qunsetenv(name); };
    // Both signals run the same quit check, which decides from what is left; a call while
    // terminating returns at once.
    connect(documents, &DocumentsController::documentClosed, this, &AppDelegate::lastWindowMayHaveClosed);
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &AppDelegate::lastWindowMayHaveClosed);
    // A config made through the Create answer becomes the remembered config once saved under a
    // name: its new file URL is stored as the config bookmark.
    connect(documents, &DocumentsController::documentSavedAs, this, [this](InMemoryDocument* document) {
        if (document && document == m_createdMainDocument) {
            URLAccessor::configFile().storeBookmark(document->fileURL());
        }
    });
}

AppDelegate::~AppDelegate()
{
    // Taken out of the static application list so that no router asks a responder that goes away
    // with this object.
    if (m_responder) {
        ActionRouter::removeApplicationResponder(m_responder);
    }
    delete m_welcomeWindow;
}

void AppDelegate::applicationWillFinishLaunching()
{
    AppType::setCurrent(AppType::directDownload);
    FeatureFlag(FeatureFlag::includeKeyword).enableByDefault();
    // Called with the result unused, so these shared objects are first reached before any document
    // opens.
    Settings::manager();
    ConnectionCommandsProvider::service();
    KeychainAccessor::installDocumentHooks();
    OwnerAuthenticator::setShared(std::make_shared<PamOwnerAuthenticator>(&PasswordDialog::ask));
    Clipboard::setCurrent(std::make_shared<QtClipboard>());
    URLAccessor::setPrompter(std::make_shared<FileAccessPrompter>());
    // Each config file that opens may bring the tray icon; updateTrayIcon adds it at most once.
    m_documents->configFileDidOpen = [this](ConfigFile*) { updateTrayIcon(); };
    registerResponder();
    logger().debug(QStringLiteral("Application will finish launching."));
}

void AppDelegate::registerResponder()
{
    // A second call adds no duplicate responder to the application list.
    if (m_responder) {
        return;
    }
    m_responder = new Responder(this);
    m_responder->setObjectName(QStringLiteral("applicationResponder"));
    m_responder->addAction(
        QStringLiteral("openMainDocument:"), [this](const ActionSender& sender) { openMainDocument(sender.value); });
    m_responder->addAction(
        QStringLiteral("openKnownHosts:"), [this](const ActionSender& sender) { openKnownHosts(sender.value); },
        [this](QAction*) {
            // The editor name is computed once; Open Known Hosts is enabled only while the
            // documents controller can make a window for it.
            static const QString editor = KnownHostsFile().storyboardName();
            return m_documents && m_documents->hasWindowControllerFactory(editor);
        });
    m_responder->addAction(QStringLiteral("terminate:"), [this](const ActionSender&) { terminate(0); });
    ActionRouter::addApplicationResponder(m_responder);
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Only the first launch decides; a status already set is kept, while the variable below is
    // cleared every time.
    if (m_runStatus == AppRunStatus::uninitialized) {
        // Case-sensitive and exact: only the launch-at-login item sets it, to "true".
        const bool helper = environmentValue("launch-helper") == QLatin1String("true");
        m_runStatus = helper ? AppRunStatus::dontOpenDocumentWindow : AppRunStatus::openDocumentWindow;
    }
    // Terminals and helpers started from here must not look like a login start.
    unsetEnvironmentValue("launch-helper");
    showWelcomeOrMainDocument();
    logger().debug(QStringLiteral("Application did finish launching."));
}

void AppDelegate::showWelcomeOrMainDocument()
{
    if (Settings::manager().welcomeScreenWasShowed() || !welcomeWindowFactory) {
        if (m_welcomeWindow) {
            // The member is cleared before close so the event filter does not take this close for
            // an unfinished welcome and quit; the QPointer covers a window deleted by its own
            // close.
            QPointer<QWidget> welcome = m_welcomeWindow;
            m_welcomeWindow = nullptr;
            welcome->close();
            welcome->deleteLater();
        }
        openMainDocument();
        return;
    }
    delete m_welcomeWindow;
    // Any earlier welcome window was deleted just above; the event filter then watches the new
    // one's Close.
    m_welcomeWindow = welcomeWindowFactory();
    if (m_welcomeWindow) {
        m_welcomeWindow->installEventFilter(this);
        WindowPlacement::centre(m_welcomeWindow, nullptr);
        m_welcomeWindow->show();
        m_welcomeWindow->raise();
        m_welcomeWindow->activateWindow();
    }
    // Recording this release's feature version means a user who sees the welcome never also gets
    // What's New for it.
    Settings::manager().setLastNewFeaturesVersion(newFeaturesVersion);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // A welcome closed before it was finished ends the application: there is nothing else to show.
    if (watched == m_welcomeWindow && event->type() == QEvent::Close && !Settings::manager().welcomeScreenWasShowed()) {
        // The event still passes on below, so the window does close; terminate is deferred until
        // the close has been handled.
        m_welcomeWindow = nullptr;
        watched->deleteLater();
        QTimer::singleShot(0, this, [this] { terminate(0); });
    }
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::applicationShouldOpenUntitledFile()
{
    // A request for an untitled file shows the welcome or the config instead, once launch has set
    // the status; returning false means no untitled document is made.
    if (m_runStatus != AppRunStatus::uninitialized) {
        showWelcomeOrMainDocument();
    }
    return false;
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    // While a welcome window is held, the last window closing never quits; the pointer is dropped,
    // so the next call decides normally.
    if (m_welcomeWindow) {
        m_welcomeWindow = nullptr;
        return false;
    }
    // Without a tray icon nothing would be left to reach the application by; an icon whose tray has
    // gone counts as none.
    const bool keepRunning
        = Settings::manager().showMenuBarIcon() && m_trayIcon && m_trayIcon->isVisible() && systemTrayAvailable();
    logger().debug(QStringLiteral("Application last window closed terminate=%1").arg(keepRunning ? "false" : "true"));
    return !keepRunning;
}

void AppDelegate::lastWindowMayHaveClosed()
{
    // While the user is asked for a config in place of a missing one, the question's own window
    // closing is no reason to quit: its answer decides.
    if (m_terminating || m_runStatus == AppRunStatus::uninitialized || m_choosingMainDocument) {
        return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Example: a visible Qt::Tool window or a popup does not keep the application running, but
        // any visible Qt::Window or Qt::Dialog does.
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog)) {
            return;
        }
    }
    // A start without a window keeps its hidden document until a window was shown and closed.
    bool windowWasShown = false;
    // Example: a login start that opened the config hidden has one document and no window
    // controller, so nothing quits.
    for (InMemoryDocument* document : m_documents->documents()) {
        windowWasShown = windowWasShown || !m_documents->windowControllers(document).isEmpty();
    }
    if (!m_documents->documents().isEmpty() && !windowWasShown) {
        return;
    }
    if (applicationShouldTerminateAfterLastWindowClosed()) {
        terminate(0);
    }
}

void AppDelegate::updateTrayIcon()
{
    // At most one icon: nothing happens when the setting is off, an icon exists or there is no
    // menu factory.
    if (!Settings::manager().showMenuBarIcon() || m_trayIcon || !trayMenuFactory) {
        return;
    }
    if (!systemTrayAvailable()) {
        // A tray started after the application (usual at login) gets the icon when it comes.
        if (!m_trayWatch) {
            // The timer is made once and restarted; each tick re-enters here and stops it once the
            // tray has come.
            m_trayWatch = new QTimer(this);
            m_trayWatch->setObjectName(QStringLiteral("trayWatch"));
            m_trayWatch->setInterval(trayWatchInterval);
            connect(m_trayWatch, &QTimer::timeout, this, &AppDelegate::updateTrayIcon);
        }
        m_trayWatch->start();
        return;
    }
    if (m_trayWatch) {
        m_trayWatch->stop();
    }
    QMenu* menu = trayMenuFactory();
    if (!menu) {
        return;
    }
    // Without an image hook the application's window icon is used.
    m_trayIcon = new QSystemTrayIcon(trayIconImage ? trayIconImage() : QApplication::windowIcon(), this);
    m_trayIcon->setObjectName(QStringLiteral("trayIcon"));
    m_trayIcon->setToolTip(QApplication::applicationDisplayName());
    m_trayIcon->setContextMenu(menu);
    // A left click opens the menu too: a click on the icon must never do nothing.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The menu pops up at the icon's bottom-left, or at the cursor when the tray reports no
        // geometry; other activation reasons are left to Qt.
        QMenu* shown = m_trayIcon ? m_trayIcon->contextMenu() : nullptr;
        if (!shown || (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)) {
            return;
        }
        const QRect icon = m_trayIcon->geometry();
        shown->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
    });
    m_trayIcon->show();
}

void AppDelegate::setTrayIconShown(bool shown)
{
    if (shown) {
        // Showing re-runs updateTrayIcon, which does nothing while an icon exists.
        updateTrayIcon();
    } else if (m_trayIcon) {
        m_trayIcon->hide();
        delete m_trayIcon;
    }
}

ConfigFile* AppDelegate::openMainDocumentHidden(QString* error)
{
    // An already open config is returned without asking access again; otherwise the config opens
    // with no window, and error is set only on failure when given.
    const QList<ConfigFile*> open = m_documents->configFiles();
    if (!open.isEmpty()) {
        return open.first();
    }
    const QString path = mainConfigPath();
    const std::optional<QString> access = URLAccessor::configFile().requestAccess(path);
    if (!access) {
        if (error) {
            *error = tr("The configuration file “%1” cannot be reached.").arg(path);
        }
        return nullptr;
    }
    const auto result = m_documents->openDocument(*access, false);
    // A document that is not a ConfigFile gives null, with the controller's error or a generic
    // one.
    auto* config = qobject_cast<ConfigFile*>(result.document.data());
    if (!config && error) {
        *error
            = result.error.isEmpty() ? tr("The configuration file “%1” could not be opened.").arg(path) : result.error;
    }
    return config;
}

void AppDelegate::openMainDocument(const QVariant& sender)
{
    const QList<ConfigFile*> open = m_documents->configFiles();
    // An open config just gets its windows shown and the sender forwarded to its editor.
    if (!open.isEmpty()) {
        m_documents->showWindows(open.first());
        forwardToMainEditor(sender);
        return;
    }
    const QString path = mainConfigPath();
    const std::optional<QString> access = URLAccessor::configFile().requestAccess(path);
    if (!access) {
        // The stored bookmark is cleared and flushed so the next start does not reuse it, then the
        // user is asked what to do.
        Settings::manager().setBookmarkData(std::nullopt);
        Settings::manager().synchronize();
        cannotOpenConfigFile(path);
        return;
    }
    const AppRunStatus statusBefore = m_runStatus;
    // Example: a login start with reachableWithoutWindow opens the config hidden; without that
    // hook the window shows anyway, since nothing else would reach the application.
    const bool display = statusBefore != AppRunStatus::dontOpenDocumentWindow || !reachableWithoutWindow;
    const auto result = m_documents->openDocument(*access, display);
    if (!result.document) {
        documentOpenFailed(*access, result.error);
        return;
    }
    m_runStatus = AppRunStatus::initialized;
    forwardToMainEditor(sender);
    // What's New is deferred one event loop turn and skipped for a hidden login start.
    if (statusBefore != AppRunStatus::dontOpenDocumentWindow) {
        QTimer::singleShot(0, this, &AppDelegate::showWhatsNewIfNeeded);
    }
}

void AppDelegate::cannotOpenConfigFile(const QString& path)
{
    // Set until the user creates a config, quits, or a chosen file opens; Open keeps it set
    // because the open panel follows.
    m_choosingMainDocument = true;
    Alert::show(nullptr, QMessageBox::Critical, QStringLiteral("cannotOpenConfigAlert"),
        tr("Application cannot open config file"),
        tr("Config file at path \"%1\" cannot be opened. Create a new config file or open another one.").arg(path),
        { { tr("&Open"), QStringLiteral("open"), QMessageBox::AcceptRole },
            { tr("&Create"), QStringLiteral("create"), QMessageBox::ActionRole },
            { tr("&Quit"), QStringLiteral("quit"), QMessageBox::RejectRole } },
        [this](const QString& answer) {
            if (answer == QLatin1String("open")) {
                runOpenPanel();
            } else if (answer == QLatin1String("create")) {
                m_choosingMainDocument = false;
                // When creation fails the status stays as it was.
                if (ConfigFile* created = m_documents->openUntitledDocument(true)) {
                    m_runStatus = AppRunStatus::initialized;
                    m_createdMainDocument = created;
                }
            } else {
                m_choosingMainDocument = false;
                // Through the one quitting road: nothing edited is ever dropped unasked.
                terminate(1);
            }
        });
}

void AppDelegate::documentOpenFailed(const QString& path, const QString& error, std::function<void()> done)
{
    // done runs only after the user dismisses the alert.
    Alert::inform(nullptr, QStringLiteral("openFailedAlert"),
        tr("The document “%1” could not be opened.").arg(QFileInfo(path).fileName()), error, {}, std::move(done));
}

void AppDelegate::runOpenPanel()
{
    auto* dialog = new QFileDialog(nullptr, tr("Open"), Utils::sshDir());
    dialog->setObjectName(QStringLiteral("openPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Hidden files are listed too.
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QStringList files = dialog->selectedFiles();
        // A cancelled panel or an empty choice asks again, so the loop ends only with an open, a
        // created config or quitting.
        if (result != QDialog::Accepted || files.isEmpty()) {
            cannotOpenConfigFile(mainConfigPath());
            return;
        }
        const auto opened = m_documents->openDocument(files.first(), true);
        if (!opened.document) {
            // After a failed open the user dismisses the error and is asked again.
            documentOpenFailed(files.first(), opened.error, [this] { cannotOpenConfigFile(mainConfigPath()); });
            return;
        }
        m_choosingMainDocument = false;
        m_runStatus = AppRunStatus::initialized;
        // The chosen file is the config from now on: the next start opens it without asking.
        if (qobject_cast<ConfigFile*>(opened.document.data())) {
            URLAccessor::configFile().storeBookmark(opened.document->fileURL());
        }
    });
    dialog->open();
}

void AppDelegate::forwardToMainEditor(const QVariant& sender)
{
    const QList<ConfigFile*> open = m_documents->configFiles();
    // Nothing is forwarded when the config has no window, as after a hidden open, or the sender
    // holds no value.
    ActionRouter* router = open.isEmpty() ? nullptr : ActionRouter::forWindow(m_documents->windowOf(open.first()));
    if (!router || !sender.isValid()) {
        return;
    }
    // A HostRequest value goes to createEntry:, a string to activateSearchField:; values of any
    // other type are ignored.
    if (sender.metaType() == QMetaType::fromType<HostRequest>()) {
        router->send(QStringLiteral("createEntry:"), sender);
    } else if (sender.metaType() == QMetaType::fromType<QString>()) {
        router->send(QStringLiteral("activateSearchField:"), sender);
    }
}

void AppDelegate::showWhatsNewIfNeeded()
{
    // Shown at most once per feature version, and the version is recorded right after.
    if (Settings::manager().lastNewFeaturesVersion() >= newFeaturesVersion || !whatsNewPresenter) {
        return;
    }
    whatsNewPresenter();
    Settings::manager().setLastNewFeaturesVersion(newFeaturesVersion);
}

void AppDelegate::openKnownHosts(const QVariant& sender)
{
    Settings& settings = Settings::manager();
    // A stored bookmark made for another known-hosts path is dropped before access is asked.
    if (settings.knownHostsFilePath() != Utils::knownHostsFile()) {
        settings.setKnownHostsBookmarkData(std::nullopt);
    }
    const QString path = Utils::knownHostsFile();
    const std::optional<QString> access = URLAccessor::knownHosts().requestAccess(path);
    if (!access) {
        settings.setKnownHostsBookmarkData(std::nullopt);
        settings.synchronize();
        Alert::inform(nullptr, QStringLiteral("cannotOpenKnownHostsAlert"),
            tr("Application cannot open known_hosts file"),
            tr("Known hosts file at path \"%1\" cannot be opened.").arg(path));
        return;
    }
    const auto result = m_documents->openDocument(*access, true);
    if (!result.document) {
        documentOpenFailed(*access, result.error);
        return;
    }
    const QList<WindowController*> controllers = m_documents->windowControllers(result.document);
    if (!controllers.isEmpty() && knownHostsSearchActivator) {
        // A string sender becomes the search text; any other value searches with none.
        const std::optional<QString> text
            = sender.metaType() == QMetaType::fromType<QString>() ? std::optional(sender.toString()) : std::nullopt;
        knownHostsSearchActivator(controllers.first(), text);
    }
}

void AppDelegate::openURIs(const QStringList& uris)
{
    // Several ssh URLs handed over at once connect only the first: one click must open one terminal.
    bool sshURLTaken = false;
    for (const QString& text : uris) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.scheme() == QLatin1String("ssh")) {
            if (std::exchange(sshURLTaken, true)) {
                logger().info(QStringLiteral("Ignored an ssh URL after the first one of the same hand-over"));
            } else if (sshURLHandler) {
                logger().info(QStringLiteral("Opening an ssh URL handed to the application"));
                sshURLHandler(url);
            } else {
                logger().info(QStringLiteral("No handler for ssh URLs yet; showing the main window"));
                openMainDocument();
            }
            continue;
        }
        // Only file: URLs give a path; text with no scheme gives an empty path and is logged and
        // skipped.
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            logger().error(QStringLiteral("Ignored argument that is neither a file nor an ssh URL: %1").arg(text));
            continue;
        }
        const auto result = m_documents->openDocument(path, true);
        if (!result.document) {
            documentOpenFailed(path, result.error);
        } else if (m_documents->windowControllers(result.document).isEmpty()) {
            // A document with no window controller would stay open unseen, so it is closed at once
            // after the alert.
            Alert::inform(nullptr, QStringLiteral("noEditorAlert"),
                tr("“%1” cannot be shown: this version has no editor for it.").arg(QFileInfo(path).fileName()),
                QString());
            m_documents->closeDocumentNow(result.document);
        } else {
            logger().info(QStringLiteral("Opened a file handed to the application"));
        }
    }
}

void AppDelegate::terminate(int exitCode)
{
    // Guards against a second quit while the review is open; cleared again when the user cancels.
    if (m_terminating) {
        return;
    }
    m_terminating = true;
    m_documents->reviewUnsavedDocuments([this, exitCode](bool proceed) {
        if (!proceed) {
            m_terminating = false;
            return;
        }
        // Documents close and the tray icon hides before quit, so nothing is left shown while the
        // event loop ends.
        m_documents->closeAllNow();
        if (m_trayIcon) {
            m_trayIcon->hide();
        }
        delete m_welcomeWindow;
        quit(exitCode);
    });
}
