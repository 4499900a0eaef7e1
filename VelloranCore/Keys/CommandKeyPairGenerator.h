#pragma once

#include "VelloranCore/Keys/KeyPairGenerator.h"

#include <QStringList>

#include <optional>

// Makes a key pair with OpenSSH's ssh-keygen, run through /usr/bin/env.
//
// ssh-keygen writes under temporary names in a private folder beside the private key; the two keys
// are put in place together (private 0600, public 0644) only after it exits with status 0, so a
// failed run, or a pair that cannot be replaced, never costs the user an existing key. A passphrase
// never appears on a command line: ssh-keygen asks for it through an askpass helper that reads it
// from a pipe this process writes (only the empty passphrase is given as -N "").
class CommandKeyPairGenerator final : public KeyPairGenerator {
public:
    CommandKeyPairGenerator(QString keyType, std::optional<int> bits);

    const QString& keyType() const { return m_keyType; }
    const std::optional<int>& bits() const { return m_bits; }

    // ssh-keygen's arguments for a key written to keyPath: -q -C comment -f keyPath [-N ""] -t type
    // [-b bits]; -N "" only for an empty passphrase.
    QStringList arguments(const QString& keyPath, const QString& comment, bool emptyPassphrase) const;

    // Throws AppError::keysManagerError with ssh-keygen's status and message when it fails (for the
    // security-key types also that they need a connected token), when the passphrase cannot be passed
    // (a line break in it), or when the files cannot be put in place.
    void generate(const QUrl& privateKeyURL, const QUrl& publicKeyURL, const QString& passphrase,
        const QString& comment) override;

    // True for the types whose private key lives on a FIDO security key.
    static bool needsSecurityKey(const QString& keyType);

    // The program that runs ssh-keygen (default /usr/bin/env with the argument "ssh-keygen").
    void setProgram(const QString& program, const QStringList& leadingArguments);

private:
    QString m_keyType;
    std::optional<int> m_bits;
    QString m_program = QStringLiteral("/usr/bin/env");
    QStringList m_leadingArguments { QStringLiteral("ssh-keygen") };
};
