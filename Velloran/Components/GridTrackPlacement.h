#pragma once

#include "Components/GridPreferences.h"

#include <Qt>

#include <functional>

// The placement loop both grid styles share: each item goes into the shortest of the tracks (the
// lowest index among equal ones), across the axis at its track's offset, along the axis at the
// track's length, which then grows by the item's length and the spacing.
class GridTrackPlacement {
public:
    // `across` is the size of one track; `frameSize` turns an item's measured size into its frame size.
    // Fewer than one track, or a track size that is not finite, places nothing.
    static void place(GridPreferences& preferences, int trackCount, qreal across, Qt::Orientation axis, qreal spacing,
        const std::function<QSizeF(QSizeF measured)>& frameSize);
};
