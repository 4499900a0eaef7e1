#pragma once

#include <QPainterPath>
#include <QRectF>

// The clip of one dot in a row of overlapping tag dots: a circle that covers the whole rectangle and,
// when cut, a disc centred on the middle of the left edge, one point wider in radius than half the
// height. Filled even-odd, the disc is left out, so a one-point gap separates the dot from the dot
// lying over its left side.
struct MaskingShape {
    bool cut = false;

    QPainterPath path(const QRectF& rect) const;
};
