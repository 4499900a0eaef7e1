#include "Wiring/SearchInstaller.h"

#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "Search/DesktopSearchResponder.h"
#include "Search/SearchProvider.h"
#include "Wiring/ScriptingInstaller.h"

#include "Platform/Keychain/Keychain.h"
#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Logger.h"

#include <QDBusConnection>
#include <QPointer>

namespace SearchInstaller {

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::app(QStringLiteral("SearchProvider"));
    return instance;
}

// Made by prepare(), handed to the application by install().
QPointer<DesktopSearchResponder> preparedResponder;
QPointer<SearchProvider> preparedProvider;

} // namespace

void prepare()
{
    // Without an address libdbus would start a bus of its own (dbus-launch), left running after us.
    if (!Keychain::hasSessionBusAddress()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    preparedResponder = new DesktopSearchResponder();
    preparedProvider = new SearchProvider(*preparedResponder, {}, preparedResponder);
    if (!preparedProvider->registerOn(bus)) {
        logger().error(QStringLiteral("The search provider could not be put on the session bus"));
    }
}

void install(AppDelegate& delegate, DocumentsController& documents, HostConnector& connector, bool onSessionBus)
{
    if (!preparedResponder) {
        return;
    }
    // Without the bus name nobody can ask: the start-up message already says that search is missing.
    if (!onSessionBus) {
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(SearchProvider::objectPath));
        delete preparedResponder;
        return;
    }
    preparedResponder->setParent(&delegate);
    QPointer<AppDelegate> app(&delegate);
    QPointer<DocumentsController> docs(&documents);
    // The hosts offered are those of the main configuration (the one Open Editor shows); other
    // documents leave the index alone.
    preparedResponder->setSourceFilter(
        [docs](const Store& store) { return !docs || docs->holdsMainConfiguration(store); });
    SearchProvider::Hooks hooks;
    hooks.openConfiguration = [app, docs] {
        if (app && docs && docs->configFiles().isEmpty()) {
            QString error;
            if (!app->openMainDocumentHidden(&error)) {
                logger().error(QStringLiteral("No hosts to search: ") + error);
            }
        }
    };
    hooks.launchSearch = [app](const QString& text) {
        if (app) {
            app->openMainDocument(QVariant(text));
        }
    };
    hooks.connectEntry = [scripting = ScriptingInstaller::scriptable(delegate, documents, connector)](
                             const QString& entryURI) { scripting.connectEntry(entryURI); };
    preparedProvider->setHooks(std::move(hooks));
}

} // namespace SearchInstaller
