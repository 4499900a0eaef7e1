/*
 * Turns listed keys into entries with their public key read, and answers what views ask of an
 * entry. A file key's public-key file is checked first (exists, regular, at most
 * maximumPublicKeySize bytes), and the first failing check ends the load with its problem. A
 * key-store key goes straight to the read. Identity, sub-title and shown path use only the entry's
 * fields.
 */
#include "KeysManager/KeyEntry.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <exception>

KeyEntry KeyEntry::load(const KeyInfo& info)
{
    KeyEntry entry { info, std::nullopt, {} };
    const QString path = info.publicKeyURL().toLocalFile();
    if (info.storageType() == KeyInfo::StorageType::fileSystem) {
        const QFileInfo file(path);
        if (!file.exists()) {
            entry.problem = QCoreApplication::translate("KeyEntry", "The public key file does not exist.");
            return entry;
        }
        if (!file.isFile()) {
            entry.problem = QCoreApplication::translate("KeyEntry", "The public key file is not a regular file.");
            return entry;
        }
        // The size is compared before any read: a 70000-byte file is over 65536 and is refused.
        if (file.size() > maximumPublicKeySize) {
            entry.problem = QCoreApplication::translate("KeyEntry", "The public key file is too large to be a key.");
            return entry;
        }
    }
    // Copies of the key share its cache: once read here, nobody reads the file again.
    entry.publicKey = info.publicKey();
    if (!entry.publicKey) {
        entry.problem = QCoreApplication::translate("KeyEntry", "The public key cannot be read.");
    }
    return entry;
}

QList<KeyEntry> KeyEntry::load(const QList<KeyInfo>& keys)
{
    QList<KeyEntry> entries;
    entries.reserve(keys.size());
    for (const KeyInfo& key : keys) {
        entries.append(load(key));
    }
    return entries;
}

bool KeyEntry::isSameKey(const KeyInfo& a, const KeyInfo& b)
{
    return a.storageType() == b.storageType() && a.publicKeyURL() == b.publicKeyURL();
}

bool KeyEntry::isSameKey(const KeyInfo& other) const
{
    return isSameKey(info, other);
}

std::optional<QString> KeyEntry::subTitle() const
{
    // No sub-title without a read key or a comment, or when the comment only repeats the title.
    if (!publicKey || !publicKey->comment() || *publicKey->comment() == info.title()) {
        return std::nullopt;
    }
    return publicKey->comment();
}

QString KeyEntry::keyFilePath() const
{
    // A key-store key, or a file key with no private-key URL, falls back to the public-key file.
    if (info.storageType() == KeyInfo::StorageType::fileSystem && info.privateKeyURL()) {
        return info.privateKeyURL()->toLocalFile();
    }
    return info.publicKeyURL().toLocalFile();
}
