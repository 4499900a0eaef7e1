#include "Wiring/KnownHostsInstaller.h"

#include "App/DocumentsController.h"
#include "KnownHosts/KnownHostsWindowController.h"

#include "VelloranCore/Files/KnownHostsFile.h"

#include <QPointer>

namespace KnownHostsInstaller {

void install(DocumentsController* documents)
{
    QPointer<DocumentsController> guarded(documents);
    DocumentsController::registerWindowControllerFactory(
        KnownHostsFile().storyboardName(), [guarded](InMemoryDocument& document) -> WindowController* {
            auto* knownHosts = qobject_cast<KnownHostsFile*>(&document);
            return knownHosts ? KnownHostsWindow(*knownHosts, guarded) : nullptr;
        });
}

} // namespace KnownHostsInstaller
