/*
 * Registers the "showPreferencesWindow:" action. The window is created on the first request and
 * shown again on each later request; m_window is a QPointer that goes null if the window is
 * destroyed, and a new window is then made.
 */
#include "Settings/SettingsResponder.h"

#include "App/ActionRouter.h"
#include "App/WindowPlacement.h"
#include "Settings/SettingsViewController.h"

SettingsResponder::SettingsResponder(SSHSettingsViewController::CommandEditor editCommand,
    GeneralSettingsViewController::TrayIconSwitch showTrayIcon, QObject* parent)
    : Responder(parent)
    , m_editCommand(std::move(editCommand))
    , m_showTrayIcon(std::move(showTrayIcon))
{
    setObjectName(QStringLiteral("settingsApplicationResponder"));
    addAction(QStringLiteral("showPreferencesWindow:"), [this](const ActionSender&) { showPreferencesWindow(); });
}

SettingsResponder::~SettingsResponder()
{
    // Deleting a null QPointer does nothing, so this is correct whether or not the window still
    // exists.
    delete m_window;
}

SettingsViewController* SettingsResponder::currentWindow() const
{
    return m_window;
}

SettingsViewController* SettingsResponder::showPreferencesWindow()
{
    if (!m_window) {
        // A test factory, when set, replaces create(). The stored editor and tray switch reach
        // only windows made by create().
        m_window = windowFactory ? windowFactory() : SettingsViewController::create(m_editCommand, m_showTrayIcon);
        // Centred only when created; later shows keep the window where the user left it.
        WindowPlacement::centre(m_window, WindowPlacement::anchorWindow(m_window));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}
