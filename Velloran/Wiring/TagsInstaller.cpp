#include "Wiring/TagsInstaller.h"

#include "App/DocumentsController.h"
#include "Tags/TagsResponder.h"
#include "Wiring/ApplicationServices.h"

#include "VelloranCore/Files/ConfigFile.h"

namespace TagsInstaller {

void install(ApplicationServices& services)
{
    services.mainWindow.addResponder(
        QStringLiteral("tags"), [](const MainWindowContext& context, QObject* parent) -> Responder* {
            QPointer<ConfigFile> document = context.document;
            return new TagsResponder(
                [document]() -> QWidget* {
                    DocumentsController* documents = DocumentsController::shared();
                    return documents && document ? documents->windowOf(document) : nullptr;
                },
                parent);
        });
}

} // namespace TagsInstaller
