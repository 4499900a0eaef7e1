#pragma once

struct ApplicationServices;

// Installs the sidebar, the detail pane, the entry tree of each main window and the window responders
// of entries (creating, sorting, the actions on the selected entry, the key submenus) into the main
// window's factories. Called once at start-up, before the first window is made.
namespace SidebarInstaller {

void install(ApplicationServices& services);

} // namespace SidebarInstaller
