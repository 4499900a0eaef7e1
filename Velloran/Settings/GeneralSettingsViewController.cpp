/*
 * Builds the general settings pane: three checkboxes bound to Settings, a hidden error row for
 * launch-at-login failures, and a timer that polls for a system tray while the pane is shown.
 * Clicks only write Settings; the change signals of Settings then drive the boxes, switch the tray
 * icon through the environment's hook and write the login item. For launch at login the login item
 * itself decides: after each write or refresh it is read back, and both the setting and the box
 * are set to what it says. m_applyingState keeps that write-back from starting another write. The
 * Environment supplies the executable path, the tray probe and the icon switch, so each of them
 * can be replaced.
 */
#include "Settings/GeneralSettingsViewController.h"

#include "Components/ImageSymbol.h"
#include "Settings/SettingsLayout.h"

#include "Platform/System/LoginItem.h"
#include "VelloranCore/Foundation/Settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

GeneralSettingsViewController::Environment GeneralSettingsViewController::currentEnvironment(
    TrayIconSwitch showTrayIcon)
{
    return { QCoreApplication::applicationFilePath(), [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
        std::move(showTrayIcon) };
}

GeneralSettingsViewController::GeneralSettingsViewController(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("generalSettingsPane"));
    QVBoxLayout* layout = SettingsLayout::paneLayout(this);
    Settings& settings = Settings::manager();

    // An empty probe is replaced by one that reports no tray, so every later call has a function
    // to run.
    if (!m_environment.trayAvailable) {
        m_environment.trayAvailable = [] { return false; };
    }
    m_menuBarIcon = SettingsLayout::checkWithExplanation(
        layout, QStringLiteral("showMenuBarIcon"), tr("Show icon in the system tray"), QString(), this);
    // The explanation passed above is empty; showTrayAvailability fills this label with text that
    // depends on whether a tray exists.
    m_menuBarIconExplanation = findChild<QLabel*>(QStringLiteral("showMenuBarIconExplanation"));
    m_menuBarIcon->setChecked(settings.showMenuBarIcon());
    // The click only writes the setting; the showMenuBarIconChanged observer below then sets the
    // box and switches the icon.
    connect(m_menuBarIcon, &QCheckBox::clicked, this, [](bool on) { Settings::manager().setShowMenuBarIcon(on); });

    m_launchAtLogin = SettingsLayout::checkWithExplanation(layout, QStringLiteral("launchOnStart"),
        tr("Launch at login"), tr("Start the application without a window when you log in."), this);
    // This box is not set from Settings here: refreshLaunchAtLogin, at the end of the constructor,
    // sets it from the login item.
    connect(m_launchAtLogin, &QCheckBox::clicked, this, [](bool on) { Settings::manager().setLaunchOnStart(on); });
    auto* errorRow = new QWidget(this);
    errorRow->setObjectName(QStringLiteral("launchAtLoginErrorRow"));
    auto* errorLayout = new QHBoxLayout(errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 6);
    auto* errorIcon = new QLabel(errorRow);
    errorIcon->setPixmap(ImageSymbol(ImageSymbol::exclamationmarkTriangle).icon().pixmap(16, 16));
    errorIcon->setAlignment(Qt::AlignTop);
    errorLayout->addWidget(errorIcon);
    m_launchError = new QLabel(errorRow);
    m_launchError->setObjectName(QStringLiteral("launchAtLoginError"));
    // Plain text, so an error message from the system shows exactly as written, whatever
    // characters it contains.
    m_launchError->setTextFormat(Qt::PlainText);
    m_launchError->setWordWrap(true);
    m_launchError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(m_launchError, 1);
    // The row stays hidden until updateLaunchAtLogin fails, and it is hidden again on success or
    // each time the pane is shown.
    errorRow->setVisible(false);
    layout->addWidget(errorRow);

    m_checkAvailability = SettingsLayout::checkWithExplanation(layout, QStringLiteral("checkAvailabilityOnLoad"),
        tr("Check availability of the selected host"), tr("Selecting a host checks whether its ssh port answers."),
        this);
    m_checkAvailability->setChecked(settings.checkAvailabilityOnLoad());
    connect(m_checkAvailability, &QCheckBox::clicked, this,
        [](bool on) { Settings::manager().setCheckAvailabilityOnLoad(on); });
    layout->addStretch(1);

    // The timer runs only while the pane is shown: showEvent starts it and hideEvent stops it.
    m_trayWatch = new QTimer(this);
    m_trayWatch->setObjectName(QStringLiteral("trayWatch"));
    m_trayWatch->setInterval(trayWatchInterval);
    connect(m_trayWatch, &QTimer::timeout, this, &GeneralSettingsViewController::updateTrayAvailability);
    m_trayAvailable = m_environment.trayAvailable();
    showTrayAvailability();

    // The boxes follow the settings, whoever changes them; two changes also act at once.
    m_observers << connect(&settings, &Settings::showMenuBarIconChanged, this, [this](bool on) {
        m_menuBarIcon->setChecked(on);
        updateMenuBarIcon(on);
    });
    m_observers << connect(&settings, &Settings::launchOnStartChanged, this, [this](bool on) {
        // Skipped while showLaunchAtLoginState writes the read-back state; otherwise that
        // write-back would write the login item again.
        if (!m_applyingState) {
            updateLaunchAtLogin(on);
        }
    });
    m_observers << connect(
        &settings, &Settings::checkAvailabilityOnLoadChanged, m_checkAvailability, &QCheckBox::setChecked);
    refreshLaunchAtLogin();
}

GeneralSettingsViewController::~GeneralSettingsViewController()
{
    // Disconnecting first means no Settings signal reaches these lambdas once destruction has
    // begun and the widgets they use may already be gone.
    for (const QMetaObject::Connection& observer : std::as_const(m_observers)) {
        disconnect(observer);
    }
    m_observers.clear();
}

QWidget* GeneralSettingsViewController::initialFirstResponder() const
{
    // The tray box gets first focus only when it can be used, because it is disabled without a
    // tray.
    return m_trayAvailable ? m_menuBarIcon : m_launchAtLogin;
}

void GeneralSettingsViewController::updateTrayAvailability()
{
    const bool available = m_environment.trayAvailable();
    // Nothing changes while availability stays the same, so each timer tick costs one probe.
    if (available == m_trayAvailable) {
        return;
    }
    m_trayAvailable = available;
    showTrayAvailability();
    // The icon comes with the tray at once, not at the application's next look.
    if (available && Settings::manager().showMenuBarIcon()) {
        updateMenuBarIcon(true);
    }
}

void GeneralSettingsViewController::showTrayAvailability()
{
    m_menuBarIconExplanation->setText(m_trayAvailable
            ? tr("Open connections to the hosts of your configuration from the tray icon's menu. While the icon is "
                 "shown, closing the last window keeps the application running.")
            : tr("This desktop has no system tray to show the icon in."));
    // The box is about to be disabled, so focus moves on to the next box instead of being lost.
    if (!m_trayAvailable && m_menuBarIcon->hasFocus()) {
        m_launchAtLogin->setFocus();
    }
    m_menuBarIcon->setEnabled(m_trayAvailable);
    // A longer explanation in a window already shown: the window grows to show all of it. The layouts
    // up to the window would learn of the new text only as their turn comes in the event loop.
    QWidget* window = this->window();
    // Nothing is resized when the pane is its own window, when the window is hidden, or when it
    // has no layout to ask.
    if (window != this && window->isVisible() && window->layout()) {
        // Each widget from the label up to the window is invalidated, so the height computed below
        // already counts the new text.
        for (QWidget* widget = m_menuBarIconExplanation; widget != window; widget = widget->parentWidget()) {
            widget->updateGeometry();
            if (widget->layout()) {
                widget->layout()->invalidate();
            }
        }
        window->layout()->invalidate();
        // The height is asked for the current width because the label wraps. The window only grows
        // and never shrinks.
        const int needed = window->layout()->totalHeightForWidth(window->width());
        if (needed > window->height()) {
            window->resize(window->width(), needed);
        }
    }
}

void GeneralSettingsViewController::updateMenuBarIcon(bool on)
{
    if (m_environment.showTrayIcon) {
        m_environment.showTrayIcon(on);
    }
}

void GeneralSettingsViewController::updateLaunchAtLogin(bool on)
{
    const LoginItem item = LoginItem::application(m_environment.applicationPath);
    QString error;
    const bool written = item.setEnabled(on, &error);
    // The state is read back because a successful write alone does not prove it. For example, if
    // on is true and the write reports success but isEnabled is false, the error is shown and the
    // box ends unchecked.
    const bool enabled = item.isEnabled();
    if (!written || enabled != on) {
        QString text = on ? tr("The application cannot be set to start at login.")
                          : tr("The application cannot be kept from starting at login.");
        // A file in place of the folder is named as the cause; the write error alone would not say.
        const QString folder = LoginItem::autostartFolder();
        const QFileInfo folderInfo(folder);
        // A file standing where the folder should be takes precedence over the write error text.
        if (folderInfo.exists() && !folderInfo.isDir()) {
            text += u' ' + tr("%1 is a file where the folder of programs started at login should be.").arg(folder);
        } else if (!error.isEmpty()) {
            text += u' ' + error + u'.';
        }
        m_launchError->setText(text);
        m_launchError->parentWidget()->setVisible(true);
    } else {
        m_launchError->clear();
        m_launchError->parentWidget()->setVisible(false);
    }
    // The box and the setting follow the state read back, not the state asked for.
    showLaunchAtLoginState(enabled);
}

void GeneralSettingsViewController::showLaunchAtLoginState(bool enabled)
{
    m_applyingState = true;
    Settings& settings = Settings::manager();
    // Writing only on a difference avoids a change signal when the setting already matches.
    if (settings.launchOnStart() != enabled) {
        settings.setLaunchOnStart(enabled);
    }
    m_applyingState = false;
    // setChecked does not emit clicked, so this does not loop back into setLaunchOnStart.
    m_launchAtLogin->setChecked(enabled);
}

void GeneralSettingsViewController::refreshLaunchAtLogin()
{
    showLaunchAtLoginState(LoginItem::application(m_environment.applicationPath).isEnabled());
}

void GeneralSettingsViewController::showEvent(QShowEvent* event)
{
    // An error of an earlier visit no longer applies; the entry's state is read again.
    m_launchError->clear();
    m_launchError->parentWidget()->setVisible(false);
    refreshLaunchAtLogin();
    // The tray may have appeared or gone while the pane was hidden and the timer was stopped.
    updateTrayAvailability();
    m_trayWatch->start();
    QWidget::showEvent(event);
}

void GeneralSettingsViewController::hideEvent(QHideEvent* event)
{
    m_trayWatch->stop();
    QWidget::hideEvent(event);
}

void GeneralSettingsViewController::changeEvent(QEvent* event)
{
    // The entry may have been changed by hand while the window was in the background.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        refreshLaunchAtLogin();
    }
    QWidget::changeEvent(event);
}
