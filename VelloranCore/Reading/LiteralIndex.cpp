#include "VelloranCore/Reading/LiteralIndex.h"

#include <algorithm>

using Parsed::Piece;

void LiteralIndex::parsed(const std::shared_ptr<const Piece>& piece)
{
    if (!piece->literalNames.isEmpty()) {
        m_overlay.push_back(piece);
    }
}

void LiteralIndex::takeOver(const LiteralIndex& previous)
{
    m_parsedAll = false;
    Shared& shared = *previous.m_shared;
    QMutexLocker lock(&shared.mutex);
    // The reading before parsed every piece it reads: those are the base, made or to be made, and none is
    // overlaid on it.
    const bool asBase = previous.m_parsedAll;
    if (asBase && !shared.base && !shared.piecesKnown) {
        shared.pieces = previous.m_overlay;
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

std::vector<const Piece*> LiteralIndex::piecesOf(
    const QString& name, const std::function<std::vector<std::shared_ptr<const Piece>>()>& pieces)
{
    std::shared_ptr<const Base> base;
    {
        QMutexLocker lock(&m_shared->mutex);
        const bool ownPieces = !m_shared->base && !m_shared->piecesKnown;
        if (!m_shared->base) {
            auto made = std::make_shared<Base>();
            for (const std::shared_ptr<const Piece>& piece : ownPieces ? pieces() : m_shared->pieces) {
                if (piece->literalNames.isEmpty()) {
                    continue;
                }
                made->kept.push_back(piece);
                for (const QString& literal : piece->literalNames) {
                    made->pieces.insert(literal, piece.get());
                }
            }
            m_shared->base = std::move(made);
            m_shared->pieces.clear();
        }
        // A base of every piece of this reading leaves none to overlay.
        if (ownPieces || m_parsedAll) {
            m_overlay.clear();
        }
        base = m_shared->base;
    }
    std::vector<const Piece*> found;
    const auto add = [&](const Piece* piece) { found.push_back(piece); };
    base->pieces.forEach(name, add);
    if (!m_overlay.empty() && m_overlayNames.isEmpty()) {
        for (const std::shared_ptr<const Piece>& piece : m_overlay) {
            for (const QString& literal : piece->literalNames) {
                m_overlayNames.insert(literal, piece.get());
            }
        }
    }
    m_overlayNames.forEach(name, add);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
