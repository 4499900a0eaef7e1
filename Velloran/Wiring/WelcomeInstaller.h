#pragma once

class AppDelegate;

// Plugs the first-run welcome window, the What's New window and the about command ("showAboutWindow:",
// an application command) into the application object. Called once at start-up, before
// applicationDidFinishLaunching().
namespace WelcomeInstaller {

void install(AppDelegate& delegate);

} // namespace WelcomeInstaller
