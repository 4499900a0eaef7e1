#pragma once

#include "Settings/SettingsTabViewController.h"

#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QCheckBox;
class QLabel;
class QTimer;

// The General pane: the tray icon, launch at login and the availability check on selection. The
// boxes write the settings; while the pane exists it follows two of them: the tray icon is made or
// removed at once, and the launch-at-login entry is written or removed. Main thread only.
//
// The tray box is usable only while the desktop shows a tray. A tray can come and go at any time and
// Qt says nothing when it does, so the pane asks again every trayWatchInterval while it is shown.
//
// The launch-at-login box shows whether the autostart entry exists, not what the setting says: the
// entry can fail to be written, or be removed by hand. When writing or removing fails, the pane says
// why and puts the setting and the box back to the entry's real state.
class GeneralSettingsViewController : public QWidget, public SettingsTabViewController {
    Q_OBJECT

public:
    // Makes or removes the application's tray icon as the box switches it.
    using TrayIconSwitch = std::function<void(bool shown)>;

    struct Environment {
        // The program the launch-at-login entry starts.
        QString applicationPath;
        // Whether the desktop has a tray to put the icon in now.
        std::function<bool()> trayAvailable = [] { return true; };
        // None: the box only writes the setting.
        TrayIconSwitch showTrayIcon = {};
    };
    static constexpr std::chrono::milliseconds trayWatchInterval { 1000 };

    // The running program and the desktop's tray; the application's tray icon is switched by
    // `showTrayIcon`.
    static Environment currentEnvironment(TrayIconSwitch showTrayIcon);

    explicit GeneralSettingsViewController(Environment environment, QWidget* parent = nullptr);
    ~GeneralSettingsViewController() override;

    QWidget* initialFirstResponder() const override;

    QCheckBox* menuBarIconCheckbox() const { return m_menuBarIcon; }
    QLabel* menuBarIconExplanation() const { return m_menuBarIconExplanation; }
    QCheckBox* launchAtLoginCheckbox() const { return m_launchAtLogin; }
    QCheckBox* checkAvailabilityCheckbox() const { return m_checkAvailability; }
    // Why the last change of launch at login failed; hidden while there is nothing to say.
    QLabel* launchAtLoginError() const { return m_launchError; }

    // Reads the autostart entry again and shows its state (the setting follows it).
    void refreshLaunchAtLogin();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Asks whether a tray shows now and sets the tray box and its explanation from the answer.
    void updateTrayAvailability();
    void showTrayAvailability();
    void updateMenuBarIcon(bool on);
    void updateLaunchAtLogin(bool on);
    // Puts the setting and the box to the entry's real state without writing the entry.
    void showLaunchAtLoginState(bool enabled);

    Environment m_environment;
    QCheckBox* m_menuBarIcon = nullptr;
    QLabel* m_menuBarIconExplanation = nullptr;
    QTimer* m_trayWatch = nullptr;
    bool m_trayAvailable = false;
    QCheckBox* m_launchAtLogin = nullptr;
    QLabel* m_launchError = nullptr;
    QCheckBox* m_checkAvailability = nullptr;
    QList<QMetaObject::Connection> m_observers;
    // Set while the pane itself writes the setting, so that its own write is not taken as a request.
    bool m_applyingState = false;
};
