/*
 * Draws the status dots as icons and records on each QAction, as dynamic properties, which dot and
 * which state it shows, so that image() and state() can read them back. setState turns a state
 * into a dot and goes through setImage, which skips rebuilding the icon when the item already
 * shows that dot. Each icon holds a 1x and a 2x pixmap, so a high-density screen picks the sharper
 * one.
 */
#include "ShellServices/StatusImage.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr const char* imageProperty = "statusImage";
constexpr const char* stateProperty = "itemState";

QColor colour(StatusImage::Name name)
{
    switch (name) {
    case StatusImage::Name::available:
        return QColor(0x34, 0xc7, 0x59);
    case StatusImage::Name::unavailable:
        return QColor(0xff, 0x3b, 0x30);
    case StatusImage::Name::none:
        break;
    }
    // Name::none, and any value outside the enum, falls through to this fallback colour.
    return QColor(0x8e, 0x8e, 0x93);
}

QPixmap dot(StatusImage::Name name, qreal ratio)
{
    const int side = 16;
    // The pixmap has 16 × ratio device pixels but, with the ratio set, paints in 16-unit logical
    // coordinates: ratio 2 gives 32 × 32 pixels.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = colour(name);
    painter.setPen(QPen(fill.darker(125), 0.75));
    painter.setBrush(fill);
    // A 9-unit circle from 3.5 to 12.5 is centred at 8,8 inside the 16-unit square.
    painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    return pixmap;
}

} // namespace

namespace StatusImage {

QIcon icon(Name name)
{
    QIcon result;
    result.addPixmap(dot(name, 1));
    result.addPixmap(dot(name, 2));
    return result;
}

void setImage(QAction* item, Name name)
{
    if (!item) {
        return;
    }
    const QVariant current = item->property(imageProperty);
    // An unset property reads as an invalid QVariant, so the first call always sets the icon.
    if (current.isValid() && current.toInt() == int(name)) {
        return;
    }
    item->setProperty(imageProperty, int(name));
    item->setIcon(icon(name));
}

std::optional<Name> image(const QAction* item)
{
    const QVariant value = item ? item->property(imageProperty) : QVariant();
    // setImage stores the enum as an int, so the int is cast back here.
    return value.isValid() ? std::optional(Name(value.toInt())) : std::nullopt;
}

void setState(QAction* item, State state)
{
    if (!item) {
        return;
    }
    item->setProperty(stateProperty, int(state));
    switch (state) {
    case State::mixed:
        setImage(item, Name::none);
        break;
    case State::on:
        setImage(item, Name::available);
        break;
    case State::off:
        setImage(item, Name::unavailable);
        break;
    }
}

State state(const QAction* item)
{
    const QVariant value = item ? item->property(stateProperty) : QVariant();
    return value.isValid() ? State(value.toInt()) : State::off;
}

} // namespace StatusImage
