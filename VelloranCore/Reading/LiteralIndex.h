#pragma once

#include "VelloranCore/Reading/MostlyOneIndex.h"
#include "VelloranCore/Reading/ParsedPiece.h"
#include "VelloranCore/Reading/PieceRun.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

// The pieces holding a literal Host section, by its name: what a reading looks a name up in, so that
// one name's reading visits only the sections that can apply to it.
//
// Kept: a base (every piece holding a literal section, indexed when a name is first looked up, and
// shared with the readings that take it over) and an overlay (the pieces parsed by the readings since
// the base was made, indexed by name on first look-up). Built lazily: nothing is indexed before a name
// is looked up.
//
// A reading after an edit takes over the base and the overlay of the reading before, adding the pieces
// it parsed itself, while the overlay stays small (`maxOverlay` pieces). Where the reading before parsed
// every piece it reads itself (the first reading of a file) and indexed none yet, its pieces are the base
// both share, made by the first of them to look a name up: the readings of edits that an undo takes back
// to it then find it made. Past `maxOverlay`, or where the reading before has neither, it drops both and
// indexes its own pieces when first asked. The pieces of a taken base that the reading no longer reads
// are still found by name: the reading keeps those it reads.
class LiteralIndex {
public:
    // The lists of runs of pieces of the files a reading reads.
    using FileRuns = std::vector<std::shared_ptr<const std::vector<std::shared_ptr<const ReadingDetail::PieceRun>>>>;
    // A piece this reading parsed itself.
    void parsed(const Parsed::PieceRef& piece);
    // Takes over the base and overlay of the reading before, once this reading's pieces are parsed;
    // `previousRuns` gives the runs the reading before reads.
    void takeOver(const LiteralIndex& previous, const std::function<FileRuns()>& previousRuns);
    // The pieces holding a literal Host section of `name`, sorted; `runs` gives the runs of every piece
    // read, for a base made anew.
    std::vector<const Parsed::Piece*> piecesOf(const QString& name, const std::function<FileRuns()>& runs);
    // The bytes of the base's records and of the overlay's list (not of its table of names, of a few hundred
    // pieces at most, nor of the pieces).
    qint64 recordBytes() const;

private:
    // Nearly every name is written in one piece.
    using Pieces = ReadingDetail::MostlyOneIndex<const Parsed::Piece*>;
    // The base holds every name of every literal section of a file, often thousands: sorted by name, a
    // name and its piece take their places alone, where a table would take a string and a node each and
    // room to grow. A name is its piece's number and its place in the piece's list, `(piece << nameBits) |
    // place`: in 32 bits where every one fits (`names`), else in 64 (`wideNames`).
    struct Base {
        std::vector<quint32> names;
        std::vector<quint64> wideNames;
        // The runs holding its pieces, whose numbers are found in them rather than kept beside them: piece
        // `p` is the piece at place `p` modulo 2^`placeBits` of run `p` / 2^`placeBits`.
        std::vector<const ReadingDetail::PieceRun*> pieceRuns;
        int placeBits = 0;
        int nameBits = 0;
        // Keeps the pieces alive (and their names), so that no other piece takes the address of one read no
        // more: the runs that hold them, a few lists in all rather than an owner of each piece.
        FileRuns runs;
        const Parsed::Piece* pieceOf(quint64 named) const
        {
            const quint64 piece = named >> nameBits;
            return pieceRuns[std::size_t(piece >> placeBits)]->kept[std::size_t(piece & lowBits(placeBits))].get();
        }
        QStringView nameOf(quint64 named) const
        {
            return pieceOf(named)->literalName(qsizetype(named & lowBits(nameBits)));
        }
        // Calls `take` with the sorted names, as they are held.
        template <typename Take> void withNames(const Take& take) const
        {
            if (wideNames.empty()) {
                take(names);
            } else {
                take(wideNames);
            }
        }
    };
    static quint64 lowBits(int bits) { return (quint64(1) << bits) - 1; }
    // The base of the readings that share it, guarded by its lock: made once, by the first of them to
    // look a name up, of the pieces it is known to hold (the runs of the reading that parsed them all, or,
    // where none are known, of the reading that makes it).
    struct Shared {
        QMutex mutex;
        std::shared_ptr<const Base> base;
        bool piecesKnown = false;
        FileRuns runs;
    };
    static constexpr std::size_t maxOverlay = 256;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    // True while every piece of the reading holding a literal section is in the overlay: it took nothing
    // over.
    bool m_parsedAll = true;
    std::vector<Parsed::PieceRef> m_overlay;
    Pieces m_overlayNames;
};
