/*
 * Builds the even-odd clip path for one tag dot; h = 10 gives a cut radius of 6, one point beyond
 * a neighbour's edge at 5.
 */
#include "Tags/MaskingShape.h"

QPainterPath MaskingShape::path(const QRectF& rect) const
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    const qreal h = rect.height();
    path.addEllipse(QPointF(rect.left() + rect.width() * 0.5, rect.top() + h * 0.5), h, h);
    if (cut) {
        const qreal radius = h * 0.5 + 1;
        path.addEllipse(QPointF(rect.left(), rect.top() + h * 0.5), radius, radius);
    }
    return path;
}
