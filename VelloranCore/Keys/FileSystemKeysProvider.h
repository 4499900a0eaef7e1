#pragma once

#include "VelloranCore/Keys/KeysProvider.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class ConfigFile;
class Store;

// The key pairs found in the configured key folders (by default ~/.ssh): every entry whose name
// ends with the location's public-key extension and whose private twin exists.
//
// Used from one thread at a time, the thread that also works with the documents given to deleteKey.
class FileSystemKeysProvider final : public KeysProvider {
public:
    // One key folder. Kept in the settings as {"url", "publicKeyExtension", "privateKeyExtension"}.
    struct Location {
        Location(QUrl url, QString publicExt, QString privateExt);

        QUrl url; // the folder, a file URL
        QString publicKeyExtension; // what a public key file's name ends with, without a dot
        QString privateKeyExtension; // the private key file's extension without a dot; often empty

        static std::optional<Location> fromJson(const QJsonObject& object);
        QJsonObject toJson() const;

        bool operator==(const Location& other) const = default;
    };

    // Over the locations of the settings; lists at once, a failure leaves the list empty.
    FileSystemKeysProvider();
    // Over the given locations (not stored in the settings); lists at once likewise.
    explicit FileSystemKeysProvider(QList<Location> locations);

    QString title() const override { return QStringLiteral("Identity Keys"); }
    bool isAvailable() const override { return true; }

    const QList<Location>& locations() const { return m_locations; }
    // Keeps the locations, stores them in the settings and lists again (a failure keeps the list).
    void setLocations(const QList<Location>& locations);

    // Lists every location again and publishes the keys sorted by title. Throws std::system_error
    // naming the folder when one cannot be listed (missing, unreadable, not a folder, a link loop);
    // the published list then stays as it was.
    void reloadKeys();

    // Moves the key's private and public files to the trash, lists again and removes from every
    // document the IdentityFile options that name the private file. Failures are logged; nothing is
    // thrown.
    void deleteKey(const KeyInfo& key, const QList<ConfigFile*>& documents) override;

    // The path of a private key file for one public key file of a location.
    static QString privateKeyPath(const QString& publicKeyPath, const QString& privateKeyExtension);

    // Removes from a document's store every option whose key is exactly "IdentityFile" and whose
    // value names the private key file exactly (paths differing in letter case are other files), as
    // "~/..." or as its absolute path.
    // Throws what the store's fetch throws.
    static void removeIdentityFileOptions(const QString& privateKeyPath, Store& store);

private:
    void reloadIgnoringErrors();

    QList<Location> m_locations;
};
