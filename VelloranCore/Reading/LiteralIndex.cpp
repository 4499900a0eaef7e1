#include "VelloranCore/Reading/LiteralIndex.h"

#include <algorithm>
#include <bit>

using Parsed::Piece;

void LiteralIndex::parsed(const Parsed::PieceRef& piece)
{
    // Past `maxOverlay` pieces the overlay is dropped when the reading takes over, and a reading that
    // takes nothing over makes its base of its runs: one piece more than that tells as much as all.
    if (!piece->literalNames().isEmpty() && m_overlay.size() <= maxOverlay) {
        m_overlay.push_back(piece);
    }
}

void LiteralIndex::takeOver(const LiteralIndex& previous, const std::function<FileRuns()>& previousRuns)
{
    m_parsedAll = false;
    Shared& shared = *previous.m_shared;
    QMutexLocker lock(&shared.mutex);
    // The reading before parsed every piece it reads: those are the base, made or to be made, and none is
    // overlaid on it.
    const bool asBase = previous.m_parsedAll;
    if (asBase && !shared.base && !shared.piecesKnown) {
        shared.runs = previousRuns();
        shared.piecesKnown = true;
    }
    const std::size_t carried = asBase ? 0 : previous.m_overlay.size();
    if ((shared.base || shared.piecesKnown) && carried + m_overlay.size() <= maxOverlay) {
        m_shared = previous.m_shared;
        if (!asBase) {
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
            m_overlay.clear();
            m_overlay.shrink_to_fit();
        }
        if (!m_shared->base) {
            auto made = std::make_shared<Base>();
            made->runs = !ownPieces ? std::move(m_shared->runs) : runs();
            std::size_t names = 0;
            std::size_t largest = 1;
            for (const auto& fileRuns : made->runs) {
                for (const std::shared_ptr<const ReadingDetail::PieceRun>& run : *fileRuns) {
                    const bool named = std::any_of(run->kept.begin(), run->kept.end(),
                        [](const auto& piece) { return !piece->literalNames().isEmpty(); });
                    if (named) {
                        made->pieceRuns.push_back(run.get());
                        largest = std::max(largest, run->kept.size());
                    }
                }
            }
            made->placeBits = int(std::bit_width(largest - 1));
            for (const ReadingDetail::PieceRun* run : made->pieceRuns) {
                for (const Parsed::PieceRef& piece : run->kept) {
                    names += std::size_t(piece->literalNames().size());
                }
            }
            made->names.reserve(names);
            // Each piece's list of names is found once, not at every comparison of the sort.
            std::vector<const QStringList*> lists(made->pieceRuns.size() << made->placeBits);
            for (std::size_t r = 0; r < made->pieceRuns.size(); ++r) {
                const auto& kept = made->pieceRuns[r]->kept;
                for (std::size_t place = 0; place < kept.size(); ++place) {
                    const auto p = quint32((r << made->placeBits) | place);
                    lists[p] = &kept[place]->literalNames();
                    for (qint32 n = 0; n < qint32(lists[p]->size()); ++n) {
                        made->names.push_back({ p, n });
                    }
                }
            }
            const auto nameOf
                = [&](const Named& named) -> const QString& { return lists[std::size_t(named.piece)]->at(named.name); };
            std::sort(made->names.begin(), made->names.end(),
                [&](const Named& a, const Named& b) { return nameOf(a).compare(nameOf(b)) < 0; });
            m_shared->base = std::move(made);
            m_shared->runs.clear();
            m_shared->runs.shrink_to_fit();
        }
        base = m_shared->base;
    }
    std::vector<const Piece*> found;
    const auto add = [&](const Piece* piece) { found.push_back(piece); };
    const auto first = std::lower_bound(base->names.begin(), base->names.end(), name,
        [&](const Named& named, const QString& key) { return base->nameOf(named).compare(key) < 0; });
    for (auto named = first; named != base->names.end() && base->nameOf(*named) == name; ++named) {
        add(base->pieceOf(named->piece));
    }
    if (!m_overlay.empty() && m_overlayNames.isEmpty()) {
        for (const Parsed::PieceRef& piece : m_overlay) {
            for (const QString& literal : piece->literalNames()) {
                m_overlayNames.insert(literal, piece.get());
            }
        }
    }
    m_overlayNames.forEach(name, add);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

qint64 LiteralIndex::recordBytes() const
{
    qint64 bytes = qint64(m_overlay.capacity() * sizeof(Parsed::PieceRef));
    QMutexLocker lock(&m_shared->mutex);
    bytes += qint64(m_shared->runs.capacity() * sizeof(FileRuns::value_type));
    if (const Base* base = m_shared->base.get()) {
        bytes += qint64(sizeof(Base) + base->names.capacity() * sizeof(Named)
            + base->pieceRuns.capacity() * sizeof(const ReadingDetail::PieceRun*)
            + base->runs.capacity() * sizeof(FileRuns::value_type));
    }
    return bytes;
}
