#include "Wiring/WelcomeInstaller.h"

#include "App/ActionRouter.h"
#include "App/AppDelegate.h"
#include "App/Responder.h"
#include "Welcome/AboutScene.h"
#include "Welcome/NewFeatureItem.h"
#include "Welcome/WelcomeScene.h"
#include "Welcome/WhatsNewScene.h"

namespace WelcomeInstaller {

void install(AppDelegate& delegate)
{
    delegate.welcomeWindowFactory = [] { return WelcomeScene::create(); };
    delegate.whatsNewPresenter = [] { WhatsNewScene::showWindow(NewFeatureItem::loadAll()); };
    auto* about = new Responder(&delegate);
    about->setObjectName(QStringLiteral("aboutResponder"));
    about->addAction(QStringLiteral("showAboutWindow:"), [](const ActionSender&) { AboutScene::showWindow(); });
    // The router holds it weakly: it leaves the list with the application object.
    ActionRouter::addApplicationResponder(about);
}

} // namespace WelcomeInstaller
