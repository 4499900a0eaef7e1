/*
 * Fills the application services with the options editor's factories: the detail pane's options
 * view, two main-window responders, the sidebar's authentication presenter and the add-option
 * toolbar menu. Each lambda holds the services by reference and reads services.options only when
 * it runs, so that object must outlive every window.
 */
#include "Wiring/OptionsInstaller.h"

#include "MainWindow/MainWindowController.h"
#include "Options/AddOptionMenu.h"
#include "Options/AddOptionMenuResponder.h"
#include "Options/AuthenticationDialog.h"
#include "Options/OptionsPane.h"
#include "Options/OptionsResponder.h"
#include "Wiring/ApplicationServices.h"

namespace {

// The window whose sheets a responder opens: the main window of its controller.
QWidget* windowOf(QObject* parent)
{
    // A MainWindowController parent yields its window; any other parent is used as the widget
    // itself, and a parent that is neither gives null.
    auto* controller = qobject_cast<MainWindowController*>(parent);
    return controller ? controller->window() : qobject_cast<QWidget*>(parent);
}

} // namespace

void OptionsInstaller::install(ApplicationServices& services)
{
    services.detail.optionsView = [&services](const MainWindowContext& context, QWidget* parent) -> QWidget* {
        return new OptionsPane(context, services.options, parent);
    };
    services.mainWindow.addResponder(QStringLiteral("optionsResponder"),
        [&services](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new OptionsResponder(context.document, windowOf(parent), services.options, parent);
        });
    services.mainWindow.addResponder(QStringLiteral("addOptionMenuResponder"),
        [&services](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new AddOptionMenuResponder(context.document, windowOf(parent), services.options, parent);
        });
    // Captures nothing: the sheet is anchored on whatever window the caller passes.
    services.sidebar.authenticationPresenter = [](ConfigFile* document, const ObjectID& entry, QWidget* window) {
        AuthenticationDialog::present(window, document, entry);
    };
    services.mainWindow.toolbarMenus.insert(
        QStringLiteral("addOption"), [&services](ActionRouter&, QWidget* parent) -> QMenu* {
            return new AddOptionMenu(parent, services.options, parent);
        });
}
