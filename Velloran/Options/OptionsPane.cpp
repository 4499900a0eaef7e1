#include "Options/OptionsPane.h"

#include "Detail/ConfigEntryDetailView.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowToolbarHandler.h"
#include "MainWindow/SidebarServices.h"
#include "Options/AddOptionMenu.h"
#include "Options/AddOptionMenuResponder.h"
#include "Options/AuthenticationDialog.h"
#include "Options/OptionsOutlineView.h"
#include "Options/OptionsResponder.h"

#include <QVBoxLayout>

OptionsPane::OptionsPane(QWidget* parent)
    : QWidget(parent)
    , m_outline(new OptionsOutlineView(this))
{
    setObjectName(QStringLiteral("optionsPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outline);
    setFocusProxy(m_outline);
}

OptionsPane::OptionsPane(const MainWindowContext& context, QWidget* parent)
    : OptionsPane(parent)
{
    if (!context.selectedEntrySubject) {
        return;
    }
    QPointer<ConfigFile> document = context.document;
    QPointer<OptionsPane> guard(this);
    context.selectedEntrySubject
        ->sink([guard, document](const std::optional<ObjectID>& entry) {
            if (guard) {
                guard->setEntry(document, entry);
            }
        })
        .store(m_cancellables);
}

OptionsPane::~OptionsPane() = default;

void OptionsPane::setEntry(ConfigFile* document, const std::optional<ObjectID>& entry)
{
    m_outline->setEntry(document, entry);
}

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
