/*
 * Keeps verdicts in two hash maps under one mutex, one map keyed by name and one by kind. `keep`
 * files a verdict under its kind when one is given, otherwise under its name, and a later verdict
 * replaces an earlier one with the same key. `takeFrom` merges another cache's maps into this one.
 */
#include "VelloranCore/Reading/VerdictCache.h"

std::optional<SshReading::Verdict> VerdictCache::byName(const QString& name) const
{
    const QMutexLocker lock(&m_mutex);
    const auto found = m_byName.constFind(name);
    return found == m_byName.constEnd() ? std::nullopt : std::optional(*found);
}

std::optional<SshReading::Verdict> VerdictCache::byKind(const QByteArray& kind) const
{
    const QMutexLocker lock(&m_mutex);
    const auto found = m_byKind.constFind(kind);
    return found == m_byKind.constEnd() ? std::nullopt : std::optional(*found);
}

void VerdictCache::keep(const QString& name, const std::optional<QByteArray>& kind, const SshReading::Verdict& verdict)
{
    const QMutexLocker lock(&m_mutex);
    if (kind) {
        m_byKind.insert(*kind, verdict);
    } else {
        m_byName.insert(name, verdict);
    }
}

qsizetype VerdictCache::size() const
{
    const QMutexLocker lock(&m_mutex);
    return m_byName.size() + m_byKind.size();
}

void VerdictCache::takeFrom(const VerdictCache& other)
{
    // Merging a cache into itself would change nothing.
    if (&other == this) {
        return;
    }
    // Copying under `other`'s lock and releasing it before taking this one's means the two mutexes
    // are never held together, so two caches merging into each other at once cannot deadlock.
    QHash<QString, SshReading::Verdict> byName;
    QHash<QByteArray, SshReading::Verdict> byKind;
    {
        const QMutexLocker lock(&other.m_mutex);
        byName = other.m_byName;
        byKind = other.m_byKind;
    }
    const QMutexLocker lock(&m_mutex);
    // Where both caches hold a key, `other`'s verdict replaces this one's.
    m_byName.insert(byName);
    m_byKind.insert(byKind);
}
