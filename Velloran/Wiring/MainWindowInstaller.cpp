#include "Wiring/MainWindowInstaller.h"

#include "App/DocumentsController.h"
#include "MainWindow/MainWindowController.h"

#include "VelloranCore/Files/ConfigFile.h"

#include <QPointer>

namespace MainWindowInstaller {

void install(DocumentsController* documents)
{
    QPointer<DocumentsController> guarded(documents);
    DocumentsController::registerWindowControllerFactory(
        QStringLiteral("ConfigEditor"), [guarded](InMemoryDocument& document) -> WindowController* {
            auto* config = qobject_cast<ConfigFile*>(&document);
            return config ? new MainWindowController(*config, guarded) : nullptr;
        });
}

} // namespace MainWindowInstaller
