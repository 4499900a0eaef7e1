/*
 * Draws a checkable tool button through the current style. Before drawing, a checked button's
 * button and button-text colours are swapped for the palette's highlight and highlighted-text
 * colours.
 */
#include "Components/SegmentButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

SegmentButton::SegmentButton(const QString& text, QWidget* parent)
    : QToolButton(parent)
{
    setText(text);
    setCheckable(true);
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (isChecked()) {
        // A disabled checked segment takes the disabled highlight colours, so it still reads as
        // chosen, only dimmed.
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        option.palette.setColor(QPalette::Button, palette().color(group, QPalette::Highlight));
        option.palette.setColor(QPalette::ButtonText, palette().color(group, QPalette::HighlightedText));
    }
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
