#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The kind of value a keyword takes, and how a stored value converts to and from an editor's form.
class KeywordType {
public:
    // `enumeration` is the kind "enum" of the definitions (a reserved word here).
    enum class Kind { enumeration, multiEnum, integer, byteString, boolean, text, path, custom, character };

    KeywordType(Kind kind = Kind::text)
        : m_kind(kind)
    {
    }
    static KeywordType enumeration(const QStringList& values);
    static KeywordType multiEnum(const QStringList& values);
    static KeywordType integer(std::optional<qint64> min, std::optional<qint64> max);

    Kind kind() const { return m_kind; }
    // The allowed values of `enumeration` and `multiEnum`; empty for the other kinds.
    const QStringList& values() const { return m_values; }
    std::optional<qint64> min() const { return m_min; }
    std::optional<qint64> max() const { return m_max; }

    // Editor form to stored form: a checkbox's "1" becomes "yes" (anything else "no"); a character
    // keeps "none", "^" with the character after it, or its first character; every other kind
    // passes the text through.
    QString valueForString(const QString& string) const;
    // Stored form to editor form: "yes" becomes "1" (anything else "0"); others pass through.
    QString stringForValue(const QString& value) const;

    friend bool operator==(const KeywordType& a, const KeywordType& b)
    {
        return a.m_kind == b.m_kind && a.m_values == b.m_values && a.m_min == b.m_min && a.m_max == b.m_max;
    }

private:
    Kind m_kind;
    QStringList m_values;
    std::optional<qint64> m_min;
    std::optional<qint64> m_max;
};
