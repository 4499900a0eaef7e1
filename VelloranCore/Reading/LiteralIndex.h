#pragma once

#include "VelloranCore/Reading/ParsedPiece.h"

#include <QHash>
#include <QString>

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
// it parsed itself, while the overlay stays small (`maxOverlay` pieces). Past that, or where the reading
// before has no base, it drops both and indexes its own pieces when first asked. The pieces of a taken
// base that the reading no longer reads are still found by name: the reading keeps those it reads.
class LiteralIndex {
public:
    // A piece this reading parsed itself.
    void parsed(const std::shared_ptr<const Parsed::Piece>& piece);
    // Takes over the base and overlay of the reading before, once this reading's pieces are parsed.
    void takeOver(const LiteralIndex& previous);
    // The pieces holding a literal Host section of `name`, sorted; `pieces` gives every piece read, for
    // a base made anew.
    std::vector<const Parsed::Piece*> piecesOf(
        const QString& name, const std::function<std::vector<std::shared_ptr<const Parsed::Piece>>()>& pieces);

private:
    struct Base {
        QHash<QString, std::vector<const Parsed::Piece*>> pieces;
        // Keeps the pieces alive, so that no other piece takes the address of one read no more.
        std::vector<std::shared_ptr<const Parsed::Piece>> kept;
    };
    static constexpr std::size_t maxOverlay = 256;
    std::shared_ptr<const Base> m_base;
    std::vector<std::shared_ptr<const Parsed::Piece>> m_overlay;
    QHash<QString, std::vector<const Parsed::Piece*>> m_overlayNames;
};
