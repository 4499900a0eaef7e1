/*
 * Plugs the sidebar into the main window by registering factories with MainWindowController and
 * MainSplitViewController: the tree controller, the sidebar view, the detail view and four
 * responders keyed by name. install only records these callables; each runs later, when a window
 * builds its parts. The sidebar factory also adds the entry menu-bar items to the window. It also
 * gives the sidebar a menu provider that builds row context menus from the window's action router.
 */
#include "Sidebar/SidebarInstaller.h"

#include "App/ActionRouter.h"
#include "Detail/ConfigEntryDetailView.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "Sidebar/CreateEntryResponder.h"
#include "Sidebar/EntryActionsMenuResponder.h"
#include "Sidebar/EntryMenus.h"
#include "Sidebar/SelectedEntryActionsResponder.h"
#include "Sidebar/SidebarView.h"
#include "Sidebar/SortResponder.h"

#include "VelloranCore/Model/ConfigEntry.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

void SidebarInstaller::install()
{
    MainWindowController::setTreeControllerFactory(
        [](ConfigFile& document, const MainWindowContext&, QObject* parent) -> QObject* {
            return new ConfigEntryTreeController(&document, parent);
        });
    MainSplitViewController::setSidebarFactory([](QWidget* parent) -> QWidget* {
        auto* sidebar = new SidebarView(parent);
        // Menu-bar items are added only when the parent has an action router and its top-level
        // window is a QMainWindow.
        ActionRouter* router = ActionRouter::forWindow(parent);
        if (router) {
            if (auto* window = qobject_cast<QMainWindow*>(parent->window())) {
                EntryMenus::installMenuBarItems(*router, window->menuBar());
            }
        }
        QPointer<ActionRouter> guarded(router);
        QPointer<QMenu> entryMenu;
        QPointer<QMenu> groupMenu;
        // The menu pointers are captured by value into a mutable lambda, so they persist between
        // calls to this sidebar's provider. As QPointers they turn null if a menu is destroyed,
        // and that menu is then built again. Global entries, a missing entry and a router that has
        // gone get no menu.
        sidebar->menuProvider = [guarded, entryMenu, groupMenu](ConfigEntry* entry, QWidget* owner) mutable -> QMenu* {
            if (!guarded || !entry || entry->hasFeature(ConfigEntryFeature::global)) {
                return nullptr;
            }
            // Each menu is made once per sidebar and reused.
            if (entry->isGroup()) {
                if (!groupMenu) {
                    groupMenu = EntryMenus::groupContextMenu(*guarded, owner);
                }
                return groupMenu;
            }
            if (!entryMenu) {
                entryMenu = EntryMenus::entryContextMenu(*guarded, owner);
            }
            return entryMenu;
        };
        return sidebar;
    });
    MainSplitViewController::setDetailFactory(
        [](QWidget* parent) -> QWidget* { return new ConfigEntryDetailView(parent); });
    MainWindowController::registerResponderFactory(
        QStringLiteral("createEntryResponder"), [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new CreateEntryResponder(context.document, parent);
        });
    MainWindowController::registerResponderFactory(
        QStringLiteral("sortResponder"), [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new SortResponder(context.document, parent);
        });
    MainWindowController::registerResponderFactory(QStringLiteral("selectedEntryActionsResponder"),
        [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new SelectedEntryActionsResponder(context.document, parent);
        });
    MainWindowController::registerResponderFactory(QStringLiteral("entryActionsMenuResponder"),
        [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new EntryActionsMenuResponder(context.document, parent);
        });
}
