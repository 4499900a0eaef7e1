/*
 * Holds a key's text as one tagged pointer: keyword spellings from Keyword::spelling are shared
 * and never freed, while any other text is a heap copy marked by the low bit, which the copy
 * constructor duplicates and the destructor deletes.
 */
#include "KeyText.h"

#include "Keyword.h"

namespace {

std::uintptr_t bitsOf(const QString* text, bool owned)
{
    return reinterpret_cast<std::uintptr_t>(text) | (owned ? 1 : 0);
}

} // namespace

KeyText::KeyText(const QString& text)
{
    if (text.isEmpty()) {
        // The empty text keeps m_bits at 0, which text() reads as the shared empty string.
        return;
    }
    const QString* spelling = Keyword::spelling(text);
    m_bits = spelling ? bitsOf(spelling, false) : bitsOf(new QString(text), true);
}

KeyText::KeyText(const KeyText& other)
    : m_bits(other.owned() ? bitsOf(new QString(other.text()), true) : other.m_bits)
{
}

KeyText& KeyText::operator=(const KeyText& other)
{
    if (this != &other) {
        KeyText copy(other);
        // The temporary leaves holding the old bits, so its destructor frees whatever this held.
        std::swap(m_bits, copy.m_bits);
    }
    return *this;
}

KeyText::~KeyText()
{
    if (owned()) {
        delete pointer();
    }
}

const QString& KeyText::text() const
{
    static const QString none;
    return m_bits ? *pointer() : none;
}
