/*
 * Provides a GridStyle whose tracks run along the chosen axis. Tracks decides how many tracks fit
 * across the proposed size and how long each one is. GridTrackPlacement does the placing. This
 * class only hands it a function that gives each child the track's cross size and keeps its
 * measured length.
 */
#include "Components/StaggeredGridStyle.h"

#include "Components/GridTrackPlacement.h"

StaggeredGridStyle::StaggeredGridStyle(Qt::Orientation axis, Tracks tracks, qreal spacing)
    : tracks(tracks)
    , orientation(axis)
    , spacing(spacing)
{
}

QSizeF StaggeredGridStyle::cellSize(QSizeF proposed) const
{
    // Both dimensions are derived the same way; transform uses only the one that lies across the
    // axis.
    return QSizeF(tracks.trackLength(proposed.width(), spacing), tracks.trackLength(proposed.height(), spacing));
}

void StaggeredGridStyle::transform(GridPreferences& preferences, QSizeF proposed) const
{
    const bool vertical = orientation == Qt::Vertical;
    // Vertical columns are counted across the proposed width, and horizontal rows across the
    // proposed height.
    const int trackCount = tracks.countForLength(vertical ? proposed.width() : proposed.height(), spacing);
    const QSizeF cell = cellSize(proposed);
    // Each child keeps its measured length along the axis and takes the track size across it.
    GridTrackPlacement::place(preferences, trackCount, vertical ? cell.width() : cell.height(), orientation, spacing,
        [cell, vertical](QSizeF measured) {
            // With vertical columns, a child measured at 300x80 in a 120-wide track becomes
            // 120x80.
            return vertical ? QSizeF(cell.width(), measured.height()) : QSizeF(measured.width(), cell.height());
        });
}
