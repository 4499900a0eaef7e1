/*
 * Fills the application services with what the sidebar and detail pane need: the icon picker
 * popup, the connect and terminal-run callbacks, the tree, sidebar and detail view factories, two
 * toolbar menus and four window responders. Connections and commands go through
 * services.connector, captured by reference, so the services must outlive every window.
 */
#include "Wiring/SidebarInstaller.h"

#include "App/ActionRouter.h"
#include "Connect/HostConnector.h"
#include "Detail/ConfigEntryDetailView.h"
#include "Icons/IconsCollectionProvider.h"
#include "Icons/IconsCollectionView.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "Sidebar/CreateEntryResponder.h"
#include "Sidebar/EntryActionsMenuResponder.h"
#include "Sidebar/EntryMenus.h"
#include "Sidebar/SelectedEntryActionsResponder.h"
#include "Sidebar/SidebarView.h"
#include "Sidebar/SortResponder.h"
#include "Wiring/ApplicationServices.h"

#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Shows a popup frame under the anchor's bottom-left corner holding an icon view. A pick first
// closes the popup, which deletes itself on close, and then hands the icon to chosen.
void showIconPicker(QWidget* anchor, bool forGroup, std::function<void(const std::optional<QString>&)> chosen)
{
    auto* popup = new QFrame(anchor, Qt::Popup);
    popup->setObjectName(QStringLiteral("iconPickerPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(4, 4, 4, 4);
    // The callback reaches the popup only through this QPointer, so a popup that was already
    // closed and deleted is never touched.
    QPointer<QFrame> guarded(popup);
    auto* picker = new IconsCollectionView(
        IconsCollectionProvider::defaultProvider(),
        [guarded, chosen](const std::optional<QString>& icon) {
            if (guarded) {
                guarded->close();
            }
            chosen(icon);
        },
        forGroup, popup);
    layout->addWidget(picker);
    // The width is the picker's preferred width plus the 4-pixel margins on both sides (4 + 4 =
    // 8); the height is fixed at 400.
    popup->resize(picker->sizeHint().width() + 8, 400);
    popup->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    popup->show();
}

} // namespace

void SidebarInstaller::install(ApplicationServices& services)
{
    services.detail.iconPicker = showIconPicker;
    services.sidebar.connector = [&services](const ConfigEntry& entry, bool newWindow) {
        services.connector.open(HostConnection(entry), newWindow);
    };
    // ssh-copy-id of the entry actions and of an identity option run alike.
    services.sidebar.terminalRunner = [&services](const QString& commandLine, const QString& alias) {
        services.connector.runCommand(commandLine, alias);
    };
    // Copies the runner set just above, so this line must stay after that assignment; the options
    // and the sidebar then run commands alike.
    services.options.terminalRunner = services.sidebar.terminalRunner;
    services.mainWindow.treeController
        = [](ConfigFile& document, const MainWindowContext&, QObject* parent) -> QObject* {
        return new ConfigEntryTreeController(&document, parent);
    };
    services.mainWindow.sidebar = [&services](QWidget* parent) -> QWidget* {
        auto* sidebar = new SidebarView(parent);
        ActionRouter* router = ActionRouter::forWindow(parent);
        if (router) {
            if (auto* window = qobject_cast<QMainWindow*>(parent->window())) {
                EntryMenus::installMenuBarItems(*router, window->menuBar());
            }
        }
        QPointer<ActionRouter> guarded(router);
        QPointer<QMenu> entryMenu;
        QPointer<QMenu> groupMenu;
        // The lambda is mutable so that the cached menus persist between calls. It copies
        // services.sidebar as it is when the sidebar is made, so later changes to it never reach
        // this sidebar's entry menu.
        sidebar->menuProvider = [guarded, entryMenu, groupMenu, menus = services.sidebar](
                                    ConfigEntry* entry, QWidget* owner) mutable -> QMenu* {
            // Gives no menu for a gone router, no entry, or an entry with the global feature.
            if (!guarded || !entry || entry->hasFeature(ConfigEntryFeature::global)) {
                return nullptr;
            }
            // Each menu is made once per sidebar and reused.
            if (entry->isGroup()) {
                // A deleted menu resets its QPointer, so the menu is made again on the next
                // request.
                if (!groupMenu) {
                    groupMenu = EntryMenus::groupContextMenu(*guarded, owner);
                }
                return groupMenu;
            }
            if (!entryMenu) {
                entryMenu = EntryMenus::entryContextMenu(*guarded, menus, owner);
            }
            return entryMenu;
        };
        return sidebar;
    };
    services.mainWindow.detail
        = [&services](QWidget* parent) -> QWidget* { return new ConfigEntryDetailView(services.detail, parent); };
    services.mainWindow.toolbarMenus.insert(QStringLiteral("addHost"), [](ActionRouter& router, QWidget* parent) {
        // The responder is the router's target for "createEntry:"; the cast gives null when that
        // target is not a CreateEntryResponder.
        return EntryMenus::createEntryMenu(
            router, qobject_cast<CreateEntryResponder*>(router.target(QStringLiteral("createEntry:"))), parent);
    });
    services.mainWindow.toolbarMenus.insert(
        QStringLiteral("moreActions"), [&services](ActionRouter& router, QWidget* parent) {
            return EntryMenus::entryActionsMenu(router, services.sidebar, parent);
        });
    services.mainWindow.addResponder(
        QStringLiteral("createEntryResponder"), [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new CreateEntryResponder(context.document, parent);
        });
    services.mainWindow.addResponder(
        QStringLiteral("sortResponder"), [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new SortResponder(context.document, parent);
        });
    services.mainWindow.addResponder(QStringLiteral("selectedEntryActionsResponder"),
        [&services](const MainWindowContext& context, QObject* parent) -> Responder* {
            // The sidebar callbacks are read when the window is made, so one set by another
            // installer, such as the authentication presenter, only needs to be in place by then.
            return new SelectedEntryActionsResponder(context.document, services.sidebar.connector,
                services.sidebar.authenticationPresenter, services.sidebar.knownHostsOpener, parent);
        });
    services.mainWindow.addResponder(QStringLiteral("entryActionsMenuResponder"),
        [&services](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new EntryActionsMenuResponder(context.document, services.sidebar.terminalRunner, parent);
        });
}
