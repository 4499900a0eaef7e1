#include "VelloranCore/Reading/KeptVerdicts.h"

#include <algorithm>

std::shared_ptr<VerdictCache> KeptVerdicts::of(const QByteArray& key)
{
    const QMutexLocker lock(&m_mutex);
    const auto found = std::find_if(m_kept.begin(), m_kept.end(), [&](const auto& kept) { return kept.first == key; });
    // The key asked last goes last: the keys asked least lately go first.
    if (found != m_kept.end()) {
        std::shared_ptr<VerdictCache> kept = found->second;
        m_kept.erase(found);
        m_kept.emplace_back(key, kept);
        return kept;
    }
    // Those asked least lately go first, while more keys or more verdicts than the bounds are kept.
    qsizetype verdicts = 0;
    for (const auto& kept : m_kept) {
        verdicts += kept.second->size();
    }
    while (!m_kept.empty() && (m_kept.size() >= maxKept || verdicts > maxVerdicts)) {
        verdicts -= m_kept.front().second->size();
        m_kept.pop_front();
    }
    auto made = std::make_shared<VerdictCache>();
    m_kept.emplace_back(key, made);
    return made;
}
