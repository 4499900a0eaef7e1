#pragma once

#include "App/Responder.h"
#include "Settings/GeneralSettingsViewController.h"
#include "Settings/SSHSettingsViewController.h"

#include <QPointer>

#include <functional>

class SettingsViewController;

// The application-wide answer to "showPreferencesWindow:" (Ctrl+,): one settings window, made on
// first use and brought to the front again afterwards with the pane it last showed.
class SettingsResponder : public Responder {
    Q_OBJECT

public:
    // editCommand: the connection-command editor of the SSH pane; showTrayIcon: switches the
    // application's tray icon from the General pane.
    SettingsResponder(SSHSettingsViewController::CommandEditor editCommand,
        GeneralSettingsViewController::TrayIconSwitch showTrayIcon, QObject* parent = nullptr);
    ~SettingsResponder() override;

    SettingsViewController* showPreferencesWindow();
    SettingsViewController* currentWindow() const;

    // Makes the window; SettingsViewController::create() unless tests set another.
    std::function<SettingsViewController*()> windowFactory;

private:
    QPointer<SettingsViewController> m_window;
    SSHSettingsViewController::CommandEditor m_editCommand;
    GeneralSettingsViewController::TrayIconSwitch m_showTrayIcon;
};
