#pragma once

#include "VelloranCore/Edit/EntryEdit.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>

class ConfigEntry;
class ConfigFile;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The dialog that turns a typed ssh command line into a new host: while the user types it previews
// the options the command means, or why it cannot be read (a line break included), and enables the
// import only for a command with a destination. The entry is made only at the import, through the edit
// API; a value it refuses leaves the document as it was and the dialog open with the reason, told in
// full in a wrapped line below the preview.
class SSHCommandImportDialog : public QDialog {
    Q_OBJECT

public:
    explicit SSHCommandImportDialog(ConfigFile* document, QWidget* parent = nullptr);

    // The entry the new host follows: the one selected at the import (none: the end of the file).
    std::function<ConfigEntry*()> placeAfter;

    QLineEdit* commandField() const { return m_command; }
    QPlainTextEdit* preview() const { return m_preview; }
    // Why the command was not imported; hidden while there is nothing to say.
    QLabel* message() const { return m_message; }
    QPushButton* importButton() const { return m_import; }

    // Imports the command (the import button): the host is made in its turn among the application's
    // edits, judged off the GUI thread. Options the rules cannot judge in full are asked of ssh first,
    // off the GUI thread too; the import follows when ssh takes them.
    void importCommand();

private:
    void commandChanged(const QString& text);
    // Ends the import with the outcome of its edit: made (the dialog closes), refused, or an option line
    // for ssh to judge first.
    void imported(const EntryEdit::Result& result);
    // Shows why the import was refused, the import button off until the command changes.
    void showRefusal(const QString& reason);

    QLineEdit* m_command = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_import = nullptr;
    QPointer<ConfigFile> m_document;
    // The option lines of the command that ssh accepted.
    QStringList m_judgedLines;
    bool m_judging = false;
};
