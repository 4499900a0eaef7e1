/*
 * A picker button that draws its icon through EntryIcons and tracks the pointer itself, so
 * paintEvent can put a background behind the hovered or focused button.
 */
#include "Icons/IconButton.h"

#include "Icons/EntryIcons.h"

#include <QPainter>

IconButton::IconButton(const QString& icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    // Fixed at 30 points square: the 22-point image at (4, 4) leaves 4 points on each side.
    setFixedSize(sizeHint());
    setToolTip(icon);
    setAccessibleName(icon);
    setFocusPolicy(Qt::TabFocus);
}

void IconButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    // Repaints so the hover background appears or goes at once.
    update();
}

void IconButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Focus alone also shows the background; hover shows it only on an enabled button.
    if ((m_hovering && isEnabled()) || hasFocus()) {
        QColor background = palette().color(QPalette::WindowText);
        background.setAlphaF(0.18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    QColor color = palette().color(QPalette::Highlight);
    if (!isEnabled()) {
        color = palette().color(QPalette::Disabled, QPalette::WindowText);
        color.setAlphaF(0.45);
    }
    EntryIcons::paint(&painter, QRectF(4, 4, 22, 22), m_icon, color);
}
