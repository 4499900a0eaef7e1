#pragma once

#include "App/AppDelegate.h"
#include "App/DocumentsController.h"

#include <memory>

struct ApplicationServices;

// The application's one documents controller and one application object, as the wiring made them;
// the delegate is destroyed before the documents controller it works on.
struct Application {
    std::unique_ptr<DocumentsController> documents;
    std::unique_ptr<AppDelegate> delegate;
};

// Starts the application's parts in the one order they depend on one another: the program, its tests,
// the gallery and the benches all start it here.
namespace ApplicationInstaller {

// Runs every concern's installer: first those that fill what the windows are made with (the main
// window, the known_hosts window, the sidebar and detail pane, the options, the tags, then the
// connector, which hands the others' services on), then make(), then those that plug into the
// application object (the keys manager, the settings, the welcome, scripting and ssh:// URLs, the
// shell services and the desktop search, whose provider SearchInstaller::prepare() made before).
// Called once, before applicationWillFinishLaunching(); `services` outlives what it returns.
// onSessionBus: the application owns its bus name, so scripting and search are served on it.
Application install(ApplicationServices& services, bool onSessionBus);

// The documents controller, with the window factories `services` holds, and the application object
// on it, each handed to what the windows ask of them (the open configurations, the main window for
// a known host, the known_hosts window for an entry, the tray icon for the settings). Part of
// install(); alone for tests that install only some concerns.
Application make(ApplicationServices& services);

} // namespace ApplicationInstaller
