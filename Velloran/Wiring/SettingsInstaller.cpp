/*
 * Scans the application responders and returns the first SettingsResponder among them, so repeated
 * calls add no second one. Otherwise it makes one from the command-editor and tray-icon settings
 * and registers it.
 */
#include "Wiring/SettingsInstaller.h"

#include "App/ActionRouter.h"
#include "Settings/SettingsResponder.h"
#include "Wiring/ApplicationServices.h"

namespace SettingsInstaller {

SettingsResponder* install(QObject* parent, const ApplicationServices& services)
{
    for (Responder* responder : ActionRouter::applicationResponders()) {
        if (auto* existing = qobject_cast<SettingsResponder*>(responder)) {
            return existing;
        }
    }
    auto* responder = new SettingsResponder(services.connectionCommandEditor, services.showTrayIcon, parent);
    ActionRouter::addApplicationResponder(responder);
    return responder;
}

} // namespace SettingsInstaller
