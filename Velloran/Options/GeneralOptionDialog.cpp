#include "Velloran/Options/GeneralOptionDialog.h"

#include "Platform/Store/Store.h"
#include "Velloran/Sidebar/UserEdit.h"
#include "VelloranCore/Files/ConfigValueCheck.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/ModelSupport.h"

#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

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
    QString why = problem();
    if (why.isEmpty() && m_refusedLine && sshJudgedLine() == m_refusedLine) {
        why = m_sshRefusal;
    }
    m_message->setText(why);
    m_message->setVisible(!why.isEmpty());
    m_doneButton->setEnabled(isKeyValueValid() && why.isEmpty());
    fitContent();
}

void GeneralOptionDialog::fitContent()
{
    // A message or warning that appears while the sheet is open gets its room: the sheet grows
    // instead of squeezing the fields (the window keeps the size it was shown at otherwise).
    if (!isVisible() || !layout()) {
        return;
    }
    layout()->activate();
    const int needed
        = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalSizeHint().height();
    if (needed > height()) {
        resize(width(), needed);
    }
}

void GeneralOptionDialog::accept()
{
    if (m_judging) {
        return;
    }
    const std::optional<QString> line = sshJudgedLine();
    if (!isKeyValueValid() || !problem().isEmpty() || (line && line == m_refusedLine)) {
        keyValueValidityDidChange();
        return;
    }
    if (line && line != m_acceptedLine) {
        askSsh(*line);
        return;
    }
    ConfigEntry* entry = resolve<ConfigEntry>(m_document, m_entry);
    KeyValue* option = resolve<KeyValue>(m_document, m_option);
    if (!entry && !option) {
        // The entry or option was deleted while the sheet was open.
        reject();
        return;
    }
    const bool written = UserEdit::applyAsOneStep(
        m_document, this, windowTitle(),
        [&] {
            if (option) {
                updateOption(*option);
            } else {
                addOption(*entry);
            }
        },
        [this](const QString& reason) {
            m_message->setText(reason);
            m_message->setVisible(true);
        });
    if (!written) {
        return;
    }
    ModelSupport::postEntryChangedKeyValue(nullptr);
    QDialog::accept();
}

void GeneralOptionDialog::askSsh(const QString& line)
{
    // ssh runs off the GUI thread; the sheet waits with OK disabled and writes when ssh takes the line.
    m_judging = true;
    m_doneButton->setEnabled(false);
    m_message->setText(tr("Asking ssh whether it takes the value…"));
    m_message->setVisible(true);
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher, line] {
        watcher->deleteLater();
        m_judging = false;
        const std::optional<QString> refusal = watcher->result();
        if (refusal) {
            m_refusedLine = line;
            m_sshRefusal = tr("ssh refuses this value: %1").arg(*refusal);
            keyValueValidityDidChange();
            return;
        }
        m_acceptedLine = line;
        accept();
    });
    watcher->setFuture(QtConcurrent::run([line] { return ConfigValueCheck::sshVerdict(line); }));
}
