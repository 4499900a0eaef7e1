#pragma once

#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/HopWalks.h"
#include "VelloranCore/Reading/SpansChanged.h"
#include "VelloranCore/Reading/SshReading.h"
#include "VelloranCore/Reading/VerdictCache.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

namespace ReadingDetail {

// How many lines of each keyword's row a reading holds (an unknown key's, by the key).
struct KeyLineCounts {
    QHash<const KeywordFacts*, int> byRow;
    QHash<QString, int> unknown;
};

// What the verdicts of a reading (SshReadingVerdicts.cpp) work out on first use and keep.
struct VerdictFacts {
    // The verdicts given: the reading's own, then, once it has given one for every `spansAVerdict` spans,
    // those of the readings of the same key (KeptVerdicts), with its own put in.
    static constexpr std::size_t spansAVerdict = 512;
    std::shared_ptr<VerdictCache> verdicts;
    bool shared = false;
    // The walks of the hops its verdicts' jump chains reach.
    HopWalks hops;
    // The counts of keyword lines. A reading made after an edit takes them over from the reading before,
    // counting again only the spans that differ. Where that one has none yet, it keeps the reading before
    // in `keyLinesFrom` (a few readings back at most) until they are asked: readings are often made ahead,
    // before the one they follow was asked anything, and it may have them by then. Asking makes them
    // from the reading kept, which another thread may be asking meanwhile: `keyLinesMutex` guards
    // `keyLines` and `keyLinesFrom`, which the reading after also reads while it is made. Counts once made
    // never change and are shared.
    struct KeyLinesFrom {
        std::shared_ptr<const SshReading> reading;
        SpansChanged changed;
        int depth = 0;
    };
    static constexpr int maxKeyLinesFrom = 8;
    QMutex keyLinesMutex;
    std::shared_ptr<const KeyLineCounts> keyLines;
    std::optional<KeyLinesFrom> keyLinesFrom;
};

} // namespace ReadingDetail
