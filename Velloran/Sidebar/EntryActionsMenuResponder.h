#pragma once

#include "App/Responder.h"
#include "MainWindow/MainWindowContext.h"
#include "MainWindow/SidebarServices.h"

#include <QPointer>
#include <QStringList>

#include <optional>

class QMenu;

// The "SSH Copy ID" and "Copy Public Key" submenus of the entry actions: their validation fills them
// with the identity files that apply to the selected entry (its own, the global ones, then the default
// key files that exist); "SSH Copy ID" runs ssh-copy-id for the chosen key in the system's terminal,
// every word quoted for the shell; "Copy Public Key" puts the key's ".pub" file on the clipboard.
class EntryActionsMenuResponder : public Responder, public SelectedEntryAware {
    Q_OBJECT

public:
    // A public key file is read only when it is a regular file of at most this size.
    static constexpr qint64 maxPublicKeySize = 64 * 1024;

    // terminalRunner: runs ssh-copy-id; without it the command says no terminal is available.
    EntryActionsMenuResponder(
        ConfigFile* document, SidebarServices::TerminalRunner terminalRunner, QObject* parent = nullptr);

    bool validate(const QString& selector, QAction* item) const override;

    struct IdentityFile {
        QString path; // as written in the option ("~/.ssh/id_ed25519"); a relative one in full under home
        bool exists = false;
    };
    // The identity files of the entry and of the global entry, then the default key files that exist.
    static QList<IdentityFile> identityFiles(const ConfigEntry& entry, const ConfigEntry* global);
    // The connector's ssh-copy-id command line for the key (every word quoted for the shell); none
    // when a value cannot be used.
    static std::optional<QString> sshCopyIdCommand(const ConfigEntry& entry, const QString& keyPath);
    // The text of the public key of a key path (".pub" added when missing); none with the reason when
    // it is no regular file, is larger than maxPublicKeySize or cannot be read.
    static std::optional<QString> readPublicKey(const QString& keyPath, QString* error = nullptr);

    // Fills a submenu with one item per identity file, sending the selector with the key path.
    void fillIdentityMenu(QMenu* menu, const QString& selector) const;

private:
    QPointer<ConfigFile> m_document;
    SidebarServices::TerminalRunner m_terminalRunner;
};
