#pragma once

#include "Components/GridStyle.h"
#include "Components/Tracks.h"

// A grid of equal cells: the width divided by `columns`, the height by `rows`; children fill a track
// after the other.
class ModularGridStyle : public GridStyle {
public:
    ModularGridStyle(Qt::Orientation axis, Tracks columns, Tracks rows, qreal spacing);

    Tracks columns;
    Tracks rows;
    Qt::Orientation orientation;
    qreal spacing;
    bool imposesWidth = true;
    bool imposesHeight = true;

    Qt::Orientation axis() const override { return orientation; }
    bool autoWidth() const override { return imposesWidth; }
    bool autoHeight() const override { return imposesHeight; }
    qreal trackSpacing() const override { return spacing; }
    QSizeF cellSize(QSizeF proposed) const override;
    void transform(GridPreferences& preferences, QSizeF proposed) const override;
};
