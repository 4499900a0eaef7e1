#pragma once

#include "VelloranCore/Reading/ParsedPiece.h"

#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ReadingDetail {

// The runs of a file's parsed pieces, and the spans a reading reads them into (SshReadingRuns.cpp). A run
// once made never changes: the readings whose files hold it share it, on any thread, without a lock. What
// a reading notes of the runs it read (RunRead, RunsShared) is its own.

// A span of a run of pieces, where it stands counted from the run's start. A run holds its spans so, each a
// whole piece (its lines and sections all of the piece's), its piece at the same place among the run's
// pieces: their file and Include site are those of where the run is read, and none of its pieces includes a
// file. In 16 bits each: where the pieces of a run before its last hold more newlines, lines or sections
// than that, the run is read piece by piece.
struct HeldSpan {
    // The file's line number before the piece's first line.
    quint16 lineOffset = 0;
    // The run's index of the span's first line and first section.
    quint16 lineBase = 0;
    quint16 segmentBase = 0;
    // The section current where the piece begins, whose applicability its lead takes over, counted from
    // one: 0 is the one current before the run.
    quint16 carriedFromOne = 0;
    int carried() const { return int(carriedFromOne) - 1; }
};
// A span as the reading reads it: a run of a piece's lines read in one go, a whole piece, or the part
// before, between or after its Include lines (the included files are read between).
struct Span {
    // The file's line number before the piece's first line.
    int lineOffset = 0;
    // The reading's index of the span's first line and first section.
    int lineBase = 0;
    int segmentBase = 0;
    // The section current where the piece begins, whose applicability its lead takes over.
    int carried = -1;
    const Parsed::Piece* piece = nullptr;
    int firstLine = 0;
    int endLine = 0;
    int firstSegment = 0;
    int endSegment = 0;
    int file = 0;
    // The section the Include line that read the file stands in (-1: none, always applies).
    int site = -1;
    // The span of the same piece before its last Include line; -1 for its first.
    int previousPart = -1;
};
// Where a span counted from the start of a run of pieces stands in the reading: `carried` is the
// section current before the run.
struct SpanPlace {
    int file = 0;
    int lineOffset = 0;
    int lineBase = 0;
    int segmentBase = 0;
    int site = -1;
    int carried = -1;
    // The run's spans and its pieces, one a span: a span of the run finds its piece by its place, rather
    // than every span of every run holding its piece's address.
    const HeldSpan* spans = nullptr;
    const Parsed::PieceRef* pieces = nullptr;
    const Parsed::Piece* pieceOf(const HeldSpan& relative) const { return pieces[&relative - spans].get(); }
    Span operator()(const HeldSpan& relative) const
    {
        const Parsed::Piece* piece = pieceOf(relative);
        return { .lineOffset = relative.lineOffset + lineOffset,
            .lineBase = relative.lineBase + lineBase,
            .segmentBase = relative.segmentBase + segmentBase,
            .carried = carriedOf(relative.carried()),
            .piece = piece,
            .endLine = piece->lineCount(),
            .endSegment = int(piece->segments.size()),
            .file = file,
            .site = site };
    }
    // The section current at a place of the run where `relative` (-1: the one before the run) was.
    int carriedOf(int relative) const { return relative < 0 ? carried : relative + segmentBase; }
};
// A run of a file's parsed pieces, in order, shared by the readings whose files hold all of it: a
// reading after an edit takes each run no changed piece stands in as it is, touching neither its
// pieces nor their counts of owners.
struct PieceRun {
    std::vector<Parsed::PieceRef> kept;
    // What its pieces read into where none includes a file, counted from the run's start (lines,
    // sections, spans, the file's lines): a reading appends it whole, with the offsets of where it
    // stands. A `carried` of -1 is the section current before the run.
    struct Read {
        std::vector<HeldSpan> spans;
        // The places of its spans (one a piece, in order), sorted by their pieces: the spans of a piece are
        // found by it (one parsed form may stand for two pieces of one text). A place is a byte: a run holds
        // few pieces, and every piece of a file is in one.
        std::vector<quint8> byPiece;
        // The pieces stand between these addresses: most runs are passed over on this alone when the
        // spans of a few pieces are looked for.
        const Parsed::Piece* lowest = nullptr;
        const Parsed::Piece* highest = nullptr;
        // What few runs hold (general sections, pieces of unknown keys, refusals, keywords followed), apart:
        // none where the run holds none of it, as most runs hold none.
        struct Rare {
            std::vector<int> general;
            // The header texts of the general sections, sorted, each with how many have it: the sections
            // before one that share its header are counted run by run, not visited one by one.
            std::vector<std::pair<QStringView, int>> headers;
            std::vector<int> unknownSpans;
            std::vector<Parsed::Piece::Refusal> refusals;
            QStringList watched;
            bool isEmpty() const
            {
                return general.empty() && unknownSpans.empty() && refusals.empty() && watched.isEmpty();
            }
        };
        std::unique_ptr<const Rare> rare;
        const Rare& rareOrNone() const
        {
            static const Rare none;
            return rare ? *rare : none;
        }
        int sameHeaders(QStringView header) const
        {
            const auto& headers = rareOrNone().headers;
            const auto at = std::lower_bound(headers.begin(), headers.end(), header,
                [](const std::pair<QStringView, int>& held, QStringView text) { return held.first < text; });
            return at != headers.end() && at->first == header ? at->second : 0;
        }
        int newlines = 0;
        int lineCount = 0;
        int segmentCount = 0;
        int fileLines[2] = { 0, 0 };
        // Its lines of identity and certificate files by the names they can apply to (SshReading.cpp bounds
        // by these the lines one name collects without visiting the sections): the bits the names of its
        // literal Host sections holding such lines set in `namesWithFiles` (each the bit of its
        // lowerNameHash modulo `nameBits`), the most lines one of those names has in the run, and the lines
        // of its other sections.
        static constexpr std::size_t nameBits = 512;
        std::array<quint64, nameBits / 64> namesWithFiles {};
        int mostOfOneName[2] = { 0, 0 };
        int unnamedFileLines[2] = { 0, 0 };
        // The section current after the run, counted as the spans' `carried`.
        int carried = -1;
        bool finalPass = false;
        bool canonicalizes = false;
        bool proxyJump = false;
        bool matchHost = false;
        bool matchUserLines = false;
    };
    // None where a piece includes a file, or where its spans' places do not fit in a HeldSpan: its pieces
    // are read one by one.
    std::optional<Read> read;
    // Runs made anew hold at most this many pieces: an edit makes again the runs it changed a piece of.
    static constexpr std::size_t maxPieces = 64;
    static_assert(maxPieces <= 256, "a run's spans are sorted by their places as bytes");
};
// A run a reading read whole: the index of its first span, its number of spans and that span as read.
struct RunRead {
    const PieceRun* run = nullptr;
    int span = 0;
    int count = 0;
    Span first;
};
// The runs a reading shares with the reading it was made after (`with`, its serial), whole and at
// the same place from the first span on (`prefix` spans in `prefixRuns` runs) and to the last (`suffix`
// spans in `suffixRuns`), each beginning at the same file with an Include site and a section before it
// in both or in neither: every span of them is the same in both, as `sharedSpanEnds` asks, and it takes
// them without comparing them again.
struct RunsShared {
    quint64 with = 0;
    qsizetype prefix = 0;
    std::size_t prefixRuns = 0;
    qsizetype suffix = 0;
    std::size_t suffixRuns = 0;
};

} // namespace ReadingDetail
