/*
 * Answers the application-wide openKeysManager: action with one keys manager window, created on
 * first use. The window gets no context, so it builds its own from the stored runner, terminal
 * starter and configurations.
 */
#include "KeysManager/KeysManagerResponder.h"

#include "App/ActionRouter.h"
#include "App/WindowPlacement.h"
#include "KeysManager/KeysManagerWindow.h"

KeysManagerResponder::KeysManagerResponder(SshCopyIdLauncher::Runner sshCopyId,
    SshCopyIdLauncher::TerminalStarter startTerminal, KeysManagerContext::Configurations configurations,
    QObject* parent)
    : Responder(parent)
    , m_sshCopyId(std::move(sshCopyId))
    , m_startTerminal(std::move(startTerminal))
    , m_configurations(std::move(configurations))
{
    setObjectName(QStringLiteral("keysManagerApplicationResponder"));
    addAction(QStringLiteral("openKeysManager:"), [this](const ActionSender&) { openKeysManager(); });
}

KeysManagerWindow* KeysManagerResponder::openKeysManager()
{
    if (!m_window) {
        m_window = new KeysManagerWindow(nullptr, m_sshCopyId, m_startTerminal, m_configurations);
        // Without deletion on close, a closed window stays alive in m_window and reopens with its
        // selection. Only destroying the window clears the QPointer, and then the next call builds
        // a fresh one.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // Opened centred each time, at the size it had last.
    if (!m_window->isVisible()) {
        WindowPlacement::centre(m_window, WindowPlacement::anchorWindow(m_window));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}
