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
    // A character that folds to the first one has the same bits but the one capitals clear: most are passed
    // over on that alone.
    const char16_t near = first | 0x20;
    const QStringView rest = text.sliced(1);
    const char16_t* const units = key.utf16();
    for (qsizetype at = 0; at + text.size() <= key.size(); ++at) {
        if ((units[at] | 0x20) == near && folded(key[at]) == first
            && std::equal(rest.begin(), rest.end(), key.begin() + at + 1, foldedEqual)) {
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
    : NameEnds(QList<SharedText>(names.cbegin(), names.cend()), &names)
{
}

NameEnds::NameEnds(QList<SharedText> names)
    : NameEnds(std::move(names), nullptr)
{
}

NameEnds::NameEnds(QList<SharedText> names, const QStringList* strings)
{
    auto sorted = std::make_shared<Sorted>();
    sorted->names = std::move(names);
    const QList<SharedText>& given = sorted->names;
    for (int i = 0; i < int(given.size()); ++i) {
        const QStringView name = given.at(i).view();
        const bool beyondAscii = std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80; });
        if (beyondAscii) {
            m_beyondAscii.push_back(i);
        }
        QString lower = beyondAscii ? name.toString().toLower() : QString();
        if (!sorted->lowered.isEmpty() || (beyondAscii && lower != name)) {
            if (sorted->lowered.isEmpty()) {
                sorted->lowered.reserve(given.size());
                for (int before = 0; before < i; ++before) {
                    sorted->lowered.append(given.at(before).text());
                }
            }
            sorted->lowered.append(beyondAscii ? std::move(lower) : given.at(i).text());
        }
    }
    sorted->starts.resize(std::size_t(given.size()));
    std::iota(sorted->starts.begin(), sorted->starts.end(), 0);
    sorted->ends = sorted->starts;
    const auto sortBy = [&](const auto& key) {
        std::sort(
            sorted->starts.begin(), sorted->starts.end(), [&](int a, int b) { return foldedBefore(key(a), key(b)); });
        std::sort(sorted->ends.begin(), sorted->ends.end(),
            [&](int a, int b) { return foldedBackwardsBefore(key(a), key(b)); });
    };
    // The many comparisons of the sort reach each key the shortest way: the strings given where the names
    // came so (the records kept take longer to read), else the kept keys themselves.
    if (strings && sorted->lowered.isEmpty()) {
        const QString* const keys = strings->constData();
        sortBy([&](int place) { return QStringView(keys[place]); });
    } else if (sorted->lowered.isEmpty()) {
        const SharedText* const keys = given.constData();
        sortBy([&](int place) { return keys[place].view(); });
    } else {
        const QString* const keys = sorted->lowered.constData();
        sortBy([&](int place) { return QStringView(keys[place]); });
    }
    m_sorted = std::move(sorted);
}

int NameEnds::placeOf(int sortedPlace) const
{
    const auto before = std::lower_bound(m_dropped.begin(), m_dropped.end(), sortedPlace);
    return before != m_dropped.end() && *before == sortedPlace ? -1 : sortedPlace - int(before - m_dropped.begin());
}

QStringList NameEnds::names() const
{
    QStringList names;
    names.reserve(size());
    for (const SharedText& name : texts()) {
        names.append(name.text());
    }
    return names;
}

QList<SharedText> NameEnds::texts() const
{
    if (m_dropped.empty()) {
        return m_sorted->names;
    }
    QList<SharedText> kept;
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

QString NameEnds::at(int place) const
{
    return m_sorted->names.at(sortedPlaceOf(place)).text();
}

NameEnds NameEnds::without(const std::vector<int>& dropped) const
{
    // Past this many names dropped (and a sixteenth of those indexed), the kept ones are indexed anew: a
    // look-up then no longer passes over more names dropped than kept ones.
    constexpr std::size_t mostDropped = 64;
    if (m_dropped.size() + dropped.size() > std::max(mostDropped, std::size_t(m_sorted->names.size() / 16))) {
        QList<SharedText> kept = texts();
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
    const Sorted& keys = *m_sorted;
    const std::vector<int>& keyed = byStart ? m_sorted->starts : m_sorted->ends;
    auto it = byStart ? std::lower_bound(keyed.begin(), keyed.end(), start,
                  [&](int place, QStringView key) { return foldedBefore(keys.key(place), key); })
                      : std::lower_bound(keyed.begin(), keyed.end(), end,
                          [&](int place, QStringView key) { return foldedBackwardsBefore(keys.key(place), key); });
    for (; it != keyed.end(); ++it) {
        const QStringView key = keys.key(*it);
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
        std::size_t count = 0;
        for (int place = 0; place < int(sorted.names.size()); ++place) {
            count += std::size_t(sorted.key(place).size());
        }
        std::vector<Tail> tails;
        tails.reserve(count);
        for (const int place : sorted.starts) {
            for (int at = 0; at < int(sorted.key(place).size()); ++at) {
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
    const Sorted& sorted = *m_sorted;
    for (int i = 0; i < int(sorted.names.size()); ++i) {
        if (foldedHolds(sorted.key(i), text)) {
            if (const int place = placeOf(i); place >= 0) {
                places.push_back(place);
            }
        }
    }
}

int NameEnds::place(const QString& name) const
{
    const Sorted& keys = *m_sorted;
    const std::vector<int>& starts = m_sorted->starts;
    const QString lower = name.toLower();
    auto it = std::lower_bound(starts.begin(), starts.end(), lower,
        [&](int place, const QString& key) { return foldedBefore(keys.key(place), key); });
    for (; it != starts.end() && keys.key(*it).size() == lower.size() && foldedStartsWith(keys.key(*it), lower); ++it) {
        if (m_sorted->names.at(*it).view() == name) {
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
    qint64 bytes = qint64(sizeof(Sorted)) + qint64(sorted.names.capacity()) * qint64(sizeof(SharedText))
        + qint64(sorted.lowered.capacity()) * qint64(sizeof(QString))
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
    for (const SharedText& name : m_sorted->names) {
        take(name.text());
    }
    for (const QString& lower : m_sorted->lowered) {
        take(lower);
    }
}
