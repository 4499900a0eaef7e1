#pragma once

#include "Platform/Store/ObjectID.h"
#include "VelloranCore/Files/InMemoryDocument.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class KnownHost;

// The document of an OpenSSH known_hosts file: one `KnownHost` per entry line, written back in the
// order of the entries. Lines that make no entry (blank lines, short comments, malformed lines) are kept
// as they stand, in their place.
class KnownHostsFile : public InMemoryDocument {
    Q_OBJECT

public:
    explicit KnownHostsFile(QObject* parent = nullptr);

    QString modelName() const override;
    QString storyboardName() const override;
    const URLAccessor& urlAccessor() const override;

    // The base64 HMAC-SHA1 of the host name keyed with the base64 salt, as in hashed known_hosts names;
    // none when the salt is not strict base64.
    static std::optional<QString> encode(const QString& host, const QString& salt);

    // The entries that ssh would take for `host` ("name" or "[name]:port"), in file order.
    QList<KnownHost*> knownHosts(const QString& host) const;
    // Deletes the entries with these ids, as one undo step; other ids are skipped. The editor's way
    // to delete: the store it is handed does not delete.
    void deleteHosts(const QList<ObjectID>& ids);

protected:
    void readContent(const QString& path) override;
    QString contentString() override;
    void checkCanWrite(const QString& path) override;

private:
    QList<KnownHost*> entries() const;

    // Lines kept as they stand, with their place in the sequence of entries.
    QList<std::pair<qint64, QString>> m_keptLines;
    // Set when the last read stopped before the end of the file; saving would then cut the file short.
    std::optional<QString> m_incompleteRead;
};
