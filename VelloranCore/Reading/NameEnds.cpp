#include "VelloranCore/Reading/NameEnds.h"

#include <algorithm>

QString NameEnds::backwards(QStringView text)
{
    QString reversed(text.size(), Qt::Uninitialized);
    std::reverse_copy(text.begin(), text.end(), reversed.begin());
    return reversed;
}

bool NameEnds::before(const QString& a, const QString& b)
{
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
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
    sorted->starts.reserve(std::size_t(names.size()));
    sorted->ends.reserve(std::size_t(names.size()));
    for (int i = 0; i < int(names.size()); ++i) {
        const QString& name = names.at(i);
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
            m_beyondAscii.push_back(i);
        }
        const QString lower = name.toLower();
        sorted->ends.push_back({ backwards(lower), i });
        sorted->starts.push_back({ lower, i });
    }
    const auto byKey = [](const Keyed& a, const Keyed& b) { return before(a.key, b.key); };
    std::sort(sorted->starts.begin(), sorted->starts.end(), byKey);
    std::sort(sorted->ends.begin(), sorted->ends.end(), byKey);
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
    const QString prefix = byStart ? start.toString() : backwards(end);
    const QString suffix = byStart ? end.toString() : backwards(start);
    const std::vector<Keyed>& keyed = byStart ? m_sorted->starts : m_sorted->ends;
    auto it = std::lower_bound(keyed.begin(), keyed.end(), prefix,
        [](const Keyed& entry, const QString& key) { return before(entry.key, key); });
    for (; it != keyed.end() && it->key.startsWith(prefix); ++it) {
        if (it->key.endsWith(suffix)) {
            if (const int place = placeOf(it->place); place >= 0) {
                places.push_back(place);
            }
        }
    }
}

void NameEnds::findHolding(QStringView text, std::vector<int>& places) const
{
    const Sorted& sorted = *m_sorted;
    QMutexLocker lock(&sorted.mutex);
    if (!sorted.tails) {
        std::vector<Tail> tails;
        for (const Keyed& start : sorted.starts) {
            for (qsizetype at = 0; at < start.key.size(); ++at) {
                tails.push_back({ QStringView(start.key).mid(at), start.place });
            }
        }
        std::sort(tails.begin(), tails.end(), [](const Tail& a, const Tail& b) {
            return std::lexicographical_compare(a.text.begin(), a.text.end(), b.text.begin(), b.text.end(),
                [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
        });
        sorted.tails = std::move(tails);
    }
    // The tails that begin with the text stand together.
    const auto lessThan = [](QStringView a, QStringView b) {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    };
    auto it = std::lower_bound(sorted.tails->begin(), sorted.tails->end(), text,
        [&](const Tail& tail, QStringView key) { return lessThan(tail.text, key); });
    for (; it != sorted.tails->end() && it->text.startsWith(text); ++it) {
        if (const int place = placeOf(it->place); place >= 0) {
            places.push_back(place);
        }
    }
}

int NameEnds::place(const QString& name) const
{
    const QString lower = name.toLower();
    const std::vector<Keyed>& starts = m_sorted->starts;
    auto it = std::lower_bound(starts.begin(), starts.end(), lower,
        [](const Keyed& entry, const QString& key) { return before(entry.key, key); });
    for (; it != starts.end() && it->key == lower; ++it) {
        if (m_sorted->names.at(it->place) == name) {
            if (const int place = placeOf(it->place); place >= 0) {
                return place;
            }
        }
    }
    return -1;
}
