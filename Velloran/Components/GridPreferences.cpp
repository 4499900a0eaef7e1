/*
 * Holds a grid's laid-out items and content size. merge appends items, then sets the size to the
 * furthest right and bottom edges over all items, or 0 x 0 when there are none.
 */
#include "Components/GridPreferences.h"

#include <algorithm>
#include <cmath>

void GridPreferences::merge(const QList<Item>& newItems)
{
    items.append(newItems);
    qreal width = 0;
    qreal height = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QRectF& bounds = items.at(i).bounds;
        width = i == 0 ? bounds.x() + bounds.width() : std::max(width, bounds.x() + bounds.width());
        height = i == 0 ? bounds.y() + bounds.height() : std::max(height, bounds.y() + bounds.height());
    }
    size = QSizeF(std::round(width), std::round(height));
}
