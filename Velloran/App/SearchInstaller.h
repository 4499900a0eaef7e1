#pragma once

class AppDelegate;
class DocumentsController;

// Puts the desktop search into the application: the index of the configuration's hosts and, when the
// application owns its bus name, the search provider on the session bus. Called once at start-up,
// before any document is opened, so that the first reading of the configuration fills the index.
namespace SearchInstaller {

void install(AppDelegate& delegate, DocumentsController& documents, bool onSessionBus);

} // namespace SearchInstaller
