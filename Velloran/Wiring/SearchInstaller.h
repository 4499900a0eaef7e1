#pragma once

class AppDelegate;
class DocumentsController;
class HostConnector;

// Puts the desktop search into the application: the index of the configuration's hosts and the search
// provider on the session bus.
namespace SearchInstaller {

// Makes the index and puts the provider on the session bus (when there is one). Called once at
// start-up before the application takes its bus name: a search that starts the application is
// delivered as soon as the name is taken, and must find the provider there. Its calls are served
// once the event loop runs.
void prepare();

// Connects the provider to the application, or takes it away again when the application does not
// own its bus name. Called once at start-up after prepare(), before any document is opened, so that
// the first reading of the configuration fills the index. A search result opens through the connector.
void install(AppDelegate& delegate, DocumentsController& documents, HostConnector& connector, bool onSessionBus);

} // namespace SearchInstaller
