/*
 * Builds the window of a known_hosts document and wires it together. The constructor makes the
 * window, its menu bar and its toolbar around one ActionRouter, and puts a
 * KnownHostsViewController in the middle. It then registers three window responders in a fixed
 * order: the window's own commands, the table's commands, and last a DocumentResponder for the
 * document. Selection changes and changes of the document's edited state revalidate the router's
 * actions, and the edited state also drives the title's unsaved mark. The document is handed to
 * the view controller only after all of this is wired, and windowWillClose takes it back.
 */
#include "KnownHosts/KnownHostsWindowController.h"

#include "App/ActionRouter.h"
#include "App/DocumentResponder.h"
#include "App/DocumentsController.h"
#include "App/MainMenu.h"
#include "App/Responder.h"
#include "KnownHosts/KnownHostsToolbarHandler.h"
#include "KnownHosts/KnownHostsViewController.h"
#include "MainWindow/Window.h"

#include "VelloranCore/Files/KnownHostsFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenuBar>
#include <QToolBar>

// Moves both callbacks on to the constructor, so the factory and the constructor build the same
// window.
WindowController* KnownHostsWindow(KnownHostsFile& document, DocumentsController* documents,
    KnownHostsViewController::Connector connector, KnownHostsViewController::MainEditor mainEditor)
{
    return new KnownHostsWindowController(document, documents, std::move(connector), std::move(mainEditor));
}

// qobject_cast gives null for null and for any object that is not a KnownHostsWindowController, so
// every other controller is left alone.
void KnownHostsWindowController::activateSearchField(QObject* windowController, const std::optional<QString>& text)
{
    if (auto* controller = qobject_cast<KnownHostsWindowController*>(windowController)) {
        controller->m_toolbarHandler->activateSearchField(controller->window(), text);
    }
}

KnownHostsWindowController::KnownHostsWindowController(KnownHostsFile& document, DocumentsController* documents,
    KnownHostsViewController::Connector connector, KnownHostsViewController::MainEditor mainEditor)
    : WindowController(&document)
    , m_window(new Window())
    , m_toolbarHandler(new KnownHostsToolbarHandler(this))
{
    setObjectName(QStringLiteral("knownHostsWindowController"));
    m_window->setObjectName(QStringLiteral("KnownHostsWindow"));
    m_window->setFrameAutosaveName(QStringLiteral("KnownHosts"));
    // "[*]" is where the desktop's mark of unsaved changes goes.
    m_window->setWindowTitle(
        QCoreApplication::translate("KnownHostsWindowController", "Known Hosts") + QStringLiteral("[*]"));
    m_window->setWindowIcon(QApplication::windowIcon());
    m_window->setMinimumSize(600, 300);
    m_window->resize(900, 500);
    // Closing the window does not close it directly: it emits closeRequested, the same signal the
    // performClose: command sends.
    m_window->closeRequest = [this] { emit closeRequested(this); };

    // The router is a child of the window, and both the menu bar and the toolbar send their
    // commands through this one router.
    m_router = new ActionRouter(m_window);
    MainMenu::build(m_window->menuBar(), *m_router);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbarHandler->toolbar(*m_router));

    m_viewController = new KnownHostsViewController(std::move(connector), std::move(mainEditor), m_window);
    m_window->setCentralWidget(m_viewController);

    auto* windowResponder = new Responder(this);
    windowResponder->setObjectName(QStringLiteral("knownHostsWindowResponder"));
    windowResponder->addAction(
        QStringLiteral("performClose:"), [this](const ActionSender&) { emit closeRequested(this); });
    windowResponder->addAction(QStringLiteral("performMiniaturize:"), [this](const ActionSender&) {
        if (m_window) {
            m_window->showMinimized();
        }
    });
    windowResponder->addAction(QStringLiteral("activateSearchField:"),
        [this](const ActionSender&) { m_toolbarHandler->activateSearchField(m_window, std::nullopt); });
    // The responders are registered in this order, so the document's responder comes after the
    // window's and the table's commands.
    m_router->addWindowResponder(windowResponder);
    m_router->addWindowResponder(m_viewController->responder());
    m_router->addWindowResponder(new DocumentResponder(&document, documents, this));

    connect(m_viewController, &KnownHostsViewController::selectionChanged, m_router, &ActionRouter::validateActions);
    connect(&document, &InMemoryDocument::documentEditedChanged, m_router, &ActionRouter::validateActions);
    connect(&document, &InMemoryDocument::documentEditedChanged, m_window, &QWidget::setWindowModified);
    // Sets the mark once for the document's current state, because the connection above reports
    // only later changes.
    m_window->setWindowModified(document.isDocumentEdited());

    // Given after the connections above, so any selectionChanged that setDocument emits already
    // reaches the router.
    m_viewController->setDocument(&document);
    m_window->restoreFrame();
    // One validation at the end sets every menu and toolbar item for the starting state.
    m_router->validateActions();
}

KnownHostsWindowController::~KnownHostsWindowController()
{
    closeWindow();
    // m_window is a QPointer, so the delete does nothing if the window was already destroyed.
    delete m_window;
}

QWidget* KnownHostsWindowController::window() const
{
    return m_window;
}

void KnownHostsWindowController::windowWillClose()
{
    if (m_window) {
        m_window->saveFrame();
    }
    // Detaches the table from the document even when the window is already gone.
    m_viewController->setDocument(nullptr);
}
