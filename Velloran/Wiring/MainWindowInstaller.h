#pragma once

class DocumentsController;

// Registers the main window of configuration documents (MainWindowController) with the documents
// controller. Called once at start-up, before the first document opens.
namespace MainWindowInstaller {

void install(DocumentsController* documents);

} // namespace MainWindowInstaller
