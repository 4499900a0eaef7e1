/*
 * Draws one clickable dot whose size and opacity follow a selection value from 0 to 1.
 * setSelection clamps the value and repaints, currentScale and currentOpacity interpolate from it,
 * and paintEvent draws the dot centred, with a focus frame while it has focus. A click emits
 * pageRequested with the page index given at construction.
 */
#include "Components/DotIndicator.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

DotIndicator::DotIndicator(qreal minScale, qreal maxScale, qreal minOpacity, int pageIndex, QWidget* parent)
    : QAbstractButton(parent)
    , m_minScale(minScale)
    , m_maxScale(maxScale)
    , m_minOpacity(minOpacity)
    , m_pageIndex(pageIndex)
{
    setObjectName(QStringLiteral("pageDot%1").arg(pageIndex));
    const QString name = tr("Page %1").arg(pageIndex + 1);
    setToolTip(name);
    setAccessibleName(name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { emit pageRequested(m_pageIndex); });
}

void DotIndicator::setSelection(qreal selection)
{
    // Out-of-range values are clamped, and an unchanged value skips the repaint.
    selection = std::clamp(selection, 0.0, 1.0);
    if (selection != m_selection) {
        m_selection = selection;
        update();
    }
}

qreal DotIndicator::currentScale() const
{
    // Linear between the two scales: with scales 1 and 1.5, selection 0.5 gives 1.25.
    return m_minScale + (m_maxScale - m_minScale) * m_selection;
}

qreal DotIndicator::currentOpacity() const
{
    // At selection 0 the dot has minOpacity; at 1 it is fully opaque.
    return m_minOpacity + (1.0 - m_minOpacity) * m_selection;
}

QSize DotIndicator::sizeHint() const
{
    // Room for the largest scale and a focus frame, so the row never moves while a dot grows.
    const int side = static_cast<int>(std::ceil(diameter * std::max(m_minScale, m_maxScale))) + 6;
    return QSize(side, side);
}

void DotIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    // The dot's opacity scales the palette colour's own alpha rather than replacing it.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * currentOpacity()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal radius = diameter * currentScale() / 2;
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
