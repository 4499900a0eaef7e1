#pragma once

class DocumentsController;

// Registers the window of known_hosts documents (KnownHostsWindowController) with the documents
// controller. Called once at start-up, before the first document opens.
namespace KnownHostsInstaller {

void install(DocumentsController* documents);

} // namespace KnownHostsInstaller
