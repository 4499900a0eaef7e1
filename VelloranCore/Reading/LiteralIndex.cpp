/*
 * Finds the pieces whose literal names equal a name. Names come from a base and an overlay. The
 * base is built on first lookup, under the shared mutex, from every run of pieces; each name is
 * packed into an integer and sorted. The overlay holds pieces parsed by this reading and is
 * searched through a hash made on first use. parsed feeds the overlay, takeOver shares the
 * previous index's state and carries its overlay, and piecesOf builds the base if needed and
 * merges both lookups. Indexes share the base and the runs, so these are touched only under its
 * mutex.
 */
#include "VelloranCore/Reading/LiteralIndex.h"

#include <algorithm>
#include <bit>

using Parsed::Piece;

void LiteralIndex::parsed(const Parsed::PieceRef& piece)
{
    // Past `maxOverlay` pieces the overlay is dropped when the reading takes over, and a reading that
    // takes nothing over makes its base of its runs: one piece more than that tells as much as all.
    if (piece->literalNameCount() > 0 && m_overlay.size() <= maxOverlay) {
        // Only pieces with literal names are kept, and the overlay stops at maxOverlay + 1 pieces:
        // one past the bound is enough for takeOver to drop it.
        m_overlay.push_back(piece);
    }
}

void LiteralIndex::takeOver(const LiteralIndex& previous, const std::function<FileRuns()>& previousRuns)
{
    // Once taken over, piecesOf no longer drops this overlay as already covered by a base of this
    // reading.
    m_parsedAll = false;
    Shared& shared = *previous.m_shared;
    QMutexLocker lock(&shared.mutex);
    // The reading before parsed every piece it reads: those are the base, made or to be made, and none is
    // overlaid on it.
    const bool asBase = previous.m_parsedAll;
    // The previous reading's runs are fetched once, by the first index that takes it over as a
    // base, and wait in the shared state until piecesOf builds the base.
    if (asBase && !shared.base && !shared.piecesKnown) {
        shared.runs = previousRuns();
        shared.piecesKnown = true;
    }
    const std::size_t carried = asBase ? 0 : previous.m_overlay.size();
    // With neither a base nor known pieces to share, or with a combined overlay past maxOverlay,
    // this index keeps its own shared state and an empty overlay.
    if ((shared.base || shared.piecesKnown) && carried + m_overlay.size() <= maxOverlay) {
        m_shared = previous.m_shared;
        if (!asBase) {
            // The carried pieces go first, ahead of this reading's own.
            m_overlay.insert(m_overlay.begin(), previous.m_overlay.begin(), previous.m_overlay.end());
        }
    } else {
        m_overlay.clear();
    }
}

std::vector<const Piece*> LiteralIndex::piecesOf(const QString& name, const std::function<FileRuns()>& runs)
{
    std::shared_ptr<const Base> base;
    {
        QMutexLocker lock(&m_shared->mutex);
        const bool ownPieces = !m_shared->base && !m_shared->piecesKnown;
        // A base of every piece of this reading leaves none to overlay: its room is given back before the
        // base is made.
        if (ownPieces || m_parsedAll) {
            // A base of this reading's own pieces will hold every overlaid piece, so the overlay
            // is emptied and its memory freed first.
            m_overlay.clear();
            m_overlay.shrink_to_fit();
        }
        if (!m_shared->base) {
            auto made = std::make_shared<Base>();
            made->runs = !ownPieces ? std::move(m_shared->runs) : runs();
            std::size_t names = 0;
            // Starting at 1 makes bit_width(x - 1) zero for single entries: a run of one piece
            // needs no place bits, a run of five needs 3.
            std::size_t largest = 1;
            qsizetype mostNames = 1;
            for (const auto& fileRuns : made->runs) {
                for (const std::shared_ptr<const ReadingDetail::PieceRun>& run : *fileRuns) {
                    std::size_t runNames = 0;
                    for (const Parsed::PieceRef& piece : run->kept) {
                        runNames += std::size_t(piece->literalNameCount());
                        mostNames = std::max(mostNames, piece->literalNameCount());
                    }
                    // Runs without literal names are left out, so run numbers count only runs with
                    // names.
                    if (runNames > 0) {
                        made->pieceRuns.push_back(run.get());
                        largest = std::max(largest, run->kept.size());
                        names += runNames;
                    }
                }
            }
            made->placeBits = int(std::bit_width(largest - 1));
            made->nameBits = int(std::bit_width(quint64(mostNames - 1)));
            const auto sortNames = [&](auto& sorted) {
                using Name = typename std::decay_t<decltype(sorted)>::value_type;
                // Each name's text is found once, not at every comparison of the sort: its characters, its
                // length and its number, in 16 bytes (24 where the numbers are wide).
                struct Keyed {
                    const QChar* text;
                    quint32 size;
                    Name name;
                };
                std::vector<Keyed> keyed;
                keyed.reserve(names);
                for (std::size_t r = 0; r < made->pieceRuns.size(); ++r) {
                    const auto& kept = made->pieceRuns[r]->kept;
                    for (std::size_t place = 0; place < kept.size(); ++place) {
                        // A name packs as ((run << placeBits | place) << nameBits) | n; with 3
                        // place bits and 2 name bits, run 1, place 4, name 1 gives ((8|4)<<2)|1 =
                        // 49.
                        const std::size_t p = (r << made->placeBits) | place;
                        for (qsizetype n = 0; n < kept[place]->literalNameCount(); ++n) {
                            const QStringView literal = kept[place]->literalName(n);
                            keyed.push_back({ literal.data(), quint32(literal.size()),
                                Name((Name(p) << made->nameBits) | Name(n)) });
                        }
                    }
                }
                std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
                    return QStringView(a.text, a.size).compare(QStringView(b.text, b.size)) < 0;
                });
                sorted.reserve(names);
                for (const Keyed& name : keyed) {
                    sorted.push_back(name.name);
                }
            };
            // The 32-bit array is used when the run, place and name bits fit in 32, else the
            // 64-bit one; only one of the two is filled.
            if (std::bit_width(made->pieceRuns.size()) + std::size_t(made->placeBits + made->nameBits) <= 32) {
                sortNames(made->names);
            } else {
                sortNames(made->wideNames);
            }
            m_shared->base = std::move(made);
            // The runs now live in the base, so the shared copy is emptied.
            m_shared->runs.clear();
            m_shared->runs.shrink_to_fit();
        }
        // The base pointer is copied under the lock so the search below runs without it.
        base = m_shared->base;
    }
    std::vector<const Piece*> found;
    const auto add = [&](const Piece* piece) { found.push_back(piece); };
    base->withNames([&](const auto& names) {
        // The search orders by the same text comparison as the sort, then walks the run of equal
        // names.
        const auto first = std::lower_bound(names.begin(), names.end(), name,
            [&](quint64 named, const QString& key) { return base->nameOf(named).compare(key) < 0; });
        for (auto named = first; named != names.end() && base->nameOf(*named) == name; ++named) {
            add(base->pieceOf(*named));
        }
    });
    // The overlay's hash is made at the first lookup that finds an overlay and is kept after.
    if (!m_overlay.empty() && m_overlayNames.isEmpty()) {
        for (const Parsed::PieceRef& piece : m_overlay) {
            for (const QString& literal : piece->literalNames()) {
                m_overlayNames.insert(literal, piece.get());
            }
        }
    }
    m_overlayNames.forEach(name, add);
    // A piece may be found in both base and overlay, or hold the name twice; sorting by address
    // and unique leaves each piece once, in address order.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

qint64 LiteralIndex::recordBytes() const
{
    // Only the capacities of the index's own arrays are counted, not the pieces they point to; the
    // shared part is read under its mutex, and each index sharing a base counts it.
    qint64 bytes = qint64(m_overlay.capacity() * sizeof(Parsed::PieceRef));
    QMutexLocker lock(&m_shared->mutex);
    bytes += qint64(m_shared->runs.capacity() * sizeof(FileRuns::value_type));
    if (const Base* base = m_shared->base.get()) {
        bytes += qint64(sizeof(Base) + base->names.capacity() * sizeof(quint32)
            + base->wideNames.capacity() * sizeof(quint64)
            + base->pieceRuns.capacity() * sizeof(const ReadingDetail::PieceRun*)
            + base->runs.capacity() * sizeof(FileRuns::value_type));
    }
    return bytes;
}
