#pragma once

#include "App/DocumentsController.h"
#include "Connect/HostConnector.h"
#include "Detail/DetailServices.h"
#include "KeysManager/SshCopyIdLauncher.h"
#include "KnownHosts/KnownHostsViewController.h"
#include "MainWindow/MainWindowServices.h"
#include "MainWindow/SidebarServices.h"
#include "Options/OptionsServices.h"
#include "Settings/GeneralSettingsViewController.h"
#include "Settings/SSHSettingsViewController.h"

#include <QPointer>

// What the parts of the program are handed of each other: the installers fill it at start-up, before
// the first document opens, and the factories in it read it when they make a window or a pane. It
// outlives every window: the program's main() holds it, as does each test that starts the application.
struct ApplicationServices {
    // Every connection and command the program runs in a terminal goes through it; the connector's
    // installer gives it the windows' services.
    HostConnector connector;
    // The application's documents controller, once it is made; none before.
    QPointer<DocumentsController> documents;
    // The application's open configurations, the main one first (connections run ssh with the file of
    // theirs, the keys manager and the tags manager work on them); none before the documents
    // controller is made.
    std::function<QList<ConfigFile*>()> configurations;
    // Handed to the documents controller when it is made.
    DocumentsController::WindowControllerFactories windowControllers;
    MainWindowServices mainWindow;
    DetailServices detail;
    SidebarServices sidebar;
    OptionsServices options;
    // Connects to the hosts of the known_hosts window.
    KnownHostsViewController::Connector knownHostsConnector;
    // Shows a host of the known_hosts window in the main configuration's window.
    KnownHostsViewController::MainEditor knownHostsMainEditor;
    // Runs the keys manager's ssh-copy-id commands in a terminal.
    SshCopyIdLauncher::Runner sshCopyId;
    // Starts the terminal application, for an ssh-copy-id command the user copies when none runs it.
    SshCopyIdLauncher::TerminalStarter startTerminal;
    // Edits a connection command from the SSH settings.
    SSHSettingsViewController::CommandEditor connectionCommandEditor;
    // Makes or removes the application's tray icon as the General settings switch it.
    GeneralSettingsViewController::TrayIconSwitch showTrayIcon;
};
