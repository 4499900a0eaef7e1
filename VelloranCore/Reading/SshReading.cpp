#include "VelloranCore/Foundation/GlobParser.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Reading/JumpHost.h"
#include "VelloranCore/Reading/NameKindCache.h"
#include "VelloranCore/Reading/ServicePorts.h"
#include "VelloranCore/Reading/SshReadingData.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <pwd.h>
#include <sys/stat.h>
#include <tuple>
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

// The source's pieces of a file: its pieces, or its whole text as one piece.
std::optional<QList<QStringList>> sourcePieces(const SshReading::Source& source, const QString& path)
{
    const auto pieces = source.pieces.constFind(path);
    if (pieces != source.pieces.constEnd()) {
        return *pieces;
    }
    const auto text = source.texts.constFind(path);
    if (text != source.texts.constEnd()) {
        return QList<QStringList> { QStringList { *text } };
    }
    return std::nullopt;
}

// Two strings that share their data hold the same text for as long as either is alive.
bool sameData(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

} // namespace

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

bool SshReading::hostLineMatches(const QStringList& patterns, const QString& name)
{
    bool matched = false;
    for (const QString& pattern : patterns) {
        const bool negated = pattern.startsWith(u'!');
        if (SshReading::matchPattern(name, negated ? QStringView(pattern).mid(1) : QStringView(pattern))) {
            if (negated) {
                return false;
            }
            matched = true;
        }
    }
    return matched;
}

namespace {

using PieceRun = SshReading::Data::PieceRun;

// What the pieces read into, where none includes a file: each read whole as a span of its own.
PieceRun::Read readOf(const std::vector<std::shared_ptr<const Parsed::Piece>>& pieces)
{
    PieceRun::Read read;
    read.spans.reserve(pieces.size());
    for (const std::shared_ptr<const Parsed::Piece>& piece : pieces) {
        SshReading::Data::Span span;
        span.piece = piece.get();
        span.lineOffset = read.newlines;
        span.endLine = piece->lineCount;
        span.endSegment = piece->segmentCount;
        span.lineBase = read.lineCount;
        span.segmentBase = read.segmentCount;
        span.carried = read.carried;
        if (!piece->unknownKeys.empty()) {
            read.unknownSpans.push_back(int(read.spans.size()));
        }
        read.spanOfPiece.emplace_back(piece.get(), int(read.spans.size()));
        read.spans.push_back(span);
        for (const int local : piece->generalSegments) {
            read.general.push_back(span.segmentBase + local);
            const PieceSegment& own = piece->segments[std::size_t(local)];
            read.matchHost = read.matchHost || own.testsHost;
            read.matchUserLines = read.matchUserLines || own.testsUser;
        }
        for (const Piece::Refusal& refusal : piece->refusals) {
            read.refusals.push_back({ span.lineBase + refusal.line, refusal.reason });
        }
        for (const QString& key : piece->watched) {
            if (!read.watched.contains(key)) {
                read.watched.append(key);
            }
        }
        read.finalPass = read.finalPass || piece->finalPass;
        read.canonicalizes = read.canonicalizes || piece->canonicalizes;
        read.proxyJump = read.proxyJump || piece->proxyJump;
        read.newlines += piece->newlines;
        read.lineCount += piece->lineCount;
        read.segmentCount += piece->segmentCount;
        read.fileLines[0] += piece->fileLines[0];
        read.fileLines[1] += piece->fileLines[1];
        // Its sections are Host or Match sections after the lead.
        if (piece->segmentCount > 1) {
            read.carried = read.segmentCount - 1;
        }
    }
    std::sort(read.spanOfPiece.begin(), read.spanOfPiece.end(),
        [](const auto& a, const auto& b) { return std::less<const Piece*>()(a.first, b.first); });
    if (!read.spanOfPiece.empty()) {
        read.lowest = read.spanOfPiece.front().first;
        read.highest = read.spanOfPiece.back().first;
    }
    return read;
}

std::shared_ptr<const PieceRun> runOf(std::vector<std::shared_ptr<const Parsed::Piece>> pieces)
{
    auto run = std::make_shared<PieceRun>();
    if (std::none_of(pieces.begin(), pieces.end(), [](const auto& piece) { return !piece->includes.empty(); })) {
        run->read = readOf(pieces);
    }
    run->kept = std::move(pieces);
    return run;
}

// A file's pieces as the source gives them, in runs, found by their place in the file.
class GivenPieces {
public:
    explicit GivenPieces(const QList<QStringList>& runs)
        : m_runs(runs)
    {
        m_starts.reserve(std::size_t(runs.size()) + 1);
        qsizetype start = 0;
        for (const QStringList& run : runs) {
            m_starts.push_back(start);
            start += run.size();
        }
        m_starts.push_back(start);
    }
    qsizetype size() const { return m_starts.back(); }
    qsizetype runs() const { return m_runs.size(); }
    const QStringList& run(qsizetype r) const { return m_runs[r]; }
    // Where run `r` begins.
    qsizetype start(qsizetype r) const { return m_starts[std::size_t(r)]; }
    // The run piece `i` stands in.
    qsizetype runOf(qsizetype i) const
    {
        return qsizetype(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin()) - 1;
    }
    const QString& at(qsizetype i) const
    {
        const qsizetype r = runOf(i);
        return m_runs[r][i - start(r)];
    }

private:
    const QList<QStringList>& m_runs;
    std::vector<qsizetype> m_starts;
};

// The pieces two files share at their start and then at their end (SshReading::sharedEnds): a run given
// as the same list at the same place holds the same pieces and is passed over whole. With `sameText`, a
// piece laid out again with the same text (a change taken back) counts as the same.
SshReading::SharedEnds sharedPieceEnds(const GivenPieces& a, const GivenPieces& b, bool sameText)
{
    const auto same = [&](qsizetype i, qsizetype j) {
        const QString& x = a.at(i);
        const QString& y = b.at(j);
        return sameData(x, y) || (sameText && x == y);
    };
    SshReading::SharedEnds ends;
    const qsizetype sizeA = a.size();
    const qsizetype sizeB = b.size();
    for (qsizetype r = 0; ends.prefix < sizeA && ends.prefix < sizeB;) {
        while (r < a.runs() && a.start(r + 1) <= ends.prefix) {
            ++r;
        }
        if (r < a.runs() && r < b.runs() && a.start(r) == ends.prefix && b.start(r) == ends.prefix
            && a.run(r).isSharedWith(b.run(r))) {
            ends.prefix += a.run(r).size();
        } else if (same(ends.prefix, ends.prefix)) {
            ++ends.prefix;
        } else {
            break;
        }
    }
    // From the end, the runs are counted back from each file's last.
    for (qsizetype back = 1; ends.suffix < sizeA - ends.prefix && ends.suffix < sizeB - ends.prefix;) {
        while (back <= a.runs() && sizeA - a.start(a.runs() - back) <= ends.suffix) {
            ++back;
        }
        const qsizetype ra = a.runs() - back;
        const qsizetype rb = b.runs() - back;
        if (ra >= 0 && rb >= 0 && sizeA - a.start(ra + 1) == ends.suffix && sizeB - b.start(rb + 1) == ends.suffix
            && a.start(ra) >= ends.prefix && b.start(rb) >= ends.prefix && a.run(ra).isSharedWith(b.run(rb))) {
            ends.suffix += a.run(ra).size();
        } else if (same(sizeA - 1 - ends.suffix, sizeB - 1 - ends.suffix)) {
            ++ends.suffix;
        } else {
            break;
        }
    }
    return ends;
}

} // namespace

int SshReading::Data::parsedFile(const QString& path, const QList<QStringList>& given)
{
    const GivenPieces pieces(given);
    const auto known = fileIndex.constFind(path);
    const bool seen = known != fileIndex.constEnd();
    if (seen) {
        const GivenPieces was(files[std::size_t(*known)].given);
        if (was.size() == pieces.size() && sharedPieceEnds(was, pieces, false).prefix == pieces.size()) {
            return *known;
        }
    }
    const File* before = nullptr;
    if (previous) {
        // The files come in the same order as in the reading before unless an edit changed which are
        // read: the one at the same place is looked at first.
        const std::size_t place = files.size();
        if (place < previous->files.size() && sameData(previous->files[place].path, path)) {
            before = &previous->files[place];
        } else if (const auto was = previous->fileIndex.constFind(path); was != previous->fileIndex.constEnd()) {
            before = &previous->files[std::size_t(*was)];
        }
    }
    std::vector<std::shared_ptr<const PieceRun>> runs;
    std::vector<std::shared_ptr<const PieceRun>> trailing;
    // Pieces of the file taken in whole runs at its start and at its end, and the pieces of `before`
    // between those runs.
    qsizetype leading = 0;
    qsizetype ending = 0;
    std::vector<std::shared_ptr<const Piece>> between;
    SharedEnds ends;
    std::optional<GivenPieces> was;
    if (before) {
        was.emplace(before->given);
        // A piece laid out again with the same text is the same piece: its spans then stay those of the
        // reading before, and so do the facts shared with it.
        ends = sharedPieceEnds(*was, pieces, true);
        std::size_t first = 0;
        std::size_t last = before->runs.size();
        while (first < last && leading + qsizetype(before->runs[first]->kept.size()) <= ends.prefix) {
            leading += qsizetype(before->runs[first]->kept.size());
            runs.push_back(before->runs[first++]);
        }
        while (last > first && ending + qsizetype(before->runs[last - 1]->kept.size()) <= ends.suffix) {
            ending += qsizetype(before->runs[last - 1]->kept.size());
            trailing.push_back(before->runs[--last]);
        }
        for (std::size_t r = first; r < last; ++r) {
            between.insert(between.end(), before->runs[r]->kept.begin(), before->runs[r]->kept.end());
        }
        reuse.reused += int(leading + ending);
    }
    // Between the runs taken: the pieces the file shares at its ends are those of `before`, pieces moved
    // within the file are found by their data, the rest parsed.
    const qsizetype wasEnd = was ? was->size() - ending : 0;
    QHash<const QChar*, const std::shared_ptr<const Piece>*> moved;
    for (qsizetype i = ends.prefix; was && i < was->size() - ends.suffix; ++i) {
        moved.insert(was->at(i).constData(), &between[std::size_t(i - leading)]);
    }
    const qsizetype size = pieces.size();
    const qsizetype end = size - ending;
    std::vector<std::shared_ptr<const Piece>> parsed;
    parsed.reserve(std::size_t(std::max<qsizetype>(0, end - leading)));
    for (qsizetype i = leading; i < end; ++i) {
        if (i < ends.prefix) {
            parsed.push_back(between[std::size_t(i - leading)]);
            ++reuse.reused;
            continue;
        }
        if (i >= size - ends.suffix) {
            parsed.push_back(between[std::size_t(wasEnd - (end - i) - leading)]);
            ++reuse.reused;
            continue;
        }
        const QString& piece = pieces.at(i);
        const auto found = moved.constFind(piece.constData());
        if (found != moved.constEnd() && sameData((**found)->text, piece)) {
            parsed.push_back(**found);
            ++reuse.reused;
            continue;
        }
        parsed.push_back(Parsed::parse(piece));
        ++reuse.parsed;
        indexed.literalIndex.parsed(parsed.back());
    }
    // The pieces between are made into runs of even sizes.
    const std::size_t count = (parsed.size() + PieceRun::maxPieces - 1) / PieceRun::maxPieces;
    for (std::size_t r = 0, from = 0; r < count; ++r) {
        const std::size_t to = parsed.size() * (r + 1) / count;
        runs.push_back(runOf({ std::make_move_iterator(parsed.begin() + std::ptrdiff_t(from)),
            std::make_move_iterator(parsed.begin() + std::ptrdiff_t(to)) }));
        from = to;
    }
    runs.insert(runs.end(), trailing.rbegin(), trailing.rend());
    const int index = int(files.size());
    if (!seen) {
        fileIndex.insert(path, index);
    }
    files.push_back({ path, given, std::move(runs), std::nullopt });
    return index;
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
    // Stable: `files` is a deque, only ever added to at its end, and its runs are shared.
    for (const std::shared_ptr<const PieceRun>& run : files[std::size_t(file)].runs) {
        if (stopped) {
            return;
        }
        if (run->read && qsizetype(lineCount) + run->read->lineCount <= maxLines) {
            readRun(*run, file, lineOffset, site, carried);
            lineOffset += run->read->newlines;
            continue;
        }
        for (const std::shared_ptr<const Piece>& piece : run->kept) {
            if (stopped) {
                return;
            }
            readPiece(source, *piece, file, lineOffset, depth, site, carried);
            lineOffset += piece->newlines;
        }
    }
    if (!stopped) {
        occurrences[occurrence].end = lineCount;
    }
}

void SshReading::Data::readRun(const PieceRun& run, int file, int lineOffset, int site, int& carried)
{
    const PieceRun::Read& read = *run.read;
    const int spanBase = int(spans.size());
    const int before = carried;
    const auto carriedFrom = [&](int relative) { return relative < 0 ? before : relative + segmentCount; };
    const SpanPlace place { file, lineOffset, lineCount, segmentCount, site, before };
    readRuns.push_back({ &run, spanBase, int(read.spans.size()), place(read.spans.front()) });
    spans.append(read.spans.data(), read.spans.size(), place);
    for (const int local : read.general) {
        general.push_back(segmentCount + local);
    }
    for (const int local : read.unknownSpans) {
        unknownSpans.push_back(spanBase + local);
    }
    for (const Piece::Refusal& refusal : read.refusals) {
        globalRefusals.push_back({ lineCount + refusal.line, refusal.reason, {} });
    }
    for (const QString& key : read.watched) {
        if (!watched.contains(key)) {
            watched.append(key);
        }
    }
    finalPass = finalPass || read.finalPass;
    canonicalizes = canonicalizes || read.canonicalizes;
    proxyJump = proxyJump || read.proxyJump;
    matchHost = matchHost || read.matchHost;
    matchUserLines = matchUserLines || read.matchUserLines;
    carried = carriedFrom(read.carried);
    lineCount += read.lineCount;
    segmentCount += read.segmentCount;
    fileLines[0] += read.fileLines[0];
    fileLines[1] += read.fileLines[1];
}

void SshReading::Data::readPiece(
    const SshReading::Source& source, const Piece& piece, int file, int lineOffset, int depth, int site, int& carried)
{
    int firstLine = 0;
    int firstSegment = 0;
    int previousPart = -1;
    for (std::size_t k = 0; k <= piece.includes.size(); ++k) {
        const bool last = k == piece.includes.size();
        Span span;
        span.piece = &piece;
        span.file = file;
        span.lineOffset = lineOffset;
        span.firstLine = firstLine;
        span.endLine = last ? int(piece.lines.size()) : piece.includes[k].line + 1;
        span.firstSegment = firstSegment;
        span.endSegment = last ? int(piece.segments.size()) : piece.includes[k].continuation;
        span.lineBase = lineCount;
        span.segmentBase = segmentCount;
        span.site = site;
        span.carried = carried;
        span.previousPart = previousPart;
        if (qsizetype(lineCount) + span.endLine - span.firstLine > maxLines) {
            refuse(std::max(0, lineCount - 1), translated("The configuration unfolds into too many lines."));
            stopped = true;
            return;
        }
        const int spanIndex = int(spans.size());
        spans.push_back(span);
        if (k == 0) {
            finalPass = finalPass || piece.finalPass;
            canonicalizes = canonicalizes || piece.canonicalizes;
            proxyJump = proxyJump || piece.proxyJump;
            for (const QString& key : piece.watched) {
                if (!watched.contains(key)) {
                    watched.append(key);
                }
            }
        }
        lineCount += span.endLine - span.firstLine;
        segmentCount += span.endSegment - span.firstSegment;
        if (piece.fileLines[0] > 0 || piece.fileLines[1] > 0) {
            for (int l = span.firstLine; l < span.endLine; ++l) {
                if (const int list = fileListOf(piece.lines[std::size_t(l)].facts); list >= 0) {
                    ++fileLines[list];
                }
            }
        }
        for (const int local : piece.generalSegments) {
            if (local >= span.firstSegment && local < span.endSegment) {
                general.push_back(span.segmentBase + local - span.firstSegment);
                const PieceSegment& own = piece.segments[std::size_t(local)];
                matchHost = matchHost || own.testsHost;
                matchUserLines = matchUserLines || own.testsUser;
            }
        }
        if (!piece.unknownKeys.empty()) {
            unknownSpans.push_back(spanIndex);
        }
        for (const Piece::Refusal& refusal : piece.refusals) {
            if (refusal.line >= span.firstLine && refusal.line < span.endLine) {
                globalRefusals.push_back({ span.lineBase + refusal.line - span.firstLine, refusal.reason, {} });
            }
        }
        if (!last) {
            const Piece::Include& line = piece.includes[k];
            include(source, piece.lines[std::size_t(line.line)].words, span.lineBase + line.line - span.firstLine,
                ancestorOf(spanIndex, line.segment), depth);
            if (stopped) {
                return;
            }
        }
        firstLine = span.endLine;
        firstSegment = span.endSegment;
        previousPart = spanIndex;
    }
    // The lead alone leaves the section current as it was; without an Include, the last section is a
    // Host or Match section.
    if (!piece.includes.empty()) {
        carried = ancestorOf(previousPart, int(piece.segments.size()) - 1);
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
        return ancestorOf(span, own.parent);
    case PieceSegment::Kind::host:
    case PieceSegment::Kind::match:
        break;
    }
    return part.segmentBase + local - part.firstSegment;
}

namespace {

// A span's first section and first line, read without placing the rest of it.
int segmentBaseOf(const SshReading::Data::Span& span, const SshReading::Data::SpanPlace* place)
{
    return span.segmentBase + (place ? place->segmentBase : 0);
}

int lineBaseOf(const SshReading::Data::Span& span, const SshReading::Data::SpanPlace* place)
{
    return span.lineBase + (place ? place->lineBase : 0);
}

} // namespace

int SshReading::Data::spanOfLine(int line) const
{
    return int(spans.partitionPoint(0, spans.size(), [line](const Span& span, const SpanPlace* place) {
        return lineBaseOf(span, place) <= line;
    })) - 1;
}

SshReading::Data::Segment SshReading::Data::segment(int index) const
{
    const std::size_t after = spans.partitionPoint(0, spans.size(),
        [index](const Span& span, const SpanPlace* place) { return segmentBaseOf(span, place) <= index; });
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
        span = spans.partitionPoint(span, end, [index](const Span& s, const SpanPlace* place) {
            return segmentBaseOf(s, place) <= index;
        }) - 1;
    }
    return segmentIn(span, index);
}

SshReading::Data::Segment SshReading::Data::segmentIn(std::size_t spanIndex, int index) const
{
    Segment segment;
    std::size_t block = 0;
    std::tie(segment.held, segment.place) = spans.key(spanIndex, block, [](const Span& held, const SpanPlace* place) {
        return std::pair { &held, place };
    });
    const Span& held = *segment.held;
    const int local = held.firstSegment + index - segmentBaseOf(held, segment.place);
    segment.own = &held.piece->segments[std::size_t(local)];
    switch (segment.own->kind) {
    case PieceSegment::Kind::lead:
        segment.parent = segment.place ? segment.place->carriedOf(held) : held.carried;
        break;
    case PieceSegment::Kind::continuation:
        segment.parent = ancestorOf(int(spanIndex), segment.own->parent);
        break;
    case PieceSegment::Kind::host:
    case PieceSegment::Kind::match:
        segment.kind = segment.own->kind == PieceSegment::Kind::host ? Segment::Kind::host : Segment::Kind::match;
        segment.parent = segment.place ? segment.place->site : held.site;
        break;
    }
    return segment;
}

void SshReading::Data::include(
    const SshReading::Source& source, const QStringList& patterns, int lineIndex, int site, int depth)
{
    for (QString pattern : patterns) {
        if (pattern.startsWith(u'~')) {
            pattern = Utils::homeDir() + pattern.mid(1);
        } else if (!pattern.startsWith(u'/')) {
            pattern = Utils::homeDir() + QStringLiteral("/.ssh/") + pattern;
        }
        const QStringList paths = source.glob ? source.glob(pattern) : globbed(pattern);
        for (const QString& path : paths) {
            if (const auto known = sourcePieces(source, path)) {
                readFile(source, path, *known, depth + 1, site, lineIndex);
                continue;
            }
            QString error;
            bool missing = false;
            // The reading opens no file itself: whoever gives the texts reads the others, with its rules.
            std::optional<QString> text;
            if (source.read) {
                text = source.read(path, error, missing);
            } else {
                error = translated("no text of it was given");
            }
            if (text) {
                readFile(source, path, { QStringList { *text } }, depth + 1, site, lineIndex);
            } else if (!missing) {
                refuse(lineIndex, translated("Can't open user config file %1: %2").arg(path, error));
            }
            if (stopped) {
                return;
            }
        }
    }
}

QStringList SshReading::Data::globbed(const QString& pattern)
{
    if (const auto known = globs.constFind(pattern); known != globs.constEnd()) {
        return known->paths;
    }
    // A folder's modification time changes as an entry is added to it, removed or renamed. The clock it
    // is taken from ticks coarsely: a folder changed in the last two seconds may change again within the
    // same tick, so its state is not kept.
    auto stateOf = [](const QString& folder) {
        struct stat info { };
        if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &info) != 0) {
            return QByteArray();
        }
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (now.tv_sec - std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec) < 2) {
            return QByteArray();
        }
        const qint64 fields[] = { qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_mtim.tv_sec),
            qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec) };
        return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields);
    };
    const QString folder = pattern.left(pattern.lastIndexOf(u'/'));
    const bool wild = folder.contains(u'*') || folder.contains(u'?') || folder.contains(u'[');
    const QByteArray state = wild ? QByteArray() : stateOf(folder);
    if (!state.isEmpty()) {
        const QMutexLocker lock(&globCache->mutex);
        const auto before = globCache->byPattern.constFind(pattern);
        if (before != globCache->byPattern.constEnd() && before->folderState == state) {
            globs.insert(pattern, *before);
            return before->paths;
        }
    }
    const QStringList paths = GlobParser(pattern, Utils::homeDir() + QStringLiteral("/.ssh"), true).urls();
    ++reuse.globbed;
    globs.insert(pattern, { paths, state });
    if (!state.isEmpty()) {
        const QMutexLocker lock(&globCache->mutex);
        globCache->byPattern.insert(pattern, { paths, state });
    }
    return paths;
}

void SshReading::Data::finish()
{
    const int readings = secondPassPossible() ? 2 : 1;
    fileLimitReachable = std::max(fileLines[0], fileLines[1]) * readings > maxFilesOfAKind();
    std::sort(globalRefusals.begin(), globalRefusals.end(),
        [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
    if (previous) {
        shareRuns(*previous);
        indexed.literalIndex.takeOver(previous->indexed.literalIndex);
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

void SshReading::Data::shareRuns(const Data& was)
{
    const auto same = [](const RunRead& a, const RunRead& b) {
        return a.run == b.run && a.count == b.count && a.first.file == b.first.file
            && (a.first.site < 0) == (b.first.site < 0) && (a.first.carried < 0) == (b.first.carried < 0);
    };
    RunsShared shared;
    shared.with = was.serial;
    const std::size_t runs = std::min(readRuns.size(), was.readRuns.size());
    // From the first span on, each run beginning where the one before ends, at the same span in both.
    while (shared.prefixRuns < runs) {
        const RunRead& mine = readRuns[shared.prefixRuns];
        const RunRead& theirs = was.readRuns[shared.prefixRuns];
        if (mine.span != shared.prefix || theirs.span != shared.prefix || !same(mine, theirs)) {
            break;
        }
        shared.prefix += mine.count;
        ++shared.prefixRuns;
    }
    // To the last span, each run ending where the one after begins, counted from the end in both.
    const auto sizeA = qsizetype(was.spans.size());
    const auto sizeB = qsizetype(spans.size());
    while (shared.suffixRuns < runs - shared.prefixRuns) {
        const RunRead& mine = readRuns[readRuns.size() - 1 - shared.suffixRuns];
        const RunRead& theirs = was.readRuns[was.readRuns.size() - 1 - shared.suffixRuns];
        if (sizeB - mine.span - mine.count != shared.suffix || sizeA - theirs.span - theirs.count != shared.suffix
            || !same(mine, theirs)) {
            break;
        }
        shared.suffix += mine.count;
        ++shared.suffixRuns;
    }
    runsShared = shared;
}

void SshReading::Data::shareNameFacts()
{
    const auto sameSpan = [](const Span& a, const Span& b) {
        return a.piece == b.piece && a.firstLine == b.firstLine && a.endLine == b.endLine
            && a.firstSegment == b.firstSegment && a.endSegment == b.endSegment;
    };
    const SharedEnds ends = sharedSpanEnds(*previous, sameSpan);
    const SpansChanged changed { std::size_t(ends.prefix), previous->spans.size() - std::size_t(ends.suffix),
        std::size_t(ends.prefix), spans.size() - std::size_t(ends.suffix) };
    const WrittenFacts before = factsWritten(previous->spans.begin() + std::ptrdiff_t(changed.wasFrom),
        previous->spans.begin() + std::ptrdiff_t(changed.wasTo));
    const WrittenFacts now
        = factsWritten(spans.begin() + std::ptrdiff_t(changed.from), spans.begin() + std::ptrdiff_t(changed.to));
    if (before == now) {
        names = previous->names;
    } else if (before.hostNames == now.hostNames) {
        // What is made of the HostName lines alone (with the literal names of their sections) is the same.
        QMutexLocker lock(&previous->names->mutex);
        names->reachingPattern = previous->names->reachingPattern;
        names->hostNamesAround = previous->names->hostNamesAround;
    }
    // The HostName targets are those of the reading before, but for the spans that differ: taken over by
    // every reading that may read the files twice, so that the next finds them too.
    std::shared_ptr<const NameFacts::Targets> targets;
    if (secondPassPossible()) {
        QMutexLocker lock(&previous->targetsMutex);
        targets = previous->ownTargets;
    }
    if (targets) {
        // Where the spans that differ write the same HostNames, span by span, the runs are the same.
        const auto count = [](const Span& span) {
            return std::count_if(span.piece->hostNameTargets.begin(), span.piece->hostNameTargets.end(),
                [&](const Piece::HostNameTarget& target) {
                    return target.line >= span.firstLine && target.line < span.endLine;
                });
        };
        bool same = before.hostNames == now.hostNames && changed.wasTo - changed.wasFrom == changed.to - changed.from;
        for (std::size_t i = 0; same && i < changed.to - changed.from; ++i) {
            same = count(previous->spans[changed.wasFrom + i]) == count(spans[changed.from + i]);
        }
        if (!same) {
            targets = std::make_shared<const NameFacts::Targets>(patchedTargets(*targets, changed));
        }
        QMutexLocker lock(&targetsMutex);
        ownTargets = std::move(targets);
    }
    takeOverKeyLines(changed);
}

SshReading::Data::WrittenFacts SshReading::Data::factsWritten(Spans::const_iterator from, Spans::const_iterator to)
{
    WrittenFacts found;
    for (auto at = from; at != to; ++at) {
        const Span& span = *at;
        namesWritten(span, [&](const QString& name) { found.names.append(name); });
        for (int l = span.firstLine; l < span.endLine; ++l) {
            const LineRecord& line = span.piece->lines[std::size_t(l)];
            if (isJump(line)) {
                found.jumps.append(line.words.value(0));
            }
            if (slotOf(line.facts) == ReadingSlot::canonicalDomains) {
                ++found.domains;
            }
        }
        const Piece& piece = *span.piece;
        for (std::size_t i = 0; i < piece.hostNameLines.size(); ++i) {
            const int l = piece.hostNameLines[i];
            if (l >= span.firstLine && l < span.endLine) {
                const LineRecord& line = piece.lines[std::size_t(l)];
                const PieceSegment& segment = piece.segments[std::size_t(line.segment)];
                found.hostNames.append(
                    (segment.literalOnly ? segment.patterns.join(u' ') : QString()) + u'\n' + line.words.value(0));
            }
        }
    }
    return found;
}

SshReading::SshReading(const Source& source)
    : d(std::make_unique<Data>())
{
    d->previous = source.previous ? source.previous->d.get() : nullptr;
    d->previousReading = source.previous;
    d->kinds = d->previous ? d->previous->kinds : std::make_shared<NameKindCache>();
    if (d->previous) {
        d->globCache = d->previous->globCache;
        // A reading after an edit holds about what the one before held: grown step by step, its lists
        // would be copied over and over.
        d->fileIndex.reserve(d->previous->fileIndex.size());
        d->spans.reserveLike(d->previous->spans);
        d->readRuns.reserve(d->previous->readRuns.size() + 1);
        d->general.reserve(d->previous->general.size() + 1);
        d->unknownSpans.reserve(d->previous->unknownSpans.size());
    }
    d->readFile(
        source, source.mainPath, sourcePieces(source, source.mainPath).value_or(QList<QStringList>()), 0, -1, -1);
    d->finish();
}

SshReading::~SshReading() = default;

SshReading::Reuse SshReading::reuse() const
{
    return d->reuse;
}

QString SshReading::textOf(const QString& path) const
{
    for (const Data::File& file : d->files) {
        if (file.path != path) {
            continue;
        }
        if (!file.text) {
            qsizetype size = 0;
            for (const QStringList& run : file.given) {
                for (const QString& piece : run) {
                    size += piece.size();
                }
            }
            QString& text = file.text.emplace();
            text.reserve(size);
            for (const QStringList& run : file.given) {
                for (const QString& piece : run) {
                    text += piece;
                }
            }
        }
        return *file.text;
    }
    return {};
}

QList<QStringList> SshReading::piecesOf(const QString& path) const
{
    const auto known = d->fileIndex.constFind(path);
    return known == d->fileIndex.constEnd() ? QList<QStringList>() : d->files[std::size_t(*known)].given;
}

int SshReading::newlinesBefore(const QString& path, qsizetype count) const
{
    const auto known = d->fileIndex.constFind(path);
    if (known == d->fileIndex.constEnd()) {
        return 0;
    }
    int newlines = 0;
    for (const std::shared_ptr<const Data::PieceRun>& run : d->files[std::size_t(*known)].runs) {
        const qsizetype size = qsizetype(run->kept.size());
        if (count >= size && run->read) {
            newlines += run->read->newlines;
            count -= size;
            continue;
        }
        for (qsizetype i = 0; i < size && i < count; ++i) {
            newlines += run->kept[std::size_t(i)]->newlines;
        }
        count -= std::min(count, size);
        if (count == 0) {
            break;
        }
    }
    return newlines;
}

SshReading::SharedEnds SshReading::sharedPieces(const QList<QStringList>& a, const QList<QStringList>& b)
{
    return sharedPieceEnds(GivenPieces(a), GivenPieces(b), true);
}
