/*
 * A sheet for adding any option to a host or group, or for changing the value of an existing one.
 * configureNewOption fills the keyword box with the keywords that may be added and builds a key
 * check that looks up the entry again on each call. Each change of the typed text runs
 * keyTextChanged, which shows the matching keyword's editor and help and then asks the base dialog
 * to check again. The base dialog calls problem() and isKeyValueValid() to explain or disable OK,
 * and addOption or updateOption to make the edit. A non-empty m_editedKey marks editing: the key
 * is fixed and the box is disabled.
 */
#include "Options/CustomOptionDialog.h"

#include "Options/KeyValueEditorView.h"
#include "Options/OptionHelp.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/OptionKeyCheck.h"
#include "VelloranCore/Foundation/Localization.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("CustomOptionViewController", text);
}

} // namespace

CustomOptionDialog::CustomOptionDialog(OptionsServices::ManPageRunner manPageRunner, QWidget* parent)
    : GeneralOptionDialog(parent)
    , m_keywords(new QComboBox(content()))
    , m_help(new QLabel(content()))
    , m_editor(new KeyValueEditorView(content()))
    , m_warning(new QLabel(content()))
{
    setObjectName(QStringLiteral("CustomOptionDialog"));
    setWindowTitle(translated("Config Option"));
    m_keywords->setObjectName(QStringLiteral("keywordsComboBox"));
    m_keywords->setEditable(true);
    // NoInsert keeps a typed free key out of the list, so m_offered and the box's items stay the
    // same set.
    m_keywords->setInsertPolicy(QComboBox::NoInsert);
    m_keywords->completer()->setCompletionMode(QCompleter::InlineCompletion);
    // Case-insensitive completion matches typedKeyword, which also ignores case, so "port"
    // completes to the listed spelling and names the same keyword.
    m_keywords->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    m_keywords->setMinimumWidth(260);
    m_help->setObjectName(QStringLiteral("helpLabel"));
    m_help->setTextFormat(Qt::RichText);
    m_help->setWordWrap(true);
    m_help->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Links are not opened by the label: they go to OptionHelp::openLink, which can use the man
    // page runner.
    m_help->setOpenExternalLinks(false);
    m_help->setMinimumWidth(380);
    connect(m_help, &QLabel::linkActivated, this,
        [this, manPageRunner](const QString& link) { OptionHelp::openLink(link, manPageRunner, this); });
    m_warning->setObjectName(QStringLiteral("valueWarningLabel"));
    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(translated("Option:"), m_keywords);
    form->addRow(translated("Value:"), m_editor);
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(m_warning);
    layout->addWidget(m_help);
    // Room the sheet keeps after its help grew shorter stays below the help.
    layout->addStretch(1);
    doneButton()->setText(translated("Add Option"));
    connect(m_keywords, &QComboBox::currentTextChanged, this, &CustomOptionDialog::keyTextChanged);
    // Return on a keyword chooses it and moves on to its value, so the keys typed next set the value
    // (Space ticks a yes/no box): it neither stays in the keyword's name nor adds the option with a value
    // the user has not seen yet.
    m_keywords->installEventFilter(this);
    // The filter is installed on both the box and its line edit because either one may receive the
    // key press.
    m_keywords->lineEdit()->installEventFilter(this);
    connect(m_editor, &KeyValueEditorView::valueChanged, this, &GeneralOptionDialog::keyValueValidityDidChange);
}

QString CustomOptionDialog::keyText() const
{
    // While editing, the stored key is returned untouched; otherwise the typed text is trimmed, so
    // "  Port " gives "Port".
    return m_editedKey.isEmpty() ? m_keywords->currentText().trimmed() : m_editedKey;
}

std::optional<Keyword> CustomOptionDialog::typedKeyword() const
{
    const QString text = keyText();
    // A linear, case-insensitive search over the offered keywords that returns the first match;
    // text naming no offered keyword returns none even if it is a real keyword that may not be
    // added here.
    for (const Keyword& keyword : m_offered) {
        if (keyword.name().compare(text, Qt::CaseInsensitive) == 0) {
            return keyword;
        }
    }
    return std::nullopt;
}

void CustomOptionDialog::showKeyword(Keyword keyword)
{
    // Keystrokes that keep naming the same keyword do not rebuild the editor or the help: typing
    // "x" and then "xy" both give Keyword::Unknown, so the second call returns here.
    if (m_shownKeyword && *m_shownKeyword == keyword) {
        return;
    }
    m_shownKeyword = keyword;
    m_editor->setKeyword(keyword);
    // Choosing the control moves it in the focus chain, behind the box's own field made late: put it
    // back between the keyword and the help, so that Tab from the keyword goes to the value.
    setTabOrder(m_keywords, m_editor->editorWidget());
    setTabOrder(m_editor->editorWidget(), m_help);
    // The help page is built with the dialog's palette.
    m_help->setText(OptionHelp::page(keyword, palette()));
}

bool CustomOptionDialog::moveOnToValue()
{
    QWidget* value = m_editor->editorWidget();
    // With no value control, or with a free key, this returns false, and Return then gets the
    // box's default handling.
    if (!value || !typedKeyword()) {
        return false;
    }
    value->setFocus(Qt::TabFocusReason);
    return true;
}

bool CustomOptionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_keywords || watched == m_keywords->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // While the completion popup is open, Return is left to the box so that it picks the
        // highlighted item.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_keywords->view()->isVisible() && moveOnToValue()) {
            return true;
        }
    }
    return GeneralOptionDialog::eventFilter(watched, event);
}

void CustomOptionDialog::keyTextChanged()
{
    // While editing, the key is fixed, so the help and editor stay on the stored keyword; validity
    // is still checked again below.
    if (m_editedKey.isEmpty()) {
        showKeyword(typedKeyword().value_or(Keyword::Unknown));
    }
    keyValueValidityDidChange();
}

void CustomOptionDialog::configureNewOption(ConfigEntry& entry, std::optional<Keyword> keyword)
{
    m_offered = OptionKeyCheck::offeredKeywords(&entry);
    m_isGroup = entry.isGroup();
    QStringList names;
    for (const Keyword& offered : std::as_const(m_offered)) {
        names.append(offered.name());
    }
    names.sort(Qt::CaseInsensitive);
    // The blocker lasts until the end of the method, so clearing and refilling the box never runs
    // keyTextChanged. This is also why the preselected keyword below is shown explicitly.
    const QSignalBlocker blocker(m_keywords);
    m_keywords->clear();
    m_keywords->addItems(names);
    // Index -1 and empty edit text make the box start blank instead of on the first sorted
    // keyword.
    m_keywords->setCurrentIndex(-1);
    m_keywords->setEditText(QString());
    const ObjectID entryID = entry.objectID();
    QPointer<ConfigFile> owner = document();
    // The closure holds a guarded document pointer and the entry's ID, not the entry itself. If
    // the document is gone or the host was removed by the time of a check, the check refuses with
    // the deletion message.
    m_keyCheck = [owner, entryID](const QString& key) -> std::optional<QString> {
        ConfigEntry* entry = owner ? owner->configEntry(entryID) : nullptr;
        if (!entry) {
            return translated("The host was deleted.");
        }
        return OptionKeyCheck::check(key, entry);
    };
    // A keyword passed in is preselected only if it is offered here; otherwise the box stays empty
    // and the help shows the Unknown page.
    if (keyword && m_offered.contains(*keyword)) {
        m_keywords->setEditText(keyword->name());
        showKeyword(*keyword);
    } else {
        m_help->setText(OptionHelp::page(Keyword::Unknown, palette()));
    }
    m_keywords->setFocus();
}

void CustomOptionDialog::configureEditing(KeyValue& option)
{
    m_editedKey = option.key();
    // An unrecognised key is shown as stored, and a known keyword by its own name.
    const QString title = option.keyword() == Keyword::Unknown ? option.key() : option.keyword().name();
    {
        // The blocker is scoped so that only the refill of the box is silenced; m_shownKeyword is
        // reset afterwards so that showKeyword below always loads the editor.
        const QSignalBlocker blocker(m_keywords);
        m_keywords->clear();
        m_keywords->setEditText(title);
    }
    m_keywords->setEnabled(false);
    m_shownKeyword.reset();
    showKeyword(option.keyword());
    // A key with no value opens with an empty editor.
    m_editor->setValue(option.value().value_or(QString()));
    doneButton()->setText(localizedWithArguments(QStringLiteral("Change %@ Value"), {}, { title }));
    m_editor->setFocus();
}

bool CustomOptionDialog::isKeyValueValid() const
{
    // OK needs a key, no problem in the editor and a value the check admits. problem() only
    // explains why OK is off; it is not consulted here.
    return !keyText().isEmpty() && !m_editor->problem() && storedValue().admitted();
}

QString CustomOptionDialog::problem() const
{
    // As a side effect, each call refreshes the warning label from the editor and hides the label
    // when there is no warning.
    m_warning->setText(m_editor->warning());
    m_warning->setVisible(!m_warning->text().isEmpty());
    const QString key = keyText();
    // With no key typed there is nothing to explain; OK is already off through isKeyValueValid.
    if (key.isEmpty()) {
        return {};
    }
    // The key check runs only for a new option, because an edited key is never rewritten.
    if (m_editedKey.isEmpty() && m_keyCheck) {
        if (const auto refused = m_keyCheck(key)) {
            return *refused;
        }
    }
    if (m_editor->problem()) {
        // The editor's problem is reported only when a value control exists; otherwise OK stays
        // off with no message.
        return m_editor->editorWidget() ? *m_editor->problem() : QString();
    }
    // Adding HostName, User or Port to a group is refused here, because these are fields of each
    // host.
    if (m_editedKey.isEmpty() && isEntryField(typedKeyword()) && m_isGroup) {
        return translated("A group has no %1 of its own: set it on each host.").arg(key);
    }
    // An empty value only keeps OK disabled: the sheet opens without one.
    if (m_editor->value().trimmed().isEmpty()) {
        return {};
    }
    return storedValue().reason;
}

bool CustomOptionDialog::isEntryField(const std::optional<Keyword>& keyword)
{
    return keyword && (*keyword == Keyword::Hostname || *keyword == Keyword::User || *keyword == Keyword::Port);
}

ConfigValueCheck::Result CustomOptionDialog::storedValue() const
{
    const QString key = keyText();
    // typedKeyword searches only m_offered, which configureEditing does not fill, so an edited key
    // is looked up with Keyword::forKey instead.
    const Keyword keyword = m_editedKey.isEmpty() ? typedKeyword().value_or(Keyword::Unknown) : Keyword::forKey(key);
    // A known keyword is checked under its own name and a free key as typed, so "hostname" in the
    // list is checked as the keyword's spelling.
    return ConfigValueCheck::option(keyword == Keyword::Unknown ? key : keyword.name(), m_editor->value());
}

EntryEdit::Result CustomOptionDialog::addOption(ConfigEntry& entry, const EntryEdit::Judged& judged)
{
    // A keyword of the list is written in its own spelling; HostName, User and Port reach the entry's
    // fields there.
    const std::optional<Keyword> keyword = typedKeyword();
    return EntryEdit::addOption(entry, keyword ? keyword->name() : keyText(), m_editor->value(), judged);
}

EntryEdit::Result CustomOptionDialog::updateOption(KeyValue& option, const EntryEdit::Judged& judged)
{
    // Only the value is passed on; the option keeps its key as written.
    return EntryEdit::changeOptionValue(option, m_editor->value(), judged);
}
