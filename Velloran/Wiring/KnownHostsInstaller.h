#pragma once

struct ApplicationServices;

// Makes known_hosts documents open in their window (KnownHostsWindowController). Called once at
// start-up, before the documents controller is made.
namespace KnownHostsInstaller {

void install(ApplicationServices& services);

} // namespace KnownHostsInstaller
