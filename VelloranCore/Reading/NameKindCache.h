#pragma once

#include "VelloranCore/Reading/NameRegions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>

#include <optional>

// The kinds of names found by each search NameRegions makes: by the set of patterns walked together,
// the written names among them and what the search looked for, the names that stand for each kind (or
// that the search passed its bound). Filled as searches are made, when a reading is asked for the names
// that stand for every name and when an edit is checked.
//
// One cache is shared by a reading and every reading made after it from that one (handed on when a
// reading is made): a reading after an edit takes over all of it, so the patterns an edit leaves as
// they were find their kinds without a search, and one edit searches once however often it is judged.
// Nothing is dropped for an edit, as what is kept depends only on the key it was found for. When
// `maxKept` sets are kept, the next one to be kept clears them all, those still in use with the stale,
// which are found again by a search when next asked. Finding, keeping and numbering keys of sections are
// locked.
//
// It keeps too the groups NameRegions::of last made of a few lists of patterns, each with the list it was made
// of: the readings before and after an edit that leaves those patterns as they were share that list, and the
// next edit's check, asking of it again, finds its groups without comparing the patterns. A list of other data
// finds those of a list kept with the same patterns in the same order, compared pattern by pattern: the check
// of an edit made again gathers its patterns anew. The groups of those patterns then hold the list asked,
// which the check asks again for each of its reaches.
class NameKindCache {
public:
    std::optional<NameRegions::Result> find(const QByteArray& key);
    void keep(const QByteArray& key, const NameRegions::Result& result);

    // A number standing for the bytes of a key of a reading's sections (SshReading::dividingSectionsKey) in
    // the keys of the searches told apart by the sections: the same for keys of the same bytes while one of
    // them is held, never given to other bytes. Such a key holds every section's, too long to copy and hash
    // for each search.
    quint64 sectionsNumber(const QByteArray& sections);

    // The patterns of a list that tell names of a reach apart, and those in groups walked together.
    struct Groups {
        QList<SshReading::NamePattern> of;
        std::optional<SshReading::NamePattern> within;
        QList<SshReading::NamePattern> dividing;
        QList<QList<SshReading::NamePattern>> groups;
    };
    // Those made of the list `of`, or of one of the same patterns in the same order, and the same reach; none
    // where not kept.
    std::optional<Groups> groupsOf(
        const QList<SshReading::NamePattern>& of, const std::optional<SshReading::NamePattern>& within);
    void keepGroups(Groups groups);

private:
    static constexpr qsizetype maxKept = 4096;
    // The groups of the last lists whose patterns number at most this many together: the checks of the few
    // kinds of edits made one after another each find theirs, and no list of many names is held long.
    static constexpr qsizetype groupedPatterns = 50'000;
    // The keys of sections held with their numbers, the last asked last: those of the readings before and
    // after the edits checked lately, of a few combinations of parts each.
    static constexpr qsizetype sectionKeysHeld = 8;
    QMutex m_mutex;
    QHash<QByteArray, NameRegions::Result> m_kept;
    QList<Groups> m_groups;
    QList<std::pair<QByteArray, quint64>> m_sectionKeys;
    quint64 m_lastNumber = 0;
};
