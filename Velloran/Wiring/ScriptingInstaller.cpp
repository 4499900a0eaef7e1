#include "Wiring/ScriptingInstaller.h"

#include "App/Alert.h"
#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "App/WindowPlacement.h"
#include "Connect/HostConnector.h"
#include "Scripting/Scriptable.h"
#include "Scripting/ScriptingService.h"

#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPointer>

namespace ScriptingInstaller {

Scriptable scriptable(AppDelegate& delegate, DocumentsController& documents, HostConnector& connector)
{
    QPointer<AppDelegate> app(&delegate);
    QPointer<DocumentsController> docs(&documents);
    Scriptable::Environment environment;
    environment.configFiles = [docs] { return docs ? docs->configFiles() : QList<ConfigFile*> {}; };
    environment.openMainDocumentHidden
        = [app](QString* error) -> ConfigFile* { return app ? app->openMainDocumentHidden(error) : nullptr; };
    environment.modalSessionRunning = [] { return QApplication::activeModalWidget() != nullptr; };
    environment.connect = [&connector](const HostConnection& connection) { connector.open(connection); };
    return Scriptable(std::move(environment));
}

void install(AppDelegate& delegate, DocumentsController& documents, HostConnector& connector, bool onSessionBus)
{
    const Scriptable scripting = scriptable(delegate, documents, connector);
    // The handler keeps its own copy of the Scriptable, captured by value, for as long as the
    // delegate keeps the handler.
    delegate.sshURLHandler = [scripting](const QUrl& url) { scripting.openURLs({ url }); };
    // A refused request (scripting or a URL while they are turned off) is told in a window when no
    // notification service shows it: one window, however many a script's calls are refused.
    Notifier::setWindowFallback([](const QString& title, const QString& body) {
        // With no active window, the alert goes to WindowPlacement's anchor window.
        QWidget* window = QApplication::activeWindow();
        Alert::informRefused(
            window ? window : WindowPlacement::anchorWindow(nullptr), QStringLiteral("notificationAlert"), title, body);
    });

    if (onSessionBus) {
        // The service is parented to the delegate and stays even when registration fails; a
        // failure is only logged.
        auto* service = new ScriptingService(scripting, &delegate);
        if (!service->registerOn(QDBusConnection::sessionBus())) {
            Logger::app(QStringLiteral("Scripting"))
                .error(QStringLiteral("The scripting interface could not be put on the session bus"));
        }
    }
}

} // namespace ScriptingInstaller
