/*
 * Builds KeywordType values for the kinds that carry choices or bounds, and converts between
 * stored values and editor text, changing only booleans and single characters.
 */
#include "KeywordType.h"

KeywordType KeywordType::enumeration(const QStringList& values)
{
    KeywordType type(Kind::enumeration);
    type.m_values = values;
    return type;
}

KeywordType KeywordType::multiEnum(const QStringList& values)
{
    KeywordType type(Kind::multiEnum);
    type.m_values = values;
    return type;
}

KeywordType KeywordType::integer(std::optional<qint64> min, std::optional<qint64> max)
{
    KeywordType type(Kind::integer);
    type.m_min = min;
    type.m_max = max;
    return type;
}

QString KeywordType::valueForString(const QString& string) const
{
    switch (m_kind) {
    case Kind::boolean:
        return string == u"1" ? QStringLiteral("yes") : QStringLiteral("no");
    case Kind::character: {
        // ssh takes one character, "^" and a character (a control key), or "none"; other text keeps
        // its first character. A character outside the basic plane keeps both halves.
        if (string.isEmpty() || string == u"none") {
            return string;
        }
        // A high surrogate followed by another unit counts as one character of two units; a lone
        // surrogate at the end counts as one.
        const auto characterLength
            = [&](qsizetype at) { return string.at(at).isHighSurrogate() && string.size() > at + 1 ? 2 : 1; };
        // "^Ab" becomes "^A" and "xyz" becomes "x". A lone "^" has size 1, so it skips this branch
        // and is kept whole as its own first character.
        if (string.at(0) == u'^' && string.size() > 1) {
            return string.left(1 + characterLength(1));
        }
        return string.left(characterLength(0));
    }
    default:
        return string;
    }
}

QString KeywordType::stringForValue(const QString& value) const
{
    if (m_kind == Kind::boolean) {
        return value == u"yes" ? QStringLiteral("1") : QStringLiteral("0");
    }
    return value;
}
