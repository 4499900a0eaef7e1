#pragma once

struct ApplicationServices;

// Makes configuration documents open in a main window (MainWindowController) with the main window's
// services as they are when the window is made. Called once at start-up, before the documents
// controller is made.
namespace MainWindowInstaller {

void install(ApplicationServices& services);

} // namespace MainWindowInstaller
