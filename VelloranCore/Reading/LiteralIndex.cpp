#include "VelloranCore/Reading/LiteralIndex.h"

#include <algorithm>

using Parsed::Piece;

void LiteralIndex::parsed(const std::shared_ptr<const Piece>& piece)
{
    if (!piece->literalNames().isEmpty()) {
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
            // A reading that parsed every piece it reads holds those with a literal section in its overlay
            // already, as the pieces known do: taken rather than copied.
            std::vector<std::shared_ptr<const Piece>> kept = !ownPieces ? std::move(m_shared->pieces)
                : m_parsedAll                                           ? std::move(m_overlay)
                                                                        : pieces();
            kept.erase(std::remove_if(kept.begin(), kept.end(),
                           [](const std::shared_ptr<const Piece>& piece) { return piece->literalNames().isEmpty(); }),
                kept.end());
            kept.shrink_to_fit();
            std::size_t names = 0;
            for (const std::shared_ptr<const Piece>& piece : kept) {
                names += std::size_t(piece->literalNames().size());
            }
            made->names.reserve(names);
            for (qint32 p = 0; p < qint32(kept.size()); ++p) {
                for (qint32 n = 0; n < qint32(kept[std::size_t(p)]->literalNames().size()); ++n) {
                    made->names.push_back({ p, n });
                }
            }
            made->kept = std::move(kept);
            // Each piece's list of names is found once, not at every comparison of the sort.
            std::vector<const QStringList*> lists;
            lists.reserve(made->kept.size());
            for (const std::shared_ptr<const Piece>& piece : made->kept) {
                lists.push_back(&piece->literalNames());
            }
            const auto nameOf
                = [&](const Named& named) -> const QString& { return lists[std::size_t(named.piece)]->at(named.name); };
            std::sort(made->names.begin(), made->names.end(),
                [&](const Named& a, const Named& b) { return nameOf(a).compare(nameOf(b)) < 0; });
            m_shared->base = std::move(made);
            m_shared->pieces = {};
        }
        // A base of every piece of this reading leaves none to overlay.
        if (ownPieces || m_parsedAll) {
            m_overlay = {};
        }
        base = m_shared->base;
    }
    std::vector<const Piece*> found;
    const auto add = [&](const Piece* piece) { found.push_back(piece); };
    const auto first = std::lower_bound(base->names.begin(), base->names.end(), name,
        [&](const Named& named, const QString& key) { return base->nameOf(named).compare(key) < 0; });
    for (auto named = first; named != base->names.end() && base->nameOf(*named) == name; ++named) {
        add(base->kept[std::size_t(named->piece)].get());
    }
    if (!m_overlay.empty() && m_overlayNames.isEmpty()) {
        for (const std::shared_ptr<const Piece>& piece : m_overlay) {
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
    qint64 bytes = qint64(m_overlay.capacity() * sizeof(std::shared_ptr<const Piece>));
    QMutexLocker lock(&m_shared->mutex);
    bytes += qint64(m_shared->pieces.capacity() * sizeof(std::shared_ptr<const Piece>));
    if (const Base* base = m_shared->base.get()) {
        bytes += qint64(sizeof(Base) + base->names.capacity() * sizeof(Named)
            + base->kept.capacity() * sizeof(std::shared_ptr<const Piece>));
    }
    return bytes;
}
