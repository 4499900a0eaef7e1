#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Tag colours are texts: "#" and six hexadecimal digits (eight with alpha). These turn them into
// colours for drawing.
namespace TagColor {

// Drops one leading "#"; fewer than six characters left give no colour. Red, green and blue come
// from the first three pairs (a pair that is not hexadecimal counts as 0), alpha from the fourth
// pair when exactly eight characters are left.
std::optional<QColor> fromHex(const QString& text);
// The colour of the text, or transparent when it gives none: a tag without a colour draws only its
// outline.
QColor orClear(const QString& text);

} // namespace TagColor
