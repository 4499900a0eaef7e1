#include "VelloranCore/Reading/SharedSpanEnds.h"
#include "VelloranCore/Reading/SshReadingData.h"

using namespace Parsed;
using namespace ReadingDetail;

// The indexes of a reading's sections: the literal Host sections by name, the general sections by
// the names their literal text lets through, the unknown keys and the literal names the files write.

std::vector<int> SshReading::Data::literalSegments(const QString& name) const
{
    const std::vector<const Piece*> pieces = indexed.literalIndex.piecesOf(name, [&] {
        std::vector<std::shared_ptr<const Piece>> all;
        for (const File& file : files) {
            for (const std::shared_ptr<const PieceRun>& run : file.runs) {
                all.insert(all.end(), run->kept.begin(), run->kept.end());
            }
        }
        return all;
    });
    if (pieces.empty()) {
        return {};
    }
    std::vector<int> found;
    auto collect = [&](const Piece* piece, int s) {
        const Span& span = spans[std::size_t(s)];
        auto add = [&](int j) {
            const PieceSegment& segment = piece->segments[std::size_t(j)];
            if (j >= span.firstSegment && j < span.endSegment && segment.literalOnly
                && segment.patterns.contains(name)) {
                found.push_back(span.segmentBase + j - span.firstSegment);
            }
        };
        if (!piece->literalSegments.isEmpty()) {
            for (const int j : piece->literalSegments.value(name)) {
                add(j);
            }
            return;
        }
        for (int j = span.firstSegment; j < span.endSegment; ++j) {
            add(j);
        }
    };
    if (indexed.nextSpan.empty() && ++indexed.searches <= IndexFacts::maxSearches) {
        // A run read whole finds its spans of the pieces by itself; only the spans of pieces read one by
        // one are looked at.
        const auto readOneByOne = [&](std::size_t from, std::size_t to) {
            for (std::size_t s = from; s < to; ++s) {
                const Piece* piece = spans[s].piece;
                if (std::binary_search(pieces.begin(), pieces.end(), piece)) {
                    collect(piece, int(s));
                }
            }
        };
        std::size_t s = 0;
        for (const RunRead& run : readRuns) {
            readOneByOne(s, std::size_t(run.span));
            const PieceRun::Read& read = *run.run->read;
            const std::less<const Piece*> before;
            for (const Piece* piece : pieces) {
                if (before(piece, read.lowest) || before(read.highest, piece)) {
                    continue;
                }
                const auto [from, to] = std::equal_range(read.spanOfPiece.begin(), read.spanOfPiece.end(),
                    std::pair<const Piece*, int>(piece, INT_MIN),
                    [&](const auto& a, const auto& b) { return before(a.first, b.first); });
                for (auto at = from; at != to; ++at) {
                    collect(piece, run.span + at->second);
                }
            }
            s = std::size_t(run.span + run.count);
        }
        readOneByOne(s, spans.size());
        std::sort(found.begin(), found.end());
        return found;
    }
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
            collect(piece, s);
        }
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
            for (const int line : span.piece->unknownKeys) {
                if (line < span.firstLine || line >= span.endLine) {
                    continue;
                }
                const LineRecord& record = span.piece->lines[std::size_t(line)];
                if (!indexed.unknownKeys->contains(record.key)) {
                    indexed.unknownKeys->insert(record.key, { span.lineBase + line - span.firstLine, &record });
                }
            }
        }
    }
    return *indexed.unknownKeys;
}

namespace {

// A reading takes over the maps of the general sections while the edits since they were made renumber
// them in at most this many runs and the sections that differ since hold at most this many general
// sections; past that, the maps are made anew once.
constexpr std::size_t maxRenumberings = 32;
constexpr std::size_t maxAdded = 64;

void addCounts(SshReading::Data::GeneralCounts& counts, const Piece& piece, const PieceSegment& own, int sign)
{
    if (!own.sparedBy.isEmpty() || own.testsHost) {
        counts.byName += sign;
    }
    if (own.testsUser) {
        counts.testingUser += sign;
    }
    for (const int local : own.lines) {
        if (const int list = fileListOf(piece.lines[std::size_t(local)].facts); list >= 0) {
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
        for (const int local : span.piece->generalSegments) {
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
        maps->add(index, own);
        addCounts(counts, *span.piece, own, 1);
    });
    indexed.keptMaps = std::move(maps);
    indexed.renumbering.clear();
    indexed.addedMaps = std::make_shared<const SectionMaps>();
    indexed.generalCounts = counts;
}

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
    reached.dividingBefore = was.reached.dividing;
    takeOverCounts();
    if (!was.indexed.keptMaps) {
        return;
    }
    const std::vector<SectionMaps::Member>& kept = was.indexed.keptMaps->members;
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
    const std::vector<Renumbering> before
        = was.indexed.renumbering.empty() ? std::vector<Renumbering> { {} } : was.indexed.renumbering;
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
    if (renumbering.size() > maxRenumberings) {
        return;
    }
    if (!renumbering.empty()) {
        renumbering.front().from = 0;
    }
    if (renumbering.size() == 1 && renumbering.front().shift == 0) {
        renumbering.clear();
    }
    auto added = std::make_shared<SectionMaps>();
    GeneralCounts counts = was.indexed.generalCounts;
    // The sections added since the maps were made that stand outside the spans that differ are in this
    // reading's pieces too.
    const std::vector<SectionMaps::Member>& wasAdded = was.indexed.addedMaps->members;
    for (const SectionMaps::Member& member : wasAdded) {
        if (member.index < first) {
            added->add(member.index, *member.own);
        }
    }
    was.forEachGeneral(std::size_t(ends.prefix), wasEndSpan,
        [&](int, const Span& span, const PieceSegment& own) { addCounts(counts, *span.piece, own, -1); });
    forEachGeneral(std::size_t(ends.prefix), endSpan, [&](int index, const Span& span, const PieceSegment& own) {
        added->add(index, own);
        addCounts(counts, *span.piece, own, 1);
    });
    for (const SectionMaps::Member& member : wasAdded) {
        if (member.index >= wasEnd) {
            added->add(member.index + shift, *member.own);
        }
    }
    if (added->members.size() > maxAdded) {
        return;
    }
    indexed.keptMaps = was.indexed.keptMaps;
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

void SshReading::Data::namesWritten(const Span& span, const std::function<void(const QString& name)>& add)
{
    for (int j = span.firstSegment; j < span.endSegment; ++j) {
        for (const QString& pattern : span.piece->segments[std::size_t(j)].patterns) {
            const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
            if (!plain.isEmpty() && !hasWildcard(plain)) {
                add(plain);
            }
        }
    }
    // ssh is run for each jump host by its name: those names are read as any other.
    if (!span.piece->proxyJump) {
        return;
    }
    for (int l = span.firstLine; l < span.endLine; ++l) {
        const LineRecord& line = span.piece->lines[std::size_t(l)];
        if (!SshReading::Data::isJump(line)) {
            continue;
        }
        for (const QString& hop : line.words.value(0).split(u',')) {
            const QString name = jumpHostOf(hop).host;
            if (!name.isEmpty() && !name.contains(u'%') && name.toLower() != u"none") {
                add(name);
            }
        }
    }
}

QStringList SshReading::literalNames() const
{
    Data::NameFacts& facts = *d->names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.literalNames) {
            return *facts.literalNames;
        }
    }
    QStringList names;
    QSet<QString> seen;
    // Sized once: most sections name one host.
    qsizetype sections = 0;
    for (const Data::Span& span : d->spans) {
        sections += span.endSegment - span.firstSegment;
    }
    seen.reserve(sections);
    names.reserve(sections);
    for (const Data::Span& span : d->spans) {
        Data::namesWritten(span, [&](const QString& name) {
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
            }
        });
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.literalNames) {
        facts.literalNames = names;
    }
    return *facts.literalNames;
}

QList<std::pair<QString, QString>> SshReading::literalNamesInCapitals() const
{
    Data::NameFacts& facts = *d->names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.literalNamesInCapitals) {
            return *facts.literalNamesInCapitals;
        }
    }
    QList<std::pair<QString, QString>> spelled;
    for (const QString& name : literalNames()) {
        const QString upper = name.toUpper();
        if (upper != name && name.toLower() == name) {
            spelled.append({ upper, name });
        }
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.literalNamesInCapitals) {
        facts.literalNamesInCapitals = spelled;
    }
    return *facts.literalNamesInCapitals;
}

std::optional<QStringList> SshReading::literalNamesByEnds(const QStringList& patterns, const QStringList& more) const
{
    // The text each pattern begins and ends with: a name matches it as written, or in lower case, only
    // where its lower case has that text in lower case, or that text as written.
    std::vector<std::pair<QString, QString>> ends;
    for (const QString& pattern : patterns) {
        if (pattern.startsWith(u'!')) {
            continue;
        }
        const auto wild = [](QChar c) { return c == u'*' || c == u'?'; };
        const auto first = std::find_if(pattern.cbegin(), pattern.cend(), wild);
        const auto last = std::find_if(pattern.crbegin(), pattern.crend(), wild).base();
        const QString start = first == pattern.cend() ? pattern : QStringView(pattern.cbegin(), first).toString();
        const QString end = first == pattern.cend() ? pattern : QStringView(last, pattern.cend()).toString();
        // A name lowered whole is lowered character by character only where the text ends between two.
        if ((start.isEmpty() && end.isEmpty()) || (!start.isEmpty() && start.back().isHighSurrogate())
            || (!end.isEmpty() && end.front().isLowSurrogate())) {
            return std::nullopt;
        }
        ends.emplace_back(start, end);
        if (start.toLower() != start || end.toLower() != end) {
            ends.emplace_back(start.toLower(), end.toLower());
        }
    }
    const QStringList names = literalNames();
    const NameEnds* index = &d->nameEnds(names);
    std::vector<int> places;
    for (const auto& [start, end] : ends) {
        index->find(start, end, places);
    }
    for (const QString& name : more) {
        if (const int place = index->place(name); place >= 0) {
            places.push_back(place);
        }
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    QStringList found;
    found.reserve(qsizetype(places.size()));
    for (const int place : places) {
        found.append(names.at(place));
    }
    return found;
}

const NameEnds& SshReading::Data::nameEnds(const QStringList& literalNames) const
{
    NameFacts& facts = *names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.nameEnds) {
            return *facts.nameEnds;
        }
    }
    auto made = std::make_shared<const NameEnds>(literalNames);
    QMutexLocker lock(&facts.mutex);
    if (!facts.nameEnds) {
        facts.nameEnds = std::move(made);
    }
    return *facts.nameEnds;
}
