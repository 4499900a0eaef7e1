#pragma once

class ActionRouter;
class CreateEntryResponder;
class EntryActionsMenuResponder;
class QMenu;
class QMenuBar;
class QWidget;
struct SidebarServices;

// The menus of entries, built from the window's commands (each item is the window's action of its
// selector and identifier, so the window's responders enable, retitle and hide it): the row menus of
// hosts and groups, the shortcut menu, the "Create" menu with its template items, the entry actions
// with the identity-file submenus, and the share menu. The host row menu and the entry actions hold
// the tags item and the host row menu the application options and the identity keys, as the services
// given make them. Items whose command has a shortcut show it from
// the menu bar, where the shortcut lives.
namespace EntryMenus {

QMenu* entryContextMenu(ActionRouter& router, const SidebarServices& services, QWidget* parent);
QMenu* groupContextMenu(ActionRouter& router, QWidget* parent);
// "None", then Ctrl+1 … Ctrl+9 and Ctrl+0; each item sends setShortcut: with its number (-1: none).
QMenu* shortcutMenu(ActionRouter& router, QWidget* parent);
// "New Host", "New Group", "Import SSH Command…", "Include Configuration…", then the templates.
QMenu* createEntryMenu(ActionRouter& router, const CreateEntryResponder* responder, QWidget* parent);
QMenu* entryActionsMenu(ActionRouter& router, const SidebarServices& services, QWidget* parent);
QMenu* shareMenu(ActionRouter& router, QWidget* parent);

// Adds to the window's Host menu the entry commands the menu bar does not have yet: automatic sort,
// enable and disable all hosts of a group, copy of the configuration text, and the shortcut, key and
// share submenus. Adding twice adds nothing.
void installMenuBarItems(ActionRouter& router, QMenuBar* menuBar);

} // namespace EntryMenus
