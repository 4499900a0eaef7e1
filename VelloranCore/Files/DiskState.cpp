#include "VelloranCore/Files/DiskState.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

DiskState DiskState::of(const QString& path)
{
    DiskState state;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        state.exists = info.exists();
        return state;
    }
    state.exists = true;
    state.size = info.size();
    state.modified = info.lastModified();
    // The digest catches a rewrite within the clock's resolution that kept the size.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        state.digest = hash.result();
    }
    return state;
}
