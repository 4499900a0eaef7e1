#pragma once

#include "Platform/Store/ObjectID.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/Keyword.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class ConfigEntry;
class KeyValue;
class QDialogButtonBox;
class QLabel;
class QPushButton;

// The base of the option sheets: adds an option to an entry or changes one. The sheet keeps the
// document and the id of the entry or option, never a pointer, and resolves it when OK is pressed;
// it closes itself when the document reverts. OK writes through one edit (one undo step) and closes
// the sheet only when the edit was made; a refusal is shown and the sheet stays open with what the
// user typed. A value the installed ssh must judge is asked about off the GUI thread first; the sheet
// then resolves its entry or option again and makes the same edit with the judged line. Cancel
// changes nothing.
class GeneralOptionDialog : public QDialog {
    Q_OBJECT

public:
    explicit GeneralOptionDialog(QWidget* parent = nullptr);

    // Prepares the sheet for a new option of the entry, with a keyword to preselect.
    void configureForAdding(ConfigFile* document, const ObjectID& entry, std::optional<Keyword> keyword = std::nullopt);
    // Prepares the sheet for editing the option.
    void configureForEditing(ConfigFile* document, const ObjectID& option);

    bool isEditing() const { return m_option.has_value(); }
    ConfigFile* document() const { return m_document; }
    QPushButton* doneButton() const { return m_doneButton; }
    // The message shown under the fields (why OK is disabled or what was refused).
    QLabel* messageLabel() const { return m_message; }

    virtual bool isKeyValueValid() const { return true; }
    // Enables OK from the validity; subclasses call it after every change.
    void keyValueValidityDidChange();

    // OK: writes the option.
    void accept() override;
    void done(int result) override;

protected:
    virtual void configureNewOption(ConfigEntry& entry, std::optional<Keyword> keyword) = 0;
    virtual void configureEditing(KeyValue& option) = 0;
    // Writes the option through EntryEdit; `judged` is the line ssh took when it was asked.
    virtual EntryEdit::Result addOption(ConfigEntry& entry, const EntryEdit::Judged& judged) = 0;
    virtual EntryEdit::Result updateOption(KeyValue& option, const EntryEdit::Judged& judged) = 0;
    // Why the values cannot be written now, for the message while typing; empty when they can.
    virtual QString problem() const { return {}; }

    // The content area above the buttons, for subclasses.
    QWidget* content() const { return m_content; }
    QDialogButtonBox* buttonBox() const { return m_buttons; }

private:
    void fitContent();

    QPointer<ConfigFile> m_document;
    std::optional<ObjectID> m_entry;
    std::optional<ObjectID> m_option;
    QWidget* m_content;
    QLabel* m_message;
    QDialogButtonBox* m_buttons;
    QPushButton* m_doneButton;

    // Writes the option in its turn among the application's edits (UserEdit::submitAsOneStep).
    void write(const EntryEdit::Judged& judged);
    // Ends the writing with its outcome: the sheet closes, shows the refusal, or asks ssh first.
    void written(const EntryEdit::Result& result);
    // The sheet while its edit waits its turn: what was typed kept, the fields and OK off.
    void setWaiting(bool waiting);
    void askSsh(const QString& line);
    void showMessage(const QString& reason);
    bool m_judging = false;
    bool m_finished = false;
    // The last line ssh refused and why: asking again for the same line gives the same answer.
    std::optional<QString> m_refusedLine;
    QString m_sshRefusal;
};
