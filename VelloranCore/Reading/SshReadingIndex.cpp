#include "VelloranCore/Reading/SharedSpanEnds.h"
#include "VelloranCore/Reading/SshReadingData.h"

using namespace Parsed;
using namespace ReadingDetail;

// The indexes of a reading's sections: the literal Host sections by name, the general sections by
// the names their literal text lets through, and the unknown keys.

namespace {

// Adds to `found` the literal Host sections of `name` in `span`, of `piece`.
void addLiteralSections(const Span& span, const Piece* piece, const QString& name, std::vector<int>& found)
{
    auto add = [&](int j) {
        const PieceSegment& segment = piece->segments[std::size_t(j)];
        if (j >= span.firstSegment && j < span.endSegment && segment.literalOnly && segment.patterns.contains(name)) {
            found.push_back(span.segmentBase + j - span.firstSegment);
        }
    };
    if (!piece->literalSegments().isEmpty()) {
        for (const int j : piece->literalSegments().value(name)) {
            add(j);
        }
        return;
    }
    for (int j = span.firstSegment; j < span.endSegment; ++j) {
        add(j);
    }
}

// Adds to `found` the literal Host sections of `name` in the spans of `pieces` (sorted), looking at each
// run read whole by the spans of its pieces it keeps: no index of the spans is made.
void literalSectionsByRuns(const SshReading::Data& reading, const std::vector<const Piece*>& pieces,
    const QString& name, std::vector<int>& found)
{
    // A run read whole finds its spans of the pieces by itself; only the spans of pieces read one by
    // one are looked at.
    const auto readOneByOne = [&](std::size_t from, std::size_t to) {
        for (std::size_t s = from; s < to; ++s) {
            const Piece* piece = reading.spans[s].piece;
            if (std::binary_search(pieces.begin(), pieces.end(), piece)) {
                addLiteralSections(reading.spans[s], piece, name, found);
            }
        }
    };
    std::size_t s = 0;
    for (const RunRead& run : reading.readRuns) {
        readOneByOne(s, std::size_t(run.span));
        const PieceRun::Read& read = *run.run->read;
        const std::less<const Piece*> before;
        for (const Piece* piece : pieces) {
            if (before(piece, read.lowest) || before(read.highest, piece)) {
                continue;
            }
            const auto pieceAt = [&](quint8 place) { return run.run->kept[place].get(); };
            const auto from = std::lower_bound(read.byPiece.begin(), read.byPiece.end(), piece,
                [&](quint8 place, const Piece* sought) { return before(pieceAt(place), sought); });
            const auto to = std::upper_bound(from, read.byPiece.end(), piece,
                [&](const Piece* sought, quint8 place) { return before(sought, pieceAt(place)); });
            for (auto at = from; at != to; ++at) {
                addLiteralSections(reading.spans[std::size_t(run.span + *at)], piece, name, found);
            }
        }
        s = std::size_t(run.span + run.count);
    }
    readOneByOne(s, reading.spans.size());
}

// Adds to `found` the literal Host sections of `name` in the spans of `pieces`, found by the chains of
// spans of one piece the reading's index keeps, made on first use.
void literalSectionsByChains(const SshReading::Data& reading, const std::vector<const Piece*>& pieces,
    const QString& name, std::vector<int>& found)
{
    IndexFacts& indexed = reading.indexed;
    const SshReading::Data::Spans& spans = reading.spans;
    if (indexed.nextSpan.empty() && !spans.empty()) {
        indexed.nextSpan.assign(spans.size(), -1);
        indexed.firstSpan.reserve(qsizetype(spans.size()));
        for (int i = int(spans.size()) - 1; i >= 0; --i) {
            const auto known = indexed.firstSpan.constFind(spans[std::size_t(i)].piece);
            if (known != indexed.firstSpan.constEnd()) {
                indexed.nextSpan[std::size_t(i)] = *known;
            }
            indexed.firstSpan.insert(spans[std::size_t(i)].piece, i);
        }
    }
    for (const Piece* piece : pieces) {
        for (int s = indexed.firstSpan.value(piece, -1); s >= 0; s = indexed.nextSpan[std::size_t(s)]) {
            addLiteralSections(spans[std::size_t(s)], piece, name, found);
        }
    }
}

} // namespace

std::vector<int> SshReading::Data::literalSegments(const QString& name) const
{
    const std::vector<const Piece*> pieces = indexed.literalIndex.piecesOf(name, [&] { return fileRuns(); });
    if (pieces.empty()) {
        return {};
    }
    std::vector<int> found;
    // The first searches look at the runs; past them, the spans are indexed by their pieces.
    if (indexed.nextSpan.empty() && ++indexed.searches <= IndexFacts::maxSearches) {
        literalSectionsByRuns(*this, pieces, name, found);
    } else {
        literalSectionsByChains(*this, pieces, name, found);
    }
    std::sort(found.begin(), found.end());
    return found;
}

const QHash<QString, SshReading::Data::UnknownKey>& SshReading::Data::unknown() const
{
    if (!indexed.unknownKeys) {
        indexed.unknownKeys.emplace();
        for (const int s : unknownSpans) {
            const Span& span = spans[std::size_t(s)];
            for (const int line : span.piece->unknownKeys()) {
                if (line < span.firstLine || line >= span.endLine) {
                    continue;
                }
                const LineRecord& record = span.piece->lines[std::size_t(line)];
                if (!indexed.unknownKeys->contains(record.key())) {
                    indexed.unknownKeys->insert(record.key(), { span.lineBase + line - span.firstLine, &record });
                }
            }
        }
    }
    return *indexed.unknownKeys;
}

void SshReading::Data::takeOverUnknownKeys(const Data& was, std::size_t from, std::size_t wasEnd, std::size_t end)
{
    if (!was.indexed.unknownKeys) {
        return;
    }
    const int start = from < spans.size() ? spans[from].lineBase : lineCount;
    const int wasAfter = wasEnd < was.spans.size() ? was.spans[wasEnd].lineBase : was.lineCount;
    const int after = end < spans.size() ? spans[end].lineBase : lineCount;
    QHash<QString, UnknownKey> keys = *was.indexed.unknownKeys;
    for (UnknownKey& key : keys) {
        // A key first written in the spans that differ may be written next anywhere after them.
        if (key.line >= start && key.line < wasAfter) {
            return;
        }
        if (key.line >= wasAfter) {
            key.line += after - wasAfter;
        }
    }
    // A key the spans that differ write now comes first there unless it came before them.
    for (std::size_t s = from; s < end; ++s) {
        const Span& span = spans[s];
        for (const int line : span.piece->unknownKeys()) {
            if (line < span.firstLine || line >= span.endLine) {
                continue;
            }
            const LineRecord& record = span.piece->lines[std::size_t(line)];
            const UnknownKey now { span.lineBase + line - span.firstLine, &record };
            if (const auto known = keys.find(record.key()); known == keys.end()) {
                keys.insert(record.key(), now);
            } else if (known->line > now.line) {
                *known = now;
            }
        }
    }
    indexed.unknownKeys = std::move(keys);
}

namespace {

// A reading takes over the maps of the general sections while the edits since they were made renumber
// them in at most this many runs and the sections that differ since hold at most this many general
// sections; past that, the maps are made anew once.
constexpr std::size_t maxRenumberings = 32;
constexpr std::size_t maxAdded = 64;

void addCounts(SshReading::Data::GeneralCounts& counts, const Piece& piece, const PieceSegment& own, int sign)
{
    if (!own.sparedBy().isEmpty() || own.testsHost) {
        counts.byName += sign;
    }
    if (own.testsUser) {
        counts.testingUser += sign;
    }
    for (const int local : own.lines) {
        if (const int list = fileListOf(piece.lines[std::size_t(local)].facts()); list >= 0) {
            counts.fileLines[list] += sign;
        }
    }
}

} // namespace

void SshReading::Data::forEachGeneral(std::size_t first, std::size_t end,
    const std::function<void(int index, const Span& span, const PieceSegment& own)>& found) const
{
    std::size_t block = 0;
    for (std::size_t s = first; s < end; ++s) {
        const Span span = spans.at(s, block);
        for (const int local : span.piece->generalSegments()) {
            if (local >= span.firstSegment && local < span.endSegment) {
                found(span.segmentBase + local - span.firstSegment, span, span.piece->segments[std::size_t(local)]);
            }
        }
    }
}

void SshReading::Data::indexSections() const
{
    if (indexed.keptMaps) {
        return;
    }
    auto maps = std::make_shared<SectionMaps>();
    GeneralCounts counts;
    forEachGeneral(0, spans.size(), [&](int index, const Span& span, const PieceSegment& own) {
        maps->add(index, own, span.site >= 0);
        addCounts(counts, *span.piece, own, 1);
    });
    indexed.keptMaps = std::move(maps);
    indexed.renumbering.clear();
    indexed.addedMaps = std::make_shared<const SectionMaps>();
    indexed.generalCounts = counts;
}

namespace {

// The renumbering that leads from the reading the maps of `was` were made by to this one, where the
// sections numbered from `first` to `wasEnd` in `was` are gone and those after shift by `shift`: the
// runs of `was`'s renumbering cut there, runs where no section of the maps stands left out.
std::vector<Renumbering> renumberingAfter(const IndexFacts& was, int first, int wasEnd, int shift)
{
    const std::vector<SectionMaps::Member>& kept = was.keptMaps->members;
    const auto keptIn = [&](qint64 from, qint64 to) {
        const auto at = std::lower_bound(kept.begin(), kept.end(), from,
            [](const SectionMaps::Member& member, qint64 index) { return member.index < index; });
        return at != kept.end() && at->index < to;
    };
    std::vector<Renumbering> renumbering;
    const auto put = [&](qint64 from, qint64 to, int by) {
        // Where no section of the maps stands, the runs around take the place.
        if (from >= to || (by == Renumbering::gone && !keptIn(from, to))) {
            return;
        }
        if (renumbering.empty() || renumbering.back().shift != by) {
            renumbering.push_back({ int(from), by });
        }
    };
    const std::vector<Renumbering> before = was.renumbering.empty() ? std::vector<Renumbering> { {} } : was.renumbering;
    for (std::size_t r = 0; r < before.size(); ++r) {
        const qint64 from = before[r].from;
        const qint64 to = r + 1 < before.size() ? before[r + 1].from : qint64(INT_MAX);
        const int by = before[r].shift;
        if (by == Renumbering::gone) {
            put(from, to, by);
            continue;
        }
        // The sections numbered from `first` to `wasEnd` in the reading before are gone, those after shift.
        const qint64 cutFirst = qint64(first) - by;
        const qint64 cutEnd = qint64(wasEnd) - by;
        put(from, std::min(to, cutFirst), by);
        put(std::max(from, cutFirst), std::min(to, cutEnd), Renumbering::gone);
        put(std::max(from, cutEnd), to, by + shift);
    }
    return renumbering;
}

// The general sections added since the maps of `was` were made, numbered as `now` numbers them: those of
// `was` outside the spans that differ (`changed`), which are in `now`'s pieces too, and those of `now`'s
// spans that differ. `counts`, `was`'s counts of the general sections, become `now`'s.
std::shared_ptr<SectionMaps> sectionsAdded(const SshReading::Data& was, const SshReading::Data& now,
    const Differing& changed, SshReading::Data::GeneralCounts& counts)
{
    auto added = std::make_shared<SectionMaps>();
    const std::vector<SectionMaps::Member>& wasAdded = was.indexed.addedMaps->members;
    for (const SectionMaps::Member& member : wasAdded) {
        if (member.index < changed.first) {
            added->add(member.index, *member.own, member.included);
        }
    }
    was.forEachGeneral(changed.firstSpan, changed.wasEndSpan,
        [&](int, const Span& span, const PieceSegment& own) { addCounts(counts, *span.piece, own, -1); });
    now.forEachGeneral(changed.firstSpan, changed.endSpan, [&](int index, const Span& span, const PieceSegment& own) {
        added->add(index, own, span.site >= 0);
        addCounts(counts, *span.piece, own, 1);
    });
    for (const SectionMaps::Member& member : wasAdded) {
        if (member.index >= changed.wasEnd) {
            added->add(member.index + changed.shift, *member.own, member.included);
        }
    }
    return added;
}

} // namespace

void SshReading::Data::takeOverSections()
{
    const Data& was = *previous;
    // A span of the same piece over the same sections holds the same general sections; one read where the
    // same sections apply reads the same parts of a verdict in them.
    const SharedEnds ends = sharedSpanEnds(was, [](const Span& x, const Span& y) {
        return x.piece == y.piece && x.firstSegment == y.firstSegment && x.endSegment == y.endSegment
            && (x.site < 0) == (y.site < 0) && (x.carried < 0) == (y.carried < 0);
    });
    const auto sectionAt = [](const Data& reading, std::size_t span) {
        return span < reading.spans.size() ? reading.spans[span].segmentBase : reading.segmentCount;
    };
    const std::size_t wasEndSpan = was.spans.size() - std::size_t(ends.suffix);
    const std::size_t endSpan = spans.size() - std::size_t(ends.suffix);
    // The sections that differ: from `first` to `wasEnd` in the reading before, to `end` in this one.
    const int first = sectionAt(*this, std::size_t(ends.prefix));
    const int wasEnd = sectionAt(was, wasEndSpan);
    const int shift = sectionAt(*this, endSpan) - wasEnd;
    differing = Differing { std::size_t(ends.prefix), endSpan, wasEndSpan, first, wasEnd, shift };
    takeOverUnknownKeys(was, std::size_t(ends.prefix), wasEndSpan, endSpan);
    was.takeOverDividing();
    reached.dividingBefore = was.reached.dividing;
    takeOverCounts();
    // The reading before makes its maps now where it has none (the first reading of the files, or one an
    // undo took back to): every reading made after it then takes them over instead of making its own.
    was.indexSections();
    std::vector<Renumbering> renumbering = renumberingAfter(was.indexed, first, wasEnd, shift);
    if (renumbering.size() > maxRenumberings) {
        return;
    }
    if (!renumbering.empty()) {
        renumbering.front().from = 0;
    }
    if (renumbering.size() == 1 && renumbering.front().shift == 0) {
        renumbering.clear();
    }
    GeneralCounts counts = was.indexed.generalCounts;
    std::shared_ptr<SectionMaps> added = sectionsAdded(was, *this, *differing, counts);
    if (added->members.size() > maxAdded) {
        return;
    }
    indexed.keptMaps = was.indexed.keptMaps;
    reached.nearKeys = was.reached.nearKeys;
    indexed.renumbering = std::move(renumbering);
    indexed.addedMaps = std::move(added);
    indexed.generalCounts = counts;
}

const SshReading::Data::GeneralCounts& SshReading::Data::generalCounts() const
{
    indexSections();
    return indexed.generalCounts;
}

const SshReading::Data::MatchIndex& SshReading::Data::matchIndexed() const
{
    if (!indexed.matchIndex) {
        indexSections();
        const SectionMaps& kept = *indexed.keptMaps;
        const SectionMaps& added = *indexed.addedMaps;
        const std::vector<Renumbering>& renumbering = indexed.renumbering;
        // Renumbering keeps the order of the sections it keeps.
        const auto merged = [&](const std::vector<int>& ofKept, const std::vector<int>& ofAdded) {
            std::vector<int> now;
            now.reserve(ofKept.size());
            for (const int index : ofKept) {
                if (const int at = renumbered(renumbering, index); at >= 0) {
                    now.push_back(at);
                }
            }
            const std::size_t middle = now.size();
            now.insert(now.end(), ofAdded.begin(), ofAdded.end());
            std::inplace_merge(now.begin(), now.begin() + std::ptrdiff_t(middle), now.end());
            return now;
        };
        indexed.matchIndex.emplace(MatchIndex { merged(kept.everyName, added.everyName),
            NameKeyed(kept.byHostName, renumbering, added.byHostName),
            NameKeyed(kept.byOriginalName, renumbering, added.byOriginalName),
            NameKeyed(kept.byHostLine, renumbering, added.byHostLine), merged(kept.spared, added.spared) });
    }
    return *indexed.matchIndex;
}
