#include "Wiring/OptionsInstaller.h"

#include "Detail/ConfigEntryDetailView.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowToolbarHandler.h"
#include "Options/AddOptionMenu.h"
#include "Options/AddOptionMenuResponder.h"
#include "Options/AuthenticationDialog.h"
#include "Options/OptionsPane.h"
#include "Options/OptionsResponder.h"
#include "Sidebar/SidebarServices.h"

namespace {

// The window whose sheets a responder opens: the main window of its controller.
QWidget* windowOf(QObject* parent)
{
    auto* controller = qobject_cast<MainWindowController*>(parent);
    return controller ? controller->window() : qobject_cast<QWidget*>(parent);
}

} // namespace

void OptionsInstaller::install()
{
    ConfigEntryDetailView::setOptionsViewFactory(
        [](const MainWindowContext& context, QWidget* parent) -> QWidget* { return new OptionsPane(context, parent); });
    MainWindowController::registerResponderFactory(
        QStringLiteral("optionsResponder"), [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new OptionsResponder(context.document, windowOf(parent), parent);
        });
    MainWindowController::registerResponderFactory(
        QStringLiteral("addOptionMenuResponder"), [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new AddOptionMenuResponder(context.document, windowOf(parent), parent);
        });
    SidebarServices::setAuthenticationPresenter([](ConfigFile* document, const ObjectID& entry, QWidget* window) {
        AuthenticationDialog::present(window, document, entry);
    });
    MainWindowToolbarHandler::setMenuFactory(QStringLiteral("addOption"),
        [](ActionRouter&, QWidget* parent) -> QMenu* { return new AddOptionMenu(parent, parent); });
}
