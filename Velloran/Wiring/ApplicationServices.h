#pragma once

#include "App/DocumentsController.h"
#include "Detail/DetailServices.h"
#include "KeysManager/SshCopyIdLauncher.h"
#include "KnownHosts/KnownHostsViewController.h"
#include "MainWindow/MainWindowServices.h"
#include "MainWindow/SidebarServices.h"
#include "Options/OptionsServices.h"
#include "Settings/SSHSettingsViewController.h"

// What the parts of the program are handed of each other: the installers fill it at start-up, before
// the first document opens, and the factories in it read it when they make a window or a pane. It
// outlives every window: the program's main() holds it, as does each test that starts the application.
struct ApplicationServices {
    // Handed to the documents controller when it is made.
    DocumentsController::WindowControllerFactories windowControllers;
    MainWindowServices mainWindow;
    DetailServices detail;
    SidebarServices sidebar;
    OptionsServices options;
    // Connects to the hosts of the known_hosts window.
    KnownHostsViewController::Connector knownHostsConnector;
    // Runs the keys manager's ssh-copy-id commands in a terminal.
    SshCopyIdLauncher::Runner sshCopyId;
    // Edits a connection command from the SSH settings.
    SSHSettingsViewController::CommandEditor connectionCommandEditor;
};
