/*
 * Creates the documents controller and the application delegate, then runs every concern's
 * installer around them. The closures stored in services hold QPointers, so a call after the
 * object is destroyed does nothing; configurations then returns an empty list.
 */
#include "Wiring/ApplicationInstaller.h"

#include "KnownHosts/KnownHostsWindowController.h"
#include "Wiring/ApplicationServices.h"
#include "Wiring/ConnectInstaller.h"
#include "Wiring/KeysManagerInstaller.h"
#include "Wiring/KnownHostsInstaller.h"
#include "Wiring/MainWindowInstaller.h"
#include "Wiring/OptionsInstaller.h"
#include "Wiring/ScriptingInstaller.h"
#include "Wiring/SearchInstaller.h"
#include "Wiring/SettingsInstaller.h"
#include "Wiring/ShellServicesInstaller.h"
#include "Wiring/SidebarInstaller.h"
#include "Wiring/TagsInstaller.h"
#include "Wiring/WelcomeInstaller.h"

#include <QPointer>

namespace ApplicationInstaller {

Application make(ApplicationServices& services)
{
    Application application;
    // The delegate takes the controller's pointer, so the controller must exist first.
    application.documents = std::make_unique<DocumentsController>(services.windowControllers);
    application.delegate = std::make_unique<AppDelegate>(application.documents.get());

    // Services outlives the returned Application, so its closures must not hold raw pointers to
    // the application's objects.
    QPointer<DocumentsController> documents(application.documents.get());
    services.documents = documents;
    services.configurations = [documents] { return documents ? documents->configFiles() : QList<ConfigFile*>(); };

    QPointer<AppDelegate> delegate(application.delegate.get());
    services.knownHostsMainEditor = [delegate](const QVariant& request) {
        if (delegate) {
            delegate->openMainDocument(request);
        }
    };
    services.sidebar.knownHostsOpener = [delegate](const QString& host) {
        if (delegate) {
            delegate->openKnownHosts(QVariant(host));
        }
    };
    services.showTrayIcon = [delegate](bool shown) {
        if (delegate) {
            delegate->setTrayIconShown(shown);
        }
    };
    // A plain function pointer, so no lifetime guard is needed.
    application.delegate->knownHostsSearchActivator = &KnownHostsWindowController::activateSearchField;
    return application;
}

Application install(ApplicationServices& services, bool onSessionBus)
{
    // These fill services, including the window factories, before make() hands those factories to
    // the documents controller.
    MainWindowInstaller::install(services);
    KnownHostsInstaller::install(services);
    SidebarInstaller::install(services);
    OptionsInstaller::install(services);
    TagsInstaller::install(services);
    ConnectInstaller::install(services);

    // The installers that follow receive the delegate or the documents controller, so they can
    // only run after make().
    Application application = make(services);
    AppDelegate& delegate = *application.delegate;
    DocumentsController& documents = *application.documents;

    KeysManagerInstaller::install(&delegate, services);
    SettingsInstaller::install(&delegate, services);
    WelcomeInstaller::install(delegate);
    ScriptingInstaller::install(delegate, documents, services.connector, onSessionBus);
    ShellServicesInstaller::install(delegate, documents, services);
    SearchInstaller::install(delegate, documents, services.connector, onSessionBus);
    return application;
}

} // namespace ApplicationInstaller
