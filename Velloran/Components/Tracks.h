#pragma once

#include <QtGlobal>

#include <cstddef>
#include <functional>

// How a grid divides a length into tracks (columns or rows): exactly n tracks, tracks of a fixed size,
// or tracks of at least a size stretched to fill the length.
class Tracks {
public:
    enum Kind { count = 0, fixed = 1, min = 2 };

    // An integer stands for that many tracks.
    constexpr Tracks(int trackCount)
        : m_kind(count)
        , m_count(trackCount)
    {
    }

    static constexpr Tracks ofCount(int n) { return Tracks(n); }
    static constexpr Tracks ofFixed(qreal size) { return Tracks(fixed, size); }
    static constexpr Tracks ofMin(qreal size) { return Tracks(min, size); }

    constexpr Kind kind() const { return m_kind; }
    // The payload of count; 0 for the other kinds.
    constexpr int trackCount() const { return m_count; }
    // The payload of fixed and min; 0 for count.
    constexpr qreal size() const { return m_size; }

    // The number of tracks in the length. Spacing between tracks does not reduce the number: tracks of
    // 100 with spacing 8 in a length of 200 are two. Fixed and min tracks give at least one track.
    // Input that makes no layout (a negative count, a size of 0 or less, a length or size that is not
    // finite, a quotient beyond the integer range) gives 0.
    int countForLength(qreal length, qreal spacing) const;

    // The size of one track in the length: the length shared by the tracks counted above (never less
    // than 0), or the fixed size. NaN when the input makes no layout (no tracks, a size that is not
    // finite or not above 0).
    qreal trackLength(qreal length, qreal spacing) const;

    friend bool operator==(const Tracks& a, const Tracks& b)
    {
        return a.m_kind == b.m_kind && (a.m_kind == count ? a.m_count == b.m_count : a.m_size == b.m_size);
    }

    std::size_t hash() const;

private:
    constexpr Tracks(Kind kind, qreal size)
        : m_kind(kind)
        , m_size(size)
    {
    }

    Kind m_kind;
    int m_count = 0;
    qreal m_size = 0;
};

template <> struct std::hash<Tracks> {
    std::size_t operator()(const Tracks& tracks) const noexcept { return tracks.hash(); }
};
