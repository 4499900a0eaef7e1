#pragma once

class AppDelegate;
class DocumentsController;
struct ApplicationServices;

// Puts the shell services into the application: the tray menu (made now, so that it sees the first
// configuration read), the application-wide tray commands and link commands, and the Ctrl+digit keys
// of every main window. Called once at start-up, before the first document opens; what it makes lives
// as long as the delegate.
namespace ShellServicesInstaller {

void install(AppDelegate& delegate, DocumentsController& documents, ApplicationServices& services);

} // namespace ShellServicesInstaller
