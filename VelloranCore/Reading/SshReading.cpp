#include "VelloranCore/Reading/JumpHost.h"
#include "VelloranCore/Reading/KeptVerdicts.h"
#include "VelloranCore/Reading/NameKindCache.h"
#include "VelloranCore/Reading/ServicePorts.h"
#include "VelloranCore/Reading/SshReadingData.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <bit>
#include <pwd.h>
#include <tuple>
#include <type_traits>
#include <unistd.h>

using namespace Parsed;
using namespace ReadingDetail;

namespace ReadingDetail {

QString translated(const char* text)
{
    return QCoreApplication::translate("SshReading", text);
}

int maxFilesOfAKind()
{
    static const int most = [] {
        int fewest = INT_MAX;
        for (const QString& name : KeywordFacts::names()) {
            const KeywordFacts* facts = KeywordFacts::of(name);
            if (fileListOf(facts) >= 0) {
                fewest = std::min(fewest, facts->maxValues);
            }
        }
        return fewest;
    }();
    return most;
}

QString localUserName()
{
    static const QString name = [] {
        const passwd* entry = getpwuid(getuid());
        return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
    }();
    return name;
}

int matchList(const QString& word, const QString& list, bool lower)
{
    const QString text = lower ? word.toLower() : word;
    bool positive = false;
    for (QStringView pattern : QStringView(list).split(u',')) {
        const bool negated = pattern.startsWith(u'!');
        if (negated) {
            pattern = pattern.mid(1);
        }
        const QString p = lower ? pattern.toString().toLower() : pattern.toString();
        if (SshReading::matchPattern(text, p)) {
            if (negated) {
                return -1;
            }
            positive = true;
        }
    }
    return positive ? 1 : 0;
}

int portOf(const QString& value)
{
    return ServicePorts::portOf(value).value_or(0);
}

JumpTarget jumpHostOf(const QString& text)
{
    const std::optional<JumpHost> jump = JumpHost::hop(text);
    return jump ? JumpTarget { jump->user, jump->host, jump->port.value_or(22), jump->port.has_value() }
                : JumpTarget { {}, text, 22, false };
}

QString hostEmptyArgument()
{
    return translated("keyword host empty argument");
}

} // namespace ReadingDetail

namespace {

// ssh's match of a name against one pattern, characters compared by `same`.
template <typename Same> bool matchWith(QStringView text, QStringView pattern, Same same)
{
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starPattern = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], text[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starText = t;
        } else if (starPattern >= 0) {
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

bool SshReading::matchPattern(QStringView text, QStringView pattern)
{
    return matchWith(text, pattern, [](QChar a, QChar b) { return a == b; });
}

bool SshReading::matchPatternInLowerCase(QStringView text, QStringView pattern)
{
    // Lowering a character outside ASCII may change the length of the text: those are lowered whole.
    if (!isAscii(text) || !isAscii(pattern)) {
        return matchPattern(text.toString().toLower(), pattern.toString().toLower());
    }
    const auto lower = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
    return matchWith(text, pattern, [&](QChar a, QChar b) { return lower(a) == lower(b); });
}

namespace {

// ssh's match of a name against the patterns of a Host line, from `first` to `last`, each read by `viewOf`.
template <typename Iterator, typename ViewOf>
bool patternsMatch(Iterator first, Iterator last, const ViewOf& viewOf, const QString& name)
{
    bool matched = false;
    for (; first != last; ++first) {
        const QStringView pattern = viewOf(first);
        const bool negated = pattern.startsWith(u'!');
        if (SshReading::matchPattern(name, negated ? pattern.mid(1) : pattern)) {
            if (negated) {
                return false;
            }
            matched = true;
        }
    }
    return matched;
}

} // namespace

bool SshReading::hostLineMatches(const QStringList& patterns, const QString& name)
{
    return patternsMatch(
        patterns.begin(), patterns.end(), [](auto at) { return QStringView(*at); }, name);
}

bool SshReading::Data::hostSectionMatches(const PieceSegment& own, const QString& name)
{
    return patternsMatch(
        own.patterns.begin(), own.patterns.end(), [](const auto& at) { return at.view(); }, name);
}

void SshReading::Data::readFile(const SshReading::Source& source, const QString& path, const QList<QStringList>& pieces,
    int depth, int site, int includeLine)
{
    if (depth > maxIncludeDepth) {
        refuse(includeLine, translated("Too many recursive configuration includes"));
        return;
    }
    const int file = parsedFile(path, pieces);
    // The lines before the file's first section apply where the Include line's section applies; the
    // main file's always do.
    int carried = site;
    int lineOffset = 0;
    const std::size_t occurrence = occurrences.size();
    occurrences.push_back({ file, lineCount });
    // The runs stand apart from `files`, which grows (and may move) while the files they include are read.
    const File::Runs& runs = *files[std::size_t(file)].runs;
    for (const std::shared_ptr<const PieceRun>& run : runs) {
        if (stopped) {
            return;
        }
        if (run->read && qsizetype(lineCount) + run->read->lineCount <= maxLines) {
            readRun(*run, file, lineOffset, site, carried);
            lineOffset += run->read->newlines;
            continue;
        }
        for (const PieceRef& piece : run->kept) {
            if (stopped) {
                return;
            }
            readPiece(source, *piece, file, lineOffset, depth, site, carried);
            lineOffset += piece->newlines();
        }
    }
    if (!stopped) {
        occurrences[occurrence].end = lineCount;
    }
}

void SshReading::Data::noteSpans(int file, int first, int end)
{
    if (!stretches.empty() && stretches.back().file == file && stretches.back().end == first) {
        stretches.back().end = end;
        return;
    }
    const int stretch = int(stretches.size());
    stretches.push_back({ file, first, end });
    File& read = files[std::size_t(file)];
    if (read.lastStretch >= 0) {
        stretches[std::size_t(read.lastStretch)].next = stretch;
    } else {
        read.firstStretch = stretch;
    }
    read.lastStretch = stretch;
}

void SshReading::Data::readRun(const PieceRun& run, int file, int lineOffset, int site, int& carried)
{
    const PieceRun::Read& read = *run.read;
    const int spanBase = int(spans.size());
    const SpanPlace place { file, lineOffset, lineCount, segmentCount, site, carried, read.spans.data(),
        run.kept.data() };
    readRuns.push_back({ &run, spanBase, int(read.spans.size()), place(read.spans.front()) });
    spans.append(read.spans.data(), read.spans.size(), place);
    noteSpans(file, spanBase, int(spans.size()));
    const PieceRun::Read::Rare& rare = read.rareOrNone();
    for (const int local : rare.general) {
        general.push_back(segmentCount + local);
    }
    for (const int local : rare.unknownSpans) {
        unknownSpans.push_back(spanBase + local);
    }
    for (const Piece::Refusal& refusal : rare.refusals) {
        globalRefusals.push_back({ lineCount + refusal.line, refusal.reason, {} });
    }
    for (const QString& key : rare.watched) {
        if (!watched.contains(key)) {
            watched.append(key);
        }
    }
    finalPass = finalPass || read.finalPass;
    canonicalizes = canonicalizes || read.canonicalizes;
    proxyJump = proxyJump || read.proxyJump;
    matchHost = matchHost || read.matchHost;
    matchUserLines = matchUserLines || read.matchUserLines;
    carried = place.carriedOf(read.carried);
    lineCount += read.lineCount;
    segmentCount += read.segmentCount;
    fileLines[0] += read.fileLines[0];
    fileLines[1] += read.fileLines[1];
}

namespace {

// Notes the settings of the piece that the reading as a whole asks about (a `final`, canonicalization,
// ProxyJump, keywords followed while walking).
void noteSettings(SshReading::Data& data, const Piece& piece)
{
    data.finalPass = data.finalPass || piece.finalPass;
    data.canonicalizes = data.canonicalizes || piece.canonicalizes;
    data.proxyJump = data.proxyJump || piece.proxyJump;
    for (const QString& key : piece.watched()) {
        if (!data.watched.contains(key)) {
            data.watched.append(key);
        }
    }
}

// Adds `span` to the reading with its lines, sections and refusals; its index.
int addSpan(SshReading::Data& data, const Span& span)
{
    const Piece& piece = *span.piece;
    const int spanIndex = int(data.spans.size());
    data.spans.push_back(span);
    data.noteSpans(span.file, spanIndex, spanIndex + 1);
    data.lineCount += span.endLine - span.firstLine;
    data.segmentCount += span.endSegment - span.firstSegment;
    if (piece.holdsFiles) {
        for (int l = span.firstLine; l < span.endLine; ++l) {
            if (const int list = fileListOf(piece.lines[std::size_t(l)].facts()); list >= 0) {
                ++data.fileLines[list];
            }
        }
    }
    for (const int local : piece.generalSegments()) {
        if (local >= span.firstSegment && local < span.endSegment) {
            data.general.push_back(span.segmentBase + local - span.firstSegment);
            const PieceSegment& own = piece.segments[std::size_t(local)];
            data.matchHost = data.matchHost || own.testsHost;
            data.matchUserLines = data.matchUserLines || own.testsUser;
        }
    }
    if (!piece.unknownKeys().empty()) {
        data.unknownSpans.push_back(spanIndex);
    }
    for (const Piece::Refusal& refusal : piece.refusals()) {
        if (refusal.line >= span.firstLine && refusal.line < span.endLine) {
            data.globalRefusals.push_back({ span.lineBase + refusal.line - span.firstLine, refusal.reason, {} });
        }
    }
    return spanIndex;
}

// Reads the files the Include line `line` reaches, the last line of `span` (the reading's span `spanIndex`).
void readIncluded(SshReading::Data& data, const SshReading::Source& source, const Piece::Include& line,
    const Span& span, int spanIndex, int depth)
{
    const int lineIndex = span.lineBase + line.line - span.firstLine;
    const int includeSite = data.ancestorOf(spanIndex, line.segment);
    const IncludeReader::Reading reading {
        [&](const QString& path) { return data.givenPieces(source, path); },
        [&](const QString& path, const QList<QStringList>& pieces) {
            data.readFile(source, path, pieces, depth + 1, includeSite, lineIndex);
            return !data.stopped;
        },
        [&data](int refused, const QString& reason) { data.refuse(refused, reason); },
    };
    data.includes.include(source, span.piece->lines[std::size_t(line.line)].words, lineIndex, includeSite, reading);
}

} // namespace

void SshReading::Data::readPiece(
    const SshReading::Source& source, const Piece& piece, int file, int lineOffset, int depth, int site, int& carried)
{
    // The piece is read in parts, one before each of its Include lines and one after the last, the files
    // each includes read between.
    Span span;
    span.piece = &piece;
    span.file = file;
    span.lineOffset = lineOffset;
    span.site = site;
    span.carried = carried;
    for (std::size_t k = 0; k <= piece.includes().size(); ++k) {
        const bool last = k == piece.includes().size();
        span.endLine = last ? int(piece.lines.size()) : piece.includes()[k].line + 1;
        span.endSegment = last ? int(piece.segments.size()) : piece.includes()[k].continuation;
        span.lineBase = lineCount;
        span.segmentBase = segmentCount;
        if (qsizetype(lineCount) + span.endLine - span.firstLine > maxLines) {
            refuse(std::max(0, lineCount - 1), translated("The configuration unfolds into too many lines."));
            stopped = true;
            return;
        }
        if (k == 0) {
            noteSettings(*this, piece);
        }
        const int spanIndex = addSpan(*this, span);
        if (!last) {
            readIncluded(*this, source, piece.includes()[k], span, spanIndex, depth);
            if (stopped) {
                return;
            }
        }
        span.firstLine = span.endLine;
        span.firstSegment = span.endSegment;
        span.previousPart = spanIndex;
    }
    // The lead alone leaves the section current as it was; without an Include, the last section is a
    // Host or Match section.
    if (!piece.includes().empty()) {
        carried = ancestorOf(span.previousPart, int(piece.segments.size()) - 1);
    } else if (piece.segments.size() > 1) {
        carried = segmentCount - 1;
    }
}

int SshReading::Data::ancestorOf(int span, int local) const
{
    while (spans[std::size_t(span)].firstSegment > local) {
        span = spans[std::size_t(span)].previousPart;
    }
    const Span& part = spans[std::size_t(span)];
    const PieceSegment& own = part.piece->segments[std::size_t(local)];
    switch (own.kind) {
    case PieceSegment::Kind::lead:
        return part.carried;
    case PieceSegment::Kind::continuation:
        return ancestorOf(span, part.piece->parentOf(local));
    case PieceSegment::Kind::host:
    case PieceSegment::Kind::match:
        break;
    }
    return part.segmentBase + local - part.firstSegment;
}

namespace {

// A span's first section and first line, read without placing the rest of it: of a span as a run holds
// it, or of one of the reading's own.
const auto segmentBaseOf = [](const auto& span, const SshReading::Data::SpanPlace* place) {
    return int(span.segmentBase) + (place ? place->segmentBase : 0);
};

const auto lineBaseOf = [](const auto& span, const SshReading::Data::SpanPlace* place) {
    return int(span.lineBase) + (place ? place->lineBase : 0);
};

} // namespace

int SshReading::Data::spanOfLine(int line) const
{
    return int(spans.partitionPoint(0, spans.size(), [line](const auto& span, const SpanPlace* place) {
        return lineBaseOf(span, place) <= line;
    })) - 1;
}

SshReading::Data::Segment SshReading::Data::segment(int index) const
{
    const std::size_t after = spans.partitionPoint(0, spans.size(),
        [index](const auto& span, const SpanPlace* place) { return segmentBaseOf(span, place) <= index; });
    return segmentIn(after - 1, index);
}

SshReading::Data::Segment SshReading::Data::segment(int index, std::size_t& span) const
{
    std::size_t block = 0;
    if (span >= spans.size() || spans.key(span, block, segmentBaseOf) > index) {
        span = 0;
    }
    // Galloping forward: sections asked one after another most often stand in the same span or the next.
    std::size_t step = 1;
    std::size_t end = span + 1;
    while (end < spans.size() && spans.key(end, block, segmentBaseOf) <= index) {
        span = end;
        step *= 2;
        end = span + step;
    }
    end = std::min(end, spans.size());
    if (end - span <= 4) {
        while (span + 1 < end && spans.key(span + 1, block, segmentBaseOf) <= index) {
            ++span;
        }
    } else {
        span = spans.partitionPoint(span, end, [index](const auto& s, const SpanPlace* place) {
            return segmentBaseOf(s, place) <= index;
        }) - 1;
    }
    return segmentIn(span, index);
}

SshReading::Data::Segment SshReading::Data::segmentIn(std::size_t spanIndex, int index) const
{
    Segment segment;
    std::size_t block = 0;
    std::tie(segment.held, segment.place, segment.whole)
        = spans.key(spanIndex, block, [](const auto& item, const SpanPlace* place) {
              if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Span>) {
                  return std::tuple<const HeldSpan*, const SpanPlace*, const Span*> { nullptr, nullptr, &item };
              } else {
                  return std::tuple<const HeldSpan*, const SpanPlace*, const Span*> { &item, place, nullptr };
              }
          });
    // A run's span holds its whole piece, from its first section.
    segment.local = segment.place ? index - segmentBaseOf(*segment.held, segment.place)
                                  : segment.whole->firstSegment + index - segment.whole->segmentBase;
    const Piece& piece = segment.piece();
    segment.own = &piece.segments[std::size_t(segment.local)];
    switch (segment.own->kind) {
    case PieceSegment::Kind::lead:
        segment.parent = segment.place ? segment.place->carriedOf(segment.held->carried()) : segment.whole->carried;
        break;
    case PieceSegment::Kind::continuation:
        segment.parent = ancestorOf(int(spanIndex), piece.parentOf(segment.local));
        break;
    case PieceSegment::Kind::host:
    case PieceSegment::Kind::match:
        segment.kind = segment.own->kind == PieceSegment::Kind::host ? Segment::Kind::host : Segment::Kind::match;
        segment.parent = segment.place ? segment.place->site : segment.whole->site;
        break;
    }
    return segment;
}

namespace ReadingDetail {

std::array<int, 2> fileLinesOf(const Piece& piece, const PieceSegment& own, int first, int end)
{
    std::array<int, 2> counts { 0, 0 };
    for (const int line : own.lines) {
        const int list = fileListOf(piece.lines[std::size_t(line)].facts());
        if (list >= 0 && line >= first && line < end) {
            ++counts[std::size_t(list)];
        }
    }
    return counts;
}

// FNV-1a of the name in lower case, an ASCII name lowered without a copy.
quint64 lowerNameHash(QStringView name)
{
    const auto hashed = [](QStringView text, auto lowered) {
        quint64 hash = 14695981039346656037ULL;
        for (const QChar c : text) {
            hash = (hash ^ lowered(c.unicode())) * 1099511628211ULL;
        }
        return hash;
    };
    if (isAscii(name)) {
        return hashed(name, [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; });
    }
    return hashed(name.toString().toLower(), [](char16_t c) { return c; });
}

} // namespace ReadingDetail

namespace {

// Bounds the lines of one list of files (identity or certificate files) one name collects in one pass of
// ssh over the files. Sections whose names are bounded by literal text (a literal Host line's names, a
// keyed Match section's, PieceSegment::Affixes) apply together to one name only where the beginning
// of each is a beginning of the next (or the end of each an end), one chain of texts, or where they name
// it: only the heaviest chain and the heaviest name count. Names, of which a file may hold thousands, are
// told apart by a hash of each in lower case (two names of one hash only raise the bound). The lines of
// every other section count whatever the name.
class OneNameFiles {
public:
    // The name a bounded section tests: a Host line's is the name of the pass, a `Match originalhost`'s
    // the name asked; a `Match host`'s is the host name, which changes once in a pass (where a HostName
    // first applies), so that sections tested before and after it both apply.
    enum Tested { hostLine, originalName, hostName, testedKinds };

    void addAnywhere(int lines) { m_anywhere += lines; }
    // A name, in any letter case.
    void addName(Tested tested, QStringView name, int lines)
    {
        m_names[tested].emplace_back(lowerNameHash(name), lines);
    }
    void addAffixes(Tested tested, const PieceSegment::Affixes& affixes, int lines)
    {
        for (const QString& name : affixes.names) {
            addName(tested, name, lines);
        }
        for (const QString& start : affixes.starts) {
            m_starts[tested].push_back({ start, lines });
        }
        for (const QString& end : affixes.ends) {
            QString reversed = end;
            std::reverse(reversed.begin(), reversed.end());
            m_ends[tested].push_back({ std::move(reversed), lines });
        }
    }
    int most()
    {
        int most = m_anywhere;
        for (int tested = 0; tested < testedKinds; ++tested) {
            const int chains
                = heaviestChain(m_starts[tested]) + heaviestName(m_names[tested]) + heaviestChain(m_ends[tested]);
            most += tested == hostName ? 2 * chains : chains;
        }
        return most;
    }

private:
    // A beginning of names and the lines of the section it bounds.
    struct Bound {
        QString text;
        int lines;
    };

    // The most lines of the beginnings one name can begin with.
    static int heaviestChain(std::vector<Bound>& bounds)
    {
        // In this order a text comes right before those it begins.
        std::sort(bounds.begin(), bounds.end(), [](const Bound& a, const Bound& b) { return a.text < b.text; });
        int most = 0;
        std::vector<std::pair<QStringView, int>> open;
        for (const Bound& bound : bounds) {
            while (!open.empty() && !bound.text.startsWith(open.back().first)) {
                open.pop_back();
            }
            const int lines = (open.empty() ? 0 : open.back().second) + bound.lines;
            most = std::max(most, lines);
            open.emplace_back(bound.text, lines);
        }
        return most;
    }

    // The most lines of the names of one hash.
    static int heaviestName(std::vector<std::pair<quint64, int>>& names)
    {
        std::sort(names.begin(), names.end());
        int most = 0;
        for (std::size_t n = 0; n < names.size();) {
            int lines = 0;
            const quint64 hash = names[n].first;
            for (; n < names.size() && names[n].first == hash; ++n) {
                lines += names[n].second;
            }
            most = std::max(most, lines);
        }
        return most;
    }

    std::vector<Bound> m_starts[testedKinds];
    std::vector<std::pair<quint64, int>> m_names[testedKinds];
    std::vector<Bound> m_ends[testedKinds];
    int m_anywhere = 0;
};

// Counts `lines` of the section `own` (none: lines that apply whatever the name) by the names it can apply to.
void addSection(OneNameFiles& files, const PieceSegment* own, int lines)
{
    using Tested = PieceSegment::Affixes::Tested;
    if (own && own->kind == PieceSegment::Kind::host && own->literalOnly) {
        for (const QString& pattern : own->patterns) {
            files.addName(OneNameFiles::hostLine, pattern, lines);
        }
    } else if (own && own->kind == PieceSegment::Kind::match && own->keyed != PieceSegment::Keyed::no) {
        const OneNameFiles::Tested tested
            = own->keyed == PieceSegment::Keyed::hostName ? OneNameFiles::hostName : OneNameFiles::originalName;
        for (const QString& name : own->keys()) {
            files.addName(tested, name, lines);
        }
    } else if (own && own->affixes().tested != Tested::no) {
        const Tested tested = own->affixes().tested;
        files.addAffixes(tested == Tested::hostLine ? OneNameFiles::hostLine
                : tested == Tested::hostName        ? OneNameFiles::hostName
                                                    : OneNameFiles::originalName,
            own->affixes(), lines);
    } else {
        files.addAnywhere(lines);
    }
}

// Calls visit(section, its place in the piece, its lines of identity and of certificate files) for each
// section of the span holding such lines.
template <typename Visit> void forEachSectionWithFiles(const Span& span, Visit&& visit)
{
    const Piece& piece = *span.piece;
    if (!piece.holdsFiles) {
        return;
    }
    for (int local = span.firstSegment; local < span.endSegment; ++local) {
        const PieceSegment& own = piece.segments[std::size_t(local)];
        const std::array<int, 2> counts = fileLinesOf(piece, own, span.firstLine, span.endLine);
        if (counts[0] != 0 || counts[1] != 0) {
            visit(own, local, counts);
        }
    }
}

// The most lines of identity files and of certificate files one name can collect in one pass.
int fileLinesOfOneName(const SshReading::Data& data)
{
    OneNameFiles lists[2];
    std::size_t block = 0;
    for (std::size_t s = 0; s < data.spans.size(); ++s) {
        const Span span = data.spans.at(s, block);
        forEachSectionWithFiles(span, [&](const PieceSegment& own, int local, const std::array<int, 2>& counts) {
            // The lines of a lead or of the part after an Include apply where the section around them does.
            const PieceSegment* bounding = &own;
            if (own.kind == PieceSegment::Kind::lead || own.kind == PieceSegment::Kind::continuation) {
                bounding = nullptr;
                for (int parent = data.segment(span.segmentBase + local - span.firstSegment).parent; parent >= 0;) {
                    const SshReading::Data::Segment around = data.segment(parent);
                    if (around.kind != SshReading::Data::Segment::Kind::inherit) {
                        bounding = around.own;
                        break;
                    }
                    parent = around.parent;
                }
            }
            for (std::size_t list = 0; list < 2; ++list) {
                if (counts[list] > 0) {
                    addSection(lists[list], bounding, counts[list]);
                }
            }
        });
    }
    return std::max(lists[0].most(), lists[1].most());
}

// At least fileLinesOfOneName, found from what each run read whole holds (PieceRun::Read) without
// visiting its sections: the lines of a name are counted in the runs that set its bit, as many as the
// most of one name there, with those of the literal Host sections of the other spans; every other line
// counts whatever the name.
int fileLinesOfOneNameAtMost(const SshReading::Data& data)
{
    using Read = SshReading::Data::PieceRun::Read;
    std::array<std::array<int, Read::nameBits>, 2> byBit {};
    std::array<int, 2> unnamed { 0, 0 };
    auto run = data.readRuns.begin();
    std::size_t block = 0;
    for (std::size_t s = 0; s < data.spans.size();) {
        if (run != data.readRuns.end() && std::size_t(run->span) == s) {
            const Read& read = *run->run->read;
            for (std::size_t list = 0; list < 2; ++list) {
                unnamed[list] += read.unnamedFileLines[list];
                for (std::size_t word = 0; read.mostOfOneName[list] > 0 && word < read.namesWithFiles.size(); ++word) {
                    for (quint64 bits = read.namesWithFiles[word]; bits != 0; bits &= bits - 1) {
                        byBit[list][word * 64 + std::size_t(std::countr_zero(bits))] += read.mostOfOneName[list];
                    }
                }
            }
            s += std::size_t(run->count);
            ++run;
            continue;
        }
        forEachSectionWithFiles(
            data.spans.at(s++, block), [&](const PieceSegment& own, int, const std::array<int, 2>& counts) {
                for (std::size_t list = 0; list < 2; ++list) {
                    if (own.kind != PieceSegment::Kind::host || !own.literalOnly) {
                        unnamed[list] += counts[list];
                        continue;
                    }
                    for (const QString& pattern : own.patterns) {
                        byBit[list][lowerNameHash(pattern) % Read::nameBits] += counts[list];
                    }
                }
            });
    }
    int most = 0;
    for (std::size_t list = 0; list < 2; ++list) {
        most = std::max(most, unnamed[list] + *std::max_element(byBit[list].begin(), byBit[list].end()));
    }
    return most;
}

} // namespace

void SshReading::Data::finish()
{
    includes.finish();
    const int readings = secondPassPossible() ? 2 : 1;
    // Most files hold fewer lines in all than the limit, or fewer by the runs' names; the sections are
    // visited for the others.
    fileLimitReachable = std::max(fileLines[0], fileLines[1]) * readings > maxFilesOfAKind()
        && fileLinesOfOneNameAtMost(*this) * readings > maxFilesOfAKind()
        && fileLinesOfOneName(*this) * readings > maxFilesOfAKind();
    std::sort(globalRefusals.begin(), globalRefusals.end(),
        [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
    if (previous) {
        shareRuns(*previous);
        indexed.literalIndex.takeOver(previous->indexed.literalIndex, [&] { return previous->fileRuns(); });
        shareNameFacts();
        takeOverSections();
    }
    previous = nullptr;
    previousReading.reset();
}

quint64 SshReading::Data::nextSerial()
{
    static std::atomic<quint64> made { 0 };
    return ++made;
}

SshReading::SshReading(const Source& source)
    // Not made with its count of owners: a weak pointer piecesHeld gave, which may outlive the reading by
    // long, would keep the room of the whole record.
    : d(new Data)
{
    d->previous = source.previous ? source.previous->d.get() : nullptr;
    d->previousReading = source.previous;
    d->kinds = d->previous ? d->previous->kinds : std::make_shared<NameKindCache>();
    d->keptVerdicts = d->previous ? d->previous->keptVerdicts : std::make_shared<KeptVerdicts>();
    if (d->previous) {
        // A reading after an edit holds about what the one before held: grown step by step, its lists
        // would be copied over and over.
        d->filesAsBefore = true;
        d->files.reserve(d->previous->files.size() + 1);
        d->spans.reserveLike(d->previous->spans);
        d->readRuns.reserve(d->previous->readRuns.size() + 1);
        d->general.reserve(d->previous->general.size() + 1);
        d->unknownSpans.reserve(d->previous->unknownSpans.size());
        d->stretches.reserve(d->previous->stretches.size());
    }
    if (source.keptFiles) {
        d->includes.keepIn(source.keptFiles);
    } else if (d->previous) {
        d->includes.keepIn(d->previous->includes.kept());
    }
    d->sourcePieces = source.pieces;
    d->readFile(
        source, source.mainPath, d->givenPieces(source, source.mainPath).value_or(QList<QStringList>()), 0, -1, -1);
    d->indexFiles();
    d->finish();
}

SshReading::~SshReading() = default;

namespace {

// A pattern of a section visited for every name, or of a `Match host` list, has no literal text at either
// end but some between its wildcards (`*web*`): an edit's checks look up the names it may match by that
// text. The lists are looked at in place: one of many names is not split into strings.
bool patternHeldWithin(const SshReading::Data& data)
{
    const auto heldWithin = [](QStringView pattern) {
        pattern = pattern.startsWith(u'!') ? pattern.sliced(1) : pattern;
        const auto [first, last] = NameEnds::literalEnds(pattern);
        return first == 0 && last == pattern.size()
            && std::any_of(pattern.begin(), pattern.end(), [](QChar c) { return c != u'*' && c != u'?'; });
    };
    for (const int index : data.general) {
        const Parsed::PieceSegment& segment = data.pieceSegment(index);
        if (std::any_of(segment.patterns.begin(), segment.patterns.end(), heldWithin)) {
            return true;
        }
        for (const Parsed::Criterion& criterion : segment.criteria()) {
            if (criterion.kind != Parsed::Criterion::Kind::host
                && criterion.kind != Parsed::Criterion::Kind::originalHost) {
                continue;
            }
            for (const QStringView pattern : QStringView(criterion.list).tokenize(u',')) {
                if (heldWithin(pattern)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The index of every tail of the names takes 8 bytes a character: made ahead only where the names
// average at most this many characters, about what their own strings take already.
constexpr qsizetype shortNames = 16;

} // namespace

void SshReading::makeWhatEditsTakeOver() const
{
    d->keyLineCounts();
    d->hostNamesAround();
    chainsEndAtJumpHosts();
    // The HostName targets and lines only the checks of a reading that may read the files twice ask, or of
    // an edit that makes it so (which makes them then): a file read once is not asked them.
    if (d->secondPassPossible()) {
        d->hostNameTargets();
        d->secondPassLines();
    }
    readsOwnAny(unknownKeys);
    d->readingParts(unknownKeys);
    namesStandingForThemselves(false);
    // And the indexes its checks look names up in, which the readings after it share: the jump hosts and
    // the hops walked by their ends, and every tail of the names where a pattern is looked up by a text
    // within it.
    d->jumpHostEnds([&] { return jumpHosts(); });
    d->hopIndex();
    if (patternHeldWithin(*d)) {
        const NameEnds& ends = d->nameEnds([&] { return literalNameTexts(); });
        const QList<SharedText> names = ends.texts();
        qsizetype characters = 0;
        for (const SharedText& name : names) {
            characters += name.view().size();
        }
        if (characters <= shortNames * names.size()) {
            ends.indexTails();
        }
    }
}

SshReading::Reuse SshReading::reuse() const
{
    Reuse reuse = d->reuse;
    reuse.globbed = d->includes.globbed();
    reuse.opened = d->includes.opened();
    reuse.statesTaken = d->includes.statesTaken();
    return reuse;
}

void SshReading::forEachText(const std::function<void(const QString&)>& take) const
{
    // A piece two runs share is counted where it stands first.
    QSet<const Parsed::Piece*> seen;
    for (const Data::File& file : d->files) {
        for (const QStringList& given : file.given) {
            for (const QString& text : given) {
                take(text);
            }
        }
        for (const std::shared_ptr<const Data::PieceRun>& run : *file.runs) {
            for (const Parsed::PieceRef& piece : run->kept) {
                if (!seen.contains(piece.get())) {
                    seen.insert(piece.get());
                    piece->forEachText(take);
                }
            }
        }
    }
    // The names the files write, indexed by their ends when first asked.
    QMutexLocker lock(&d->names->mutex);
    for (const auto& ends : { d->names->nameEnds, d->names->jumpHostEnds }) {
        if (ends) {
            ends->forEachText(take);
        }
    }
}

qint64 SshReading::recordBytes() const
{
    const auto vector = [](const auto& records) { return qint64(records.capacity() * sizeof(records.front())); };
    qint64 bytes = 0;
    // A piece or a run two files share is counted once.
    QSet<const void*> seen;
    for (const Data::File& file : d->files) {
        for (const std::shared_ptr<const Data::PieceRun>& run : *file.runs) {
            if (seen.contains(run.get())) {
                continue;
            }
            seen.insert(run.get());
            bytes += qint64(sizeof(Data::PieceRun)) + vector(run->kept);
            if (run->read) {
                bytes += vector(run->read->spans) + vector(run->read->byPiece);
                if (const Data::PieceRun::Read::Rare* rare = run->read->rare.get()) {
                    bytes += qint64(sizeof(*rare)) + vector(rare->general) + vector(rare->headers)
                        + vector(rare->unknownSpans) + vector(rare->refusals);
                }
            }
            for (const Parsed::PieceRef& piece : run->kept) {
                if (!seen.contains(piece.get())) {
                    seen.insert(piece.get());
                    bytes += piece->recordBytes();
                }
            }
        }
    }
    bytes += d->indexed.literalIndex.recordBytes();
    {
        QMutexLocker lock(&d->ownTargets.mutex);
        if (d->ownTargets.made) {
            bytes += d->ownTargets.made->bytes();
        }
    }
    Data::NameFacts& facts = *d->names;
    QMutexLocker lock(&facts.mutex);
    if (facts.literalNames) {
        bytes += qint64(sizeof(QArrayData)) + facts.literalNames->list().capacity() * qint64(sizeof(SharedText));
    }
    if (facts.nameCounts) {
        bytes += facts.nameCounts->bytes();
    }
    for (const SharedNames& standing : std::as_const(facts.standing)) {
        bytes += standing.bytes();
    }
    for (const auto& ends : { facts.nameEnds, facts.jumpHostEnds }) {
        if (ends) {
            bytes += ends->recordBytes();
        }
    }
    return bytes;
}

QList<SshReading::UnreadFile> SshReading::unreadFiles() const
{
    QList<UnreadFile> files;
    for (const IncludeReader::Unread& unread : d->includes.unread()) {
        UnreadFile file { unread.file, unread.reason, d->lineOf(unread.line), std::nullopt };
        // A Match section's criteria aside, ssh obeys the file only for names the Host section around
        // it takes.
        for (int site = unread.site; site >= 0 && !file.hostPatterns;) {
            const Data::Segment segment = d->segment(site);
            if (segment.kind == Data::Segment::Kind::host) {
                file.hostPatterns = segment.own->patterns.list();
            }
            site = segment.parent;
        }
        files.append(file);
    }
    return files;
}

QString SshReading::textOf(const QString& path) const
{
    for (const Data::File& file : d->files) {
        if (file.path != path) {
            continue;
        }
        qsizetype size = 0;
        for (const QStringList& run : file.given) {
            for (const QString& piece : run) {
                size += piece.size();
            }
        }
        QString text;
        text.reserve(size);
        for (const QStringList& run : file.given) {
            for (const QString& piece : run) {
                text += piece;
            }
        }
        return text;
    }
    return {};
}
