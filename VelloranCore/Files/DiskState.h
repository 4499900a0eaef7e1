#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What a file on disk looked like at one moment: whether it existed, its size, modification time and
// a digest of its bytes. Two states differ when another program has written the file in between.
struct DiskState {
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    QByteArray digest;

    // Reads the whole file for its digest.
    static DiskState of(const QString& path);
    // The file just written with `contents`: its digest is taken from those bytes, not read back. A
    // program that wrote the file in between shows as a change at the next comparison.
    static DiskState written(const QString& path, const QByteArray& contents);

    // Whether the file at `path` still looks like this. The file is read for its digest only when
    // its existence, size and modification time all still match.
    bool isCurrent(const QString& path) const;

    friend bool operator==(const DiskState& a, const DiskState& b)
    {
        return a.exists == b.exists && a.size == b.size && a.modified == b.modified && a.digest == b.digest;
    }
};
