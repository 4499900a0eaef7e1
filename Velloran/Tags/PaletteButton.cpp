/*
 * Draws one palette swatch as a rounded square of its colour string, keeping the tooltip and
 * accessible name equal to that string. Entering and leaving emit the colour, and setEnlarged()
 * draws the square larger. The widget is fixed at its size hint.
 */
#include "Tags/PaletteButton.h"

#include "Tags/TagColor.h"
#include "Tags/TagIconView.h"

#include <QPainter>
#include <QPainterPath>

PaletteButton::PaletteButton(const QString& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip(color);
    setAccessibleName(color);
}

void PaletteButton::setColor(const QString& color)
{
    if (m_color != color) {
        m_color = color;
        setToolTip(color);
        setAccessibleName(color);
        update();
    }
}

void PaletteButton::setEnlarged(bool enlarged)
{
    if (m_enlarged != enlarged) {
        m_enlarged = enlarged;
        update();
    }
}

void PaletteButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    emit hoverEntered(m_color);
}

void PaletteButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    emit hoverLeft(m_color);
}

void PaletteButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred: a 20-point square, 24 when enlarged.
    const qreal side = m_enlarged ? 24.0 : 20.0;
    const QRectF square(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
    QPainterPath shape;
    shape.addRoundedRect(square, 4, 4);
    painter.fillPath(shape, TagColor::orClear(m_color));
    painter.setPen(QPen(TagIconView::ringColor(palette()), 1.0));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 1-point pen so the ring falls inside the filled square.
    painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        // The focus ring follows the widget's own edge, outside the swatch.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
}
