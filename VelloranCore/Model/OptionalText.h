#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A text that may be missing, in 16 bytes rather than a QString's 24 or a std::optional of one's 32: the
// buffer it shares, the place of its text there and its size. The model's objects, of which a large file
// has tens of thousands, hold their optional texts so. None and the empty text are different values.
class OptionalText {
public:
    OptionalText() = default;
    explicit OptionalText(const std::optional<QString>& text);
    OptionalText(const OptionalText& other);
    OptionalText& operator=(const OptionalText& other);
    ~OptionalText();

    bool has_value() const { return m_size != none; }
    std::optional<QString> value() const;
    // Keeps the same text without a buffer of its own beside `text` (see Utils::shareWithin).
    void shareWithin(const QString& text);

    friend bool operator==(const OptionalText& a, const OptionalText& b);

private:
    // A text without a buffer (a literal, or the empty text) is marked in the lowest bit of `m_base`,
    // which then holds the text itself: a buffer is aligned, a text of UTF-16 units is at an even address.
    static constexpr std::uintptr_t rawBit = 1;
    static constexpr quint32 none = 0xffffffff;

    QString text() const;
    void assign(const QString& text);
    void release();

    // The buffer, else the text with its mark; 0 with the size `none` for no text.
    std::uintptr_t m_base = 0;
    // Bytes from the buffer's start to the text (0 for a text without a buffer).
    quint32 m_offset = 0;
    quint32 m_size = none;
};
