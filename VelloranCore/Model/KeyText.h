#pragma once

#include <QString>

#include <cstdint>

// An option's key as written in the file, in 8 bytes rather than a QString's 24: nearly every key is
// spelt as a keyword's case name or its lower-case form, and points to the keyword's own text
// (Keyword::spelling); any other is held in a QString of its own. Compares as its text.
class KeyText {
public:
    KeyText() = default;
    explicit KeyText(const QString& text);
    KeyText(const KeyText& other);
    KeyText& operator=(const KeyText& other);
    ~KeyText();

    const QString& text() const;

    friend bool operator==(const KeyText& a, const KeyText& b) { return a.text() == b.text(); }

private:
    // A text of its own is marked in the lowest bit, which the alignment of a QString leaves free.
    static constexpr std::uintptr_t ownedBit = 1;
    bool owned() const { return m_bits & ownedBit; }
    const QString* pointer() const { return reinterpret_cast<const QString*>(m_bits & ~ownedBit); }

    // None: the empty text.
    std::uintptr_t m_bits = 0;
};
