/*
 * Keeps a sorted vector of a store's top-level ConfigEntry pointers, ordered by order and then
 * object number, with a missing order counted as -1. follow subscribes to the store's changes and
 * rebuilds the vector. noteChange records the entries that were inserted, deleted, or whose order
 * or parent group changed. Each reader (all, last, forEachFrom) calls settle first, which moves
 * only those entries to their new places. Past 64 notes the vector is marked stale, and settle
 * fetches and sorts it anew.
 */
#include "VelloranCore/Files/TopLevelEntries.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/StoreChange.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <algorithm>

// A missing order becomes -1, so unordered entries sort together with those of explicit order -1,
// ahead of order 0, and the object number breaks ties.
TopLevelEntries::Key TopLevelEntries::keyOf(const ConfigEntry& entry)
{
    return { entry.order().value_or(-1), entry.objectID().number() };
}

// Used as the std::lower_bound comparator. It reads the entry's current order, so every entry in
// the searched range must already stand under its present key, which settle ensures.
bool TopLevelEntries::before(const ConfigEntry* entry, const Key& key)
{
    const qint64 order = entry->order().value_or(-1);
    return order != key.first ? order < key.first : entry->objectID().number() < key.second;
}

void TopLevelEntries::follow(Store* store)
{
    if (m_store == store && store) {
        return;
    }
    m_store = store;
    m_observation
        = store ? store->observe([this](const StoreChange& change) { noteChange(change); }) : ObservationToken();
    rebuild();
}

void TopLevelEntries::rebuild()
{
    m_ordered.clear();
    m_noted.clear();
    // A rebuild takes in every pending change, so the noted entries and the stale mark are
    // dropped.
    m_stale = false;
    if (!m_store) {
        m_ordered.shrink_to_fit();
        return;
    }
    FetchRequest<ConfigEntry> request;
    request.predicate = Predicate<ConfigEntry>(
        QStringLiteral("parentGroup == nil"), [](const ConfigEntry& entry) { return entry.parentGroup() == nullptr; });
    const QList<ConfigEntry*> entries = m_store->fetch(request);
    // Exactly the room they take: the list is kept while the document is open.
    std::vector<ConfigEntry*> ordered(entries.cbegin(), entries.cend());
    std::sort(ordered.begin(), ordered.end(), [](const ConfigEntry* a, const ConfigEntry* b) {
        const qint64 first = a->order().value_or(-1);
        const qint64 second = b->order().value_or(-1);
        return first != second ? first < second : a->objectID().number() < b->objectID().number();
    });
    m_ordered = std::move(ordered);
}

void TopLevelEntries::noteChange(const StoreChange& change)
{
    // Once stale, the next settle rebuilds everything, so further changes need not be recorded.
    if (m_stale) {
        return;
    }
    // Only an entry that comes, goes, or changes its order or group can take another place.
    const bool places = change.type == StoreChange::Type::Inserted || change.type == StoreChange::Type::Deleted
        || (change.key
            && (qstrcmp(change.key, ConfigEntry::orderKey) == 0
                || qstrcmp(change.key, ConfigEntry::parentGroupKey) == 0));
    if (!places || !change.object || !change.object->isKindOf(ConfigEntry::staticEntity())) {
        return;
    }
    constexpr std::size_t mostNoted = 64;
    // A renumbering notes each entry it touches and soon reaches this bound; from then on a full
    // rebuild is cheaper than moving each entry.
    if (m_noted.size() >= mostNoted) {
        m_noted.clear();
        m_stale = true;
        return;
    }
    m_noted.push_back(static_cast<ConfigEntry*>(change.object));
}

void TopLevelEntries::settle()
{
    if (m_stale) {
        rebuild();
        return;
    }
    if (m_noted.empty()) {
        return;
    }
    // Each noted entry is taken out first, and put in again where its key is now: what is left between stands
    // under the keys it has, in their order.
    std::sort(m_noted.begin(), m_noted.end());
    m_noted.erase(std::unique(m_noted.begin(), m_noted.end()), m_noted.end());
    for (const ConfigEntry* entry : m_noted) {
        // Every noted entry is removed before any is inserted, so each lower_bound below runs over
        // entries that all stand under their current keys.
        if (const auto kept = std::find(m_ordered.begin(), m_ordered.end(), entry); kept != m_ordered.end()) {
            m_ordered.erase(kept);
        }
    }
    for (ConfigEntry* entry : m_noted) {
        if (!entry->isDeleted() && entry->parentGroup() == nullptr) {
            m_ordered.insert(std::lower_bound(m_ordered.begin(), m_ordered.end(), keyOf(*entry), before), entry);
        }
    }
    m_noted.clear();
}

QList<ConfigEntry*> TopLevelEntries::all()
{
    settle();
    return QList<ConfigEntry*>(m_ordered.cbegin(), m_ordered.cend());
}

ConfigEntry* TopLevelEntries::last()
{
    settle();
    return m_ordered.empty() ? nullptr : m_ordered.back();
}

void TopLevelEntries::forEachFrom(qint64 order, const std::function<bool(ConfigEntry*)>& visit)
{
    settle();
    // Those without an order stand at -1 here but count as 0.
    const qint64 start = order > 0 ? order : std::min<qint64>(order, -1);
    // For order 0, start is -1, so the search begins among the unordered entries; one with an
    // explicit order -1 found there fails the check below, while an unordered one passes as 0. For
    // order 7, the search lands on the first entry of order 7, because object number 0 is the
    // smallest.
    const auto first = std::lower_bound(m_ordered.cbegin(), m_ordered.cend(), Key { start, 0 }, before);
    for (auto at = first; at != m_ordered.cend(); ++at) {
        if ((*at)->order().value_or(0) >= order && !visit(*at)) {
            return;
        }
    }
}
