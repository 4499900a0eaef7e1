/*
 * Adds a main-window responder factory for tags. Each TagsResponder gets the configurations
 * service and a callback that finds the window of its document.
 */
#include "Wiring/TagsInstaller.h"

#include "App/DocumentsController.h"
#include "Tags/TagsResponder.h"
#include "Wiring/ApplicationServices.h"

#include "VelloranCore/Files/ConfigFile.h"

namespace TagsInstaller {

void install(ApplicationServices& services)
{
    services.mainWindow.addResponder(
        QStringLiteral("tags"), [&services](const MainWindowContext& context, QObject* parent) -> Responder* {
            // The document is held through a QPointer, so the callback yields null once the
            // document or the documents controller is gone.
            QPointer<ConfigFile> document = context.document;
            return new TagsResponder(
                [document, &services]() -> QWidget* {
                    return services.documents && document ? services.documents->windowOf(document) : nullptr;
                },
                services.configurations, parent);
        });
}

} // namespace TagsInstaller
