#pragma once

#include "KeysManager/Navajo.h"
#include "KeysManager/SshCopyIdLauncher.h"

#include "Platform/Store/ObjectID.h"
#include "Vaultine/KeyType.h"
#include "VelloranCore/Files/ConfigFile.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;

// The form that makes a new key pair in files: key type and size, comment, passphrase twice with its
// strength, and where the private key goes. Opened for a host entry it can also add the new key to
// that entry as IdentityFile and copy the public key to the host with ssh-copy-id.
//
// The pair is made on a worker while the form shows that it runs. Every failure is shown and the
// form stays open with what the user typed; an existing pair at the chosen place is kept until the
// new one is complete (the core's generator). The entry is looked up again when the pair is ready,
// so an entry deleted meanwhile is never touched.
class GenerateKeyPairController : public QWidget {
    Q_OBJECT

public:
    // The entry the key is for: its document and its id.
    struct Entry {
        QPointer<ConfigFile> document;
        ObjectID id;
    };

    // sshCopyId: runs ssh-copy-id when the new key is to be copied to the entry's host; startTerminal:
    // starts the terminal application when the user is given the command to copy instead.
    explicit GenerateKeyPairController(std::optional<Entry> entry, SshCopyIdLauncher::Runner sshCopyId = {},
        SshCopyIdLauncher::TerminalStarter startTerminal = {}, QWidget* parent = nullptr);

    // Shows the form as a window-modal sheet of the window, titled "Generate Key Pair", for the entry.
    static QDialog* presentSheet(QWidget* window, const Entry& entry, SshCopyIdLauncher::Runner sshCopyId,
        SshCopyIdLauncher::TerminalStarter startTerminal);

    // The type the controls choose.
    KeyType keyType() const;
    // The texts of the passphrase fields, their match and the strength shown.
    NJOPasswordStrength strengthShown() const { return m_strength; }
    // Why the form cannot be saved now; empty when it can.
    QString problem() const;
    bool isGenerating() const;

    QLineEdit* commentField() const { return m_comment; }
    QLineEdit* passphraseField() const { return m_passphrase; }
    QLineEdit* verifyPassphraseField() const { return m_verify; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QSlider* keySizeSlider() const { return m_size; }
    QLabel* keySizeLabel() const { return m_sizeLabel; }
    QCheckBox* addToHostCheckBox() const { return m_addToHost; }
    QCheckBox* copyToHostCheckBox() const { return m_copyToHost; }
    // Segments 0 RSA, 1 DSA, 2 ECDSA, 3 Ed25519.
    void selectKeyType(int segment);

    // Asks where to save the private key (a file dialog in ~/.ssh, proposing a name no key has yet),
    // then generates.
    void showSaveDialog();
    // The name, or the name with "_2", "_3"… added, whichever is first to have neither a private nor
    // a public key file in the folder.
    static QString freeKeyFileName(const QString& folder, const QString& name);
    // Generates the pair at the path (public key: path + ".pub").
    void generateKeys(const QString& privateKeyPath);
    // Gives a shown sheet the height its content needs at its width, once a part of it was shown or
    // hidden: the room a hidden row left is not kept as blank space.
    static void fitHeight(QWidget* sheet);

signals:
    // The pair was made (the private key's path) and the form is done.
    void generated(const QString& privateKeyPath);
    void cancelled();

private:
    void keyTypeChanged();
    void keySizeChanged();
    void updatePassphraseState();
    void showForm(bool form);
    void applyToEntry(const QString& privateKeyPath, bool addToHost, bool copyToHost);

    std::optional<Entry> m_entry;
    SshCopyIdLauncher::Runner m_sshCopyId;
    SshCopyIdLauncher::TerminalStarter m_startTerminal;
    QStackedWidget* m_pages = nullptr;
    QButtonGroup* m_types = nullptr;
    QLabel* m_dsaNote = nullptr;
    QLabel* m_sizeCaption = nullptr;
    QWidget* m_sizeRow = nullptr;
    QSlider* m_size = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QLineEdit* m_comment = nullptr;
    QLineEdit* m_passphrase = nullptr;
    QLineEdit* m_verify = nullptr;
    QWidget* m_strengthBar = nullptr;
    QLabel* m_problem = nullptr;
    QCheckBox* m_addToHost = nullptr;
    QCheckBox* m_copyToHost = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    NJOPasswordStrength m_strength = NJOPasswordStrength::none;
};
