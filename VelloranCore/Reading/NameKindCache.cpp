#include "VelloranCore/Reading/NameKindCache.h"

std::optional<NameRegions::Result> NameKindCache::find(const QByteArray& key)
{
    const QMutexLocker lock(&m_mutex);
    const auto found = m_kept.constFind(key);
    if (found == m_kept.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void NameKindCache::keep(const QByteArray& key, const NameRegions::Result& result)
{
    const QMutexLocker lock(&m_mutex);
    // Past the bound every kind goes, stale or not: those still asked for are searched again.
    if (m_kept.size() >= maxKept) {
        m_kept.clear();
    }
    m_kept.insert(key, result);
}

quint64 NameKindCache::sectionsNumber(const QByteArray& sections)
{
    const QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_sectionKeys.size(); ++i) {
        // Most keys asked again are the one held, shared: their bytes are compared only where not.
        const QByteArray& held = m_sectionKeys[i].first;
        if (held.size() == sections.size() && (held.isSharedWith(sections) || held == sections)) {
            const quint64 number = m_sectionKeys[i].second;
            m_sectionKeys.move(i, m_sectionKeys.size() - 1);
            return number;
        }
    }
    // A number is never given again: a search kept by that of a key no longer held is not found for another.
    if (m_sectionKeys.size() >= sectionKeysHeld) {
        m_sectionKeys.removeFirst();
    }
    m_sectionKeys.append({ sections, ++m_lastNumber });
    return m_lastNumber;
}

std::optional<NameKindCache::Groups> NameKindCache::groupsOf(
    const QList<SshReading::NamePattern>& of, const std::optional<SshReading::NamePattern>& within)
{
    const QMutexLocker lock(&m_mutex);
    // Comparing the patterns costs far less than grouping them again; the list kept itself is known at once.
    for (Groups& kept : m_groups) {
        if (kept.within == within && kept.of == of) {
            if (!kept.of.isSharedWith(of)) {
                const QList<SshReading::NamePattern> was = kept.of;
                for (Groups& same : m_groups) {
                    if (same.of.isSharedWith(was)) {
                        same.of = of;
                    }
                }
            }
            return kept;
        }
    }
    return std::nullopt;
}

void NameKindCache::keepGroups(Groups groups)
{
    const auto size = [](const Groups& kept) { return kept.of.size() + kept.dividing.size(); };
    if (size(groups) > groupedPatterns) {
        return;
    }
    const QMutexLocker lock(&m_mutex);
    qsizetype total = size(groups);
    for (const Groups& kept : std::as_const(m_groups)) {
        total += size(kept);
    }
    while (total > groupedPatterns) {
        total -= size(m_groups.front());
        m_groups.removeFirst();
    }
    m_groups.append(std::move(groups));
}
