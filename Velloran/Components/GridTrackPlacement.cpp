/*
 * Places measured grid items into tracks, one after another, like a masonry layout: each item goes
 * into whichever track is currently shortest. The track is taken from a min-heap of (length,
 * index) pairs and pushed back once its length has grown. The items are taken out of `preferences`
 * first. Their new frames, sized by `frameSize`, are merged back at the end.
 */
#include "Components/GridTrackPlacement.h"

#include <queue>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

void GridTrackPlacement::place(GridPreferences& preferences, int trackCount, qreal across, Qt::Orientation axis,
    qreal spacing, const std::function<QSizeF(QSizeF measured)>& frameSize)
{
    // `std::exchange` leaves `preferences` empty, so the early return below hands back no items at
    // all.
    const QList<GridPreferences::Item> measured = std::exchange(preferences, GridPreferences()).items;
    if (measured.isEmpty() || trackCount <= 0 || !std::isfinite(across) || !std::isfinite(spacing)) {
        return;
    }
    // Tracks beyond the number of items never receive one; a min-heap of (length, index) gives the
    // shortest track, the lowest index among equal lengths.
    const auto tracks = static_cast<int>(std::min<qsizetype>(trackCount, measured.size()));
    using Track = std::pair<qreal, int>;
    std::priority_queue<Track, std::vector<Track>, std::greater<>> shortest;
    for (int t = 0; t < tracks; ++t) {
        shortest.emplace(0.0, t);
    }
    QList<GridPreferences::Item> placed;
    placed.reserve(measured.size());
    for (const GridPreferences::Item& item : measured) {
        const auto [length, t] = shortest.top();
        shortest.pop();
        const QSizeF size = frameSize(item.bounds.size());
        // The track's start across the axis is its index times one track plus one spacing. For
        // example, with across 100 and spacing 8, track 2 starts at 216.
        const qreal offset = t * across + t * spacing;
        if (axis == Qt::Vertical) {
            placed.append({ item.id, QRectF(offset, length, size.width(), size.height()) });
            // The track grows by the frame's length plus the spacing. For example, at length 0, a
            // 50-high frame with spacing 8 moves the next item in this track to 58.
            shortest.emplace(length + size.height() + spacing, t);
        } else {
            placed.append({ item.id, QRectF(length, offset, size.width(), size.height()) });
            shortest.emplace(length + size.width() + spacing, t);
        }
    }
    // Only the placed frames are merged, into the emptied preferences.
    preferences.merge(placed);
}
