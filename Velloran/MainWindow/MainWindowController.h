#pragma once

#include "App/WindowController.h"
#include "MainWindow/MainWindowContext.h"
#include "MainWindow/Window.h"

#include "Platform/Foundation/AnyCancellable.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class ActionRouter;
class ConfigFile;
class DocumentsController;
class MainSplitViewController;
class MainWindowToolbarHandler;
class ReadOnlyBar;
class Responder;

// The controller of the main window of one configuration document. It makes the window's context
// (document, tree controller, selected-entry subject), hands it to the split view and its panes, puts
// the window's responders into the window's command routing and keeps every responder that acts on
// the selected entry told of the selection, gives the window its toolbar, titles the window after the
// application and its file, and drops its subscriptions when the window closes.
//
// The window's responders and its tree controller come from other parts of the program, which
// register factories for them at start-up (before the first window is made).
class MainWindowController : public WindowController {
    Q_OBJECT

public:
    // Makes one window responder; the parent owns it. A responder that is also SelectedEntryAware is
    // told every selection.
    using ResponderFactory = std::function<Responder*(const MainWindowContext& context, QObject* parent)>;
    // Responders are made for each new window in the order their factories were registered; a
    // factory registered again under the same name replaces the earlier one.
    static void registerResponderFactory(const QString& name, ResponderFactory factory);
    // Makes the tree controller of the sidebar for a window's document.
    using TreeControllerFactory
        = std::function<QObject*(ConfigFile& document, const MainWindowContext& context, QObject* parent)>;
    static void setTreeControllerFactory(TreeControllerFactory factory);

    MainWindowController(ConfigFile& document, DocumentsController* documents);
    ~MainWindowController() override;

    QWidget* window() const override;
    Window* mainWindow() const { return m_window; }
    MainSplitViewController* splitView() const { return m_splitView; }
    MainWindowToolbarHandler* toolbarHandler() const { return m_toolbarHandler; }
    // Shown while the document is read-only.
    ReadOnlyBar* readOnlyBar() const { return m_readOnlyBar; }
    ConfigFile* configFile() const;
    ActionRouter* router() const { return m_router; }
    const MainWindowContext& mainContext() const { return m_context; }
    // The window's own responders and those of the registered factories, in asking order.
    const QList<QPointer<Responder>>& customResponders() const { return m_customResponders; }

    void showWindow() override;
    // The title is the application's name, followed by the file's name unless the file is "config";
    // the window represents the file.
    void synchronizeWindowTitleWithDocumentName();
    void selectedEntryDidChange(const std::optional<ObjectID>& entry);

protected:
    void windowWillClose() override;

private:
    void registerCustomResponders(DocumentsController* documents);
    Responder* makeWindowResponder();
    void followDocument();
    // A document that could not be read takes no edit: the commands that change it are off and the
    // bar says why.
    void followReadOnly();

    QPointer<Window> m_window;
    MainSplitViewController* m_splitView = nullptr;
    MainWindowToolbarHandler* m_toolbarHandler = nullptr;
    ReadOnlyBar* m_readOnlyBar = nullptr;
    ActionRouter* m_router = nullptr;
    MainWindowContext m_context;
    QList<QPointer<Responder>> m_customResponders;
    std::vector<AnyCancellable> m_cancellables;
    QList<QMetaObject::Connection> m_undoConnections;
};
