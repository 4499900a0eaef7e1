#include "VelloranCore/Reading/SectionMaps.h"

#include <algorithm>

using namespace Parsed;

namespace ReadingDetail {

int renumbered(const std::vector<Renumbering>& renumbering, int index)
{
    if (renumbering.empty()) {
        return index;
    }
    const auto after = std::upper_bound(
        renumbering.begin(), renumbering.end(), index, [](int i, const Renumbering& run) { return i < run.from; });
    const int shift = std::prev(after)->shift;
    return shift == Renumbering::gone ? -1 : index + shift;
}

void SectionMaps::add(int index, const PieceSegment& own)
{
    using Tested = PieceSegment::Affixes::Tested;
    members.push_back({ index, &own });
    if (!own.sparedBy.isEmpty()) {
        spared.push_back(index);
    }
    if (own.kind == PieceSegment::Kind::match && own.keyed != PieceSegment::Keyed::no) {
        (own.keyed == PieceSegment::Keyed::hostName ? byHostName : byOriginalName).add(own, index);
    } else if (own.affixes.tested == Tested::hostLine) {
        byHostLine.add(own, index);
    } else if (own.affixes.tested != Tested::no) {
        (own.affixes.tested == Tested::hostName ? byHostName : byOriginalName).add(own, index);
    } else {
        everyName.push_back(index);
    }
}

void NameKeyed::reach(const QString& name, const std::function<void(int)>& reached) const
{
    const std::vector<Renumbering>& renumbering = *m_renumbering;
    if (renumbering.empty()) {
        m_kept->reach(name, reached);
    } else {
        m_kept->reach(name, [&](int index) {
            if (const int at = renumbered(renumbering, index); at >= 0) {
                reached(at);
            }
        });
    }
    m_added->reach(name, reached);
}

void NameMaps::insert(QHash<QString, std::vector<int>>& to, const QString& key, int index)
{
    std::vector<int>& segments = to[key];
    if (segments.empty() || segments.back() != index) {
        segments.push_back(index);
    }
}

void NameMaps::add(const PieceSegment& own, int index)
{
    const bool keyed = own.keyed != PieceSegment::Keyed::no;
    for (const QString& name : keyed ? own.keys : own.affixes.names) {
        insert(m_names, name, index);
    }
    if (keyed) {
        return;
    }
    auto lengths = [](std::vector<qsizetype>& known, qsizetype length) {
        if (std::find(known.begin(), known.end(), length) == known.end()) {
            known.push_back(length);
        }
    };
    for (const QString& start : own.affixes.starts) {
        insert(m_starts, start, index);
        lengths(m_startLengths, start.size());
    }
    for (const QString& end : own.affixes.ends) {
        insert(m_ends, end, index);
        lengths(m_endLengths, end.size());
    }
}

void NameMaps::reach(const QString& name, const std::function<void(int)>& reached) const
{
    auto from = [&](const QHash<QString, std::vector<int>>& keyed, const QString& key) {
        const auto found = keyed.constFind(key);
        if (found != keyed.constEnd()) {
            std::for_each(found->begin(), found->end(), reached);
        }
    };
    from(m_names, name);
    for (const qsizetype length : m_startLengths) {
        if (length <= name.size()) {
            from(m_starts, name.left(length));
        }
    }
    for (const qsizetype length : m_endLengths) {
        if (length <= name.size()) {
            from(m_ends, name.right(length));
        }
    }
}

} // namespace ReadingDetail
