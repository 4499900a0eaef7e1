/*
 * Paints a square icon as high as a text line, then the first line of the text cut with an
 * ellipsis to fit. The size hints and drawing rectangles are all derived from the current font and
 * the style's label spacing. The icon comes from a factory that is called at construction and
 * again on each palette change. Font or style changes only ask the layout to recompute geometry.
 */
#include "Components/Label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

Label::Label(std::function<QIcon()> image, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_image(std::move(image))
    , m_text(text)
{
    // The icon is cached, so painting never calls the factory.
    m_icon = m_image ? m_image() : QIcon();
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Label::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int Label::spacing() const
{
    const int value = style()->layoutSpacing(QSizePolicy::Label, QSizePolicy::Label, Qt::Horizontal);
    // A negative value means the style gives no spacing; 6 pixels is used instead.
    return value >= 0 ? value : 6;
}

int Label::imageSide() const
{
    return fontMetrics().height();
}

QRect Label::imageRect() const
{
    const int side = imageSide();
    // Centred vertically. For example, a height of 30 with side 16 puts the image at y 7.
    return QRect(0, (height() - side) / 2, side, side);
}

QRect Label::textRect() const
{
    const int left = imageSide() + spacing();
    // Clamped to zero width when the widget is narrower than the image plus the spacing.
    return QRect(left, 0, std::max(0, width() - left), height());
}

int Label::textWidth(const QString& text) const
{
    // Glyph advances add up to fractions of a pixel; the rounded integer width can fall short of the
    // text, which would then be cut at its own preferred size.
    return int(std::ceil(QFontMetricsF(font(), this).horizontalAdvance(text)));
}

QSize Label::sizeHint() const
{
    // Only the first line is shown.
    const QString line = m_text.section(QLatin1Char('\n'), 0, 0);
    return QSize(imageSide() + spacing() + textWidth(line), fontMetrics().height());
}

QSize Label::minimumSizeHint() const
{
    // Just enough width for the image and an ellipsis, so the text can shrink down to "…".
    return QSize(imageSide() + spacing() + textWidth(QStringLiteral("…")), fontMetrics().height());
}

void Label::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_icon.paint(&painter, imageRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    const QRect text = textRect();
    const QString line = m_text.section(QLatin1Char('\n'), 0, 0);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        QFontMetricsF(font(), this).elidedText(line, Qt::ElideRight, text.width()));
}

void Label::changeEvent(QEvent* event)
{
    // A font or style change alters the image side, the spacing and the text widths, so the size
    // hints are stale.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
    } else if (event->type() == QEvent::PaletteChange && m_image) {
        m_icon = m_image();
    }
    QWidget::changeEvent(event);
}
