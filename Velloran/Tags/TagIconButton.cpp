#include "Tags/TagIconButton.h"

#include "Components/ImageSymbol.h"
#include "Tags/TagColor.h"
#include "Tags/TagIconView.h"

#include <QPainter>

TagIconButton::TagIconButton(const QString& color, bool selected, int index, int size, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_selected(selected)
    , m_index(index)
    , m_size(size)
{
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
    const qreal side = m_size * (m_hovered ? 1.2 : 1.0);
    const QRectF dot(QPointF(width() - side, height() - side) / 2, QSizeF(side, side));
    TagIconView::paint(&painter, dot, TagColor::orClear(m_color), TagIconView::ringColor(palette()));
    const QString name = glyph();
    if (name.isEmpty()) {
        return;
    }
    const int glyphSize = name == QLatin1String("checkmark") ? 8 : 11;
    const ImageSymbol symbol = name == QLatin1String("plus") ? ImageSymbol::plus
        : name == QLatin1String("multiply")                  ? ImageSymbol::multiply
                                                             : ImageSymbol::checkmark;
    const QPixmap pixmap = symbol.tintedIcon(palette().color(QPalette::WindowText)).pixmap(glyphSize, glyphSize);
    const QRect where(QPoint((width() - glyphSize) / 2, (height() - glyphSize) / 2), QSize(glyphSize, glyphSize));
    painter.drawPixmap(where, pixmap);
}
