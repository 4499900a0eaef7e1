#pragma once

struct ApplicationServices;

// Lets the other windows reach the host connector and each other: the known_hosts editor's connect
// items, the keys manager's ssh-copy-id runs and the terminal application its command sheet starts,
// the terminal and tags menus of the options, the tags and application-options items of the entry
// menus, the availability checks of each main window, and the connection-command editor of the SSH
// settings. Called once at start-up.
namespace ConnectInstaller {

void install(ApplicationServices& services);

} // namespace ConnectInstaller
