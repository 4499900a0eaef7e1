#pragma once

#include "Components/GridPreferences.h"

#include <QSizeF>
#include <Qt>

#include <memory>

// A layout strategy of GridLayout. Tracks grow along the axis: vertical means the tracks are columns
// and the content grows downwards, horizontal means the tracks are rows and the content grows to the
// trailing side.
class GridStyle {
public:
    virtual ~GridStyle() = default;

    virtual Qt::Orientation axis() const = 0;
    // The grid gives every child the cell width (autoWidth) or height (autoHeight) of the style.
    virtual bool autoWidth() const = 0;
    virtual bool autoHeight() const = 0;
    // The gap between tracks and between cells of a track.
    virtual qreal trackSpacing() const = 0;

    // The width and height of one cell for the proposed size; NaN in a dimension that makes no layout.
    // The grid measures each child with the imposed dimensions before the style places it.
    virtual QSizeF cellSize(QSizeF proposed) const = 0;

    // Replaces the measured items (ids and sizes; origins are ignored) with the laid-out ones, in the
    // same order, and the content size. A style places every item or, when the input makes no layout,
    // none (no items, size 0 x 0).
    virtual void transform(GridPreferences& preferences, QSizeF proposed) const = 0;

    // The style of a grid that was given none: vertical, columns of at least 100, rows 100 high,
    // spacing 8, both dimensions imposed. Made once and shared.
    static std::shared_ptr<const GridStyle> defaultStyle();
};
