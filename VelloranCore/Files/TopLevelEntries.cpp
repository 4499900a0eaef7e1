#include "VelloranCore/Files/TopLevelEntries.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/StoreChange.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <algorithm>

TopLevelEntries::Key TopLevelEntries::keyOf(const ConfigEntry& entry)
{
    return { entry.order().value_or(-1), entry.objectID().number() };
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
    m_keys.clear();
    m_noted.clear();
    m_stale = false;
    if (!m_store) {
        return;
    }
    FetchRequest<ConfigEntry> request;
    request.predicate = Predicate<ConfigEntry>(
        QStringLiteral("parentGroup == nil"), [](const ConfigEntry& entry) { return entry.parentGroup() == nullptr; });
    const QList<ConfigEntry*> entries = m_store->fetch(request);
    m_keys.reserve(entries.size());
    for (ConfigEntry* entry : entries) {
        const Key key = keyOf(*entry);
        m_ordered.emplace(key, entry);
        m_keys.insert(entry, key);
    }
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
    if (m_noted.size() > 2 * m_ordered.size() + 64) {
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
        const auto kept = m_keys.find(entry);
        if (stands && kept != m_keys.end() && *kept == keyOf(*entry)) {
            continue;
        }
        if (kept != m_keys.end()) {
            m_ordered.erase(*kept);
            m_keys.erase(kept);
        }
        if (stands) {
            const Key key = keyOf(*entry);
            m_ordered.emplace(key, entry);
            m_keys.insert(entry, key);
        }
    }
    m_noted.clear();
}

QList<ConfigEntry*> TopLevelEntries::all()
{
    settle();
    QList<ConfigEntry*> entries;
    entries.reserve(qsizetype(m_ordered.size()));
    for (const auto& [key, entry] : m_ordered) {
        entries.append(entry);
    }
    return entries;
}

ConfigEntry* TopLevelEntries::last()
{
    settle();
    return m_ordered.empty() ? nullptr : m_ordered.crbegin()->second;
}

QList<ConfigEntry*> TopLevelEntries::from(qint64 order)
{
    settle();
    // Those without an order stand at -1 here but count as 0.
    const qint64 start = order > 0 ? order : std::min<qint64>(order, -1);
    QList<ConfigEntry*> entries;
    for (auto at = m_ordered.lower_bound({ start, 0 }); at != m_ordered.cend(); ++at) {
        if (at->second->order().value_or(0) >= order) {
            entries.append(at->second);
        }
    }
    return entries;
}
