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
    if (previous.m_base && previous.m_overlay.size() + m_overlay.size() <= maxOverlay) {
        m_base = previous.m_base;
        m_overlay.insert(m_overlay.begin(), previous.m_overlay.begin(), previous.m_overlay.end());
    } else {
        m_overlay.clear();
    }
}

std::vector<const Piece*> LiteralIndex::piecesOf(
    const QString& name, const std::function<std::vector<std::shared_ptr<const Piece>>()>& pieces)
{
    if (!m_base) {
        auto base = std::make_shared<Base>();
        for (const std::shared_ptr<const Piece>& piece : pieces()) {
            if (piece->literalNames.isEmpty()) {
                continue;
            }
            base->kept.push_back(piece);
            for (const QString& literal : piece->literalNames) {
                base->pieces[literal].push_back(piece.get());
            }
        }
        m_base = std::move(base);
        m_overlay.clear();
    }
    std::vector<const Piece*> found;
    const auto based = m_base->pieces.constFind(name);
    if (based != m_base->pieces.constEnd()) {
        found = *based;
    }
    if (!m_overlay.empty() && m_overlayNames.isEmpty()) {
        for (const std::shared_ptr<const Piece>& piece : m_overlay) {
            for (const QString& literal : piece->literalNames) {
                m_overlayNames[literal].push_back(piece.get());
            }
        }
    }
    const auto overlaid = m_overlayNames.constFind(name);
    if (overlaid != m_overlayNames.constEnd()) {
        found.insert(found.end(), overlaid->begin(), overlaid->end());
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
