#pragma once

#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/ChainFollower.h"
#include "VelloranCore/Reading/IncludeReader.h"
#include "VelloranCore/Reading/IndexFacts.h"
#include "VelloranCore/Reading/NameFacts.h"
#include "VelloranCore/Reading/ParsedPiece.h"
#include "VelloranCore/Reading/PieceRun.h"
#include "VelloranCore/Reading/PlacedList.h"
#include "VelloranCore/Reading/ReachFacts.h"
#include "VelloranCore/Reading/ReadFile.h"
#include "VelloranCore/Reading/SectionMaps.h"
#include "VelloranCore/Reading/SpansChanged.h"
#include "VelloranCore/Reading/SshHostName.h"
#include "VelloranCore/Reading/SshReading.h"
#include "VelloranCore/Reading/VerdictFacts.h"
#include "VelloranCore/Reading/WalkState.h"

#include <QHash>
#include <QSet>

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a reading holds, and the helpers its parts share. Internal to the reading module: included by
// the sources of SshReading alone, each of which holds one part of it:
// - SshReading.cpp: reading the files into spans and sections (ReadFile.h);
// - IncludeReader.cpp: the files an Include line reaches, found on disk and read (IncludeReader);
// - SshReadingRuns.cpp: the files' pieces parsed and kept in runs that readings share (PieceRun.h);
// - SshReadingIndex.cpp: the indexes of the sections by the names that can reach them (IndexFacts);
// - SshReadingWalk.cpp: the walk of ssh's passes for one name (WalkState);
// - ChainFollower.cpp: a jump chain followed hop by hop (ChainFollower);
// - SshReadingCanonical.cpp: ssh canonicalizing the host name, and where it stops unresolved;
// - SshReadingVerdicts.cpp: verdicts, and the lines ssh reads for a name (VerdictFacts);
// - SshReadingNames.cpp: what the reading finds of the names its files write (NameFacts);
// - SshReadingReach.cpp: which names an edit reaches, and the patterns that tell names apart (ReachFacts).
// `Data` holds the files, spans and sections read, and one member for what each part works out on first
// use, of a type declared in that part's header, which says what is shared with other readings and
// which lock guards it; its members are grouped by part. The maps of the general sections by name are
// SectionMaps; the comparison of a reading's spans with those of the reading before is in
// SharedSpanEnds.h, and the spans that differ in SpansChanged.h.
namespace ReadingDetail {

QString translated(const char* text);
// ssh gives up on includes nested deeper than this.
constexpr int maxIncludeDepth = 16;
// A configuration that includes itself over and over is not unfolded past this many lines.
constexpr qsizetype maxLines = 4'000'000;
// ssh keeps at most this many identity files, and as many certificate files, for a host (as their
// keywords' rows say): a line that would add one more stops it, even one naming a file it has.
int maxFilesOfAKind();

QString localUserName();
// ssh's match of a word against a comma-separated list of patterns, "!" negating one: 1 when a
// pattern matches and no negated one does, -1 when a negated one matches, else 0.
int matchList(const QString& word, const QString& list, bool lower);
inline bool hasWildcard(QStringView pattern)
{
    return pattern.contains(u'*') || pattern.contains(u'?');
}
inline QString expandHostName(const QString& value, const QString& name)
{
    return SshHostName::expanded(value, name);
}
// The port ssh reads from a Port value; 0 when it reads none.
int portOf(const QString& value);
// The user, host and port of a jump host; no port, or an empty one, is port 22.
struct JumpTarget {
    QString user;
    QString host;
    int port = 22;
    // ssh hands the jump host's ssh a port only when the text gives one.
    bool portGiven = false;
};
JumpTarget jumpHostOf(const QString& text);
QString hostEmptyArgument();

using ReadingSlot = KeywordFacts::ReadingSlot;
// The setting of the reading a line fills, from its keyword's row.
inline ReadingSlot slotOf(const KeywordFacts* facts)
{
    return facts ? facts->readingSlot : ReadingSlot::none;
}
// Which of the two lists a line adds to: 0 identity files, 1 certificate files, -1 neither.
inline int fileListOf(const KeywordFacts* facts)
{
    const ReadingSlot slot = slotOf(facts);
    return slot == ReadingSlot::identityFiles ? 0 : slot == ReadingSlot::certificateFiles ? 1 : -1;
}

// The lines of identity files and of certificate files the section `own` of `piece` holds among the
// piece's lines `first` to `end` (excluded).
std::array<int, 2> fileLinesOf(const Parsed::Piece& piece, const Parsed::PieceSegment& own, int first, int end);
// A hash of a name in lower case: names ssh can take as one have the same.
quint64 lowerNameHash(QStringView name);

} // namespace ReadingDetail

class KeptVerdicts;
class NameKindCache;

struct SshReading::Data {
    using Piece = Parsed::Piece;
    using PieceSegment = Parsed::PieceSegment;
    using LineRecord = Parsed::LineRecord;
    using Criterion = Parsed::Criterion;
    using Applies = ReadingDetail::Applies;
    using ReadingSlot = ReadingDetail::ReadingSlot;

    // The runs of pieces and the spans they read into: PieceRun.h.
    using HeldSpan = ReadingDetail::HeldSpan;
    using Span = ReadingDetail::Span;
    using SpanPlace = ReadingDetail::SpanPlace;
    using PieceRun = ReadingDetail::PieceRun;
    // The files, sections and refusals reading the files makes: ReadFile.h.
    using File = ReadingDetail::File;
    using Segment = ReadingDetail::Segment;
    using Refusal = ReadingDetail::Refusal;
    using UnknownKey = ReadingDetail::UnknownKey;

    // --- What the reading read (SshReading.cpp) ------------------------------------------------
    // Made while the reading is made, never changed after. The files read, in the order they are first
    // read: a reading after an edit reserves room for as many as the one before read, so that adding one
    // (every included file, however many) moves none.
    std::vector<File> files;
    // The place in `files` of each file, by its path (the first, where one is read anew).
    QHash<QString, int> fileIndex;
    // While every file read so far is the one `previous` read at the same place (the same path, the first of
    // it there), `fileIndex` is left empty, and taken over whole from `previous` once every file is read
    // (indexFiles).
    bool filesAsBefore = false;
    // Fills `fileIndex` with the files read so far, or takes over that of `previous`, whose files are the same.
    void indexFiles();
    // The spans of a run read whole are the run's own, placed where the run stands as they are read:
    // a reading after an edit adds each run it takes over in one step, wherever the edit moved it.
    using Spans = PlacedList<Span, SpanPlace, HeldSpan>;
    Spans spans;
    // Each time a file is read, in reading order (Occurrence).
    using Occurrence = ReadingDetail::Occurrence;
    std::vector<Occurrence> occurrences;
    // The spans in stretches of one file each, in reading order (SpanStretch).
    using SpanStretch = ReadingDetail::SpanStretch;
    std::vector<SpanStretch> stretches;
    // Notes that the spans `first` to `end` (excluded), just added, are of `file`.
    void noteSpans(int file, int first, int end);
    // Spans whose piece has unknown keys.
    std::vector<int> unknownSpans;
    int lineCount = 0;
    int segmentCount = 0;
    // The lines of identity and certificate files read.
    int fileLines[2] = { 0, 0 };
    bool stopped = false;
    // Lines refused for every host, in reading order.
    std::vector<Refusal> globalRefusals;
    // Every segment visited for every name: all but the literal Host sections and the empty ones.
    std::vector<int> general;
    // Keywords with a line ssh refuses where it uses the value: each is followed while walking.
    QStringList watched;
    // ssh reads the files a second time for every name (a `final` criterion stands somewhere), or for the
    // names a CanonicalizeHostname line other than `no` applies to first.
    bool finalPass = false;
    bool canonicalizes = false;
    bool secondPassPossible() const { return finalPass || canonicalizes; }
    SshReading::Reuse reuse;
    // The previous reading, while this one is made.
    const SshReading::Data* previous = nullptr;
    std::shared_ptr<const SshReading> previousReading;
    // A ProxyJump line stands somewhere: a name's verdict can depend on the name itself.
    bool proxyJump = false;
    // One name can collect lines enough (read twice where ssh reads the files twice) to reach ssh's limit
    // of identity or certificate files, by the sections that can apply to it together: each name's are
    // counted.
    bool fileLimitReachable = false;
    // A `Match host` (or `originalhost`) and a `Match user` stand somewhere: HostName and User lines
    // then decide which sections apply.
    bool matchHost = false;
    bool matchUserLines = false;

    // Tells readings apart: one made after another knows it by this, which no later reading takes again.
    // Counted by an atomic, as readings are made on any thread.
    const quint64 serial = nextSerial();
    static quint64 nextSerial();

    // --- Reading the files (SshReading.cpp) ---------------------------------------------------
    void readFile(const SshReading::Source& source, const QString& path, const QList<QStringList>& pieces, int depth,
        int site, int includeLine);
    // Reads a piece of a run that includes a file: a span for each part of it around its Include lines, the
    // files they include read between.
    void readPiece(const SshReading::Source& source, const Piece& piece, int file, int lineOffset, int depth, int site,
        int& carried);
    // A run whose pieces include no file, from what it read into.
    void readRun(const PieceRun& run, int file, int lineOffset, int site, int& carried);
    // The section whose applicability the piece's section `local` has, in the part of the piece read in `span`
    // or before it.
    int ancestorOf(int span, int local) const;
    // The files the Include lines reach, found and read (IncludeReader, which says what it shares with
    // other readings and under which lock).
    ReadingDetail::IncludeReader includes;
    void refuse(int line, const QString& reason) { globalRefusals.push_back({ line, reason, {} }); }
    void finish();
    // The span a line of the reading stands in, and the section of an index, found among the spans.
    int spanOfLine(int line) const;
    Segment segment(int index) const;
    // The same for sections asked in increasing order: the search for the span starts from `span`, the
    // span of the section asked before, and leaves there the span of this one.
    Segment segment(int index, std::size_t& span) const;
    Segment segmentIn(std::size_t span, int index) const;

    // --- The runs of parsed pieces (SshReadingRuns.cpp) -----------------------------------------
    // Their types: PieceRun.h.
    // The pieces the source gives, by path.
    PiecesByPath sourcePieces;
    // The place in `sourcePieces` of the file at `path`, read next (-1: none): while the files are those
    // `previous` read, at the same places, and both tables share their places, the place of the file read
    // there is taken without a look-up of the path, however many files the Include lines reach.
    qsizetype piecesPlace(const QString& path) const;
    // The source's pieces of the file at `path`, read next: its pieces, or its whole text as one piece;
    // none where it holds neither.
    std::optional<QList<QStringList>> givenPieces(const SshReading::Source& source, const QString& path) const;
    // The file's place in `files`, its pieces parsed (or taken from `previous`).
    int parsedFile(const QString& path, const QList<QStringList>& pieces);
    // Adds the file, read anew at the end of `files`, its pieces parsed or taken from `before` (its reading in
    // `previous`, if any).
    int parsedAnew(const QString& path, const QList<QStringList>& pieces, const File* before, bool firstOfPath);
    // The runs of every file read, each list once.
    LiteralIndex::FileRuns fileRuns() const;
    // The runs read whole, in reading order: the runs two readings share are compared on these alone.
    using RunRead = ReadingDetail::RunRead;
    std::vector<RunRead> readRuns;
    // The runs this reading shares with the reading it was made after (RunsShared).
    using RunsShared = ReadingDetail::RunsShared;
    RunsShared runsShared;
    void shareRuns(const Data& was);
    // The spans `was` and this reading share at their start and then at their end (SshReading::sharedEnds,
    // `same(a, b)` comparing a span of `was` with one of this reading); a run read whole in both at the same
    // place of the same file, whose first spans `same` holds of, is passed over without comparing its
    // other spans. `same` may ask only what a run's spans hold alike in every reading of it: their piece,
    // lines and sections, their file, and whether an Include site or a section stands before them.
    template <typename Same> SharedEnds sharedSpanEnds(const Data& was, Same same) const;

    // --- Finding lines and sections (SshReadingIndex.cpp) --------------------------------------
    using NameMaps = ReadingDetail::NameMaps;
    using Renumbering = ReadingDetail::Renumbering;
    using SectionMaps = ReadingDetail::SectionMaps;
    using NameKeyed = ReadingDetail::NameKeyed;
    using MatchIndex = ReadingDetail::MatchIndex;
    using GeneralCounts = ReadingDetail::GeneralCounts;
    const MatchIndex& matchIndexed() const;
    const GeneralCounts& generalCounts() const;
    // The spans that differ from those of `previous`, found by `takeOverSections` (SpansChanged.h).
    using Differing = ReadingDetail::Differing;
    std::optional<Differing> differing;
    // Makes the maps of the general sections, or takes them over from `previous`, where it has them.
    void indexSections() const;
    // Finds the spans that differ from `previous` and takes over what the indexes of sections can.
    void takeOverSections();
    // Takes over the first line of each unknown key from `was`, where it has them and no key came first
    // in its spans from `from` to `wasEnd` (the spans that differ, from `from` to `end` now): those after
    // them move by the lines they gained or lost, and a key those spans now write first comes there.
    void takeOverUnknownKeys(const Data& was, std::size_t from, std::size_t wasEnd, std::size_t end);
    // Calls `found` with each general section of `spans` from `first` to `end`, in reading order.
    void forEachGeneral(std::size_t first, std::size_t end,
        const std::function<void(int index, const Span& span, const PieceSegment& own)>& found) const;
    // Its state: IndexFacts.h.
    mutable ReadingDetail::IndexFacts indexed;
    // Which of `files` are read from `path` (a file read more than once stands there each time).
    std::vector<bool> filesAt(const QString& path) const
    {
        std::vector<bool> at(files.size(), false);
        for (std::size_t i = 0; i < files.size(); ++i) {
            at[i] = files[i].path == path;
        }
        return at;
    }
    // True when the span holds a line numbered `first` to `last` in its file.
    static bool spansLines(const Span& span, int first, int last)
    {
        return span.endLine > span.firstLine
            && span.lineOffset + span.piece->numberOf(span.piece->lines[std::size_t(span.firstLine)]) <= last
            && span.lineOffset + span.piece->numberOf(span.piece->lines[std::size_t(span.endLine - 1)]) >= first;
    }
    const PieceSegment& pieceSegment(int index) const { return *segment(index).own; }
    std::vector<int> literalSegments(const QString& name) const;
    const QHash<QString, UnknownKey>& unknown() const;

    // --- Walking for a name (SshReadingWalk.cpp) --------------------------------------------
    // Its state, a walk's alone: WalkState.h.
    using Candidate = ReadingDetail::Candidate;
    using Slot = ReadingDetail::Slot;
    using State = ReadingDetail::WalkState;
    using Pass = ReadingDetail::WalkPass;
    using JumpRun = ReadingDetail::JumpRun;
    static constexpr int settledLine = ReadingDetail::settledLine;
    Pass secondPassOf(const State& state, const QString& name) const;
    // Where `trackedAlone`, the walk ends once `tracked` has its line in every outcome: no later line can
    // change it, and the state holds nothing else for certain.
    State walk(const QString& name, const QString& tracked, const std::optional<QString>& givenUser = {},
        const std::optional<int>& givenPort = {}, bool trackedAlone = false) const;
    // What one outcome of a jump chain comes to, and the follower of a chain: ChainFollower.h.
    using JumpEnd = ReadingDetail::JumpEnd;
    // Every outcome of the jump chain from `host` (read in `state`), hop by hop as ssh runs it.
    std::vector<JumpEnd> jumpEnds(const QString& host, const State& state) const;
    // The sections a walk for `name` visits, in reading order: the general ones and its literal Host sections.
    std::vector<int> sectionsVisitedBy(const QString& name) const;
    // Every line of `key`, or of a keyword filling `slot`, in reading order.
    std::vector<Candidate> linesOf(const QString& key) const
    {
        return linesWhere([&](const LineRecord& line) { return line.key() == key; });
    }
    std::vector<Candidate> linesOf(ReadingSlot slot) const
    {
        return linesWhere([&](const LineRecord& line) { return ReadingDetail::slotOf(line.facts()) == slot; });
    }
    template <typename Wanted> std::vector<Candidate> linesWhere(Wanted wanted) const
    {
        std::vector<Candidate> found;
        for (const Span& span : spans) {
            for (int l = span.firstLine; l < span.endLine; ++l) {
                const LineRecord& line = span.piece->lines[std::size_t(l)];
                if (wanted(line)) {
                    found.push_back({ span.lineBase + l - span.firstLine, -1, &line });
                }
            }
        }
        return found;
    }
    // One pass of the walk for `name` over the sections `candidates` and the keyed Match sections the names
    // it tests reach (noted in `hostNames`), filling `state` (SshReadingWalk.cpp's PassWalk).
    void walkPass(State& state, const QString& name, const QString& tracked, const std::vector<int>& candidates,
        QSet<QString>& hostNames, const Pass& pass) const;
    State::Applied applies(
        const Segment& segment, int index, const State& state, const QString& name, const Pass& pass) const;
    static Applies hostSectionApplies(const PieceSegment& own, const QString& name, const Pass& pass);
    // hostLineMatches over the patterns a Host section holds, read where they stand rather than listed.
    static bool hostSectionMatches(const PieceSegment& own, const QString& name);
    static Applies criterionApplies(
        const Criterion& criterion, const State& state, const QString& name, const Pass& pass);
    static Applies matchSectionApplies(
        const PieceSegment& own, const State& state, const QString& name, const Pass& pass);
    static bool fills(const LineRecord& line, const QString& keyword);
    // A line naming jump hosts (ProxyJump), by its keyword's row.
    static bool isJump(const LineRecord& line)
    {
        return line.facts() && line.facts()->value.form == KeywordFacts::Form::jumpHosts;
    }
    Line lineOf(int index) const
    {
        const Span& span = spans[std::size_t(spanOfLine(index))];
        const LineRecord& line = span.piece->lines[std::size_t(span.firstLine + index - span.lineBase)];
        return { files[std::size_t(span.file)].path, span.lineOffset + span.piece->numberOf(line),
            span.piece->textOf(line).toString() };
    }
    // The line as a verdict names it: a line of megabytes by its start, as the verdicts kept would
    // otherwise hold it again.
    Line quotedLineOf(int index) const
    {
        constexpr qsizetype mostQuoted = 4096;
        const Span& span = spans[std::size_t(spanOfLine(index))];
        const LineRecord& line = span.piece->lines[std::size_t(span.firstLine + index - span.lineBase)];
        const QStringView text = span.piece->textOf(line);
        return { files[std::size_t(span.file)].path, span.lineOffset + span.piece->numberOf(line),
            text.size() <= mostQuoted ? text.toString() : text.left(mostQuoted).toString() + QStringLiteral("…") };
    }

    // --- Canonicalization (SshReadingCanonical.cpp) ----------------------------------------------
    // The first pass for `name`, with `tracked` followed (the settings ssh canonicalizes by).
    State firstPass(const QString& name, const QString& tracked) const;
    // The domains and HostName values a second pass may make a host name of, kept with the facts of names
    // (which a reading after an edit of other lines takes over): made when first asked.
    const ReadingDetail::NameFacts::SecondPassLines& secondPassLines() const;

    // --- Verdicts (SshReadingVerdicts.cpp) ------------------------------------------------------
    // Its state: VerdictFacts.h.
    mutable ReadingDetail::VerdictFacts judged;
    // The verdicts of the readings that read what this one reads, shared with the readings before and
    // after (KeptVerdicts, which says under which lock).
    std::shared_ptr<KeptVerdicts> keptVerdicts;
    // What the reading reads, as a key: readings of the same files read the same way, however they were
    // made, have the same key, and share their verdicts. Found once the first verdict is asked.
    QByteArray readKey() const;
    // Takes over the verdicts of the readings of the same key where those given and the `asked` about to be
    // cost about as much as the key (SshReading::verdict).
    void shareVerdicts(qsizetype asked) const;
    // The kind of name `name` is, where names of a kind share one verdict; none where its verdict is its own.
    std::optional<QByteArray> kindOf(const QString& name) const;
    SshReading::UndecidedOutcome worldOf(const QString& setting, int source) const;
    // Calls `visit` with each span of the file at `path` that holds a line numbered `first` to `last`, in
    // reading order, until it returns true; true when one did.
    bool visitSpansOfLines(
        const QString& path, int first, int last, const std::function<bool(const Span&)>& visit) const;
    using KeyLineCounts = ReadingDetail::KeyLineCounts;
    // The counts of keyword lines, made on first use (VerdictFacts).
    const KeyLineCounts& keyLineCounts() const;
    // Adds to `counts` (by `sign`) the lines of `span`.
    static void countKeyLines(const Span& span, int sign, KeyLineCounts& counts);
    using SpansChanged = ReadingDetail::SpansChanged;
    // The counts of `was`, a reading before, patched by the spans that differ.
    std::shared_ptr<const KeyLineCounts> patchedKeyLines(
        const KeyLineCounts& counts, const Data& was, const SpansChanged& changed) const;
    // Takes the counts over from `previous` where it has them, or keeps the reading before to take them
    // from when they are asked (VerdictFacts).
    void takeOverKeyLines(const SpansChanged& changed);

    // --- The reach of an edit (SshReadingReach.cpp) ---------------------------------------------
    // Its state: ReachFacts.h.
    using ReachFacts = ReadingDetail::ReachFacts;
    mutable ReachFacts reached;
    // What decides the parts a line reads beyond the line itself (see partsOf).
    ReachFacts::PartsContext partsContext() const;
    // The general sections whose lines read some of `parts`, in reading order.
    const ReachFacts::ReadingParts& readingParts(unsigned parts) const;
    // The patterns the sections reading some of `parts` give (SshReading::dividingPatterns): taken over
    // from the reading before where the spans that differ allow it, made anew otherwise.
    std::shared_ptr<const ReachFacts::DividingPatterns> dividingPatternsOf(unsigned parts) const;
    // The sections of `parts` (SshReading::dividingSections) and their key (SshReading::dividingSectionsKey):
    // taken over from the reading before where the spans that differ allow it, made anew otherwise.
    std::shared_ptr<const ReachFacts::SectionKeys> dividingSectionsOf(unsigned parts) const;
    // Makes those patterns from every section of `made.of`.
    void makeDividingPatterns(ReachFacts::DividingPatterns& made) const;
    // Makes them from those of `before` and the sections of the spans that differ; false where the spans
    // do not allow it (see ReachFacts::DividingPatterns), `made` then left as it was.
    bool takeOverDividingPatterns(const ReachFacts::DividingPatterns& before, ReachFacts::DividingPatterns& made) const;
    // The sections near the reach of `patterns` the reading before found (ReachFacts::Dividing::near),
    // where it keeps them and picked them from the sections this reading's outside the spans that differ
    // are, those of `context`.
    std::optional<std::vector<std::pair<int, const Parsed::PieceSegment*>>> nearBefore(
        const QList<SshReading::NamePattern>& patterns, const ReachFacts::PartsContext& context) const;
    // The section at `index` as dividingSections gives it for `parts`; `around` set where its patterns are
    // those of a Match host list (which hostNamesAround shapes).
    SshReading::DividingSection dividingSection(int index, unsigned parts, bool& around) const;
    // Finds the sections reading each combination of parts the reading before found them for, where the
    // same decides the parts lines read, from its lists (the spans that differ walked alone); true where
    // the sections reading every part are among them. Takes over none where this reading has not counted
    // the lines deciding the parts yet: making the counts walks every section, which costs more than the
    // lists kept.
    bool takeOverReadingParts() const;
    // Takes over from the reading before, as takeOverReadingParts does, the sections reading each part,
    // and, where the sections reading every part were taken over, those near each reach it holds: done
    // for the reading before while the reading after it is made, so that a run of readings never asked
    // (those of an undo, of the steps of an edit) keeps them, and the reading asked after it looks again
    // only at the spans that differ. What this reading was asked already is kept as it is. The keys of the
    // sections taken over and the patterns they give are taken over with them (takeOverDividingKeys).
    void takeOverDividing() const;
    // Takes over the keys of the sections and the patterns they give, for the parts whose sections were
    // taken over and the reading before holds them for: made from the reading before's at the cost of the
    // spans that differ, which a reading after a run of readings never asked could not do.
    void takeOverDividingKeys() const;
    // The parts of a verdict that read the line (SshReading::Part); every part for a line that decides
    // which sections apply or that ssh refuses.
    // `indirect`: with the parts a HostName or User line takes part in by deciding which sections apply.
    unsigned partsOf(const LineRecord& line, bool indirect = true) const;
    // The parts read by the lines of the piece's section `local`, every part where it includes a file.
    unsigned sectionParts(const Piece& piece, int local, bool indirect = true) const;
    // The parts read by the lines of the piece's section `local` alone, its Include lines' files aside.
    unsigned linesParts(const Piece& piece, int local, bool indirect = true) const;
    // The parts read by the lines of the sections the HostName (or the User) decides.
    unsigned decidedBy(bool hostName) const;
    // Adds to `counts` (by `sign`) the parts of the sections of `span` the HostName (or the User) decides.
    void countDecided(const Span& span, bool hostName, int sign, ReachFacts::PartCounts& counts) const;
    // Takes over from `previous` the counts of the reach the spans that differ (`differing`) cannot change,
    // while the reading is made: a reading no edit's reach is asked of has them too.
    void takeOverCounts();
    // Takes over from `was`, a reading of the same files before an edit, the facts of names and the part
    // counts the spans that differ (those outside `ends`, which it finds) cannot change. True when they
    // write the same ProxyJump lines.
    bool takeOver(const Data& was, SharedEnds& ends) const;
    // The reading of the jump host `hop` takes a ProxyJump of its own, or, where it is `given` the hops
    // before it in a list, depends on an undecided section for its jump, port, user or HostName.
    bool hopJumpsOn(const QString& hop, bool given) const;
    // Takes over from `was` that chains end at the jump hosts, walking again only the hops `reach` (what
    // the edit reaches) covers and those the spans that differ (outside `ends`) add; `jumpsKept`: the
    // readings write the same ProxyJump lines.
    void takeOverChains(const Data& was, const SshReading::Reach& reach, bool jumpsKept, const SharedEnds& ends) const;
    // The hops walked (reached.hopsWalked) by their ends, made on first use; none where none were walked.
    std::shared_ptr<const NameEnds> hopIndex() const;
    // Adds to `hops` (by `sign`) every hop of each ProxyJump line of `span` other than `none`, and to `given`
    // those after the first of a list; false where one holds a token or more than four hops.
    static bool countHops(const Span& span, int sign, QHash<QString, int>& hops, QHash<QString, int>& given);
    // The sections whose header stands in lines `first` to `last` of the file at `path`, in reading order.
    std::vector<int> sectionsHeadedIn(const QString& path, int first, int last) const;
    // The general sections that may give patternsFilling a pattern whose name of its kind (nameOfKind)
    // `reach` covers, in reading order (the maps' KindNames); none where the maps cannot tell them apart.
    std::optional<std::vector<int>> sectionsOfKindsNear(const SshReading::Reach& reach) const;
    // The patterns of the reading's section `index` (its wildcard Host patterns, or the name lists of its
    // `Match host` and `originalhost`), as `add` is given them.
    void patternsOf(int index, const std::function<void(const SshReading::NamePattern&)>& add) const;

    // --- The facts of names (SshReadingNames.cpp) -----------------------------------------------
    // Its state: NameFacts.h, shared with other readings, and this reading's own HostName targets.
    using NameFacts = ReadingDetail::NameFacts;
    std::shared_ptr<NameFacts> names = std::make_shared<NameFacts>();
    // The kinds of names found so far, shared with the readings before and after (NameKindCache, which
    // says under which lock).
    std::shared_ptr<NameKindCache> kinds;
    // Shares the facts of names of `previous` where the spans that differ write the same names, jump
    // hosts, HostNames and CanonicalDomains: an edit of other lines leaves them as they were. Takes over
    // the HostName targets and the counts of keyword lines, patched by the spans that differ.
    void shareNameFacts();
    // The names a span writes, as `literalNames` lists them (duplicates left in), to `add`.
    static void namesWritten(const Span& span, const std::function<void(const QString& name)>& add);
    // What spans write that the facts of names are made of (NameFacts.h).
    using WrittenFacts = ReadingDetail::WrittenFacts;
    static WrittenFacts factsWritten(Spans::const_iterator from, Spans::const_iterator to);
    // Takes over from `was`, a reading of the same files before an edit, the facts of names the spans
    // that differ (those outside `ends`) cannot change. True when they write the same ProxyJump lines.
    bool takeOverNameFacts(const Data& was, const SharedEnds& ends) const;
    // The serial of the reading the facts of names were last taken over from, and whether it wrote the
    // same ProxyJump lines: the reading made after an edit takes them over as it is made, and again when
    // the edit's reach is asked.
    mutable std::optional<std::pair<quint64, bool>> nameFactsTakenFrom;
    // The HostName targets of the reading.
    const NameFacts::Targets& hostNameTargets() const;
    // Adds to `targets` the runs of the spans from `from` to `to`.
    void addTargets(std::size_t from, std::size_t to, NameFacts::Targets& targets) const;
    // Adds to `targets` (by `sign`) the HostName values of the span's sections other than literal ones.
    static void countOtherHostNames(const Span& span, int sign, NameFacts::Targets& targets);
    // The targets of `was`, those of the reading before, with the runs of the spans that differ made again.
    NameFacts::Targets patchedTargets(const NameFacts::Targets& was, const SpansChanged& changed) const;
    // This reading's own HostName targets, made by `hostNameTargets` or taken over by `shareNameFacts`.
    mutable ReadingDetail::OwnTargets ownTargets;
    // The literal names (`literalNames` lists them, asked only where the index is made) by their ends,
    // made once for the facts of names the reading shares.
    const NameEnds& nameEnds(const std::function<QList<SharedText>()>& literalNames) const;
    // The jump hosts (SshReading::jumpHosts, sorted; asked as literal names are) by their ends, made once
    // for the facts of names.
    const NameEnds& jumpHostEnds(const std::function<QStringList()>& jumpHosts) const;
    // The texts around "%h" in the HostName lines that hold it once, the empty pair (no HostName) first:
    // what a host name of the second pass, or one a `Match host` tests, is made of.
    const QList<std::pair<QString, QString>>& hostNamesAround() const;
    // The hosts the ProxyJump lines name as their last hop, in lower case; a hop with a token names no
    // host of its own.
    const QSet<QString>& jumpHosts() const;
    // The ProxyJump lines by the host they name last, counted once for the facts of names.
    NameFacts::JumpHostLines jumpHostLines() const;
    // The `CanonicalizeFallbackLocal no` lines of `span`.
    static int fallbackLocalNosIn(const Span& span);
    // Adds to `lines` (by `sign`) the ProxyJump lines of `span`, by the host they name last.
    static void countJumpHosts(const Span& span, int sign, NameFacts::JumpHostLines& lines);
    // A HostName line names a jump host, or puts the name in (`%h`) with text around it that a jump
    // host's name can have, or a jump host is made of the name's own settings (a token in a ProxyJump).
    bool hostNameMayJump() const;
};

namespace ReadingDetail {

// The literal names a wildcard `Host` pattern reaches in a second pass through a HostName line of their
// own sections in any of the readings, and the names it reaches through a HostName other sections give
// (the pattern with that HostName's text around the name); none when a HostName that can apply to any
// name may come to it otherwise.
std::optional<SecondPassReach> patternReachingInSecondPass(
    const QString& pattern, std::initializer_list<const SshReading::Data*> readings);
// The names whose host name in a second pass can be `literal`, the name of a literal Host section, in
// any of the readings; none when a HostName read for any name can.
std::optional<QStringList> reachingInSecondPass(
    const QString& literal, std::initializer_list<const SshReading::Data*> readings);

} // namespace ReadingDetail
