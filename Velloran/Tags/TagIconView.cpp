/*
 * Paints the round tag mark, either as a widget of its own or through the static paint function
 * that other views and delegates call with their own painter and rectangle. ringColor gives the
 * one ring colour that every caller passes in.
 */
#include "Tags/TagIconView.h"

#include <QPainter>

TagIconView::TagIconView(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    // Only the mark is painted, so the parent shows around the disc.
    setAttribute(Qt::WA_TranslucentBackground);
}

void TagIconView::setColor(const QColor& color)
{
    if (m_color != color) {
        m_color = color;
        update();
    }
}

QColor TagIconView::ringColor(const QPalette& palette)
{
    QColor ring = palette.color(QPalette::WindowText);
    ring.setAlphaF(0.5);
    return ring;
}

void TagIconView::paint(QPainter* painter, const QRectF& rect, const QColor& fill, const QColor& ringColor)
{
    // The disc fits the smaller side of the rectangle; an empty or inverted rectangle draws
    // nothing.
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0) {
        return;
    }
    const QRectF circle(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // Saving and restoring leaves the caller's pen, brush and hints as they were, which callers
    // that paint more afterwards rely on.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(circle);
    // The ring lies inside the disc's edge.
    QPen pen(ringColor, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Insetting by half the 1-point pen width keeps the whole stroke within the disc.
    painter->drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

void TagIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(&painter, rect(), m_color, ringColor(palette()));
}
