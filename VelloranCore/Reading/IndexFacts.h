#pragma once

#include "VelloranCore/Reading/LiteralIndex.h"
#include "VelloranCore/Reading/ParsedPiece.h"
#include "VelloranCore/Reading/SectionMaps.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace ReadingDetail {

// What the general sections hold that tells whether names of a kind share one verdict (kindOf).
struct GeneralCounts {
    // Sections a verdict depends on the name in: spared Host sections and Match sections testing the host.
    int byName = 0;
    int testingUser = 0;
    // Their lines of identity and certificate files.
    int fileLines[2] = { 0, 0 };
};

// The first line of an unknown key in a reading, and its record.
struct UnknownKey {
    int line;
    const Parsed::LineRecord* record;
};

// What the indexes of a reading's sections (SshReadingIndex.cpp) work out on first use and keep. Kept
// with the reading alone and filled without a lock; the reading made after it reads the literal index and
// the maps while it is made.
struct IndexFacts {
    // Past this many names looked up, the spans are indexed by piece instead of searched.
    static constexpr int maxSearches = 16;
    // The literal Host sections by name, each found in this reading by where its spans are. The one
    // fact fed while the reading is made: the pieces it parses, then the index of the reading before.
    LiteralIndex literalIndex;
    // A piece's first span and, for each span, the next of the same piece; built once more than
    // `maxSearches` names were looked up (the spans are searched before).
    QHash<const Parsed::Piece*, int> firstSpan;
    std::vector<int> nextSpan;
    int searches = 0;
    // The maps of the general sections: those a reading before made, renumbered, and those made of
    // the sections that differ since; each reading after an edit takes them over while they are few.
    // Maps once made never change: readings share them.
    std::shared_ptr<const SectionMaps> keptMaps;
    std::vector<Renumbering> renumbering;
    std::shared_ptr<const SectionMaps> addedMaps;
    GeneralCounts generalCounts;
    std::optional<MatchIndex> matchIndex;
    // The first line of each unknown key, by the key.
    std::optional<QHash<QString, UnknownKey>> unknownKeys;
};

} // namespace ReadingDetail
