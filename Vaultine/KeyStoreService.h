#pragma once

#include "Platform/Keychain/Keychain.h"
#include "Vaultine/OpenSSHPublicKey.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

// The key store: P-256 signing keys whose private half lives only as an item of the user's keyring
// (there is no hardware key store on Linux). The private key is read from the keyring only to sign,
// kept in memory only while signing and wiped afterwards; it is never written to a file or a log.
//
// Every call is synchronous and blocks while the keyring works (a signature also while the user is
// asked to confirm). The service holds no mutable state and may be used from any thread.
class KeyStoreService {
public:
    // One key of the store: the attributes of its public keyring item. label is the key's title,
    // applicationLabel the key id, value the public point (0x04, X, Y), creationDate the item's.
    using Secret = Keychain::KeyItem;

    class Error : public std::exception {
    public:
        enum class Case {
            errSec, // a keyring call failed with status(); 0 when a lookup succeeded without a key
            signingError, // no signature; underlyingError() says why when known
            invalidTitle, // a title that cannot name a key's public-key file
        };

        static Error errSec(Keychain::Status status);
        static Error signingError(const std::optional<QString>& error);
        static Error invalidTitle(const QString& title);

        Case errorCase() const { return m_case; }
        Keychain::Status status() const { return m_status; }
        const std::optional<QString>& underlyingError() const { return m_underlyingError; }
        // A readable message for logs and alerts.
        QString message() const;
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        Error(Case errorCase, Keychain::Status status, const std::optional<QString>& underlyingError);

        Case m_case;
        Keychain::Status m_status = 0;
        std::optional<QString> m_underlyingError;
        QByteArray m_what;
    };

    // Asks the user whether a key that needs their presence may sign now; true allows.
    using PresenceConfirmation = std::function<bool(const QString& title, const QString& fingerprint)>;

    // A service over the given keyring items of secKeyType. Without a keychain it uses
    // Keychain::defaultKeychain(); without a confirmation it asks through OpenSSH's askpass program.
    explicit KeyStoreService(
        const QString& secKeyType, Keychain* keychain = nullptr, PresenceConfirmation confirmation = nullptr);

    // The one service of the process (key type Keychain::keyTypeECSECPrimeRandom), made on first use.
    static const KeyStoreService& shared();

    // The UTF-8 bytes of "org.quorvex.osx.velloran.secureenclave.key", carried by every key item.
    static const QByteArray& applicationTag();

    // True when a title can name a key: not empty, not "." or "..", no "/" and no NUL. The title
    // becomes the name of the key's public-key file.
    static bool isValidTitle(const QString& title);

    const QString& secKeyType() const { return m_secKeyType; }

    // True when the keyring's Secret Service answers; false at once without a session bus.
    bool isAvailable() const;

    // The public items of the store's keys, oldest first. Never fails: a failure (also "no key yet")
    // is logged with its status and gives an empty list.
    QList<Secret> getSecrets() const;

    // Makes a new P-256 key with this title, stores its private and public items and writes its
    // public-key line to publicKeyURL (creating missing folders). With authentication, each
    // signature first asks the user (askpass confirmation). Throws Error::invalidTitle for a title
    // isValidTitle refuses, std::system_error (EEXIST) when publicKeyURL already names a file (it is
    // never overwritten), Error::errSec when a keyring write fails (a private item stored before a
    // failing public one is removed again), std::system_error when the file cannot be written.
    void create(const QString& title, bool authentication, const QUrl& publicKeyURL) const;

    // Removes both items of the key. Throws Error::errSec (itemNotFound when nothing matched).
    void deleteKey(const QByteArray& keyId) const;

    // The DER ECDSA-Sig-Value of data, hashed by the key's curve (SHA-256 for P-256, SHA-384 for
    // P-384, SHA-512 for P-521). Throws Error::errSec when the private item cannot be read (status 0
    // when the keyring gave no key), Error::signingError when the user refuses or cannot be asked,
    // or the key cannot sign.
    QByteArray sign(const QByteArray& data, const QByteArray& keyId) const;

    // Writes the key's openSSHString (no final line break) to the file, atomically replacing an
    // existing file, creating missing folders first. Throws std::system_error.
    void savePublicKey(const OpenSSHPublicKey& key, const QUrl& to) const;

private:
    Keychain& keychain() const;

    QString m_secKeyType;
    Keychain* m_keychain = nullptr;
    PresenceConfirmation m_confirmation;
};
