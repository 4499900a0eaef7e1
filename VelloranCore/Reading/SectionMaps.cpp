#include "VelloranCore/Reading/SectionMaps.h"

#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Reading/SshReading.h"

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

void SectionMaps::add(int index, const PieceSegment& own, bool included)
{
    using Tested = PieceSegment::Affixes::Tested;
    members.push_back({ index, &own, included });
    if (included || (own.kind != PieceSegment::Kind::host && own.kind != PieceSegment::Kind::match)) {
        byKindName.addInheriting(index);
    } else {
        byKindName.add(own, index);
    }
    if (!own.sparedBy().isEmpty()) {
        spared.push_back(index);
    }
    if (own.kind == PieceSegment::Kind::match && own.keyed != PieceSegment::Keyed::no) {
        (own.keyed == PieceSegment::Keyed::hostName ? byHostName : byOriginalName).add(own, index);
    } else if (own.affixes().tested == Tested::hostLine) {
        byHostLine.add(own, index);
    } else if (own.affixes().tested != Tested::no) {
        (own.affixes().tested == Tested::hostName ? byHostName : byOriginalName).add(own, index);
    } else if (own.kind != PieceSegment::Kind::host || !byHostLine.addByInfixes(own, index)) {
        everyName.push_back(index);
    }
}

void KindNames::add(const PieceSegment& own, int index)
{
    // The patterns SshReading::Data::patternsOf gives of the section, as written there.
    const auto put = [&](const QString& pattern) {
        const QString name = SshReading::nameOfKind(pattern);
        if (!name.isEmpty()) {
            m_names.append(name);
            m_sections.push_back(index);
        }
    };
    for (const QString& pattern : own.patterns) {
        const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
        if (plain.contains(u'*') || plain.contains(u'?')) {
            put(plain);
        }
    }
    // Each name of a list shares its text where it is in lower case: a list of many short names is not
    // copied name by name.
    for (const Criterion& criterion : own.criteria()) {
        if (criterion.kind == Criterion::Kind::host || criterion.kind == Criterion::Kind::originalHost) {
            for (const QStringView pattern : QStringView(criterion.list).tokenize(u',')) {
                put(Utils::sharedPart(criterion.list, pattern.startsWith(u'!') ? pattern.sliced(1) : pattern)
                        .toLower());
            }
        }
    }
}

const NameEnds& KindNames::ends() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_ends) {
        m_ends = std::make_shared<const NameEnds>(m_names);
    }
    return *m_ends;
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

namespace {

void addLength(std::vector<qsizetype>& known, qsizetype length)
{
    if (std::find(known.begin(), known.end(), length) == known.end()) {
        known.push_back(length);
    }
}

} // namespace

void NameMaps::add(const PieceSegment& own, int index)
{
    if (own.keyed != PieceSegment::Keyed::no) {
        for (const QString& name : own.keys()) {
            addName(name, index);
        }
        return;
    }
    for (const QString& name : own.affixes().names) {
        addName(name, index);
    }
    for (const QString& start : own.affixes().starts) {
        m_starts.insert(start, index);
        addLength(m_startLengths, start.size());
    }
    for (const QString& end : own.affixes().ends) {
        m_ends.insert(end, index);
        addLength(m_endLengths, end.size());
    }
}

bool NameMaps::addByInfixes(const PieceSegment& own, int index)
{
    if (own.literalOnly || !own.sparedBy().isEmpty()) {
        return false;
    }
    // Each pattern the section applies by, in lower case, by the map and the text that bound its names.
    std::vector<std::pair<Sections*, QString>> keys;
    for (const QString& pattern : own.patterns) {
        if (pattern.startsWith(u'!')) {
            continue;
        }
        PatternBound bound = boundOf(pattern.toLower(), true);
        Sections* map = nullptr;
        switch (bound.kind) {
        case PatternBound::Kind::name:
            map = &m_names;
            break;
        case PatternBound::Kind::start:
            map = &m_starts;
            break;
        case PatternBound::Kind::end:
            map = &m_ends;
            break;
        case PatternBound::Kind::inner:
            map = &m_infixes;
            break;
        case PatternBound::Kind::none:
            return false;
        }
        keys.emplace_back(map, std::move(bound.text));
    }
    if (keys.empty()) {
        return false;
    }
    for (const auto& [map, key] : keys) {
        if (map == &m_names) {
            addName(key, index);
        } else {
            if (map == &m_infixes) {
                const char16_t first = key.front().unicode();
                (first < m_infixFirsts.size() ? m_infixFirsts[first] : m_infixFirstBeyondAscii) = true;
            }
            map->insert(key, index);
            addLength(map == &m_starts ? m_startLengths : map == &m_ends ? m_endLengths : m_infixLengths, key.size());
        }
    }
    return true;
}

void NameMaps::addName(const QString& name, int index)
{
    m_names.insert(name, index);
    m_longestName = std::max(m_longestName, name.size());
}

void NameMaps::reach(const QString& asked, const std::function<void(int)>& reached) const
{
    // Each piece of the name looked up is lowered on its own, and the whole name only where a key is as
    // long: a long name in ASCII capitals is not copied whole. Beyond ASCII a letter can lower to two
    // characters, moving the pieces: such a name is lowered whole first. A lower-case name is not copied.
    const bool ascii = std::all_of(asked.begin(), asked.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QString name = ascii ? asked : asked.toLower();
    auto from = [&](const Sections& keyed, QString key) { keyed.forEach(std::move(key).toLower(), reached); };
    if (name.size() <= m_longestName) {
        from(m_names, name);
    }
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
    if (m_infixes.isEmpty()) {
        return;
    }
    // A section whose text the name holds at several places is reached once. The name is lowered once
    // (not copied where it is in lower case) and its pieces looked up in place: a name holds a piece at
    // every place, and a copy of each would cost more than the look-ups.
    const QString lowered = name.toLower();
    std::vector<int> held;
    for (qsizetype at = 0; at < lowered.size(); ++at) {
        const char16_t first = lowered[at].unicode();
        if (!(first < m_infixFirsts.size() ? m_infixFirsts[first] : m_infixFirstBeyondAscii)) {
            continue;
        }
        for (const qsizetype length : m_infixLengths) {
            if (at + length <= lowered.size()) {
                m_infixes.forEach(QString::fromRawData(lowered.constData() + at, length),
                    [&](int section) { held.push_back(section); });
            }
        }
    }
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    std::for_each(held.begin(), held.end(), reached);
}

} // namespace ReadingDetail
