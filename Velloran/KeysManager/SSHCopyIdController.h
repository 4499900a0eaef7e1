#pragma once

#include "KeysManager/SshCopyIdLauncher.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

// The sheet that shows an ssh-copy-id command when no terminal can run it: the user copies it (as
// shown, or as edited) and can have the terminal application started to paste it into.
class SSHCopyIdController : public QDialog {
    Q_OBJECT

public:
    // startTerminal: starts the terminal application; without it the sheet does not offer to.
    SSHCopyIdController(
        const QString& command, SshCopyIdLauncher::TerminalStarter startTerminal, QWidget* parent = nullptr);

    // Shows the sheet window-modal over the window (application-modal without one).
    static SSHCopyIdController* present(
        QWidget* window, const QString& command, SshCopyIdLauncher::TerminalStarter startTerminal);

    QLineEdit* commandTextField() const { return m_command; }
    QCheckBox* openTerminalCheckBox() const { return m_openTerminal; }

    // Copies the field's text, then starts the terminal application or tells the user where to paste
    // it; closes the sheet.
    void copyCommandToPasteboard();

private:
    SshCopyIdLauncher::TerminalStarter m_startTerminal;
    QLineEdit* m_command;
    QCheckBox* m_openTerminal;
};
