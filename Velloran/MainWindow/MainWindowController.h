#pragma once

#include "App/WindowController.h"
#include "MainWindow/MainWindowContext.h"
#include "MainWindow/MainWindowServices.h"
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
// The window's responders, its tree controller, its panes and its toolbar's menus come from other
// parts of the program, through the services it is made with.
class MainWindowController : public WindowController {
    Q_OBJECT

public:
    MainWindowController(ConfigFile& document, DocumentsController* documents, const MainWindowServices& services = {});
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
    // The window's own responders and those of the services' factories, in asking order.
    const QList<QPointer<Responder>>& customResponders() const { return m_customResponders; }

    void showWindow() override;
    // The title is the application's name, followed by the file's name unless the file is "config";
    // the window represents the file.
    void synchronizeWindowTitleWithDocumentName();
    void selectedEntryDidChange(const std::optional<ObjectID>& entry);

protected:
    void windowWillClose() override;

private:
    void registerCustomResponders(
        const QList<MainWindowServices::NamedResponderFactory>& factories, DocumentsController* documents);
    Responder* makeWindowResponder();
    void followDocument();
    // A document that could not be read takes no edit: the commands that change it are off and the
    // bar says why.
    void followReadOnly();
    // Has the document begin ssh's reading of its files, so that the first edit finds it made.
    void prepareReading();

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
