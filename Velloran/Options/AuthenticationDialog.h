#pragma once

#include "Platform/Store/ObjectID.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Keys/KeychainItem.h"

#include <QDialog>
#include <QPointer>

class Keychain;
class KeychainAccessor;
class PasswordPane;
class PortCheckPane;
class PortKnockingPane;
class QLabel;
class QPushButton;

// The authentication sheet of a host: the password kept in the keyring, the port-knocking sequences
// and a check of the ssh port. OK writes the password to the keyring on a worker first; only when that
// worked are the host's lines changed (one undo step) and the sheet closed. When the keyring refuses,
// the sheet stays open with what the user typed and says why. Cancel changes nothing, also while the
// keyring is being written: that write is taken back.
class AuthenticationDialog : public QDialog {
    Q_OBJECT

public:
    // accessor: none for the default one (the user's keyring).
    explicit AuthenticationDialog(QWidget* parent = nullptr, KeychainAccessor* accessor = nullptr);
    ~AuthenticationDialog() override;

    // Reads the host's stored password (asking the owner on the GUI thread when the item needs it)
    // and then opens the sheet over the window. keychain: none for the user's keyring.
    static void present(QWidget* window, ConfigFile* document, const ObjectID& entry, Keychain* keychain = nullptr,
        KeychainAccessor* accessor = nullptr);

    // Loads the panes for the entry and the keyring item and shows the sheet.
    void open(ConfigFile* document, const ObjectID& entry, const KeychainItem& item);

    PasswordPane* passwordPane() const { return m_password; }
    PortKnockingPane* portKnockingPane() const { return m_knocking; }
    PortCheckPane* portCheckPane() const { return m_check; }
    QPushButton* doneButton() const { return m_done; }
    QLabel* errorLabel() const { return m_error; }
    bool isStoring() const { return m_storing; }

    void accept() override;

protected:
    void done(int result) override;

private:
    // Writes the panes' lines as one edit in its turn among the application's edits.
    void storeEntry();
    // The sheet while its edit waits its turn: what was typed kept, the panes and OK off.
    void setWaiting(bool waiting);
    void storeFailed(const QString& message);
    QList<QWidget*> panes() const;

    KeychainAccessor* m_accessor;
    QPointer<ConfigFile> m_document;
    std::optional<ObjectID> m_entry;
    PasswordPane* m_password;
    PortKnockingPane* m_knocking;
    PortCheckPane* m_check;
    QLabel* m_error;
    QPushButton* m_done;
    bool m_storing = false;
    // Cancelled while the keyring was being written: the write is taken back when it ends.
    bool m_cancelled = false;
    // The panes' edit waits its turn.
    bool m_editing = false;
};
