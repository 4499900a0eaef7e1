/*
 * Edits one option's value with the control that suits the keyword's type: a combo box for a list
 * of values, a field for an integer, a check box for yes or no, and a text field for anything
 * else. A label asks for an option until setKeyword picks the control and loads the keyword's
 * default. setValue and value() go through the control that matches the kind, and problem() and
 * warning() give the sheet its message and notes. Any edit in any control emits valueChanged. A
 * boolean value other than yes or no is kept as written until the user toggles the box.
 */
#include "Options/KeyValueEditorView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("KeyValueEditorView", text);
}

} // namespace

KeyValueEditorView::KeyValueEditorView(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_noData(new QLabel(translated("Choose an option first."), this))
    , m_comboBox(new QComboBox(this))
    , m_integerField(new QLineEdit(this))
    , m_checkBox(new QCheckBox(translated("yes"), this))
    , m_textField(new QLineEdit(this))
{
    setObjectName(QStringLiteral("editorView"));
    // As high as its tallest control, whatever room the sheet has: the stack stretches its current
    // control over all of it, and a field taller than its line floats the value in the middle of a box.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_noData->setObjectName(QStringLiteral("noDataLabel"));
    m_comboBox->setObjectName(QStringLiteral("valueComboBox"));
    m_integerField->setObjectName(QStringLiteral("integerTextField"));
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    m_textField->setObjectName(QStringLiteral("textField"));
    // The label goes in first, so it is the page shown until a keyword is chosen.
    for (QWidget* control :
        { static_cast<QWidget*>(m_noData), static_cast<QWidget*>(m_comboBox), static_cast<QWidget*>(m_integerField),
            static_cast<QWidget*>(m_checkBox), static_cast<QWidget*>(m_textField) }) {
        m_stack->addWidget(control);
    }
    setFocusProxy(m_textField);
    connect(m_comboBox, &QComboBox::currentIndexChanged, this, &KeyValueEditorView::valueChanged);
    connect(m_integerField, &QLineEdit::textChanged, this, &KeyValueEditorView::valueChanged);
    connect(m_textField, &QLineEdit::textChanged, this, &KeyValueEditorView::valueChanged);
    // Only a toggle by the user marks the box touched, which is why setValue blocks the box's
    // signals while it sets it.
    connect(m_checkBox, &QCheckBox::toggled, this, [this] {
        m_checkBoxTouched = true;
        emit valueChanged();
    });
}

QWidget* KeyValueEditorView::editorWidget() const
{
    // Gives nullptr before setKeyword, so the placeholder label is never handed out as the editor.
    return m_chosen ? m_stack->currentWidget() : nullptr;
}

void KeyValueEditorView::setKeyword(Keyword keyword)
{
    m_keyword = keyword;
    m_chosen = true;
    // Cleared before setValue so that a kept value from the previous keyword cannot leak into this
    // one.
    m_otherBooleanValue.reset();
    const KeywordType type = keyword.type();
    const QString initial = keyword.defaultValue().value_or(QString());
    switch (type.kind()) {
    case KeywordType::Kind::enumeration: {
        // Blocked so that clearing and refilling the list does not emit a change for every item;
        // one valueChanged follows at the end.
        const QSignalBlocker blocker(m_comboBox);
        m_comboBox->clear();
        m_comboBox->addItems(type.values());
        m_stack->setCurrentWidget(m_comboBox);
        break;
    }
    case KeywordType::Kind::integer:
        m_stack->setCurrentWidget(m_integerField);
        break;
    case KeywordType::Kind::boolean:
        m_stack->setCurrentWidget(m_checkBox);
        break;
    default:
        m_stack->setCurrentWidget(m_textField);
        break;
    }
    setFocusProxy(m_stack->currentWidget());
    setValue(initial);
    // The loaded default counts as untouched, so a kept boolean value still wins in value().
    m_checkBoxTouched = false;
    emit valueChanged();
}

void KeyValueEditorView::setValue(const QString& value)
{
    const KeywordType type = m_keyword.type();
    switch (type.kind()) {
    case KeywordType::Kind::enumeration: {
        int index = m_comboBox->findText(value);
        // An empty value that is not in the list leaves index -1: no item is selected, value()
        // reads empty, and problem() asks for a value.
        if (index < 0 && !value.isEmpty()) {
            // A value outside the list is kept as it stands.
            m_comboBox->addItem(value);
            index = m_comboBox->count() - 1;
        }
        m_comboBox->setCurrentIndex(index);
        break;
    }
    case KeywordType::Kind::integer:
        m_integerField->setText(value);
        break;
    case KeywordType::Kind::boolean: {
        const QSignalBlocker blocker(m_checkBox);
        // "yes" ticks the box, while "no" and empty leave it clear. Any other word is remembered
        // with the box clear, and value() returns that word until the user toggles the box.
        m_checkBox->setChecked(value == u"yes");
        m_otherBooleanValue
            = value == u"yes" || value == u"no" || value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        m_checkBoxTouched = false;
        break;
    }
    default:
        m_textField->setText(value);
        break;
    }
}

QString KeyValueEditorView::value() const
{
    const KeywordType type = m_keyword.type();
    switch (type.kind()) {
    case KeywordType::Kind::enumeration:
        return m_comboBox->currentText();
    case KeywordType::Kind::integer:
        return m_integerField->text();
    case KeywordType::Kind::boolean:
        if (m_otherBooleanValue && !m_checkBoxTouched) {
            return *m_otherBooleanValue;
        }
        // The box's state goes to the keyword type as "1" or "0", and the type turns it into the
        // word written to the file.
        return type.valueForString(m_checkBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    default:
        // Typed as the file spells it ("^]", "none", `"a b"`); the sheet's checks say what ssh takes.
        return m_textField->text();
    }
}

std::optional<QString> KeyValueEditorView::problem() const
{
    if (!m_chosen) {
        return translated("Choose an option first.");
    }
    const KeywordType type = m_keyword.type();
    // A check box always yields a value, so a boolean never blocks OK.
    if (type.kind() == KeywordType::Kind::boolean) {
        return std::nullopt;
    }
    const QString text = value();
    // Only a truly empty text counts: a value of spaces passes here and is left to the sheet's own
    // checks.
    if (text.isEmpty()) {
        return translated("Enter a value.");
    }
    return std::nullopt;
}

QString KeyValueEditorView::warning() const
{
    const KeywordType type = m_keyword.type();
    // A value outside the list can only come from setValue, which added it to the combo box. It is
    // allowed, but flagged.
    if (m_chosen && type.kind() == KeywordType::Kind::enumeration && !value().isEmpty()
        && !type.values().contains(value())) {
        return translated("\"%1\" is not one of the values this option lists; it is kept as written.").arg(value());
    }
    if (m_chosen && type.kind() == KeywordType::Kind::boolean && m_otherBooleanValue && !m_checkBoxTouched) {
        return translated("The value \"%1\" is kept unless you change the box.").arg(*m_otherBooleanValue);
    }
    return {};
}
