#pragma once

struct ApplicationServices;

// Puts the options editor into the application: the options view of the detail pane, the option
// responders of every main window and the authentication sheet of the sidebar's commands. Called
// once at start-up, before the first window is made (beside SidebarInstaller::install()).
namespace OptionsInstaller {

void install(ApplicationServices& services);

} // namespace OptionsInstaller
