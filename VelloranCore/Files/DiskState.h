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

    static DiskState of(const QString& path);

    friend bool operator==(const DiskState& a, const DiskState& b)
    {
        return a.exists == b.exists && a.size == b.size && a.modified == b.modified && a.digest == b.digest;
    }
};
