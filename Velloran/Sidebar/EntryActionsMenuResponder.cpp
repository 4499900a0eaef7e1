/*
 * Backs the "SSH Copy ID" and "Copy Public Key" submenus for the selected entry. Validating the
 * "dummyForValidation" selector refills a holder item's submenu through fillIdentityMenu, which
 * lists identityFiles and wires each item to send "sshCopyId:" or "copyPublicKey:" with the key
 * path through the window's ActionRouter. The "sshCopyId:" action builds the command through
 * HostConnector and hands it to the terminal runner. The "copyPublicKey:" action reads the key's
 * ".pub" file with readPublicKey and copies it to the clipboard. The document and the selected
 * entry are read again at each call, so nothing is kept between openings of a menu.
 */
#include "Sidebar/EntryActionsMenuResponder.h"

#include "App/ActionRouter.h"
#include "App/Alert.h"
#include "App/InterfaceIdentifier.h"
#include "App/UserEdit.h"
#include "Components/PlainText.h"
#include "Connect/HostConnector.h"
#include "KeysManager/IdentityFilesMenu.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects the IdentityFile values of every group of the entry, in order. Options with no value,
// an empty value or a disabled state are skipped. Duplicates stay in this list; identityFiles
// drops them later.
QStringList identityOptions(const ConfigEntry& entry)
{
    QStringList paths;
    for (const KeyValueGroup* group : entry.keyValueGroups()) {
        for (const KeyValue* option : group->keyValues()) {
            if (option->keyword() == Keyword::IdentityFile && option->value() && !option->value()->isEmpty()
                && !option->disabled()) {
                paths.append(*option->value());
            }
        }
    }
    return paths;
}

} // namespace

EntryActionsMenuResponder::EntryActionsMenuResponder(
    ConfigFile* document, SidebarServices::TerminalRunner terminalRunner, QObject* parent)
    : Responder(parent)
    , m_document(document)
    , m_terminalRunner(std::move(terminalRunner))
{
    setObjectName(QStringLiteral("entryActionsMenuResponder"));
    // Triggering it does nothing; validate answers this selector by filling the identity submenus.
    addAction(QStringLiteral("dummyForValidation"), [](const ActionSender&) {});
    addAction(QStringLiteral("sshCopyId:"), [this](const ActionSender& sender) {
        const ConfigEntry* entry = selectedEntry();
        // The submenu items send the key path as a QString. Any other payload, or no selected
        // entry, is ignored.
        if (!entry || sender.value.metaType() != QMetaType::fromType<QString>()) {
            return;
        }
        QWidget* window = UserEdit::windowOf(m_document);
        const std::optional<QString> command = sshCopyIdCommand(*entry, sender.value.toString());
        // When the connector cannot build a command for this entry and key, nothing runs and no
        // alert is shown.
        if (!command) {
            return;
        }
        if (m_terminalRunner) {
            m_terminalRunner(*command, entry->alias());
        } else {
            Alert::inform(window, QStringLiteral("terminalUnavailable"), tr("ssh-copy-id could not be started."),
                tr("No terminal is available to run it in."));
        }
    });
    addAction(QStringLiteral("copyPublicKey:"), [this](const ActionSender& sender) {
        if (sender.value.metaType() != QMetaType::fromType<QString>()) {
            return;
        }
        QString error;
        const QString keyPath = sender.value.toString();
        const std::optional<QString> key = readPublicKey(keyPath, &error);
        if (!key) {
            Alert::inform(UserEdit::windowOf(m_document), QStringLiteral("publicKeyUnreadable"),
                tr("The public key could not be copied."), error);
            return;
        }
        Utils::copyToClipboard(*key, false);
        // The notification names the ".pub" file that was actually read; for example,
        // "~/.ssh/id_rsa" is reported as "id_rsa.pub".
        const QString name = QFileInfo(Utils::normalizePath(keyPath, QStringLiteral(".pub"))).fileName();
        Notifier::notify(
            tr("Copied public key"), std::nullopt, tr("The public key '%1' has been copied to clipboard.").arg(name));
    });
}

bool EntryActionsMenuResponder::validate(const QString& selector, QAction* item) const
{
    const ConfigEntry* entry = selectedEntry();
    // Without a selected entry, a document or its global entry, every item this responder
    // validates is disabled.
    if (!entry || !m_document || !m_document->globalConfigEntry()) {
        return false;
    }
    const QString id = InterfaceIdentifier::of(item);
    // "dummyForValidation" is the selector of the submenu holders. Validating a holder refills its
    // submenu and enables it, except that the SSH Copy ID holder stays disabled for an entry that
    // cannot be used for connection.
    if (selector == QLatin1String("dummyForValidation")) {
        if (id == InterfaceIdentifier::sshCopyId && !entry->canBeUsedForConnection()) {
            return false;
        }
        if (item && item->menu()) {
            fillIdentityMenu(item->menu(),
                id == InterfaceIdentifier::sshCopyId ? QStringLiteral("sshCopyId:") : QStringLiteral("copyPublicKey:"));
        }
        return true;
    }
    if (selector == QLatin1String("sshCopyId:")) {
        return entry->canBeUsedForConnection();
    }
    // Any other selector is enabled exactly when this responder registered it.
    return respondsTo(selector);
}

QList<EntryActionsMenuResponder::IdentityFile> EntryActionsMenuResponder::identityFiles(
    const ConfigEntry& entry, const ConfigEntry* global)
{
    // Files are listed in this order: the entry's own options, then the global entry's (skipped
    // when the entry is the global one), then the default key files under ~/.ssh. Duplicates are
    // found by resolved path, so "~/.ssh/id_rsa" in both the entry and the defaults shows once,
    // with the entry's spelling.
    QList<IdentityFile> files;
    QStringList seen;
    auto add = [&](const QString& path, bool skipMissing) {
        // ssh takes a relative IdentityFile under the home folder, never under our working folder.
        const QString normalized = IdentityFilesMenu::resolvedPath(path);
        if (seen.contains(normalized)) {
            return;
        }
        const bool exists = QFileInfo(normalized).isFile();
        // A missing file named in an option is still listed, later as a disabled "Not found" item.
        // A missing default file is left out.
        if (!exists && skipMissing) {
            return;
        }
        seen.append(normalized);
        // A path that normalizes to an absolute one (such as "~/.ssh/id_ed25519") is kept as
        // written. A relative path is replaced by its resolved form.
        files.append({ QDir::isAbsolutePath(Utils::normalizePath(path)) ? path : normalized, exists });
    };
    for (const QString& path : identityOptions(entry)) {
        add(path, false);
    }
    if (global && global != &entry) {
        for (const QString& path : identityOptions(*global)) {
            add(path, false);
        }
    }
    for (const char* path : { "~/.ssh/id_dsa", "~/.ssh/id_ecdsa", "~/.ssh/id_ed25519", "~/.ssh/id_rsa" }) {
        add(QString::fromLatin1(path), true);
    }
    return files;
}

std::optional<QString> EntryActionsMenuResponder::sshCopyIdCommand(const ConfigEntry& entry, const QString& keyPath)
{
    return HostConnector::sshCopyId(entry, keyPath);
}

std::optional<QString> EntryActionsMenuResponder::readPublicKey(const QString& keyPath, QString* error)
{
    // ".pub" is appended when absent, so both "id_rsa" and "id_rsa.pub" read "id_rsa.pub".
    const QString path = Utils::normalizePath(keyPath, QStringLiteral(".pub"));
    auto fail = [&](const QString& reason) -> std::optional<QString> {
        if (error) {
            *error = reason;
        }
        return std::nullopt;
    };
    // Opened without blocking: a FIFO or a device would otherwise hang the program.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return fail(tr("“%1” cannot be read.").arg(path));
    }
    struct stat info { };
    // The type check uses fstat on the open descriptor, so it tests the same file that is read
    // below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(tr("“%1” is not a regular file.").arg(path));
    }
    if (info.st_size > maxPublicKeySize) {
        ::close(fd);
        return fail(tr("“%1” is too large for a public key.").arg(path));
    }
    // The extra byte lets the loop notice growth since fstat. A 65536-byte file that has grown
    // reads 65537 bytes and is refused below; a smaller file keeps whatever was read.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        // An interrupted read is retried. End of file (zero) or any other error ends the loop with
        // the bytes read so far.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += got;
    }
    ::close(fd);
    if (total > maxPublicKeySize) {
        return fail(tr("“%1” is too large for a public key.").arg(path));
    }
    bytes.truncate(total);
    // Bytes that are not valid UTF-8 become replacement characters in the returned text.
    return QString::fromUtf8(bytes);
}

void EntryActionsMenuResponder::fillIdentityMenu(QMenu* menu, const QString& selector) const
{
    // Clearing first keeps items from stacking up when the submenu is opened again. With no
    // selected entry or document, the submenu is left empty.
    menu->clear();
    const ConfigEntry* entry = selectedEntry();
    if (!entry || !m_document) {
        return;
    }
    // The menu may be destroyed before an item fires. The guard makes the item fall back to
    // ActionRouter::sendAction instead of asking a dead menu for its parent.
    QPointer<QMenu> guarded(menu);
    for (const IdentityFile& file : identityFiles(*entry, m_document->globalConfigEntry())) {
        const QString name = PlainText::actionText(QFileInfo(file.path).fileName());
        QAction* action = menu->addAction(file.exists ? name : tr("Not found: %1").arg(name));
        action->setObjectName(InterfaceIdentifier::identityKeyItem);
        // A missing file stays listed but disabled. The item's data is the path from
        // identityFiles, which the selector carries to the action.
        action->setEnabled(file.exists);
        action->setData(file.path);
        connect(action, &QAction::triggered, menu, [guarded, action, selector] {
            ActionRouter* router = ActionRouter::forWindow(guarded ? guarded->parentWidget() : nullptr);
            if (router) {
                router->send(selector, action->data());
            } else {
                ActionRouter::sendAction(selector, action->data());
            }
        });
    }
}
