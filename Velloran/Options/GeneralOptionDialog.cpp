#include "Options/GeneralOptionDialog.h"

#include "App/UserEdit.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/ModelSupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

template <class T> T* resolve(ConfigFile* document, const std::optional<ObjectID>& id)
{
    return document && id ? document->object<T>(*id) : nullptr;
}

} // namespace

GeneralOptionDialog::GeneralOptionDialog(QWidget* parent)
    : QDialog(parent)
    , m_content(new QWidget(this))
    , m_message(new QLabel(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
    , m_doneButton(m_buttons->button(QDialogButtonBox::Ok))
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    m_content->setObjectName(QStringLiteral("content"));
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_buttons->setObjectName(QStringLiteral("buttons"));
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    m_doneButton->setDefault(true);
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &GeneralOptionDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &GeneralOptionDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_content);
    layout->addWidget(m_message);
    layout->addWidget(m_buttons);
}

void GeneralOptionDialog::configureForAdding(
    ConfigFile* document, const ObjectID& entry, std::optional<Keyword> keyword)
{
    m_document = document;
    m_entry = entry;
    m_option.reset();
    if (document) {
        connect(document, &ConfigFile::willRevert, this, &GeneralOptionDialog::reject);
    }
    if (ConfigEntry* resolved = resolve<ConfigEntry>(document, entry)) {
        configureNewOption(*resolved, keyword);
    }
    keyValueValidityDidChange();
}

void GeneralOptionDialog::configureForEditing(ConfigFile* document, const ObjectID& option)
{
    m_document = document;
    m_option = option;
    m_entry.reset();
    if (document) {
        connect(document, &ConfigFile::willRevert, this, &GeneralOptionDialog::reject);
    }
    if (KeyValue* resolved = resolve<KeyValue>(document, option)) {
        configureEditing(*resolved);
    }
    keyValueValidityDidChange();
}

void GeneralOptionDialog::keyValueValidityDidChange()
{
    const QString why = problem();
    m_message->setText(why);
    m_message->setVisible(!why.isEmpty());
    m_doneButton->setEnabled(isKeyValueValid() && why.isEmpty());
    fitContent();
}

void GeneralOptionDialog::fitContent()
{
    // The sheet is as high as what it shows at its width: a message, warning or longer help that appears
    // gets its room instead of squeezing the fields, and the room of one that went or grew shorter is
    // given back instead of staying blank.
    if (!isVisible() || !layout()) {
        return;
    }
    // The content's own layout first: until it has taken its new texts, the sheet's sees the old heights.
    if (m_content->layout()) {
        m_content->layout()->activate();
    }
    layout()->activate();
    const int needed
        = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalSizeHint().height();
    if (needed != height()) {
        resize(width(), needed);
    }
}

void GeneralOptionDialog::accept()
{
    if (m_judging) {
        return;
    }
    if (!isKeyValueValid() || !problem().isEmpty()) {
        keyValueValidityDidChange();
        return;
    }
    write(std::nullopt);
}

void GeneralOptionDialog::done(int result)
{
    m_finished = true;
    QDialog::done(result);
}

void GeneralOptionDialog::write(const EntryEdit::Judged& judged)
{
    if (!resolve<ConfigEntry>(m_document, m_entry) && !resolve<KeyValue>(m_document, m_option)) {
        // The entry or option was deleted while the sheet was open.
        reject();
        return;
    }
    // The option is written in its turn among the application's edits; meanwhile the sheet keeps what was
    // typed, its fields and OK off.
    setWaiting(true);
    UserEdit::submitAsOneStep(
        m_document, this, windowTitle(),
        [this, judged]() -> EntryEdit::Result {
            // Resolved for every try: while the edit waited, the document may have changed.
            KeyValue* option = resolve<KeyValue>(m_document, m_option);
            ConfigEntry* entry = resolve<ConfigEntry>(m_document, m_entry);
            if (m_finished || (!entry && !option)) {
                return {};
            }
            return option ? updateOption(*option, judged) : addOption(*entry, judged);
        },
        [this](const EntryEdit::Result& result) {
            setWaiting(false);
            written(result);
        });
}

void GeneralOptionDialog::written(const EntryEdit::Result& result)
{
    if (m_finished) {
        return;
    }
    if (!resolve<ConfigEntry>(m_document, m_entry) && !resolve<KeyValue>(m_document, m_option)) {
        reject();
        return;
    }
    if (result.sshLine) {
        if (result.sshLine == m_refusedLine) {
            showMessage(m_sshRefusal);
        } else {
            askSsh(*result.sshLine);
        }
        return;
    }
    if (!UserEdit::report(this, result, [this](const QString& reason) { showMessage(reason); })) {
        return;
    }
    ModelSupport::postEntryChangedKeyValue(nullptr);
    QDialog::accept();
}

void GeneralOptionDialog::setWaiting(bool waiting)
{
    m_judging = waiting;
    m_content->setEnabled(!waiting);
    m_doneButton->setEnabled(!waiting && isKeyValueValid() && problem().isEmpty());
}

void GeneralOptionDialog::showMessage(const QString& reason)
{
    m_message->setText(reason);
    m_message->setVisible(true);
    fitContent();
}

void GeneralOptionDialog::askSsh(const QString& line)
{
    // ssh runs off the GUI thread; the sheet waits with OK disabled and writes when ssh takes the line.
    m_judging = true;
    m_doneButton->setEnabled(false);
    showMessage(tr("Asking ssh whether it takes the value…"));
    UserEdit::judge(this, line, [this, line](const std::optional<QString>& refusal) {
        m_judging = false;
        if (m_finished) {
            return;
        }
        if (refusal) {
            // OK stays disabled until the value changes.
            m_refusedLine = line;
            m_sshRefusal = tr("ssh refuses this value: %1").arg(*refusal);
            showMessage(m_sshRefusal);
            return;
        }
        m_doneButton->setEnabled(isKeyValueValid() && problem().isEmpty());
        write(line);
    });
}
