#include "VelloranCore/Reading/VerdictCache.h"

std::optional<SshReading::Verdict> VerdictCache::byName(const QString& name) const
{
    const auto found = m_byName.constFind(name);
    return found == m_byName.constEnd() ? std::nullopt : std::optional(*found);
}

std::optional<SshReading::Verdict> VerdictCache::byKind(const QByteArray& kind) const
{
    const auto found = m_byKind.constFind(kind);
    return found == m_byKind.constEnd() ? std::nullopt : std::optional(*found);
}

void VerdictCache::keep(const QString& name, const std::optional<QByteArray>& kind, const SshReading::Verdict& verdict)
{
    if (kind) {
        m_byKind.insert(*kind, verdict);
    } else {
        m_byName.insert(name, verdict);
    }
}
