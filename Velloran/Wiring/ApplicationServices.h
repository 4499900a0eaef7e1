#pragma once

#include "App/DocumentsController.h"
#include "Connect/HostConnector.h"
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
    // Every connection and command the program runs in a terminal goes through it; the connector's
    // installer gives it the windows' services.
    HostConnector connector;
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
    // Starts the terminal application, for an ssh-copy-id command the user copies when none runs it.
    SshCopyIdLauncher::TerminalStarter startTerminal;
    // Edits a connection command from the SSH settings.
    SSHSettingsViewController::CommandEditor connectionCommandEditor;
};
