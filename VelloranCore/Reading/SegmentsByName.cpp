/*
 * Indexes a piece's literal Host sections by the names they list, using an open-addressing table
 * of places into a shared name list. `build` fills the table and, for each name, its first section
 * and any further ones; `value` and `bytes` only read the result. `Index::find` serves both
 * building and lookup.
 */
#include "VelloranCore/Reading/SegmentsByName.h"

#include "VelloranCore/Reading/ParsedPiece.h"

#include <QHash>

#include <algorithm>
#include <bit>

namespace Parsed {

namespace {

std::size_t hashOf(QStringView name)
{
    return qHash(name);
}

} // namespace

void SegmentsByName::build(const QStringList& names, const PieceSegments& segments)
{
    auto* index = new Index;
    m_index = QExplicitlySharedDataPointer<const Index>(index);
    index->names = names;
    // At most half full, so that a probe ends soon.
    const std::size_t size = std::bit_ceil(std::size_t(names.size()) * 2 + 1);
    // Example: 3 names give 3 * 2 + 1 = 7, rounded up to 8 slots. A power of two lets `& (size -
    // 1)` act as the modulo. With more slots than names, at least one slot stays -1, so every
    // probe in `find` ends.
    index->places.assign(size, -1);
    for (qint32 n = 0; n < qint32(names.size()); ++n) {
        // Linear probing: a taken slot sends the name to the next one, wrapping round to slot 0
        // past the end.
        std::size_t slot = hashOf(names.at(n)) & (size - 1);
        while (index->places[slot] >= 0) {
            slot = (slot + 1) & (size - 1);
        }
        index->places[slot] = n;
    }
    index->first.assign(std::size_t(names.size()), -1);
    // The last section recorded for each name: a section that lists a name twice holds it once.
    std::vector<qint32> last(std::size_t(names.size()), -1);
    // Sections are visited in rising order, so `first` gets each name's earliest section and
    // `more` gets later ones in order. Sections that are not literal are left out.
    for (qint32 s = 0; s < qint32(segments.size()); ++s) {
        const PieceSegment& segment = segments[std::size_t(s)];
        if (!segment.literalOnly) {
            continue;
        }
        for (const QString& pattern : segment.patterns) {
            // A pattern missing from `names` is passed over, and so is a second listing of a name
            // within the same section.
            const qint32 n = index->find(pattern);
            if (n < 0 || last[std::size_t(n)] == s) {
                continue;
            }
            if (last[std::size_t(n)] < 0) {
                index->first[std::size_t(n)] = s;
            } else {
                index->more.emplace_back(n, s);
            }
            last[std::size_t(n)] = s;
        }
    }
    // The sort is by name place alone, and being stable keeps each name's sections rising. `value`
    // relies on that order when it takes an `equal_range`.
    std::stable_sort(
        index->more.begin(), index->more.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    index->more.shrink_to_fit();
}

qint32 SegmentsByName::Index::find(QStringView name) const
{
    const std::size_t mask = places.size() - 1;
    // The probe stops at the first empty slot, so a missing name costs only the run of taken slots
    // from its hash.
    for (std::size_t slot = hashOf(name) & mask; places[slot] >= 0; slot = (slot + 1) & mask) {
        if (names.at(places[slot]) == name) {
            return places[slot];
        }
    }
    return -1;
}

std::vector<int> SegmentsByName::value(const QString& name) const
{
    const qint32 n = m_index ? m_index->find(name) : -1;
    // A name can be in the list but have no section when only non-literal sections hold it.
    if (n < 0 || m_index->first[std::size_t(n)] < 0) {
        return {};
    }
    std::vector<int> sections { m_index->first[std::size_t(n)] };
    const auto [from, to] = std::equal_range(m_index->more.begin(), m_index->more.end(),
        std::pair<qint32, qint32>(n, 0), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto at = from; at != to; ++at) {
        sections.push_back(at->second);
    }
    return sections;
}

qint64 SegmentsByName::bytes() const
{
    if (!m_index) {
        return 0;
    }
    // Counts reserved capacity, not just the size in use. The shared `names` list is left out.
    return qint64(sizeof(Index) + m_index->places.capacity() * sizeof(qint32)
        + m_index->first.capacity() * sizeof(qint32) + m_index->more.capacity() * sizeof(m_index->more.front()));
}

} // namespace Parsed
