#include "Settings/SettingsResponder.h"

#include "App/ActionRouter.h"
#include "App/WindowPlacement.h"
#include "Settings/SettingsViewController.h"

SettingsResponder::SettingsResponder(QObject* parent)
    : Responder(parent)
{
    setObjectName(QStringLiteral("settingsApplicationResponder"));
    addAction(QStringLiteral("showPreferencesWindow:"), [this](const ActionSender&) { showPreferencesWindow(); });
}

SettingsResponder::~SettingsResponder()
{
    delete m_window;
}

SettingsResponder* SettingsResponder::install(QObject* parent)
{
    for (Responder* responder : ActionRouter::applicationResponders()) {
        if (auto* existing = qobject_cast<SettingsResponder*>(responder)) {
            return existing;
        }
    }
    auto* responder = new SettingsResponder(parent);
    ActionRouter::addApplicationResponder(responder);
    return responder;
}

SettingsViewController* SettingsResponder::currentWindow() const
{
    return m_window;
}

SettingsViewController* SettingsResponder::showPreferencesWindow()
{
    if (!m_window) {
        m_window = windowFactory ? windowFactory() : SettingsViewController::create();
        WindowPlacement::centre(m_window, WindowPlacement::anchorWindow(m_window));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}
