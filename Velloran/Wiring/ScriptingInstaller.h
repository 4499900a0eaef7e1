#pragma once

class AppDelegate;
class DocumentsController;

// Puts scripting and ssh:// URL handling into the application: the scripting object on the session
// bus (when the application owns its bus name), the documents it works on, and the URL handler.
// Called once at start-up.
namespace ScriptingInstaller {

void install(AppDelegate& delegate, DocumentsController& documents, bool onSessionBus);

} // namespace ScriptingInstaller
