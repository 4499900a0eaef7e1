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
    case Kind::character:
        // An empty text stays empty; a character outside the basic plane keeps both halves.
        if (string.isEmpty()) {
            return string;
        }
        return string.left(string.at(0).isHighSurrogate() && string.size() > 1 ? 2 : 1);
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
