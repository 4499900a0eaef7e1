/*
 * Sets up the desktop search when the application holds its bus name: a SpotlightResponder made on
 * the delegate, and a SearchProvider given that responder and two hooks, then put on the session
 * bus, where a failure is only logged. The hooks hold QPointers to the delegate and the documents
 * controller, so a search that arrives after either is gone does nothing.
 */
#include "App/SearchInstaller.h"

#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "Search/SearchProvider.h"
#include "Search/SpotlightResponder.h"

#include "VelloranCore/Foundation/Logger.h"

#include <QDBusConnection>
#include <QPointer>

namespace SearchInstaller {

void install(AppDelegate& delegate, DocumentsController& documents, bool onSessionBus)
{
    // Without the bus name nobody can ask: the start-up message already says that search is missing.
    if (!onSessionBus) {
        return;
    }
    auto* responder = new SpotlightResponder(&delegate);
    QPointer<AppDelegate> app(&delegate);
    QPointer<DocumentsController> docs(&documents);
    SearchProvider::Hooks hooks;
    hooks.openConfiguration = [app, docs] {
        // Opens the main document hidden only while no configuration file is loaded, so the search
        // has hosts to look through; a failure to open is only logged.
        if (app && docs && docs->configFiles().isEmpty()) {
            QString error;
            if (!app->openMainDocumentHidden(&error)) {
                Logger::app(QStringLiteral("SearchProvider")).error(QStringLiteral("No hosts to search: ") + error);
            }
        }
    };
    hooks.launchSearch = [app](const QString& text) {
        if (app) {
            app->openMainDocument(QVariant(text));
        }
    };
    auto* provider = new SearchProvider(*responder, std::move(hooks), responder);
    if (!provider->registerOn(QDBusConnection::sessionBus())) {
        Logger::app(QStringLiteral("SearchProvider"))
            .error(QStringLiteral("The search provider could not be put on the session bus"));
    }
}

} // namespace SearchInstaller
