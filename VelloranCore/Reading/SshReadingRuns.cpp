#include "VelloranCore/Foundation/SharedText.h"
#include "VelloranCore/Reading/SshReadingData.h"

#include <algorithm>
#include <limits>

// The files' pieces parsed and kept in runs that readings share, and what a reading asks of the pieces it
// was given.

using namespace Parsed;
using namespace ReadingDetail;

namespace {

using PieceRun = SshReading::Data::PieceRun;

// Two strings that share their data hold the same text for as long as either is alive.
bool sameData(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

// Notes the lines of identity and certificate files of the piece, read whole in the run: in `named` by
// the hash of each name of the literal Host section holding them, with that name's bit; others apart.
void noteNamedFiles(
    PieceRun::Read& read, const Piece& piece, std::vector<std::pair<quint64, std::array<int, 2>>>& named)
{
    for (const PieceSegment& own : piece.segments) {
        const std::array<int, 2> lines = fileLinesOf(piece, own, 0, piece.lineCount());
        if (lines[0] == 0 && lines[1] == 0) {
            continue;
        }
        if (own.kind != PieceSegment::Kind::host || !own.literalOnly) {
            read.unnamedFileLines[0] += lines[0];
            read.unnamedFileLines[1] += lines[1];
            continue;
        }
        for (auto pattern = own.patterns.begin(); pattern != own.patterns.end(); ++pattern) {
            const quint64 hash = lowerNameHash(pattern.view());
            const std::size_t bit = hash % PieceRun::Read::nameBits;
            read.namesWithFiles[bit / 64] |= quint64(1) << (bit % 64);
            named.emplace_back(hash, lines);
        }
    }
}

// The same of a piece's text, which holds an empty text without its data.
bool sameData(const SharedText& a, const QString& b)
{
    const QStringView text = a.view();
    return text.size() == b.size() && (text.isEmpty() || text.data() == b.constData());
}

// What the pieces read into, where none includes a file: each read whole as a span of its own. None where
// a span's place in the run does not fit in a HeldSpan.
std::optional<PieceRun::Read> readOf(const std::vector<Parsed::PieceRef>& pieces)
{
    PieceRun::Read read;
    PieceRun::Read::Rare rare;
    read.spans.reserve(pieces.size());
    read.byPiece.reserve(pieces.size());
    std::vector<QStringView> headers;
    std::vector<std::pair<quint64, std::array<int, 2>>> named;
    for (const Parsed::PieceRef& piece : pieces) {
        constexpr int most = std::numeric_limits<quint16>::max();
        if (std::max({ read.newlines, read.lineCount, read.segmentCount, read.carried + 1 }) > most) {
            return std::nullopt;
        }
        SshReading::Data::HeldSpan span;
        span.lineOffset = quint16(read.newlines);
        span.lineBase = quint16(read.lineCount);
        span.segmentBase = quint16(read.segmentCount);
        span.carriedFromOne = quint16(read.carried + 1);
        if (!piece->unknownKeys().empty()) {
            rare.unknownSpans.push_back(int(read.spans.size()));
        }
        read.byPiece.push_back(quint8(read.spans.size()));
        read.spans.push_back(span);
        for (const int local : piece->generalSegments()) {
            rare.general.push_back(read.segmentCount + local);
            const PieceSegment& own = piece->segments[std::size_t(local)];
            if (own.header >= 0) {
                headers.push_back(piece->textOf(piece->lines[std::size_t(own.header)]));
            }
            read.matchHost = read.matchHost || own.testsHost;
            read.matchUserLines = read.matchUserLines || own.testsUser;
        }
        for (const Piece::Refusal& refusal : piece->refusals()) {
            rare.refusals.push_back({ read.lineCount + refusal.line, refusal.reason });
        }
        for (const QString& key : piece->watched()) {
            if (!rare.watched.contains(key)) {
                rare.watched.append(key);
            }
        }
        read.finalPass = read.finalPass || piece->finalPass;
        read.canonicalizes = read.canonicalizes || piece->canonicalizes;
        read.proxyJump = read.proxyJump || piece->proxyJump;
        read.newlines += piece->newlines();
        read.lineCount += piece->lineCount();
        read.segmentCount += int(piece->segments.size());
        if (piece->holdsFiles) {
            const std::array<int, 2> files = piece->fileLineCounts();
            read.fileLines[0] += files[0];
            read.fileLines[1] += files[1];
            noteNamedFiles(read, *piece, named);
        }
        // Its sections are Host or Match sections after the lead.
        if (piece->segments.size() > 1) {
            read.carried = read.segmentCount - 1;
        }
    }
    std::sort(named.begin(), named.end());
    for (std::size_t n = 0; n < named.size();) {
        std::array<int, 2> lines { 0, 0 };
        const quint64 hash = named[n].first;
        for (; n < named.size() && named[n].first == hash; ++n) {
            lines[0] += named[n].second[0];
            lines[1] += named[n].second[1];
        }
        read.mostOfOneName[0] = std::max(read.mostOfOneName[0], lines[0]);
        read.mostOfOneName[1] = std::max(read.mostOfOneName[1], lines[1]);
    }
    std::sort(headers.begin(), headers.end());
    for (const QStringView header : headers) {
        if (!rare.headers.empty() && rare.headers.back().first == header) {
            ++rare.headers.back().second;
        } else {
            rare.headers.emplace_back(header, 1);
        }
    }
    if (!rare.isEmpty()) {
        rare.general.shrink_to_fit();
        rare.headers.shrink_to_fit();
        rare.unknownSpans.shrink_to_fit();
        rare.refusals.shrink_to_fit();
        read.rare = std::make_unique<const PieceRun::Read::Rare>(std::move(rare));
    }
    const auto pieceAt = [&](quint8 place) { return pieces[place].get(); };
    std::sort(read.byPiece.begin(), read.byPiece.end(), [&](quint8 a, quint8 b) {
        return std::less<const Piece*>()(pieceAt(a), pieceAt(b)) || (pieceAt(a) == pieceAt(b) && a < b);
    });
    if (!read.byPiece.empty()) {
        read.lowest = pieceAt(read.byPiece.front());
        read.highest = pieceAt(read.byPiece.back());
    }
    return read;
}

std::shared_ptr<const PieceRun> runOf(std::vector<Parsed::PieceRef> pieces)
{
    auto run = std::make_shared<PieceRun>();
    if (std::none_of(pieces.begin(), pieces.end(), [](const auto& piece) { return !piece->includes().empty(); })) {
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

// What a file read again takes from its reading before (`was`, the pieces of `before`): the runs of
// `before` whole at its start and, the last first, at its end, the pieces they hold (`leading`, `ending`),
// and the pieces of `before` between them, with the pieces both share at their ends.
struct RunsTaken {
    std::vector<std::shared_ptr<const PieceRun>> runs;
    std::vector<std::shared_ptr<const PieceRun>> trailing;
    qsizetype leading = 0;
    qsizetype ending = 0;
    std::vector<Parsed::PieceRef> between;
    SshReading::SharedEnds ends;
};

// Fills `taken` with what the file takes from `before`.
void takeRuns(const SshReading::Data::File& before, const GivenPieces& was, const GivenPieces& pieces, RunsTaken& taken)
{
    // A piece laid out again with the same text is the same piece: its spans then stay those of the
    // reading before, and so do the facts shared with it.
    taken.ends = sharedPieceEnds(was, pieces, true);
    const SshReading::Data::File::Runs& runs = *before.runs;
    std::size_t first = 0;
    std::size_t last = runs.size();
    while (first < last && taken.leading + qsizetype(runs[first]->kept.size()) <= taken.ends.prefix) {
        taken.leading += qsizetype(runs[first]->kept.size());
        taken.runs.push_back(runs[first++]);
    }
    while (last > first && taken.ending + qsizetype(runs[last - 1]->kept.size()) <= taken.ends.suffix) {
        taken.ending += qsizetype(runs[last - 1]->kept.size());
        taken.trailing.push_back(runs[--last]);
    }
    for (std::size_t r = first; r < last; ++r) {
        taken.between.insert(taken.between.end(), runs[r]->kept.begin(), runs[r]->kept.end());
    }
}

// The parsed pieces between the runs taken: the pieces the file shares at its ends are those of `was`,
// pieces moved within the file are found by their data, the rest parsed (and counted in `reuse`, and
// fed to `index`).
std::vector<Parsed::PieceRef> piecesBetween(const RunsTaken& taken, const GivenPieces* was, const GivenPieces& pieces,
    SshReading::Reuse& reuse, LiteralIndex& index)
{
    const SshReading::SharedEnds& ends = taken.ends;
    const qsizetype wasEnd = was ? was->size() - taken.ending : 0;
    QHash<const QChar*, const Parsed::PieceRef*> moved;
    for (qsizetype i = ends.prefix; was && i < was->size() - ends.suffix; ++i) {
        moved.insert(was->at(i).constData(), &taken.between[std::size_t(i - taken.leading)]);
    }
    const qsizetype size = pieces.size();
    const qsizetype end = size - taken.ending;
    std::vector<Parsed::PieceRef> parsed;
    parsed.reserve(std::size_t(std::max<qsizetype>(0, end - taken.leading)));
    for (qsizetype i = taken.leading; i < end; ++i) {
        if (i < ends.prefix) {
            parsed.push_back(taken.between[std::size_t(i - taken.leading)]);
            ++reuse.reused;
            continue;
        }
        if (i >= size - ends.suffix) {
            parsed.push_back(taken.between[std::size_t(wasEnd - (end - i) - taken.leading)]);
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
        index.parsed(parsed.back());
    }
    return parsed;
}

// Appends to `runs` the pieces `parsed` made into runs: a piece that includes a file in a run of its own,
// the pieces between such pieces in runs of even sizes. A run holding an Include is read piece by piece,
// so it holds no other piece: the others are read whole however many sections include files.
void appendRuns(std::vector<Parsed::PieceRef>&& parsed, std::vector<std::shared_ptr<const PieceRun>>& runs)
{
    const auto evenRuns = [&](std::size_t begin, std::size_t end) {
        const std::size_t size = end - begin;
        const std::size_t count = (size + PieceRun::maxPieces - 1) / PieceRun::maxPieces;
        for (std::size_t r = 0, from = begin; r < count; ++r) {
            const std::size_t to = begin + size * (r + 1) / count;
            runs.push_back(runOf({ std::make_move_iterator(parsed.begin() + std::ptrdiff_t(from)),
                std::make_move_iterator(parsed.begin() + std::ptrdiff_t(to)) }));
            from = to;
        }
    };
    std::size_t from = 0;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (!parsed[i]->includes().empty()) {
            evenRuns(from, i);
            evenRuns(i, i + 1);
            from = i + 1;
        }
    }
    evenRuns(from, parsed.size());
}

// The file at `path` in `previous`, the reading before: the one at the same place in its files (the
// reading after it has read `place` files so far), else the first of that path.
const SshReading::Data::File* fileBefore(const SshReading::Data& previous, std::size_t place, const QString& path)
{
    // The files come in the same order as in the reading before unless an edit changed which are read:
    // the one at the same place is looked at first.
    if (place < previous.files.size() && sameData(previous.files[place].path, path)) {
        return &previous.files[place];
    }
    const auto was = previous.fileIndex.constFind(path);
    return was != previous.fileIndex.constEnd() ? &previous.files[std::size_t(*was)] : nullptr;
}

} // namespace

void SshReading::Data::indexFiles()
{
    if (!filesAsBefore) {
        return;
    }
    filesAsBefore = false;
    if (files.size() == previous->files.size()) {
        fileIndex = previous->fileIndex;
        return;
    }
    fileIndex.reserve(previous->fileIndex.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].firstOfPath) {
            fileIndex.insert(files[i].path, int(i));
        }
    }
}

LiteralIndex::FileRuns SshReading::Data::fileRuns() const
{
    LiteralIndex::FileRuns runs;
    runs.reserve(files.size());
    for (const File& file : files) {
        runs.push_back(file.runs);
    }
    // A file read again may share its runs with its first reading: each list once.
    std::sort(runs.begin(), runs.end());
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    return runs;
}

qsizetype SshReading::Data::piecesPlace(const QString& path) const
{
    const std::size_t place = files.size();
    if (filesAsBefore && place < previous->files.size() && sourcePieces.sharesPlacesWith(previous->sourcePieces)) {
        const File& before = previous->files[place];
        if (before.piecesPlace >= 0 && sameData(before.path, path)) {
            return before.piecesPlace;
        }
    }
    return sourcePieces.indexOf(path);
}

std::optional<QList<QStringList>> SshReading::Data::givenPieces(
    const SshReading::Source& source, const QString& path) const
{
    if (const qsizetype place = piecesPlace(path); place >= 0) {
        return sourcePieces.at(place);
    }
    const auto text = source.texts.constFind(path);
    if (text != source.texts.constEnd()) {
        return QList<QStringList> { QStringList { *text } };
    }
    return std::nullopt;
}

int SshReading::Data::parsedFile(const QString& path, const QList<QStringList>& given)
{
    // While every file so far is the one the reading before read at the same place, a file read there for
    // the first time of its path is so here too: it is neither looked up in nor added to the index of the
    // files by path, which is taken over whole once every file is read.
    const std::size_t place = files.size();
    if (filesAsBefore && place < previous->files.size()) {
        const File& before = previous->files[place];
        if (before.firstOfPath && sameData(before.path, path)) {
            return parsedAnew(path, given, &before, true);
        }
    }
    indexFiles();
    const auto known = fileIndex.constFind(path);
    const bool seen = known != fileIndex.constEnd();
    if (seen) {
        const QList<QStringList>& read = files[std::size_t(*known)].given;
        if (read.isSharedWith(given)) {
            return *known;
        }
        const GivenPieces was(read);
        const GivenPieces pieces(given);
        if (was.size() == pieces.size() && sharedPieceEnds(was, pieces, false).prefix == pieces.size()) {
            return *known;
        }
    } else {
        fileIndex.insert(path, int(place));
    }
    return parsedAnew(path, given, previous ? fileBefore(*previous, place, path) : nullptr, !seen);
}

int SshReading::Data::parsedAnew(
    const QString& path, const QList<QStringList>& given, const File* before, bool firstOfPath)
{
    const int index = int(files.size());
    const qsizetype place = piecesPlace(path);
    // The same lists the reading before was given (a file no edit reached): its runs are taken whole,
    // without a look at its pieces.
    if (before && before->given.isSharedWith(given)) {
        for (const std::shared_ptr<const PieceRun>& run : *before->runs) {
            reuse.reused += int(run->kept.size());
        }
        files.push_back({ path, given, before->runs, firstOfPath });
        files.back().piecesPlace = place;
        return index;
    }
    ++reuse.filesLookedAt;
    const GivenPieces pieces(given);
    RunsTaken taken;
    std::optional<GivenPieces> was;
    if (before) {
        was.emplace(before->given);
        takeRuns(*before, *was, pieces, taken);
        reuse.reused += int(taken.leading + taken.ending);
    }
    std::vector<std::shared_ptr<const PieceRun>> runs = std::move(taken.runs);
    appendRuns(piecesBetween(taken, was ? &*was : nullptr, pieces, reuse, indexed.literalIndex), runs);
    runs.insert(runs.end(), taken.trailing.rbegin(), taken.trailing.rend());
    files.push_back({ path, given, std::make_shared<const File::Runs>(std::move(runs)), firstOfPath });
    files.back().piecesPlace = place;
    return index;
}

void SshReading::Data::shareRuns(const Data& was)
{
    const auto same = [](const RunRead& a, const RunRead& b) {
        return a.run == b.run && a.first.file == b.first.file && (a.first.site < 0) == (b.first.site < 0)
            && (a.first.carried < 0) == (b.first.carried < 0);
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

QList<QStringList> SshReading::piecesOf(const QString& path) const
{
    const auto known = d->fileIndex.constFind(path);
    return known == d->fileIndex.constEnd() ? QList<QStringList>() : d->files[std::size_t(*known)].given;
}

std::weak_ptr<const QList<QStringList>> SshReading::piecesHeld(const QString& path) const
{
    const auto known = d->fileIndex.constFind(path);
    if (known == d->fileIndex.constEnd()) {
        return {};
    }
    return std::shared_ptr<const QList<QStringList>>(d, &d->files[std::size_t(*known)].given);
}

int SshReading::newlinesBefore(const QString& path, qsizetype count) const
{
    const auto known = d->fileIndex.constFind(path);
    if (known == d->fileIndex.constEnd()) {
        return 0;
    }
    int newlines = 0;
    for (const std::shared_ptr<const Data::PieceRun>& run : *d->files[std::size_t(*known)].runs) {
        const qsizetype size = qsizetype(run->kept.size());
        if (count >= size && run->read) {
            newlines += run->read->newlines;
            count -= size;
            continue;
        }
        for (qsizetype i = 0; i < size && i < count; ++i) {
            newlines += run->kept[std::size_t(i)]->newlines();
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
