#pragma once

class QObject;
class SettingsResponder;
struct ApplicationServices;

// Puts the settings window behind "showPreferencesWindow:": makes the responder and adds it to the
// application's responders (once); returns the one there is.
namespace SettingsInstaller {

SettingsResponder* install(QObject* parent, const ApplicationServices& services);

} // namespace SettingsInstaller
