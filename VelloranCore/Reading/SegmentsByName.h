#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace Parsed {

class PieceSegments;

// The literal Host sections of a piece by the names they list, for a piece of many names (a file read
// whole). A file has a name for most of its lines, and nearly every name stands in one section: the index
// keeps a number for each name and a table of numbers, where a table of names to lists of sections would
// take a node, a list and a bucket's room for every name.
class SegmentsByName {
public:
    // Indexes the literal sections of `segments` by `names`, which lists each of their patterns once; the
    // index shares that list.
    void build(const QStringList& names, const PieceSegments& segments);

    // Not built: the piece is searched instead.
    bool isEmpty() const { return !m_index; }
    // The sections that list `name`, in order.
    std::vector<int> value(const QString& name) const;
    // The bytes the index takes beside the names it shares.
    qint64 bytes() const;

private:
    struct Index : QSharedData {
        // The place of `name` in the names; -1 when it is none of them.
        qint32 find(QStringView name) const;

        QStringList names;
        // Open addressing by the names' hashes: the place of a name in `names`, or -1.
        std::vector<qint32> places;
        // The first section of each name.
        std::vector<qint32> first;
        // The further sections of the names in several, by the name's place and in order.
        std::vector<std::pair<qint32, qint32>> more;
    };
    // Made only for a piece of many names: every piece has this member.
    QExplicitlySharedDataPointer<const Index> m_index;
};

} // namespace Parsed
