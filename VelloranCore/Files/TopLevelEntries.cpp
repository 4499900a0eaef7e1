#include "VelloranCore/Files/TopLevelEntries.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/StoreChange.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <algorithm>

TopLevelEntries::Key TopLevelEntries::keyOf(const ConfigEntry& entry)
{
    return { entry.order().value_or(-1), entry.objectID().number() };
}

TopLevelEntries::Key TopLevelEntries::Placed::key() const
{
    return { order, entry->objectID().number() };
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
    std::vector<Placed> ordered;
    ordered.reserve(std::size_t(entries.size()));
    for (ConfigEntry* entry : entries) {
        ordered.push_back({ keyOf(*entry).first, entry });
    }
    std::sort(ordered.begin(), ordered.end(),
        [](const Placed& a, const Placed& b) { return a.order != b.order ? a.order < b.order : a < b.key(); });
    m_ordered = std::move(ordered);
}

void TopLevelEntries::noteChange(const StoreChange& change)
{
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
    for (ConfigEntry* entry : m_noted) {
        const bool stands = !entry->isDeleted() && entry->parentGroup() == nullptr;
        const Key key = keyOf(*entry);
        const auto at = std::lower_bound(m_ordered.begin(), m_ordered.end(), key);
        if (stands && at != m_ordered.end() && at->order == key.first && at->entry == entry) {
            continue;
        }
        // Placed under the order it had before, or not at all.
        const auto kept = std::find_if(
            m_ordered.begin(), m_ordered.end(), [entry](const Placed& placed) { return placed.entry == entry; });
        if (kept != m_ordered.end()) {
            m_ordered.erase(kept);
        }
        if (stands) {
            m_ordered.insert(std::lower_bound(m_ordered.begin(), m_ordered.end(), key), { key.first, entry });
        }
    }
    m_noted.clear();
}

QList<ConfigEntry*> TopLevelEntries::all()
{
    settle();
    QList<ConfigEntry*> entries;
    entries.reserve(qsizetype(m_ordered.size()));
    for (const Placed& placed : m_ordered) {
        entries.append(placed.entry);
    }
    return entries;
}

ConfigEntry* TopLevelEntries::last()
{
    settle();
    return m_ordered.empty() ? nullptr : m_ordered.back().entry;
}

void TopLevelEntries::forEachFrom(qint64 order, const std::function<bool(ConfigEntry*)>& visit)
{
    settle();
    // Those without an order stand at -1 here but count as 0.
    const qint64 start = order > 0 ? order : std::min<qint64>(order, -1);
    const auto first = std::lower_bound(m_ordered.cbegin(), m_ordered.cend(), Key { start, 0 });
    for (auto at = first; at != m_ordered.cend(); ++at) {
        if (at->entry->order().value_or(0) >= order && !visit(at->entry)) {
            return;
        }
    }
}
