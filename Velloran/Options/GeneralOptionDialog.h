#pragma once

#include "Platform/Store/ObjectID.h"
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
// the sheet only when the model took the change; what the model refuses is shown and the sheet stays
// open with what the user typed. Cancel changes nothing.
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

protected:
    virtual void configureNewOption(ConfigEntry& entry, std::optional<Keyword> keyword) = 0;
    virtual void configureEditing(KeyValue& option) = 0;
    // Write the option; may throw what the model throws (shown to the user).
    virtual void addOption(ConfigEntry& entry) = 0;
    virtual void updateOption(KeyValue& option) = 0;
    // Why the values cannot be written now; empty when they can.
    virtual QString problem() const { return {}; }
    // The option line as it will be written when the rules cannot judge its value in full: OK then
    // asks ssh first (ConfigValueCheck::sshVerdict). None when no such question is needed.
    virtual std::optional<QString> sshJudgedLine() const { return std::nullopt; }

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

    void askSsh(const QString& line);
    bool m_judging = false;
    std::optional<QString> m_acceptedLine;
    std::optional<QString> m_refusedLine;
    QString m_sshRefusal;
};
