/*
 * Draws one dot button of the tags menu row and chooses its glyph from the selected and hovered
 * states. Entering or leaving only emits the button's index. m_hovered changes only through
 * setHovered, so whoever listens to those signals decides which dot is shown as hovered. Painting
 * draws the dot with TagIconView::paint, then draws the glyph with the pen.
 */
#include "Tags/TagIconButton.h"

#include "Tags/TagColor.h"
#include "Tags/TagIconView.h"

#include <QPainter>

#include <cstdlib>

TagIconButton::TagIconButton(const QString& color, bool selected, int index, int size, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_selected(selected)
    , m_index(index)
    , m_size(size)
{
    // The fixed size follows m_size: the default 16 gives a 24 by 20 button.
    setFixedSize(sizeHint());
    setMouseTracking(true);
}

QSize TagIconButton::sizeHint() const
{
    // 4 points on each side; room above and below for the enlarged dot.
    return { m_size + 8, m_size + 4 };
}

void TagIconButton::setHovered(bool hovered)
{
    if (m_hovered != hovered) {
        m_hovered = hovered;
        update();
    }
}

QString TagIconButton::glyph() const
{
    if (!m_selected) {
        return m_hovered ? QStringLiteral("plus") : QString();
    }
    return m_hovered ? QStringLiteral("multiply") : QStringLiteral("checkmark");
}

void TagIconButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    emit hoverEntered(m_index);
}

void TagIconButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    emit hoverLeft(m_index);
}

void TagIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!isEnabled()) {
        painter.setOpacity(0.35);
    }
    // Hovered, a 16-point dot grows to 19.2 and stays centred: (24 - 19.2) / 2 = 2.4 across and
    // (20 - 19.2) / 2 = 0.4 down.
    const qreal side = m_size * (m_hovered ? 1.2 : 1.0);
    const QRectF dot(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
    TagIconView::paint(&painter, dot, TagColor::orClear(m_color), TagIconView::ringColor(palette()));
    const QString name = glyph();
    if (name.isEmpty()) {
        return;
    }
    // The text colour, unless the dot is too dark (or too light) for it to stand out.
    const QColor fill = TagColor::orClear(m_color);
    QColor ink = palette().color(QPalette::WindowText);
    // Only a mostly opaque fill can hide the ink. A fill of gray 40 under ink of gray 30 differs
    // by 10, under 96, so the ink turns white; a fill of gray 200 under the same ink differs by
    // 170 and keeps it.
    if (fill.alpha() > 128 && std::abs(qGray(fill.rgb()) - qGray(ink.rgb())) < 96) {
        ink = qGray(fill.rgb()) > 128 ? Qt::black : Qt::white;
    }
    // Heavy strokes: the glyphs are drawn at 8 to 11 points over a 16-point dot.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Glyphs are centred on the widget, which is also the centre of the dot, so they stay in place
    // when the dot grows.
    const QPointF c = QRectF(rect()).center();
    if (name == QLatin1String("checkmark")) {
        painter.drawPolyline(QPolygonF({ c + QPointF(-3.5, 0), c + QPointF(-1, 2.5), c + QPointF(3.5, -2.5) }));
    } else if (name == QLatin1String("plus")) {
        painter.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
        painter.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
    } else {
        painter.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
        painter.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(3.5, -3.5));
    }
}
