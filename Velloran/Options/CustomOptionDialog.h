#pragma once

#include "Options/GeneralOptionDialog.h"
#include "Options/OptionsServices.h"

#include "VelloranCore/Reading/ConfigValueCheck.h"

#include <QList>

class KeyValueEditorView;
class QComboBox;
class QLabel;

// The sheet for any option: a keyword box with completion, the keyword's help and a value editor
// that fits the keyword. The box offers the keywords that may be added to the entry
// (OptionKeyCheck::offeredKeywords); a typed key that is no keyword of the list must pass the one key
// check, so no key that ssh refuses, nor "Host", "Match" or "#…", is ever written. When editing, the
// key stays as it is and only the value changes. The value is typed as the file spells it and shown
// so when editing; the key and value checks here only explain a disabled OK while typing: the edit
// itself is EntryEdit's (HostName, User and Port go to the entry's own fields there).
class CustomOptionDialog : public GeneralOptionDialog {
    Q_OBJECT

public:
    // manPageRunner: opens the manual pages the help links to.
    explicit CustomOptionDialog(OptionsServices::ManPageRunner manPageRunner = {}, QWidget* parent = nullptr);

    QComboBox* keywordsComboBox() const { return m_keywords; }
    KeyValueEditorView* editorView() const { return m_editor; }
    QLabel* helpLabel() const { return m_help; }
    // The key as typed (or as stored when editing).
    QString keyText() const;

    bool isKeyValueValid() const override;

protected:
    void configureNewOption(ConfigEntry& entry, std::optional<Keyword> keyword) override;
    void configureEditing(KeyValue& option) override;
    EntryEdit::Result addOption(ConfigEntry& entry, const EntryEdit::Judged& judged) override;
    EntryEdit::Result updateOption(KeyValue& option, const EntryEdit::Judged& judged) override;
    QString problem() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the focus on the value's control once the typed text names a keyword; false when it does not.
    bool moveOnToValue();
    // The keyword the typed text names among the offered ones; none for a free key.
    std::optional<Keyword> typedKeyword() const;
    void keyTextChanged();
    void showKeyword(Keyword keyword);
    // The typed value as the file will hold it, or why it cannot be written (for the live message).
    ConfigValueCheck::Result storedValue() const;
    static bool isEntryField(const std::optional<Keyword>& keyword);

    QComboBox* m_keywords;
    QLabel* m_help;
    KeyValueEditorView* m_editor;
    QLabel* m_warning;
    QList<Keyword> m_offered;
    std::optional<Keyword> m_shownKeyword;
    QString m_editedKey;
    bool m_isGroup = false;
    // The key check needs the entry; it is resolved again for each check.
    std::function<std::optional<QString>(const QString&)> m_keyCheck;
};
