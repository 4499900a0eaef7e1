#include "Wiring/WelcomeInstaller.h"

#include "App/ActionRouter.h"
#include "App/AppDelegate.h"
#include "App/Responder.h"
#include "Welcome/AboutScene.h"
#include "Welcome/NewFeatureItem.h"
#include "Welcome/WelcomeScene.h"
#include "Welcome/WhatsNewScene.h"

#include <QPointer>

namespace WelcomeInstaller {

void install(AppDelegate& delegate)
{
    // Finishing the welcome hands over to the application object, while there is one.
    delegate.welcomeWindowFactory = [owner = QPointer<AppDelegate>(&delegate)] {
        return WelcomeScene::create([owner] {
            if (owner) {
                owner->applicationShouldOpenUntitledFile();
            }
        });
    };
    delegate.whatsNewPresenter = [] { WhatsNewScene::showWindow(NewFeatureItem::loadAll()); };
    auto* about = new Responder(&delegate);
    about->setObjectName(QStringLiteral("aboutResponder"));
    about->addAction(QStringLiteral("showAboutWindow:"), [](const ActionSender&) { AboutScene::showWindow(); });
    // The router holds it weakly: it leaves the list with the application object.
    ActionRouter::addApplicationResponder(about);
}

} // namespace WelcomeInstaller
