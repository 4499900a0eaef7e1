#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Each file's pieces by path, as a reading's source gives them (in runs), held in blocks of a few files
// that the sources of readings made one after another share: a source made after an edit takes the table
// of the one before and copies only the blocks of the files the edit reached, and the places of the paths
// are shared until a path is added. Where a path is given twice, the last pieces given stand.
class PiecesByPath {
public:
    using Pieces = QList<QStringList>;

    // The pieces of the file at `path`; none where the table holds no such path.
    const Pieces* find(const QString& path) const;
    Pieces value(const QString& path) const;
    bool contains(const QString& path) const { return find(path) != nullptr; }
    // The place of the file at `path` (-1: none), and the pieces of the file at a place.
    qsizetype indexOf(const QString& path) const;
    const Pieces& at(qsizetype place) const
    {
        return (*m_blocks[std::size_t(place / blockSize)])[std::size_t(place % blockSize)];
    }
    // Both tables hold each path at the same place (one is a copy of the other, and neither added a path
    // since): a file's place in one is its place in the other.
    bool sharesPlacesWith(const PiecesByPath& other) const { return m_places && m_places == other.m_places; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // Gives the file at `path` these pieces: only their block is copied where another table shares it.
    void insert(const QString& path, Pieces pieces);
    // The pieces of the file at `path`, to change in place (empty where the path is new).
    Pieces& operator[](const QString& path);

    // Files to a block: a table changed after an edit copies this many lists for each block it changes.
    static constexpr qsizetype blockSize = 64;

private:
    using Block = std::vector<Pieces>;
    // The place of the file at `path`, added at the end where it is new.
    qsizetype placeFor(const QString& path);
    // The block `b`, copied first where another table holds it too.
    Block& ownBlock(std::size_t b);

    std::shared_ptr<QHash<QString, qsizetype>> m_places;
    std::vector<std::shared_ptr<Block>> m_blocks;
    qsizetype m_size = 0;
};
