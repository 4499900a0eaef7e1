/*
 * Makes a plain-text label whose font is 85% of the inherited size, with a lower bound.
 */
#include "Components/SmallCaption.h"

#include <QFont>

#include <algorithm>

SmallCaption::SmallCaption(const QString& caption, QWidget* parent)
    : QLabel(caption, parent)
{
    setTextFormat(Qt::PlainText);
    QFont small = font();
    // A pixel-sized font reports a point size of -1, so the pixel branch scales the pixel size
    // instead: 13 px gives int(11.05) = 11, and anything under 8 stays at 8.
    if (small.pointSizeF() > 0) {
        small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    } else {
        small.setPixelSize(std::max(8, static_cast<int>(small.pixelSize() * 0.85)));
    }
    setFont(small);
}
