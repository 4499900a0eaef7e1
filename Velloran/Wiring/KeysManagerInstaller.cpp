#include "Wiring/KeysManagerInstaller.h"

#include "App/ActionRouter.h"
#include "KeysManager/GenerateKeyPairController.h"
#include "KeysManager/IdentityKeysContextMenu.h"
#include "KeysManager/KeysManagerResponder.h"
#include "KeysManager/KeysManagerWindow.h"
#include "MainWindow/SidebarServices.h"
#include "Options/RoutedMenu.h"
#include "Wiring/ApplicationServices.h"

#include <QPointer>

namespace KeysManagerInstaller {

namespace {

// Items of the menu go through the router, which validates each command again before it runs.
void fillThrough(QMenu* menu, const QPointer<ActionRouter>& router)
{
    IdentityKeysContextMenu::fill(
        menu,
        [router](const QString& selector, const QVariant& value, QAction* item) {
            if (router) {
                router->send(selector, value, item);
            }
        },
        [router](const QString& selector, QAction* item) { return router && router->validate(selector, item); });
}

// Makes the responder of "openKeysManager:" and adds it to the application's responders (once).
void installResponder(QObject* parent, const ApplicationServices& services)
{
    for (Responder* responder : ActionRouter::applicationResponders()) {
        if (qobject_cast<KeysManagerResponder*>(responder)) {
            return;
        }
    }
    ActionRouter::addApplicationResponder(
        new KeysManagerResponder(services.sshCopyId, services.startTerminal, services.configurations, parent));
}

} // namespace

void install(QObject* parent, ApplicationServices& services)
{
    installResponder(parent, services);
    // The sidebar asks each time its menu opens.
    services.sidebar.identityKeysMenuFiller
        = [](QMenu* menu, ActionRouter& router) { fillThrough(menu, QPointer<ActionRouter>(&router)); };
    // The add-option menu is made once per use; its submenu lists the keys each time it opens, through
    // the router of the window the menu was opened for.
    services.options.identityMenuFiller = [](RoutedMenu* menu) {
        QObject::connect(menu, &QMenu::aboutToShow, menu,
            [menu] { fillThrough(menu, QPointer<ActionRouter>(ActionRouter::forWindow(menu->anchor()))); });
    };
    services.options.keyPairSheet = [&services](QWidget* window, ConfigFile* document, const ObjectID& entry) {
        GenerateKeyPairController::presentSheet(
            window, { document, entry }, services.sshCopyId, services.startTerminal);
    };
}

} // namespace KeysManagerInstaller
