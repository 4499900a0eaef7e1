/*
 * Lays out a grid of equal cells. `Tracks` gives the cell size and the track count for the
 * proposed size, and `GridTrackPlacement` places every item into that one cell size, whatever it
 * measured. When the cell size is not finite in either dimension, the track count passed on is 0,
 * so nothing is placed.
 */
#include "Components/ModularGridStyle.h"

#include "Components/GridTrackPlacement.h"

#include <cmath>

ModularGridStyle::ModularGridStyle(Qt::Orientation axis, Tracks columns, Tracks rows, qreal spacing)
    : columns(columns)
    , rows(rows)
    , orientation(axis)
    , spacing(spacing)
{
}

QSizeF ModularGridStyle::cellSize(QSizeF proposed) const
{
    return QSizeF(columns.trackLength(proposed.width(), spacing), rows.trackLength(proposed.height(), spacing));
}

void ModularGridStyle::transform(GridPreferences& preferences, QSizeF proposed) const
{
    // Tracks are counted across the axis: columns for a vertical flow, rows for a horizontal one.
    const int trackCount = orientation == Qt::Vertical ? columns.countForLength(proposed.width(), spacing)
                                                       : rows.countForLength(proposed.height(), spacing);
    const QSizeF cell = cellSize(proposed);
    // Every cell has the same size; without a finite size in both dimensions nothing can be placed.
    const bool valid = std::isfinite(cell.width()) && std::isfinite(cell.height());
    const qreal across = orientation == Qt::Vertical ? cell.width() : cell.height();
    // The lambda ignores the measured size, so every frame is the cell. A count of 0 makes `place`
    // return with `preferences` emptied.
    GridTrackPlacement::place(
        preferences, valid ? trackCount : 0, across, orientation, spacing, [cell](QSizeF) { return cell; });
}
