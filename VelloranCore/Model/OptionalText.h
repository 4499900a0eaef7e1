#pragma once

#include "VelloranCore/Foundation/SharedText.h"

#include <QString>

#include <optional>

// A text that may be missing, in the 16 bytes of a shared text rather than a QString's 24 or a std::optional
// of one's 32. The model's objects, of which a large file has tens of thousands, hold their optional texts
// so. None and the empty text are different values.
class OptionalText {
public:
    OptionalText() = default;
    explicit OptionalText(const std::optional<QString>& text);

    bool has_value() const { return !m_text.isNull(); }
    std::optional<QString> value() const;
    // Keeps the same text without a buffer of its own beside `text` (see Utils::shareWithin).
    void shareWithin(const QString& text) { m_text.shareWithin(text); }

    friend bool operator==(const OptionalText& a, const OptionalText& b) = default;

private:
    SharedText m_text;
};
