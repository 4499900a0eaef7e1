#pragma once

#include "VelloranCore/Foundation/Utils.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

// A text that may be missing, in the room of one QString rather than of a std::optional of one: a null
// string stands for none, and a text that is there but empty is held as a non-null empty string. The
// model's objects, of which a large file has tens of thousands, hold their optional texts so.
class OptionalText {
public:
    OptionalText() = default;
    explicit OptionalText(const std::optional<QString>& text)
        : m_text(!text           ? QString()
                : text->isNull() ? QString(QLatin1StringView(""))
                                 : *text)
    {
    }

    bool has_value() const { return !m_text.isNull(); }
    std::optional<QString> value() const { return has_value() ? std::optional(m_text) : std::nullopt; }
    // Keeps the same text without a buffer of its own beside `text` (see Utils::shareWithin).
    void shareWithin(const QString& text) { Utils::shareWithin(m_text, text); }

    // None and the empty text are different values, unlike two QStrings that are null and empty.
    friend bool operator==(const OptionalText& a, const OptionalText& b)
    {
        return a.m_text.isNull() == b.m_text.isNull() && a.m_text == b.m_text;
    }

private:
    QString m_text;
};
