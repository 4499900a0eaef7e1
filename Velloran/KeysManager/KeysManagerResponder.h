#pragma once

#include "App/Responder.h"
#include "KeysManager/KeysManagerContext.h"
#include "KeysManager/SshCopyIdLauncher.h"

#include <QPointer>

class KeysManagerWindow;

// The application-wide answer to "openKeysManager:": opens the keys manager window, at most one at a
// time; while it exists (shown or closed) the same window with its selection comes back to the front.
class KeysManagerResponder : public Responder {
    Q_OBJECT

public:
    // sshCopyId: runs the keys manager's ssh-copy-id commands in a terminal; startTerminal: starts the
    // terminal application for a command the user copies; configurations: the open configurations the
    // window works on.
    KeysManagerResponder(SshCopyIdLauncher::Runner sshCopyId, SshCopyIdLauncher::TerminalStarter startTerminal,
        KeysManagerContext::Configurations configurations, QObject* parent = nullptr);

    KeysManagerWindow* openKeysManager();
    KeysManagerWindow* currentWindow() const { return m_window; }

private:
    QPointer<KeysManagerWindow> m_window;
    SshCopyIdLauncher::Runner m_sshCopyId;
    SshCopyIdLauncher::TerminalStarter m_startTerminal;
    KeysManagerContext::Configurations m_configurations;
};
