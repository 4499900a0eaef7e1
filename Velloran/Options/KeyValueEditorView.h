#pragma once

#include "VelloranCore/Model/Keyword.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedLayout;

// The value editor of the option sheet: the one control that fits the keyword's type. A list of
// values for an enumeration (a stored value outside the list is kept and flagged), a number field
// (what ssh takes there is the value check's to say: "+22", "none"), a check box for a yes/no keyword (a
// stored value other than yes or no is kept unless the user changes the box), and a text field for
// everything else. Until a keyword is chosen it shows only a note.
class KeyValueEditorView : public QWidget {
    Q_OBJECT

public:
    explicit KeyValueEditorView(QWidget* parent = nullptr);

    Keyword keyword() const { return m_keyword; }
    // Chooses the control for the keyword, filled with its default value.
    void setKeyword(Keyword keyword);
    // Shows a stored value in the control.
    void setValue(const QString& value);
    // The value to store.
    QString value() const;
    // Why no value can be stored yet (no keyword, nothing typed); none otherwise.
    std::optional<QString> problem() const;
    // A note about the value that does not stop it from being stored (a value outside the list).
    QString warning() const;

    // The control in use; none before a keyword is chosen.
    QWidget* editorWidget() const;

signals:
    void valueChanged();

private:
    Keyword m_keyword = Keyword::Unknown;
    bool m_chosen = false;
    QStackedLayout* m_stack;
    QLabel* m_noData;
    QComboBox* m_comboBox;
    QLineEdit* m_integerField;
    QCheckBox* m_checkBox;
    QLineEdit* m_textField;
    // A yes/no option's stored value other than "yes" and "no", kept while the box is untouched.
    std::optional<QString> m_otherBooleanValue;
    bool m_checkBoxTouched = false;
};
