#pragma once

#include "Platform/Store/ObservationToken.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

class ConfigEntry;
class Store;
struct StoreChange;

// The entries of a store that stand in no group, in the order EntryRenderings::precedes puts them. Made
// once from the store and kept by following its changes, so that placing an entry among them looks at
// the few it comes beside instead of at every entry of the file.
class TopLevelEntries {
public:
    // Follows `store`; made anew from its entries when it is another store than the one followed.
    void follow(Store* store);
    // All of them, in their order.
    QList<ConfigEntry*> all();
    // The last one; none when there is none.
    ConfigEntry* last();
    // Visits those whose order is `order` or more, in their order, until `visit` returns false; an entry
    // without an order counts as 0.
    void forEachFrom(qint64 order, const std::function<bool(ConfigEntry*)>& visit);

private:
    // Their order, and among those of the same order the order they were made in.
    using Key = std::pair<qint64, quint64>;
    static Key keyOf(const ConfigEntry& entry);
    // Whether `entry` stands before `key`: by the order first, asked of the entry alone; the order it was
    // made in only where the orders are the same.
    static bool before(const ConfigEntry* entry, const Key& key);
    void noteChange(const StoreChange& change);
    // Made anew from the store's entries.
    void rebuild();
    // Puts the entries noted since in their places again.
    void settle();

    // Sorted by their keys as they are now, but for the entries noted since (they stand under the key they
    // had when placed): a large file has tens of thousands of entries, and a sorted list holds them in 8 bytes
    // each, a key asked of the entry itself, where a tree and an index of their keys took about 90.
    std::vector<ConfigEntry*> m_ordered;
    // Those whose order, group or presence changed since the last look, as often as they changed. Each
    // costs a look along the list to settle: past a few dozen (a renumbering notes every entry) they are
    // let go and all are sorted anew at the next look.
    std::vector<ConfigEntry*> m_noted;
    bool m_stale = false;
    QPointer<Store> m_store;
    ObservationToken m_observation;
};
