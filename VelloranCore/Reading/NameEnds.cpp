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
    : m_names(names)
{
    m_starts.reserve(std::size_t(names.size()));
    m_ends.reserve(std::size_t(names.size()));
    for (int i = 0; i < int(names.size()); ++i) {
        const QString& name = names.at(i);
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
            m_beyondAscii.push_back(i);
        }
        const QString lower = name.toLower();
        m_ends.push_back({ backwards(lower), i });
        m_starts.push_back({ lower, i });
    }
    const auto byKey = [](const Keyed& a, const Keyed& b) { return before(a.key, b.key); };
    std::sort(m_starts.begin(), m_starts.end(), byKey);
    std::sort(m_ends.begin(), m_ends.end(), byKey);
}

NameEnds NameEnds::without(const std::vector<int>& dropped) const
{
    // A kept name's place moves up by the dropped places before it.
    const auto moved = [&](int place) {
        const auto before = std::lower_bound(dropped.begin(), dropped.end(), place);
        return before != dropped.end() && *before == place ? -1 : place - int(before - dropped.begin());
    };
    NameEnds index;
    index.m_names = m_names;
    for (auto place = dropped.rbegin(); place != dropped.rend(); ++place) {
        index.m_names.removeAt(*place);
    }
    for (const auto& [from, to] : { std::pair { &m_starts, &index.m_starts }, std::pair { &m_ends, &index.m_ends } }) {
        to->reserve(from->size());
        for (const Keyed& keyed : *from) {
            if (const int place = moved(keyed.place); place >= 0) {
                to->push_back({ keyed.key, place });
            }
        }
    }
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
    const std::vector<Keyed>& keyed = byStart ? m_starts : m_ends;
    auto it = std::lower_bound(keyed.begin(), keyed.end(), prefix,
        [](const Keyed& entry, const QString& key) { return before(entry.key, key); });
    for (; it != keyed.end() && it->key.startsWith(prefix); ++it) {
        if (it->key.endsWith(suffix)) {
            places.push_back(it->place);
        }
    }
}

int NameEnds::place(const QString& name) const
{
    const QString lower = name.toLower();
    auto it = std::lower_bound(m_starts.begin(), m_starts.end(), lower,
        [](const Keyed& entry, const QString& key) { return before(entry.key, key); });
    for (; it != m_starts.end() && it->key == lower; ++it) {
        if (m_names.at(it->place) == name) {
            return it->place;
        }
    }
    return -1;
}
