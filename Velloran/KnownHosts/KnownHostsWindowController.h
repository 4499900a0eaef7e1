#pragma once

#include "App/WindowController.h"
#include "KnownHosts/KnownHostsViewController.h"

#include <QPointer>

#include <optional>

class ActionRouter;
class DocumentsController;
class KnownHostsFile;
class KnownHostsToolbarHandler;
class Window;

// The window of a known_hosts document: titled "Known Hosts" whatever the file is called, at least
// 600 × 300, its frame kept under "KnownHosts", with the toolbar of KnownHostsToolbarHandler, the
// application's menu bar and the table of KnownHostsViewController. Save, revert, undo and redo act
// on the document; closing goes through the documents controller, which asks about unsaved edits.
class KnownHostsWindowController : public WindowController {
    Q_OBJECT

public:
    // Focuses the search field of a known_hosts window and searches for the text when one is given;
    // does nothing for another kind of controller. Fits AppDelegate::knownHostsSearchActivator.
    static void activateSearchField(QObject* windowController, const std::optional<QString>& text);

    // connector: opens the connections of the table's connect items; mainEditor: shows a line's host
    // in the main configuration's window.
    KnownHostsWindowController(KnownHostsFile& document, DocumentsController* documents,
        KnownHostsViewController::Connector connector, KnownHostsViewController::MainEditor mainEditor = {});
    ~KnownHostsWindowController() override;

    QWidget* window() const override;
    KnownHostsViewController* viewController() const { return m_viewController; }
    KnownHostsToolbarHandler* toolbarHandler() const { return m_toolbarHandler; }
    ActionRouter* router() const { return m_router; }

protected:
    void windowWillClose() override;

private:
    QPointer<Window> m_window;
    KnownHostsToolbarHandler* m_toolbarHandler;
    KnownHostsViewController* m_viewController = nullptr;
    ActionRouter* m_router = nullptr;
};

// The window controller of a known_hosts document, for the documents controller's factory.
WindowController* KnownHostsWindow(KnownHostsFile& document, DocumentsController* documents,
    KnownHostsViewController::Connector connector, KnownHostsViewController::MainEditor mainEditor);
