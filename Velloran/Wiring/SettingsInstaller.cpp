#include "Wiring/SettingsInstaller.h"

#include "App/ActionRouter.h"
#include "Settings/SettingsResponder.h"

namespace SettingsInstaller {

SettingsResponder* install(QObject* parent)
{
    for (Responder* responder : ActionRouter::applicationResponders()) {
        if (auto* existing = qobject_cast<SettingsResponder*>(responder)) {
            return existing;
        }
    }
    auto* responder = new SettingsResponder(parent);
    ActionRouter::addApplicationResponder(responder);
    return responder;
}

} // namespace SettingsInstaller
