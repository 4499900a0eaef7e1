#include "VelloranCore/Reading/LiteralIndex.h"

#include <algorithm>

using Parsed::Piece;

void LiteralIndex::parsed(const Parsed::PieceRef& piece)
{
    if (!piece->literalNames().isEmpty()) {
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
            std::size_t pieces = 0;
            std::size_t names = 0;
            const auto forEachNamed = [&](const auto& take) {
                for (const auto& fileRuns : made->runs) {
                    for (const std::shared_ptr<const ReadingDetail::PieceRun>& run : *fileRuns) {
                        for (const Parsed::PieceRef& piece : run->kept) {
                            if (!piece->literalNames().isEmpty()) {
                                take(piece.get());
                            }
                        }
                    }
                }
            };
            forEachNamed([&](const Piece* piece) {
                ++pieces;
                names += std::size_t(piece->literalNames().size());
            });
            made->pieces.reserve(pieces);
            made->names.reserve(names);
            forEachNamed([&](const Piece* piece) {
                const auto p = qint32(made->pieces.size());
                made->pieces.push_back(piece);
                for (qint32 n = 0; n < qint32(piece->literalNames().size()); ++n) {
                    made->names.push_back({ p, n });
                }
            });
            // Each piece's list of names is found once, not at every comparison of the sort.
            std::vector<const QStringList*> lists;
            lists.reserve(made->pieces.size());
            for (const Piece* piece : made->pieces) {
                lists.push_back(&piece->literalNames());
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
        add(base->pieces[std::size_t(named->piece)]);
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
            + base->pieces.capacity() * sizeof(const Piece*) + base->runs.capacity() * sizeof(FileRuns::value_type));
    }
    return bytes;
}
