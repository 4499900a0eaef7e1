#pragma once

#include "Scripting/Scriptable.h"

class AppDelegate;
class DocumentsController;
class HostConnector;

// Puts scripting and ssh:// URL handling into the application: the scripting object on the session
// bus (when the application owns its bus name), the documents it works on, and the URL handler.
// Called once at start-up.
namespace ScriptingInstaller {

// What scripts, handed-in URLs and search results act on: the application's open configurations, or
// its main one opened hidden; their connections open through the connector.
Scriptable scriptable(AppDelegate& delegate, DocumentsController& documents, HostConnector& connector);

void install(AppDelegate& delegate, DocumentsController& documents, HostConnector& connector, bool onSessionBus);

} // namespace ScriptingInstaller
