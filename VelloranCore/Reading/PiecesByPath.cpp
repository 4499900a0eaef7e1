/*
 * Maps each path to a place through a hash, and each place to its pieces through blocks of
 * `blockSize` lists, both held by shared pointers so copies of a table share them. Reads go path
 * to place to block and slot. Writes go through `placeFor` and `ownBlock`, which copy the hash or
 * a block only while another table still holds it.
 */
#include "VelloranCore/Reading/PiecesByPath.h"

qsizetype PiecesByPath::indexOf(const QString& path) const
{
    if (!m_places) {
        return -1;
    }
    const auto place = m_places->constFind(path);
    return place != m_places->constEnd() ? *place : -1;
}

const PiecesByPath::Pieces* PiecesByPath::find(const QString& path) const
{
    const qsizetype place = indexOf(path);
    return place >= 0 ? &at(place) : nullptr;
}

PiecesByPath::Pieces PiecesByPath::value(const QString& path) const
{
    const Pieces* pieces = find(path);
    return pieces ? *pieces : Pieces();
}

void PiecesByPath::insert(const QString& path, Pieces pieces)
{
    (*this)[path] = std::move(pieces);
}

PiecesByPath::Pieces& PiecesByPath::operator[](const QString& path)
{
    const qsizetype place = placeFor(path);
    // Place 130 with blockSize 64 is slot 2 of block 2; that block is copied first if shared, so
    // other tables keep their pieces.
    return ownBlock(std::size_t(place / blockSize))[std::size_t(place % blockSize)];
}

qsizetype PiecesByPath::placeFor(const QString& path)
{
    if (const qsizetype place = indexOf(path); place >= 0) {
        return place;
    }
    // A new path: the places are copied first where another table shares them.
    if (!m_places) {
        m_places = std::make_shared<QHash<QString, qsizetype>>();
    } else if (m_places.use_count() > 1) {
        m_places = std::make_shared<QHash<QString, qsizetype>>(*m_places);
    }
    const qsizetype place = m_size++;
    m_places->insert(path, place);
    // Places are handed out in order, so every 64th one opens a block, and the `emplace_back`
    // below fills slot place % blockSize.
    if (place % blockSize == 0) {
        m_blocks.push_back(std::make_shared<Block>());
        m_blocks.back()->reserve(std::size_t(blockSize));
    }
    ownBlock(m_blocks.size() - 1).emplace_back();
    return place;
}

PiecesByPath::Block& PiecesByPath::ownBlock(std::size_t b)
{
    std::shared_ptr<Block>& block = m_blocks[b];
    if (block.use_count() > 1) {
        block = std::make_shared<Block>(*block);
    }
    return *block;
}
