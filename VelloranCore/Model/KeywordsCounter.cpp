/*
 * Counts how often each selectable keyword of the group others is used, and derives an ordered
 * list of the most used ones. The constructor fixes the set of counted keywords once; increment
 * and decrement ignore every other keyword. topKeywords reflects changed counts only after
 * updateTopKeywords runs again.
 */
#include "VelloranCore/Model/KeywordsCounter.h"

#include <algorithm>
#include <utility>
#include <vector>

KeywordsCounter::KeywordsCounter()
{
    for (const Keyword keyword : Keyword::allCases()) {
        // The catch-all shares the group `others` (so unknown keys survive a save) but is no keyword
        // the user could pick.
        if (keyword.group() == KeywordGroup::others && keyword != Keyword::Include && keyword != Keyword::Unknown) {
            m_counts.insert(keyword, 0);
        }
    }
}

KeywordsCounter& KeywordsCounter::shared()
{
    static KeywordsCounter counter;
    return counter;
}

void KeywordsCounter::increment(Keyword keyword)
{
    const auto it = m_counts.find(keyword);
    if (it != m_counts.end()) {
        ++*it;
    }
}

void KeywordsCounter::decrement(Keyword keyword)
{
    const auto it = m_counts.find(keyword);
    // The count stops at zero and never goes negative.
    if (it != m_counts.end() && *it >= 1) {
        --*it;
    }
}

void KeywordsCounter::add(const KeywordsCounter& other)
{
    for (auto it = other.m_counts.cbegin(); it != other.m_counts.cend(); ++it) {
        // operator[] adds any keyword this counter lacks, starting from the other counter's count.
        m_counts[it.key()] += it.value();
    }
}

void KeywordsCounter::updateTopKeywords(std::optional<int> limit)
{
    if (limit) {
        m_lastLimit = *limit;
    }
    std::vector<std::pair<Keyword, qint64>> used;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        if (it.value() >= 1) {
            used.emplace_back(it.key(), it.value());
        }
    }
    std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) {
            return a.second > b.second;
        }
        return a.first.rawValue() < b.first.rawValue();
    });
    m_topKeywordsCache.clear();
    // A negative limit counts as 0 and leaves the list empty. With counts of 3, 3 and 1 and a
    // limit of 2, the two keywords counted 3 are kept, ordered by raw value.
    const auto keep = std::min<std::size_t>(used.size(), std::size_t(std::max(m_lastLimit, 0)));
    for (std::size_t i = 0; i < keep; ++i) {
        m_topKeywordsCache.append(used[i].first);
    }
}
