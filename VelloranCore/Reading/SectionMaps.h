#pragma once

#include "VelloranCore/Reading/MostlyOneIndex.h"
#include "VelloranCore/Reading/NameEnds.h"
#include "VelloranCore/Reading/ParsedPiece.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

// The maps of a reading's general sections by the names that can reach them, which readings made after
// an edit take over and renumber rather than make anew.
namespace ReadingDetail {

// Sections by the lower-case names that can reach them: whole names, and the beginnings and ends
// of names (see PieceSegment::Affixes), and text names hold anywhere, numbered as the reading that made
// the maps numbered them.
class NameMaps {
public:
    void add(const Parsed::PieceSegment& own, int index);
    // Adds a wildcard Host section whose patterns PieceSegment::Affixes does not bound because one has no
    // literal start or end (`*web*`): by its names, beginnings and ends, and by the longest text between
    // wildcards of each such pattern, which every name the pattern matches holds. False, adding nothing,
    // where a pattern the section applies by has no literal text at all (`*`).
    bool addByInfixes(const Parsed::PieceSegment& own, int index);
    bool isEmpty() const { return m_names.isEmpty() && m_starts.isEmpty() && m_ends.isEmpty() && m_infixes.isEmpty(); }
    // Calls `reached` with each section the name, in lower case, can reach, in no order, perhaps twice.
    void reach(const QString& name, const std::function<void(int)>& reached) const;

private:
    void addName(const QString& name, int index);

    // Nearly every name reaches one section: a `Match host` list of many names holds a node for each.
    using Sections = MostlyOneIndex<int>;
    Sections m_names;
    Sections m_starts;
    Sections m_ends;
    Sections m_infixes;
    std::vector<qsizetype> m_startLengths;
    std::vector<qsizetype> m_endLengths;
    std::vector<qsizetype> m_infixLengths;
    // The first characters of the texts `m_infixes` holds (those in ASCII by their code, the others as
    // one): a name is looked up there only from the places one of them stands.
    std::array<bool, 128> m_infixFirsts {};
    bool m_infixFirstBeyondAscii = false;
    qsizetype m_longestName = 0;
};
// How the sections a reading before numbered are numbered in this one: from section `from` of that
// reading up to the next, `shift` is added, or the section is one of the spans that differ (`gone`).
struct Renumbering {
    int from = 0;
    int shift = 0;
    static constexpr int gone = INT_MIN;
};
// The number a section of the maps' reading has in the reading `renumbering` leads to; -1 where it is one
// of the spans that differ.
int renumbered(const std::vector<Renumbering>& renumbering, int index);
// The general sections by the names of the kind of the patterns they are read by (SshReading::nameOfKind):
// a Host or Match section read where no Include inside a section reads it, by its own patterns (its
// wildcard Host patterns, the lists of its `Match host` and `originalhost`); the others (a piece's lead,
// the lines after an Include, the sections of a file an Include inside a section reads), which take
// patterns from the sections around them, stand apart and are asked whatever the names.
class KindNames {
public:
    void add(const Parsed::PieceSegment& own, int index);
    void addInheriting(int index) { m_inheriting.push_back(index); }
    // The section of each name, at its place in the names.
    const std::vector<int>& sections() const { return m_sections; }
    const std::vector<int>& inheriting() const { return m_inheriting; }
    // The names by their ends, made on first use under a lock: the maps that hold them are shared by
    // readings on any thread.
    const NameEnds& ends() const;

private:
    QStringList m_names;
    std::vector<int> m_sections;
    std::vector<int> m_inheriting;
    mutable QMutex m_mutex;
    mutable std::shared_ptr<const NameEnds> m_ends;
};
// The maps of some of the general sections, numbered as the reading that made them numbers them.
struct SectionMaps {
    std::vector<int> everyName;
    NameMaps byHostName;
    NameMaps byOriginalName;
    NameMaps byHostLine;
    std::vector<int> spared;
    KindNames byKindName;
    // The sections mapped, in reading order, with their parts; `included`: read from a file an Include
    // inside a section reads.
    struct Member {
        int index;
        const Parsed::PieceSegment* own;
        bool included;
    };
    std::vector<Member> members;
    void add(int index, const Parsed::PieceSegment& own, bool included);
};
// Sections by the lower-case names that can reach them, in this reading's numbering: those of maps
// made by a reading before, renumbered, and those of maps of the sections that differ since.
class NameKeyed {
public:
    NameKeyed(const NameMaps& kept, const std::vector<Renumbering>& renumbering, const NameMaps& added)
        : m_kept(&kept)
        , m_renumbering(&renumbering)
        , m_added(&added)
    {
    }
    bool isEmpty() const { return m_kept->isEmpty() && m_added->isEmpty(); }
    // Calls `reached` with each section the name, in lower case, can reach, in no order, perhaps twice.
    void reach(const QString& name, const std::function<void(int)>& reached) const;

private:
    const NameMaps* m_kept;
    const std::vector<Renumbering>* m_renumbering;
    const NameMaps* m_added;
};
// The sections of `general` by the names that reach them: keyed Match sections by their keys (see
// PieceSegment::keys), sections with literal text in their patterns by it (PieceSegment::affixes),
// each visited only for those names; the others, visited for every name.
struct MatchIndex {
    std::vector<int> everyName;
    // Match sections by the host name they test.
    NameKeyed byHostName;
    // Match sections by the name asked.
    NameKeyed byOriginalName;
    // Host sections with wildcards: by the name asked in the first pass, by that pass's host names
    // in the second.
    NameKeyed byHostLine;
    // Host sections ssh refuses for the names none of their negated patterns before an empty one
    // match (PieceSegment::sparedBy): each verdict looks at them.
    std::vector<int> spared;
};

} // namespace ReadingDetail
