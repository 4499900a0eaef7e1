#pragma once

// Lets the other windows reach the host connector: the known_hosts editor's connect items and the
// keys manager's ssh-copy-id runs. Called once at start-up.
namespace ConnectInstaller {

void install();

} // namespace ConnectInstaller
