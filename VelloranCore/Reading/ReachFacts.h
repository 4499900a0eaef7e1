#pragma once

#include "VelloranCore/Reading/NameEnds.h"
#include "VelloranCore/Reading/ParsedPiece.h"
#include "VelloranCore/Reading/SectionMaps.h"
#include "VelloranCore/Reading/SharedCounts.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace ReadingDetail {

// What the reach of an edit and the patterns that tell names apart (SshReadingReach.cpp) work out on
// first use and keep. Kept with the reading and filled without a lock, but for the sections that read each
// part, the patterns they give, and those near a reach (`dividing`), which the readings made after it read
// and fill too. The reading made after an edit takes over from it the counts (while it is made), the sections
// reading each part (SshReading::Data::takeOverReadingParts), the patterns those give (when they are asked)
// and whether chains end (when the edit's reach is asked).
struct ReachFacts {
    // The dividing patterns (those of `dividing`, for this reading's own use) and the representative names
    // by the parts of a verdict asked for (none inside when a search for the kinds passed its bound).
    QHash<unsigned, QList<SshReading::NamePattern>> dividers;
    QHash<unsigned, std::optional<QStringList>> representatives;
    std::optional<bool> chainsEndAtJumpHosts;
    // The hops whose readings told that chains end (each read no ProxyJump of its own), each with how many
    // ProxyJump lines name it (`named`), and the same by their ends (made when first asked): a reading after
    // an edit shares them, or counts again only the spans that differ. Those a list gives the hops before
    // them (each read one way too), counted alike (`given`).
    struct Hops {
        SharedCounts named;
        SharedCounts given;
    };
    std::shared_ptr<const Hops> hopsWalked;
    std::shared_ptr<const NameEnds> hopEnds;
    // The spans whose literal Host sections hold an IgnoreUnknown line or an Include.
    std::optional<int> literalIgnores;
    // The `CanonicalizeFallbackLocal no` lines of the files (SshReading::mayStopUnresolved).
    std::optional<int> fallbackLocalNos;
    // How many of the sections the HostName (or the User) decides read each part, by its bit: a
    // reading after an edit takes them over, counting again only the spans that differ.
    using PartCounts = std::array<int, 4>;
    std::optional<PartCounts> decidedByHostName;
    std::optional<PartCounts> decidedByUser;
    // The general sections whose lines read some of the parts asked (sectionParts), by the parts, with
    // what decides the parts a line reads beyond the line itself; shared with the reading after an
    // edit, which takes them over where that is the same, looking again only at the spans that differ.
    // That reading looks at them when it is asked, while this one may be asked on another thread; this
    // one takes over those of the reading before it while the reading after it is made (takeOverDividing).
    // They are guarded by the mutex of `Dividing`, and each once made never changes.
    struct PartsContext {
        bool fileLimitReachable = false;
        bool proxyJump = false;
        bool hostNameMayJump = false;
        bool matchHost = false;
        bool matchUser = false;
        unsigned decidedByHostName = 0;
        unsigned decidedByUser = 0;
        QStringList watched;
        bool operator==(const PartsContext&) const = default;
    };
    struct ReadingParts {
        PartsContext context;
        std::vector<int> sections;
        // Beside each section, its part of its piece where its own Host or Match line alone decides
        // whether it applies; null for one that takes the applicability of another (lines before any
        // section, a section of a file included inside a section).
        std::vector<const Parsed::PieceSegment*> owns;
    };
    // The sections of dividingSections(parts), one for each of `of`, and their key in the cache of the kinds
    // of names, made of the key of each in turn (their ends in `ends`): a reading after an edit takes the
    // sections outside the spans that differ and their keys over from it, where the same decides the parts
    // lines read.
    struct SectionKeys {
        std::shared_ptr<const ReadingParts> of;
        QList<SshReading::DividingSection> sections;
        QByteArray bytes;
        std::vector<qsizetype> ends;
        // The texts the HostName values put around the name (Data::hostNamesAround) where a section's
        // patterns are those of a Match host list, which they shape: taken over only where they are the same.
        std::optional<QList<std::pair<QString, QString>>> around;
    };
    // The patterns of SshReading::dividingPatterns(parts), given by the sections of `of` in turn, with how
    // many of them the sections up to each had given (`ends`): a reading after an edit takes over those
    // the sections before the spans that differ give, and those the sections after them give but those
    // the spans now give, where no pattern the spans no longer give stands after them.
    struct DividingPatterns {
        std::shared_ptr<const ReadingParts> of;
        QList<SshReading::NamePattern> patterns;
        std::vector<qsizetype> ends;
        // The place in `of` of the last section that takes the applicability of another (whose patterns
        // are those of the section an Include of its file stands in); -1 for none. The sections from it on
        // are made anew.
        qsizetype lastTaking = -1;
        // The texts the HostName values put around the name where a section's patterns are those of a
        // Match host list, which they shape: taken over only where they are the same.
        std::optional<QList<std::pair<QString, QString>>> around;
    };
    struct Dividing {
        QMutex mutex;
        QHash<unsigned, std::shared_ptr<const ReadingParts>> byParts;
        QHash<unsigned, std::shared_ptr<const SectionKeys>> keys;
        QHash<unsigned, std::shared_ptr<const DividingPatterns>> patterns;
        // The sections reading some part whose Host line lets them share a name with a pattern of a
        // reach (the patterns `of`), with their parts of their pieces (as `owns` holds them), in reading
        // order: the patterns telling apart its names are taken from those, part by part.
        struct Near {
            QList<SshReading::NamePattern> of;
            std::vector<std::pair<int, const Parsed::PieceSegment*>> sections;
        };
        // Those of the last reaches asked, the newest last: the edits made one after another from one
        // reading (a Delete's verdict asked before it is made, an edit taken back and another made) ask
        // a few reaches over and over. Each of the readings made after it that finds some puts them here
        // too, in this reading's numbering. Filled under the mutex; read by copying them under it.
        static constexpr std::size_t nearKept = 8;
        std::vector<Near> near;
        // The sections near `of`; none where they are not kept.
        const Near* nearOf(const QList<SshReading::NamePattern>& of) const
        {
            const auto found = std::find_if(near.begin(), near.end(), [&](const Near& kept) { return kept.of == of; });
            return found == near.end() ? nullptr : &*found;
        }
        // Keeps the sections near `of`, letting go of the oldest past `nearKept`.
        void keepNear(Near made)
        {
            near.erase(std::remove_if(near.begin(), near.end(), [&](const Near& kept) { return kept.of == made.of; }),
                near.end());
            if (near.size() == nearKept) {
                near.erase(near.begin());
            }
            near.push_back(std::move(made));
        }
    };
    std::shared_ptr<Dividing> dividing = std::make_shared<Dividing>();
    // The general sections of the maps of sections (IndexFacts::keptMaps, `of`) by the literal texts their
    // Host patterns begin and end with, in lower case as far as they are ASCII, each with its place in the
    // maps' members; those asked whatever the reach (Match sections, sections taking the applicability of
    // another) apart. The sections near a reach no reading asked before are looked up by them. Made on first
    // use and shared, never changed, by the readings after edits that share those maps.
    struct NearKeys {
        const SectionMaps* of = nullptr;
        struct Key {
            QString text;
            int member;
        };
        std::vector<Key> starts;
        // The ends read backwards.
        std::vector<Key> ends;
        std::vector<int> always;
    };
    std::shared_ptr<const NearKeys> nearKeys;
    // Those of the reading before, while this one may take them over.
    std::shared_ptr<Dividing> dividingBefore;
};

} // namespace ReadingDetail
