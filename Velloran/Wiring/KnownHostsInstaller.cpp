/*
 * Registers, under the known_hosts document's storyboard name, a factory that makes that
 * document's window. The factory holds the services by reference, so they must outlive every
 * window it makes.
 */
#include "Wiring/KnownHostsInstaller.h"

#include "KnownHosts/KnownHostsWindowController.h"
#include "Wiring/ApplicationServices.h"

#include "VelloranCore/Files/KnownHostsFile.h"

namespace KnownHostsInstaller {

void install(ApplicationServices& services)
{
    services.windowControllers.insert(KnownHostsFile().storyboardName(),
        [&services](InMemoryDocument& document, DocumentsController* documents) -> WindowController* {
            // A document of another class under that name gets no window (null).
            auto* knownHosts = qobject_cast<KnownHostsFile*>(&document);
            return knownHosts
                ? KnownHostsWindow(*knownHosts, documents, services.knownHostsConnector, services.knownHostsMainEditor)
                : nullptr;
        });
}

} // namespace KnownHostsInstaller
