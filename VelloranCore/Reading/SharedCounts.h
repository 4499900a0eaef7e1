#pragma once

#include "VelloranCore/Foundation/SharedText.h"
#include "VelloranCore/Reading/NamePlaces.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Counts by name that readings made one after another share: the counts as last taken whole are shared,
// and those an edit changed since stand beside them, so that a reading after an edit copies only what
// the edits changed, never all the names. Past a sixteenth of the names (and some hundreds) changed, the
// changes are taken into the shared counts again.
class SharedCounts {
public:
    SharedCounts() = default;
    explicit SharedCounts(QHash<QString, int> counts);
    // The counts of `names` (each listed once), whose list they share.
    SharedCounts(QList<SharedText> names, std::vector<int> counts);
    // The counts of the names of `places`, by their places, whose table they share.
    SharedCounts(NamePlaces places, std::vector<int> counts);
    int value(const QString& name) const;
    // A name is counted while its count is other than 0.
    bool contains(const QString& name) const { return value(name) != 0; }
    // Adds `by` to the count of `name`; a name whose count comes to 0 is counted no more.
    void add(const QString& name, int by);
    // The names counted, in no order.
    QStringList keys() const;
    // The table of the names counted as last taken whole (none before any), for a set of the same names to
    // share.
    std::shared_ptr<const NamePlaces> places() const
    {
        return m_listed ? std::shared_ptr<const NamePlaces>(m_listed, &m_listed->names) : nullptr;
    }
    qsizetype size() const { return m_size; }
    // The bytes of its tables (the shared counts counted whole), without the names' texts.
    qint64 bytes() const;

private:
    // The names counted, by their places, and the count of each: a table of names would take a node and a
    // string for each of the many names a reading's files write.
    struct Listed {
        NamePlaces names;
        std::vector<int> counts;
    };
    int listedValue(const QString& name) const;
    std::shared_ptr<const Listed> m_listed;
    // The counts changed since `m_listed` was taken, each other than its count there (0: dropped).
    QHash<QString, int> m_changed;
    qsizetype m_size = 0;
};
