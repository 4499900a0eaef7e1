#pragma once

#include "VelloranCore/Reading/ParsedPiece.h"
#include "VelloranCore/Reading/PieceRun.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace ReadingDetail {

// What reading the files makes of them (SshReading.cpp): the files read, each time one is read, the
// sections in reading order and the lines refused. A reading's own, made while it is made and never
// changed after.

// One file as read: its pieces and their parsed forms, in order.
struct File {
    QString path;
    // The pieces as the source gives them, in runs.
    QList<QStringList> given;
    // Its runs, shared by the readings of the file that no edit reached since: one taking the file over
    // copies no list.
    using Runs = std::vector<std::shared_ptr<const PieceRun>>;
    std::shared_ptr<const Runs> runs;
    // No file read before it has its path: `fileIndex` holds its place.
    bool firstOfPath = false;
    // Its place in the source's pieces (PiecesByPath; -1: given otherwise).
    qsizetype piecesPlace = -1;
    // The first and the last of its stretches of spans (SpanStretch), -1 before any.
    int firstStretch = -1;
    int lastStretch = -1;
};
// Spans one after another of one file as read, `first` to `end` (excluded), and the next stretch of the same
// file (-1: none): the spans of a file read once are found by following its stretches, passing over the
// files it includes whole, however many they are.
struct SpanStretch {
    int file;
    int first;
    int end;
    int next = -1;
};
// A section of the reading, numbered in reading order.
struct Segment {
    enum class Kind { inherit, host, match };
    Kind kind = Kind::inherit;
    // The span it stands in as its run holds it, and where the run stands, or (`whole`) a span of the
    // reading's own: most sections a walk looks at are passed over on `own` alone.
    const HeldSpan* held = nullptr;
    const SpanPlace* place = nullptr;
    const Span* whole = nullptr;
    const Parsed::PieceSegment* own = nullptr;
    // The section's place among its piece's sections.
    int local = 0;
    // Host and Match: the section the Include line that read the file stands in; inherit: the
    // section whose applicability it takes over. -1: none (always applies).
    int parent = -1;
    Span span() const { return place ? (*place)(*held) : *whole; }
    const Parsed::Piece& piece() const { return place ? *place->pieceOf(*held) : *whole->piece; }
};
// A line ssh stops at, and why; `hops`: those of a jump chain that comes back to one of them.
struct Refusal {
    int line;
    QString reason;
    QString unknownKey;
    int hops = 0;
    // The model stopped following ssh there, at one of its limits: ssh may or may not refuse.
    bool cutShort = false;
};
// One time a file is read: its lines are those of `begin` to `end` that are of the file (an Include in it
// reads others in between); `end` is -1 where the reading stopped in it.
struct Occurrence {
    int file;
    int begin;
    int end = -1;
};

} // namespace ReadingDetail
