#include "VelloranCore/Reading/NameEnds.h"

#include <algorithm>
#include <numeric>

QString NameEnds::backwards(QStringView text)
{
    QString reversed(text.size(), Qt::Uninitialized);
    std::reverse_copy(text.begin(), text.end(), reversed.begin());
    return reversed;
}

namespace {

bool unitLess(QChar x, QChar y)
{
    return x.unicode() < y.unicode();
}

bool unitsBefore(QStringView a, QStringView b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), unitLess);
}

// A name's lower case is compared with its ASCII capitals lowered as they are read: a name beyond ASCII
// alone is held in lower case (where that differs), since lowering such a name may change it otherwise.
char16_t folded(QChar c)
{
    const char16_t unit = c.unicode();
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

bool foldedLess(QChar x, QChar y)
{
    return folded(x) < folded(y);
}

bool foldedEqual(QChar x, QChar y)
{
    return folded(x) == folded(y);
}

bool foldedBefore(QStringView a, QStringView b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), foldedLess);
}

// As foldedBefore, both read from their ends: the order of the texts reversed, without reversing them.
bool foldedBackwardsBefore(QStringView a, QStringView b)
{
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend(), foldedLess);
}

bool foldedStartsWith(QStringView text, QStringView start)
{
    return start.size() <= text.size() && std::equal(start.begin(), start.end(), text.begin(), foldedEqual);
}

bool foldedEndsWith(QStringView text, QStringView end)
{
    return end.size() <= text.size() && std::equal(end.rbegin(), end.rend(), text.rbegin(), foldedEqual);
}

// Whether `key` holds `text` somewhere, both compared as foldedEqual does (an empty text is held by every
// name with a character, as by a tail of it in NameEnds::findHolding): the rest of the text is compared
// only where its first character stands, as most names hold it at few places.
bool foldedHolds(QStringView key, QStringView text)
{
    if (text.isEmpty()) {
        return !key.isEmpty();
    }
    const char16_t first = folded(text.front());
    const QStringView rest = text.sliced(1);
    for (qsizetype at = 0; at + text.size() <= key.size(); ++at) {
        if (folded(key[at]) == first && std::equal(rest.begin(), rest.end(), key.begin() + at + 1, foldedEqual)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool NameEnds::before(QStringView a, QStringView b)
{
    return unitsBefore(a, b);
}

bool NameEnds::backwardsBefore(QStringView a, QStringView b)
{
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend(), unitLess);
}

std::pair<qsizetype, qsizetype> NameEnds::literalEnds(QStringView pattern)
{
    qsizetype first = 0;
    while (first < pattern.size() && pattern[first] != u'*' && pattern[first] != u'?') {
        ++first;
    }
    qsizetype last = pattern.size();
    while (last > first && pattern[last - 1] != u'*' && pattern[last - 1] != u'?') {
        --last;
    }
    return { first, last };
}

NameEnds::NameEnds(const QStringList& names)
{
    auto sorted = std::make_shared<Sorted>();
    sorted->names = names;
    for (int i = 0; i < int(names.size()); ++i) {
        const QString& name = names.at(i);
        const bool beyondAscii = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80; });
        if (beyondAscii) {
            m_beyondAscii.push_back(i);
        }
        QString lower = beyondAscii ? name.toLower() : QString();
        if (!sorted->lowered.isEmpty() || (beyondAscii && lower != name)) {
            if (sorted->lowered.isEmpty()) {
                sorted->lowered.reserve(names.size());
                sorted->lowered.append(names.first(i));
            }
            sorted->lowered.append(beyondAscii ? std::move(lower) : name);
        }
    }
    const QStringList& keys = sorted->keys();
    sorted->starts.resize(std::size_t(names.size()));
    std::iota(sorted->starts.begin(), sorted->starts.end(), 0);
    sorted->ends = sorted->starts;
    std::sort(sorted->starts.begin(), sorted->starts.end(),
        [&](int a, int b) { return foldedBefore(keys.at(a), keys.at(b)); });
    std::sort(sorted->ends.begin(), sorted->ends.end(),
        [&](int a, int b) { return foldedBackwardsBefore(keys.at(a), keys.at(b)); });
    m_sorted = std::move(sorted);
}

int NameEnds::placeOf(int sortedPlace) const
{
    const auto before = std::lower_bound(m_dropped.begin(), m_dropped.end(), sortedPlace);
    return before != m_dropped.end() && *before == sortedPlace ? -1 : sortedPlace - int(before - m_dropped.begin());
}

QStringList NameEnds::names() const
{
    if (m_dropped.empty()) {
        return m_sorted->names;
    }
    QStringList kept;
    kept.reserve(m_sorted->names.size() - qsizetype(m_dropped.size()));
    std::size_t gone = 0;
    for (int i = 0; i < int(m_sorted->names.size()); ++i) {
        if (gone < m_dropped.size() && m_dropped[gone] == i) {
            ++gone;
            continue;
        }
        kept.append(m_sorted->names.at(i));
    }
    return kept;
}

int NameEnds::sortedPlaceOf(int place) const
{
    // The place in the names first indexed is past as many of those dropped as stand before it.
    int sortedPlace = place;
    for (const int gone : m_dropped) {
        sortedPlace += gone <= sortedPlace ? 1 : 0;
    }
    return sortedPlace;
}

const QString& NameEnds::at(int place) const
{
    return m_sorted->names.at(sortedPlaceOf(place));
}

NameEnds NameEnds::without(const std::vector<int>& dropped) const
{
    // Past this many names dropped (and a sixteenth of those indexed), the kept ones are indexed anew: a
    // look-up then no longer passes over more names dropped than kept ones.
    constexpr std::size_t mostDropped = 64;
    if (m_dropped.size() + dropped.size() > std::max(mostDropped, std::size_t(m_sorted->names.size() / 16))) {
        QStringList kept = names();
        for (auto place = dropped.rbegin(); place != dropped.rend(); ++place) {
            kept.removeAt(*place);
        }
        return NameEnds(kept);
    }
    NameEnds index;
    index.m_sorted = m_sorted;
    index.m_dropped = m_dropped;
    for (const int place : dropped) {
        const int sortedPlace = sortedPlaceOf(place);
        index.m_dropped.insert(
            std::lower_bound(index.m_dropped.begin(), index.m_dropped.end(), sortedPlace), sortedPlace);
    }
    const auto moved = [&](int place) {
        const auto before = std::lower_bound(dropped.begin(), dropped.end(), place);
        return before != dropped.end() && *before == place ? -1 : place - int(before - dropped.begin());
    };
    for (const int place : m_beyondAscii) {
        if (const int kept = moved(place); kept >= 0) {
            index.m_beyondAscii.push_back(kept);
        }
    }
    return index;
}

void NameEnds::find(QStringView start, QStringView end, std::vector<int>& places) const
{
    // The longer text leaves fewer names to look at; the other is compared on those, as they are keyed.
    const bool byStart = start.size() >= end.size();
    const QStringList& keys = m_sorted->keys();
    const std::vector<int>& keyed = byStart ? m_sorted->starts : m_sorted->ends;
    auto it = byStart ? std::lower_bound(keyed.begin(), keyed.end(), start,
                  [&](int place, QStringView key) { return foldedBefore(keys.at(place), key); })
                      : std::lower_bound(keyed.begin(), keyed.end(), end,
                          [&](int place, QStringView key) { return foldedBackwardsBefore(keys.at(place), key); });
    for (; it != keyed.end(); ++it) {
        const QString& key = keys.at(*it);
        if (!(byStart ? foldedStartsWith(key, start) : foldedEndsWith(key, end))) {
            break;
        }
        if (foldedStartsWith(key, start) && foldedEndsWith(key, end)) {
            if (const int place = placeOf(*it); place >= 0) {
                places.push_back(place);
            }
        }
    }
}

const std::vector<NameEnds::Tail>& NameEnds::tailsOf(const Sorted& sorted)
{
    if (!sorted.tails) {
        const QStringList& keys = sorted.keys();
        std::size_t count = 0;
        for (const QString& key : keys) {
            count += std::size_t(key.size());
        }
        std::vector<Tail> tails;
        tails.reserve(count);
        for (const int place : sorted.starts) {
            for (int at = 0; at < int(keys.at(place).size()); ++at) {
                tails.push_back({ place, at });
            }
        }
        std::sort(tails.begin(), tails.end(),
            [&](const Tail& a, const Tail& b) { return foldedBefore(sorted.text(a), sorted.text(b)); });
        sorted.tails = std::move(tails);
    }
    return *sorted.tails;
}

void NameEnds::indexTails() const
{
    QMutexLocker lock(&m_sorted->mutex);
    tailsOf(*m_sorted);
}

void NameEnds::findHolding(QStringView text, std::vector<int>& places) const
{
    const Sorted& sorted = *m_sorted;
    QMutexLocker lock(&sorted.mutex);
    const std::vector<Tail>& tails = tailsOf(sorted);
    // The tails that begin with the text stand together.
    auto it = std::lower_bound(tails.begin(), tails.end(), text,
        [&](const Tail& tail, QStringView key) { return foldedBefore(sorted.text(tail), key); });
    for (; it != tails.end() && foldedStartsWith(sorted.text(*it), text); ++it) {
        if (const int place = placeOf(it->place); place >= 0) {
            places.push_back(place);
        }
    }
}

void NameEnds::compareHolding(QStringView text, std::vector<int>& places) const
{
    const QStringList& keys = m_sorted->keys();
    for (int i = 0; i < int(keys.size()); ++i) {
        const QStringView key = keys.at(i);
        if (foldedHolds(key, text)) {
            if (const int place = placeOf(i); place >= 0) {
                places.push_back(place);
            }
        }
    }
}

int NameEnds::place(const QString& name) const
{
    const QStringList& keys = m_sorted->keys();
    const std::vector<int>& starts = m_sorted->starts;
    const QString lower = name.toLower();
    auto it = std::lower_bound(starts.begin(), starts.end(), lower,
        [&](int place, const QString& key) { return foldedBefore(keys.at(place), key); });
    for (; it != starts.end() && keys.at(*it).size() == lower.size() && foldedStartsWith(keys.at(*it), lower); ++it) {
        if (m_sorted->names.at(*it) == name) {
            if (const int place = placeOf(*it); place >= 0) {
                return place;
            }
        }
    }
    return -1;
}

qint64 NameEnds::recordBytes() const
{
    const Sorted& sorted = *m_sorted;
    qint64 bytes = qint64(sizeof(Sorted))
        + qint64(sorted.names.capacity() + sorted.lowered.capacity()) * qint64(sizeof(QString))
        + qint64(sorted.starts.capacity() + sorted.ends.capacity() + m_dropped.capacity() + m_beyondAscii.capacity())
            * qint64(sizeof(int));
    QMutexLocker lock(&sorted.mutex);
    if (sorted.tails) {
        bytes += qint64(sorted.tails->capacity() * sizeof(Tail));
    }
    return bytes;
}

void NameEnds::forEachText(const std::function<void(const QString&)>& take) const
{
    for (const QString& name : m_sorted->names) {
        take(name);
    }
    for (const QString& lower : m_sorted->lowered) {
        take(lower);
    }
}
