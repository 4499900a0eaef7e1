#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <optional>

class QPainter;

// The images of entry icons. Each of the built-in names is a glyph of the Fork Awesome font or, for
// the names the font has no fitting glyph for, a tile with the name's initials. Names are looked up
// in the table only: a name from a file never becomes a path.
namespace EntryIcons {

// The glyph of a name; none for a tile name and for names outside the table.
std::optional<char32_t> glyph(const QString& name);
// Whether the name is one of the built-in icons.
bool isKnown(const QString& name);
// One or two letters for a tile: the first letters of the first and last word ("free-bsd" gives
// "FB"), or the first two letters of a single word ("Ub").
QString initials(const QString& name);

// The icon font, loaded once from the installed file (or found through fontconfig); whether it is
// there. Without it every name draws its tile.
bool fontAvailable();
QFont font(qreal pixelSize);

// Draws the name's image into the square in the colour (the accent colour in the picker).
void paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color);
// The image of a built-in name, drawn at any size; a null icon for other names.
QIcon icon(const QString& name, const QColor& color = {});
// What an entry shows: its icon, or the placeholder photo when it has none, when the name ends in
// "==" or when the name is not a built-in one.
QIcon entryIcon(const std::optional<QString>& name, const QColor& color = {});

} // namespace EntryIcons
