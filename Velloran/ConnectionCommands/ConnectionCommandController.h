#pragma once

#include "Connect/ConnectionCommandDraft.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TokenField;

// The sheet in which the user makes or edits a connection command: its name, its parts as a row of
// tokens, a palette of the host values to drag into the row, and whether it is a URL command. Save
// stores the command under the id it came with (replacing a stored command with that id, or adding
// one) and closes the sheet; a command that may not be stored is refused with a message and the
// sheet stays open with what the user made. Closing without Save stores nothing.
//
// The settings' SSH pane opens it with present() and rebuilds its command menu when it closes.
class ConnectionCommandController : public QDialog {
    Q_OBJECT

public:
    // `command`: ConnectionCommandDraft::newCommand() for a new one, a copy from
    // ConnectionCommandsProvider::duplicateCommand(), or the stored command to edit it.
    explicit ConnectionCommandController(const ConnectionCommand& command, QWidget* parent = nullptr);

    // Opens the sheet window-modal over `parent`; `didClose` runs whenever it closes, saved or not.
    static ConnectionCommandController* present(
        const ConnectionCommand& command, QWidget* parent, std::function<void()> didClose);

    // The command as the sheet holds it now (typed text not yet a token is left out).
    ConnectionCommandDraft draft() const;
    // Stores the command and closes the sheet; false (with the reason shown) when it is refused.
    bool saveCommand();

    QLineEdit* nameTextField() const { return m_name; }
    TokenField* commandTokenField() const { return m_command; }
    TokenField* paletteTokenField() const { return m_palette; }
    QCheckBox* isURLCheckBox() const { return m_isURL; }
    QLabel* definitionLabel() const { return m_definition; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* problemLabel() const { return m_problem; }
    // Shown while a placeholder of a command line sits where a second local shell runs it as code.
    QLabel* shellWarningLabel() const { return m_shellWarning; }

signals:
    void commandSaved(const QString& id);

private:
    void setupTokenField(TokenField* field);
    void connectionTypeChanged();
    void validate();
    void updateShellWarning();
    void showProblem(const QString& text);

    QString m_id;
    QLineEdit* m_name;
    TokenField* m_command;
    TokenField* m_palette;
    QCheckBox* m_isURL;
    QLabel* m_definition;
    QLabel* m_problem;
    QLabel* m_shellWarning;
    QPushButton* m_save;
};
