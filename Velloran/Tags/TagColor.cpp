/*
 * Turns tag colour texts of "#" and hexadecimal pairs into colours: fromHex reads each channel
 * from a pair of digits, and orClear falls back to transparent.
 */
#include "Tags/TagColor.h"

namespace TagColor {

std::optional<QColor> fromHex(const QString& text)
{
    const QString digits = text.startsWith(u'#') ? text.mid(1) : text;
    if (digits.size() < 6) {
        return std::nullopt;
    }
    const auto component = [&digits](int pair) {
        int value = 0;
        for (const QChar c : digits.mid(pair * 2, 2)) {
            // A digit's position in this string is its value, so "ff" gives 15 * 16 + 15 = 255 and
            // "#ff8000" gives red 255, green 128, blue 0.
            const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
            if (digit < 0) {
                return 0;
            }
            value = value * 16 + digit;
        }
        return value;
    };
    const int alpha = digits.size() == 8 ? component(3) : 255;
    return QColor(component(0), component(1), component(2), alpha);
}

QColor orClear(const QString& text)
{
    return fromHex(text).value_or(QColor(Qt::transparent));
}

} // namespace TagColor
