#pragma once

#include "Components/GridStyle.h"
#include "Components/Tracks.h"

// Equal-width columns (vertical) or equal-height rows (horizontal) in which every child keeps its own
// length along the axis and goes into the shortest track.
class StaggeredGridStyle : public GridStyle {
public:
    StaggeredGridStyle(Qt::Orientation axis, Tracks tracks, qreal spacing);

    Tracks tracks;
    Qt::Orientation orientation;
    qreal spacing;

    Qt::Orientation axis() const override { return orientation; }
    bool autoWidth() const override { return orientation == Qt::Vertical; }
    bool autoHeight() const override { return orientation == Qt::Horizontal; }
    qreal trackSpacing() const override { return spacing; }
    QSizeF cellSize(QSizeF proposed) const override;
    void transform(GridPreferences& preferences, QSizeF proposed) const override;
};
