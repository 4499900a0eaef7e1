/*
 * Registers, under the configuration document's storyboard name, a factory that casts the document
 * and makes its main window. The services are held by reference and read on each call, and any
 * other document class yields null.
 */
#include "Wiring/MainWindowInstaller.h"

#include "MainWindow/MainWindowController.h"
#include "Wiring/ApplicationServices.h"

#include "VelloranCore/Files/ConfigFile.h"

namespace MainWindowInstaller {

void install(ApplicationServices& services)
{
    services.windowControllers.insert(ConfigFile().storyboardName(),
        [&services](InMemoryDocument& document, DocumentsController* documents) -> WindowController* {
            auto* config = qobject_cast<ConfigFile*>(&document);
            return config ? new MainWindowController(*config, documents, services.mainWindow) : nullptr;
        });
}

} // namespace MainWindowInstaller
