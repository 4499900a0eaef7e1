#pragma once

#include "Vaultine/OpenSSHPublicKey.h"
#include "VelloranCore/Keys/KeyInfo.h"

#include <QList>
#include <QString>

#include <optional>

// One listed key with its public key already read, so that views never touch the key's files. Made on
// a worker: reading refuses a public-key file that is not a regular file (a FIFO would block the
// reader for ever) or is larger than any public key, and names the problem instead.
struct KeyEntry {
    KeyInfo info;
    std::optional<OpenSSHPublicKey> publicKey;
    // Why the public key could not be read; empty when it was.
    QString problem;

    // Reads the key's public key (blocking: call it off the GUI thread).
    static KeyEntry load(const KeyInfo& info);
    static QList<KeyEntry> load(const QList<KeyInfo>& keys);

    // The identity of a key across listings: its storage and its public-key file.
    bool isSameKey(const KeyInfo& other) const;
    static bool isSameKey(const KeyInfo& a, const KeyInfo& b);

    // The public key's comment when it differs from the title.
    std::optional<QString> subTitle() const;
    // The file shown and revealed for the key: a file key's private key (its public key when it has
    // none), a key-store key's public-key file.
    QString keyFilePath() const;

    // The largest public-key file read: far above any key ssh-keygen makes (an RSA key of 16384 bits
    // with a long comment stays below 4 KiB).
    static constexpr qint64 maximumPublicKeySize = 64 * 1024;
};
