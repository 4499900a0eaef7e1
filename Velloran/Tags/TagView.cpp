/*
 * Draws a tag chip through one static paint function, used by the widget and by list delegates
 * alike. labelFont shrinks the base font, and preferredWidth measures with that same shrunk font,
 * so a chip given its preferred width shows the whole label. The widget centres a 16-point chip in
 * its height.
 */
#include "Tags/TagView.h"

#include "Components/PlainText.h"
#include "Tags/TagIconView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
// Gap between the mark and the label.
constexpr int spacing = 4;
// Room kept after the label inside the capsule.
constexpr int trailingPadding = 8;
constexpr int chipHeight = 16;
} // namespace

TagView::TagView(const QString& label, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_color(color)
{
    setToolTip(PlainText::toolTip(label));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TagView::setColor(const QColor& color)
{
    if (m_color != color) {
        m_color = color;
        update();
    }
}

QFont TagView::labelFont(const QFont& base)
{
    QFont font = base;
    // Point sizes shrink to 85%. Pixel sizes shrink to 85% but stay at least 8, so 13 pixels gives
    // 11. A font with neither size is left unchanged.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 0.85);
    } else if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(8, font.pixelSize() * 85 / 100));
    }
    return font;
}

int TagView::preferredWidth(const QString& label, const QFont& font, int height)
{
    // One point of slack: the advance is fractional, the eliding width is not.
    return height + spacing + QFontMetrics(labelFont(font)).horizontalAdvance(label) + 1 + trailingPadding;
}

void TagView::paint(QPainter* painter, const QRectF& rect, const QString& label, const QColor& color,
    const QPalette& palette, const QFont& font)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    // Clipping to the capsule keeps the square mark's corners and the text inside the rounded
    // ends.
    painter->setClipPath(capsule);
    QColor tint = color;
    // The tint is a quarter of the colour's own alpha, so a transparent tag colour leaves the
    // capsule untinted.
    tint.setAlphaF(tint.alphaF() * 0.25);
    painter->fillPath(capsule, tint);
    // The mark is a square as tall as the chip at its left end.
    const QRectF mark(rect.left(), rect.top(), rect.height(), rect.height());
    TagIconView::paint(painter, mark, color, TagIconView::ringColor(palette));
    const QFont small = labelFont(font);
    painter->setFont(small);
    painter->setPen(palette.color(QPalette::WindowText));
    // The label gets what is left between the mark plus spacing and the trailing padding.
    const QRectF text(
        mark.right() + spacing, rect.top(), rect.right() - trailingPadding - mark.right() - spacing, rect.height());
    const QString shown = QFontMetrics(small).elidedText(label, Qt::ElideRight, static_cast<int>(text.width()));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

QSize TagView::sizeHint() const
{
    return { preferredWidth(m_label, font(), chipHeight), chipHeight };
}

QSize TagView::minimumSizeHint() const
{
    // At this width no room is left for the label, which is elided away and leaves only the mark.
    return { chipHeight + spacing + trailingPadding, chipHeight };
}

void TagView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The chip is 16 points high whatever the widget's height, centred vertically.
    const QRectF area(0, (height() - chipHeight) / 2.0, width(), chipHeight);
    paint(&painter, area, m_label, m_color, palette(), font());
}
