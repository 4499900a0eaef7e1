/*
 * Runs the authentication sheet of one entry, which has password, port-knocking and port-check
 * panes. present first reads the entry's keychain item and opens the sheet only once it arrives.
 * On OK, a password that needs storing goes to the keyring on a worker thread before the panes'
 * lines are submitted as one edit. The flags m_storing, m_editing and m_cancelled keep the sheet
 * open, and OK off, while either step is pending. Cancelling during the keyring write makes the
 * worker's reply put the previous keyring item back.
 */
#include "Options/AuthenticationDialog.h"

#include "App/UserEdit.h"
#include "App/WindowPlacement.h"
#include "Components/BackgroundView.h"
#include "Options/PasswordAccess.h"
#include "Options/PasswordPane.h"
#include "Options/PortCheckPane.h"
#include "Options/PortKnockingPane.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Keys/KeychainAccessor.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/ModelSupport.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("AuthenticationViewController", text);
}

// The entry is resolved again by id at every step. This gives null once the document is gone, the
// id is empty or the entry was removed.
ConfigEntry* resolveEntry(ConfigFile* document, const std::optional<ObjectID>& id)
{
    return document && id ? document->configEntry(*id) : nullptr;
}

QGroupBox* section(const QString& title, QWidget* pane, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(pane);
    return box;
}

// The restore runs on a worker like the store did; a failure is only logged, since the sheet has
// already gone.
void restoreKeyring(KeychainAccessor* accessor, const KeychainAccessor::Snapshot& previous)
{
    QThreadPool::globalInstance()->start([accessor, previous] {
        try {
            accessor->restore(previous);
        } catch (const AppError& error) {
            Logger::app(QStringLiteral("AuthenticationViewController"))
                .error(
                    QStringLiteral("The keyring item of a cancelled change could not be put back: ") + error.message());
        }
    });
}

} // namespace

AuthenticationDialog::AuthenticationDialog(QWidget* parent, KeychainAccessor* accessor)
    : QDialog(parent)
    , m_accessor(accessor ? accessor : &KeychainAccessor::defaultAccessor())
    , m_password(new PasswordPane(this))
    , m_knocking(new PortKnockingPane(this))
    , m_check(new PortCheckPane(this))
    , m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("HostAuthentication"));
    setWindowTitle(translated("Authentication"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette warning = m_error->palette();
    warning.setColor(QPalette::WindowText, QColor(0xd0, 0x30, 0x30));
    m_error->setPalette(warning);
    m_error->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_done = buttons->button(QDialogButtonBox::Ok);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &AuthenticationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AuthenticationDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(section(translated("Password"), m_password, this));
    layout->addWidget(section(translated("Port Knocking"), m_knocking, this));
    layout->addWidget(section(translated("SSH Port"), m_check, this));
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    // The width is fixed at 520 and the height comes from the layout's size hint.
    resize(520, sizeHint().height());
    // The keyring's error and the ports' message grow the sheet instead of squashing its fields.
    WindowPlacement::keepContentsWhole(this);
}

AuthenticationDialog::~AuthenticationDialog() = default;

QList<QWidget*> AuthenticationDialog::panes() const
{
    return { m_password, m_knocking, m_check };
}

void AuthenticationDialog::present(
    QWidget* window, ConfigFile* document, const ObjectID& entryID, Keychain* keychain, KeychainAccessor* accessor)
{
    const ConfigEntry* entry = resolveEntry(document, entryID);
    if (!entry || !window) {
        return;
    }
    const KeyValue* line = entry->getAppOptionKeyValue(Keyword::VELLORANPassword);
    // A missing or empty password value means the item is read with no account.
    const std::optional<QString> account
        = line && line->value() && !line->value()->isEmpty() ? line->value() : std::nullopt;
    QPointer<ConfigFile> owner(document);
    PasswordAccess::readItem(
        window, account, false, PasswordAccess::reason(entry->alias()),
        [window, owner, entryID, accessor](
            const std::optional<KeychainItem>& item, const std::optional<AppError>& error) {
            if (!item) {
                // A cancel by the user is silent. Any other error is logged, and no sheet opens in
                // either case.
                if (error && error->kind() != AppError::Case::userCanceled) {
                    Logger::app(QStringLiteral("AuthenticationViewController")).error(*error);
                }
                return;
            }
            // The document or the entry may have gone while the keychain was being read.
            if (!owner || !resolveEntry(owner, entryID)) {
                return;
            }
            auto* dialog = new AuthenticationDialog(window, accessor);
            dialog->open(owner, entryID, *item);
        },
        keychain);
}

void AuthenticationDialog::open(ConfigFile* document, const ObjectID& entryID, const KeychainItem& item)
{
    m_document = document;
    m_entry = entryID;
    if (document) {
        // A revert of the document rejects the sheet so that it never writes into the reverted
        // content.
        connect(document, &ConfigFile::willRevert, this, &AuthenticationDialog::reject);
    }
    const ConfigEntry* entry = resolveEntry(document, entryID);
    if (!entry) {
        return;
    }
    QList<AuthenticationChild*> children;
    // The panes are loaded first and attached in a second pass, so attach can read a sibling's
    // loaded state. Panes that are not AuthenticationChild are skipped.
    for (QWidget* pane : panes()) {
        if (auto* child = dynamic_cast<AuthenticationChild*>(pane)) {
            child->load(*entry, item);
            children.append(child);
        }
    }
    for (AuthenticationChild* child : std::as_const(children)) {
        child->attach(panes());
    }
    QDialog::open();
}

void AuthenticationDialog::accept()
{
    // A repeated OK is ignored while the keyring write or the edit is pending.
    if (m_storing || m_editing) {
        return;
    }
    const ConfigEntry* entry = resolveEntry(m_document, m_entry);
    if (!entry) {
        reject();
        return;
    }
    const PasswordPane::Plan plan = m_password->plan(*entry);
    // Only a store plan needs the keyring; any other plan goes straight to the entry edit.
    if (plan.action != PasswordPane::Plan::Action::store) {
        storeEntry();
        return;
    }
    // The keyring may take a while (or ask to be unlocked): it is written on a worker, and the sheet
    // waits with what the user typed.
    m_storing = true;
    m_done->setEnabled(false);
    m_error->hide();
    QPointer<AuthenticationDialog> guard(this);
    KeychainAccessor* accessor = m_accessor;
    const KeychainItem item = plan.item;
    QThreadPool::globalInstance()->start([guard, accessor, item] {
        std::optional<QString> failure;
        std::optional<KeychainAccessor::Snapshot> previous;
        try {
            // The snapshot of what the keyring held before lets a cancelled sheet undo the write.
            previous = accessor->storeKeepingPrevious(item);
        } catch (const AppError& error) {
            failure = error.localizedDescription();
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        // The outcome goes back to the application's thread as a queued call on qApp; the dialog
        // itself may be gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [guard, failure, accessor, previous] {
                if (!guard || guard->m_cancelled) {
                    // Cancelled while the keyring was written: it gets back what it held.
                    if (previous) {
                        restoreKeyring(accessor, *previous);
                    }
                    return;
                }
                guard->m_storing = false;
                guard->m_done->setEnabled(true);
                if (failure) {
                    // On failure the sheet stays open with the message shown and OK enabled again,
                    // so the user can retry or cancel.
                    guard->storeFailed(*failure);
                } else {
                    guard->storeEntry();
                }
            },
            Qt::QueuedConnection);
    });
}

void AuthenticationDialog::storeFailed(const QString& message)
{
    m_error->setText(translated("The password could not be stored in the keyring: %1").arg(message));
    m_error->show();
}

void AuthenticationDialog::storeEntry()
{
    if (!resolveEntry(m_document, m_entry)) {
        reject();
        return;
    }
    // The panes' lines are one edit, made in its turn among the application's edits; meanwhile the sheet
    // keeps what was typed, its panes and OK off, and stays open until the edit is made or refused.
    setWaiting(true);
    UserEdit::submitAsOneStep(
        m_document, this, windowTitle(),
        [this]() -> EntryEdit::Result {
            ConfigEntry* entry = resolveEntry(m_document, m_entry);
            EntryEdit::Result result;
            for (QWidget* pane : panes()) {
                // Each pane writes in order, and the first result that is not done() stops the
                // rest.
                if (auto* child = dynamic_cast<AuthenticationChild*>(pane); child && entry && result.done()) {
                    result = child->store(*entry);
                }
            }
            return result;
        },
        [this](const EntryEdit::Result& result) {
            setWaiting(false);
            if (!resolveEntry(m_document, m_entry)) {
                reject();
                return;
            }
            // If report refuses the result, the reason is shown in the sheet and the sheet stays
            // open.
            if (!UserEdit::report(this, result, [this](const QString& reason) {
                    m_error->setText(reason);
                    m_error->show();
                })) {
                return;
            }
            ModelSupport::postEntryChangedKeyValue(nullptr);
            QDialog::accept();
        });
}

// While waiting, the panes are disabled so that what they hold stays what the edit writes.
void AuthenticationDialog::setWaiting(bool waiting)
{
    m_editing = waiting;
    m_done->setEnabled(!waiting);
    for (QWidget* pane : panes()) {
        pane->setEnabled(!waiting);
    }
}

void AuthenticationDialog::done(int result)
{
    // Every close is blocked while the edit is pending, Cancel and Escape included.
    if (m_editing) {
        // The edit asked for is made or refused before the sheet goes: the panes are what it writes.
        return;
    }
    // During the keyring write only OK is refused. A cancel goes through and sets m_cancelled, so
    // the worker's reply restores the keyring.
    if (m_storing && result == QDialog::Accepted) {
        return;
    }
    m_cancelled = m_storing;
    // Each pane is cleared before the sheet goes, whichever button closed it.
    for (QWidget* pane : panes()) {
        if (auto* child = dynamic_cast<AuthenticationChild*>(pane)) {
            child->clear();
        }
    }
    QDialog::done(result);
}
