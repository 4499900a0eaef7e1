/*
 * Remembers, process-wide and under a lock, each failed stored value per file and key, so each is
 * reported once.
 */
#include "VelloranCore/Foundation/UserDefaultsBackedWithConverter.h"

#include <QSet>

#include <mutex>

bool userDefaultsFirstConversionFailure(const UserDefaults& storage, const QString& key, const QString& storedText)
{
    static std::mutex mutex;
    static QSet<QString> reported;
    // NUL separators keep different triples from joining into the same identity.
    const QString identity = storage.fileName() + QChar(0) + key + QChar(0) + storedText;
    std::lock_guard lock(mutex);
    if (reported.contains(identity)) {
        return false;
    }
    reported.insert(identity);
    return true;
}
