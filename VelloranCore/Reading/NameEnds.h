#pragma once

#include "VelloranCore/Foundation/SharedText.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The names a file writes by the literal text they begin and end with, in lower case: the names a
// pattern such as `*.dc22.corp.example` or `web-eu3-*` can match are looked up by that text, without
// visiting the others. An index without some of its names shares the sorted keys of the one it is made
// from, which a reading after each of many deletions takes over without copying them.
class NameEnds {
public:
    explicit NameEnds(const QStringList& names);
    // The same of names whose texts it shares; kept as the list of them.
    explicit NameEnds(QList<SharedText> names);
    // The same index of the names without those at `dropped` (sorted places), the others' places moved up.
    NameEnds without(const std::vector<int>& dropped) const;
    // Adds to `places` the place in the names of each one whose lower case begins with `start` and ends
    // with `end` (either may be empty; their ASCII capitals taken in lower case), in no order.
    void find(QStringView start, QStringView end, std::vector<int>& places) const;
    // Adds to `places` the place of each name whose lower case holds `text` (its ASCII capitals taken in
    // lower case) somewhere, in no order.
    void findHolding(QStringView text, std::vector<int>& places) const;
    // Makes that index of every tail now, where it is not made yet: ahead of the first look-up.
    void indexTails() const;
    // The same, each name compared with `text`, without the index of every tail of every name that
    // findHolding makes on first use: for names asked so now and then, or too long to index so.
    void compareHolding(QStringView text, std::vector<int>& places) const;
    // The names, in the order given.
    QStringList names() const;
    // The same, sharing the list the index holds where none is dropped since.
    QList<SharedText> texts() const;
    qsizetype size() const { return m_sorted->names.size() - qsizetype(m_dropped.size()); }
    // The name at `place` in the names.
    QString at(int place) const;
    // The place of `name` in the names; -1 where it is not one of them.
    int place(const QString& name) const;
    // The places of the names with a character beyond ASCII, in order: their capitals may lower to
    // other letters than their own lower case.
    const std::vector<int>& beyondAscii() const { return m_beyondAscii; }
    // The bytes of the index's own records: the lists of places, and of the names' records (not the texts
    // they share with the names given); texts of its own are those forEachText tells beyond the names.
    qint64 recordBytes() const;
    // Calls `take` with each text the index holds: the names, and their lower case where it differs.
    void forEachText(const std::function<void(const QString&)>& take) const;
    // The text read from its end: texts ending alike sort together read so.
    static QString backwards(QStringView text);
    // By UTF-16 code units, as startsWith compares: the texts a text begins stand together.
    static bool before(QStringView a, QStringView b);
    // As `before`, both read from their ends (as `backwards` gives them), without reversing them: the texts
    // a text ends stand together.
    static bool backwardsBefore(QStringView a, QStringView b);
    // Where a pattern's literal start ends (its first wildcard) and its literal end begins (after its last
    // wildcard); both its length where it has none.
    static std::pair<qsizetype, qsizetype> literalEnds(QStringView pattern);

private:
    NameEnds() = default;
    // The index of `names`, given as `strings` too where they came so.
    NameEnds(QList<SharedText> names, const QStringList* strings);
    // A name in lower case from one of its characters on: the name's place and where it begins in its text
    // `key` (the files read are far shorter than 2^31 characters). Small, as a name has as many.
    struct Tail {
        int place;
        int at;
    };
    // The names as first indexed, and their places sorted by their lower case and by their lower case read
    // backwards, compared where they stand: no name is copied (a name of megabytes is held once). Shared by the indexes
    // made without some of them, never changed but for `tails`: every tail of every name, sorted, made under the lock
    // when a text a name holds anywhere is first looked up (indexes are shared by readings on any thread).
    struct Sorted {
        QList<SharedText> names;
        // The names in lower case where one beyond ASCII is not written so (lowering it may change more than
        // its letters one by one); empty otherwise, `names` then standing for them. A name's ASCII capitals
        // are lowered as it is compared, so that a name of megabytes in capitals is not copied either.
        QStringList lowered;
        std::vector<int> starts;
        std::vector<int> ends;
        mutable QMutex mutex;
        mutable std::optional<std::vector<Tail>> tails;
        // The text a name is compared by: the name, or its lower case in `lowered`.
        QStringView key(int place) const
        {
            return lowered.isEmpty() ? names.at(place).view() : QStringView(lowered.at(place));
        }
        QStringView text(const Tail& tail) const { return key(tail.place).mid(tail.at); }
    };
    // The tails of `sorted`, made on first use; under its lock.
    static const std::vector<Tail>& tailsOf(const Sorted& sorted);
    // This index's place of a place in `m_sorted`; -1 for one dropped.
    int placeOf(int sortedPlace) const;
    // The place in `m_sorted` of this index's place.
    int sortedPlaceOf(int place) const;
    std::shared_ptr<const Sorted> m_sorted;
    // The places in `m_sorted` of the names dropped since, sorted.
    std::vector<int> m_dropped;
    std::vector<int> m_beyondAscii;
};
