#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// The sheet that shows an ssh-copy-id command when no terminal can run it: the user copies it (as
// shown, or as edited) and can have the terminal application started to paste it into.
class SSHCopyIdController : public QDialog {
    Q_OBJECT

public:
    explicit SSHCopyIdController(const QString& command, QWidget* parent = nullptr);

    // Shows the sheet window-modal over the window (application-modal without one).
    static SSHCopyIdController* present(QWidget* window, const QString& command);

    QLineEdit* commandTextField() const { return m_command; }
    QCheckBox* openTerminalCheckBox() const { return m_openTerminal; }

    // Copies the field's text, then starts the terminal application or tells the user where to paste
    // it; closes the sheet.
    void copyCommandToPasteboard();

    // Starts the terminal application named by its desktop-file id; false when it cannot. Tests
    // replace it.
    static std::function<bool(const QString& desktopId, QString* error)> terminalLauncher;

private:
    QLineEdit* m_command;
    QCheckBox* m_openTerminal;
};
