#pragma once

class QObject;
struct ApplicationServices;

// Puts the keys manager into the application: its window behind "openKeysManager:", the keys of the
// "Add Identity Key" menus of the sidebar and of the add-option menu, and the key-pair sheet the
// options open for an entry. Called once at start-up, after the connector's installer (its ssh-copy-id
// runner goes into the keys manager) and before the first window is made.
namespace KeysManagerInstaller {

void install(QObject* parent, ApplicationServices& services);

} // namespace KeysManagerInstaller
