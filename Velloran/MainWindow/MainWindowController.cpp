/*
 * Builds a configuration document's main window and keeps it in step with the document. The
 * constructor starts the document's reading, builds the menu bar, toolbar, read-only bar and split
 * view, then makes the shared context, whose selection subject starts empty, and subscribes
 * selectedEntryDidChange to it. Responders are registered before the context reaches the panes.
 * followDocument wires the undo, edited and revert signals. A revert clears the selection before
 * the store is freed and sets everything up again after it, while windowWillClose unbinds the
 * toolbar and drops the subscription.
 */
#include "MainWindow/MainWindowController.h"

#include "App/ActionRouter.h"
#include "App/DocumentResponder.h"
#include "App/DocumentsController.h"
#include "App/InterfaceIdentifier.h"
#include "App/MainMenu.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowToolbarHandler.h"
#include "MainWindow/ReadOnlyBar.h"
#include "MainWindow/Window.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QVBoxLayout>

MainWindowController::MainWindowController(
    ConfigFile& document, DocumentsController* documents, const MainWindowServices& services)
    : WindowController(&document)
    , m_window(new Window())
{
    // Begun first: a worker reads the files while the window is made, lays itself out and paints.
    prepareReading();
    setObjectName(QStringLiteral("mainWindowController"));
    m_window->setFrameAutosaveName(QStringLiteral("MainWindow"));
    m_window->setWindowIcon(QApplication::windowIcon());
    m_window->closeRequest = [this] { emit closeRequested(this); };

    m_router = new ActionRouter(m_window);
    MainMenu::build(m_window->menuBar(), *m_router);
    m_toolbarHandler = new MainWindowToolbarHandler(services.toolbarMenus, this);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbarHandler->toolbar(*m_router));

    auto* central = new QWidget(m_window);
    central->setObjectName(QStringLiteral("mainWindowContent"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_readOnlyBar = new ReadOnlyBar(central);
    m_splitView = new MainSplitViewController(services.sidebar, services.detail, central);
    layout->addWidget(m_readOnlyBar);
    layout->addWidget(m_splitView, 1);
    m_window->setCentralWidget(central);
    connect(m_readOnlyBar, &ReadOnlyBar::revertRequested, this,
        [this] { m_router->send(QStringLiteral("revertDocumentToSaved:")); });

    m_context.document = &document;
    // Starts with no selection; every copy of m_context shares this one subject.
    m_context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(std::nullopt);
    if (services.treeController) {
        // Made after the document and the subject are set, because the factory receives the
        // context.
        m_context.treeController = services.treeController(document, m_context, this);
    }
    // Kept in m_cancellables, so windowWillClose ends the subscription by clearing that list.
    m_context.selectedEntrySubject->sink(
                                      [this](const std::optional<ObjectID>& entry) { selectedEntryDidChange(entry); })
        .store(m_cancellables);

    // Runs before the panes get the context, so every selection-aware responder already holds the
    // current selection.
    registerCustomResponders(services.responders, documents);
    m_splitView->setContext(m_context);
    m_toolbarHandler->trackSidebar(m_splitView->sidebar());
    m_toolbarHandler->bindToolbarItems(m_context);
    followDocument();
    synchronizeWindowTitleWithDocumentName();
    m_window->restoreFrame();
}

MainWindowController::~MainWindowController()
{
    closeWindow();
    delete m_window;
}

QWidget* MainWindowController::window() const
{
    return m_window;
}

ConfigFile* MainWindowController::configFile() const
{
    return m_context.document;
}

Responder* MainWindowController::makeWindowResponder()
{
    auto* responder = new Responder(this);
    responder->setObjectName(QStringLiteral("mainWindowResponder"));
    responder->addAction(QStringLiteral("performClose:"), [this](const ActionSender&) { emit closeRequested(this); });
    responder->addAction(QStringLiteral("performMiniaturize:"), [this](const ActionSender&) {
        if (m_window) {
            m_window->showMinimized();
        }
    });
    responder->addAction(
        QStringLiteral("toggleSidebar:"), [this](const ActionSender&) { m_splitView->toggleSidebar(); });
    // A text sent with the command is a search handed to this window; anything else only focuses.
    responder->addAction(QStringLiteral("activateSearchField:"), [this](const ActionSender& sender) {
        const bool isText = sender.value.typeId() == QMetaType::QString;
        m_toolbarHandler->activateSearchField(
            m_window, isText ? std::optional(sender.value.toString()) : std::optional<QString>());
    });
    return responder;
}

void MainWindowController::registerCustomResponders(
    const QList<MainWindowServices::NamedResponderFactory>& factories, DocumentsController* documents)
{
    m_customResponders.append(makeWindowResponder());
    // A factory without a make function, or whose make returns null, adds nothing; the window's
    // own responder is always first.
    for (const MainWindowServices::NamedResponderFactory& entry : factories) {
        if (Responder* responder = entry.make ? entry.make(m_context, this) : nullptr) {
            m_customResponders.append(responder);
        }
    }
    // The document answers last, as the end of the window's chain.
    m_customResponders.append(new DocumentResponder(configFile(), documents, this));
    // Registers the responders in list order, and gives each selection-aware one the current
    // selection at once instead of waiting for the next change.
    for (const QPointer<Responder>& responder : std::as_const(m_customResponders)) {
        m_router->addWindowResponder(responder);
        if (auto* aware = dynamic_cast<SelectedEntryAware*>(responder.data())) {
            aware->setSelectedEntry(configFile(), m_context.selectedEntrySubject->value());
        }
    }
}

void MainWindowController::selectedEntryDidChange(const std::optional<ObjectID>& entry)
{
    // The responders are told before validateActions runs, so their validation reads the new
    // selection.
    for (const QPointer<Responder>& responder : std::as_const(m_customResponders)) {
        if (auto* aware = dynamic_cast<SelectedEntryAware*>(responder.data())) {
            aware->setSelectedEntry(configFile(), entry);
        }
    }
    if (m_router) {
        m_router->validateActions();
    }
    // Resolves the entry from the subject rather than the id passed in; the availability check is
    // sent only for an entry that still exists, and only when the setting is on.
    ConfigEntry* selected = m_context.selectedEntry();
    if (selected && Settings::manager().checkAvailabilityOnLoad()) {
        m_router->send(QStringLiteral("checkAvailability:"), selected->objectID().uriRepresentation());
    }
}

void MainWindowController::followDocument()
{
    ConfigFile* document = configFile();
    // Drops the previous undo connection before connecting the document's current undo manager.
    // Calling it again after a revert therefore leaves one connection, to whichever stack the
    // document has then.
    auto connectUndoStack = [this, document] {
        for (const QMetaObject::Connection& connection : std::as_const(m_undoConnections)) {
            disconnect(connection);
        }
        m_undoConnections.clear();
        if (UndoStack* stack = document->undoManager()) {
            m_undoConnections.append(connect(stack, &UndoStack::changed, m_router, &ActionRouter::validateActions));
        }
    };
    connectUndoStack();
    followReadOnly();
    connect(document, &InMemoryDocument::documentEditedChanged, this, [this](bool edited) {
        if (m_window) {
            m_window->setWindowModified(edited);
        }
        m_router->validateActions();
    });
    // The store is about to be freed: nothing may stay selected in it.
    connect(document, &InMemoryDocument::willRevert, this, [this] { m_context.selectEntry(std::nullopt); });
    // After a revert, the constructor's document steps run again: undo stack, read-only state,
    // title, validation and a new reading.
    connect(document, &InMemoryDocument::didRevert, this, [this, connectUndoStack] {
        connectUndoStack();
        followReadOnly();
        synchronizeWindowTitleWithDocumentName();
        m_router->validateActions();
        prepareReading();
    });
}

void MainWindowController::followReadOnly()
{
    const ConfigFile* document = configFile();
    // A missing document counts as not read-only.
    m_router->setDocumentReadOnly(document && document->isReadOnly());
    m_readOnlyBar->update(document);
    m_toolbarHandler->refreshItems();
}

void MainWindowController::synchronizeWindowTitleWithDocumentName()
{
    if (!m_window) {
        return;
    }
    const ConfigFile* document = configFile();
    const QString path = document ? document->fileURL() : QString();
    // Uses the documents controller's display name when there is no file path. A name equal to
    // config is left out, so a path ending in config gives only the application name, and one
    // ending in work.conf gives the name, a dash and work.conf.
    const QString name = path.isEmpty() ? DocumentsController::displayName(document) : QFileInfo(path).fileName();
    QString title = Bundle::appName();
    if (!name.isEmpty() && name != QLatin1String("config")) {
        title += QStringLiteral(" — ") + name;
    }
    // "[*]" marks where the unsaved mark goes; setWindowModified below sets it for the current
    // state.
    m_window->setWindowTitle(title + QStringLiteral("[*]"));
    m_window->setWindowFilePath(path);
    m_window->setWindowModified(document && document->isDocumentEdited());
}

void MainWindowController::showWindow()
{
    WindowController::showWindow();
    // Revalidates once the window is shown.
    m_router->validateActions();
}

void MainWindowController::prepareReading()
{
    // A document that is read-only, or that is not a ConfigFile, is not asked to prepare reading.
    if (const auto* document = qobject_cast<const ConfigFile*>(this->document()); document && !document->isReadOnly()) {
        document->prepareReading();
    }
}

void MainWindowController::windowWillClose()
{
    // The toolbar bindings and the selection subscription are dropped even when the window is
    // already gone; only saving the frame and the split state needs the window.
    m_toolbarHandler->unbindToolbarItems();
    m_cancellables.clear();
    if (!m_window) {
        return;
    }
    m_window->saveFrame();
    m_splitView->saveSplitState();
    // The keys manager belongs to the main window and does not outlive it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Skips this window itself and closes only the windows identified as the keys manager.
        if (widget != m_window && InterfaceIdentifier::of(widget) == InterfaceIdentifier::keysManagerWindow) {
            widget->close();
        }
    }
}
