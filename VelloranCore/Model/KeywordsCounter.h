#pragma once

#include "VelloranCore/Model/Keyword.h"

#include <QHash>
#include <QList>

#include <optional>

// How often each ssh keyword of the group "others" (except Include) is used in the loaded
// configuration, and the most-used ones. One shared counter serves the process (`shared()`); each
// reading of a file fills a fresh one and then hands its counts to the shared one.
class KeywordsCounter {
public:
    KeywordsCounter();

    static KeywordsCounter& shared();

    // Whether the keyword is counted at all.
    bool counts(Keyword keyword) const { return m_counts.contains(keyword); }
    qint64 count(Keyword keyword) const { return m_counts.value(keyword, 0); }
    // +1 for a counted keyword; nothing for others.
    void increment(Keyword keyword);
    // -1 for a counted keyword whose count is at least 1.
    void decrement(Keyword keyword);
    // Adds the counts of another counter (equal keywords summed).
    void add(const KeywordsCounter& other);
    // Replaces all counts by those of another counter.
    void replaceCounts(const KeywordsCounter& other) { m_counts = other.m_counts; }

    // Recomputes the top list: counts of at least 1, highest first, equal counts by raw value; at most
    // `limit` (kept for later calls) entries, or the previous limit when none is given.
    void updateTopKeywords(std::optional<int> limit = std::nullopt);
    const QList<Keyword>& topKeywords() const { return m_topKeywordsCache; }
    int lastLimit() const { return m_lastLimit; }

private:
    QHash<Keyword, qint64> m_counts;
    int m_lastLimit = 5;
    QList<Keyword> m_topKeywordsCache;
};
