/*
 * Installs the application-wide action and link responders, the tray menu with its delegate hooks,
 * and the per-window event-actions responder factory. The two responders and the menu are tied to
 * the delegate's destroyed signal, which removes the responders from the router and deletes the
 * menu. The menu starts not live and turns live each time trayMenuFactory is called. Its source
 * filter and icon geometry go through QPointers, so they stay callable after the documents
 * controller or the delegate is gone.
 */
#include "Wiring/ShellServicesInstaller.h"

#include "App/ActionRouter.h"
#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "Components/ImageSymbol.h"
#include "MainWindow/MainWindowController.h"
#include "ShellServices/ApplicationActionsResponder.h"
#include "ShellServices/EventActionsResponder.h"
#include "ShellServices/OpenLinksResponder.h"
#include "ShellServices/TrayMenu.h"
#include "Wiring/ApplicationServices.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace ShellServicesInstaller {

void install(AppDelegate& delegate, DocumentsController& documents, ApplicationServices& services)
{
    ApplicationActionsResponder::Services actionServices = ApplicationActionsResponder::defaultServices();
    // Only the connect service replaces a default. Connections go through services.connector,
    // which is captured by reference.
    actionServices.connect = [&services](const HostConnection& connection) { services.connector.open(connection); };
    auto* actions = new ApplicationActionsResponder(std::move(actionServices), &delegate);
    ActionRouter::addApplicationResponder(actions);
    auto* links = new OpenLinksResponder(&delegate);
    ActionRouter::addApplicationResponder(links);
    QObject::connect(&delegate, &QObject::destroyed, [actions, links] {
        ActionRouter::removeApplicationResponder(actions);
        ActionRouter::removeApplicationResponder(links);
    });

    // A menu has no owner object: it goes with the delegate. It is built only while the tray icon
    // shows it, which the factory is asked for.
    auto* menu = new TrayMenu;
    menu->setLive(false);
    // It lists the main configuration's hosts, as the desktop search does: saves of other documents
    // leave it alone.
    menu->setSourceFilter([docs = QPointer<DocumentsController>(&documents)](
                              const Store& store) { return !docs || docs->holdsMainConfiguration(store); });
    // An empty QRect stands for a gone delegate or a missing tray icon.
    menu->setIconGeometry([owner = QPointer<AppDelegate>(&delegate)] {
        return owner && owner->trayIcon() ? owner->trayIcon()->geometry() : QRect();
    });
    QObject::connect(&delegate, &QObject::destroyed, [menu] { delete menu; });
    delegate.trayMenuFactory = [menu] {
        menu->setLive(true);
        return menu;
    };
    delegate.trayIconImage = [] { return ImageSymbol(ImageSymbol::statusbar).icon(); };

    services.mainWindow.addResponder(
        QStringLiteral("eventActions"), [](const MainWindowContext& context, QObject* parent) -> Responder* {
            auto* controller = qobject_cast<MainWindowController*>(parent);
            // Without a MainWindowController parent or a document, no responder is made and the
            // factory returns null.
            if (!controller || !context.document) {
                return nullptr;
            }
            return new EventActionsResponder(context.document, controller->mainWindow(), parent);
        });
}

} // namespace ShellServicesInstaller
