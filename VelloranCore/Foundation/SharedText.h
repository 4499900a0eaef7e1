#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

// A text in the buffer it shares with others (the line read, an entry's rendering): the buffer, the place of
// the text there and its size, in 16 bytes where a QString takes 24 and a std::optional of one 32. The
// records of a large file, of which there are tens of thousands, hold their texts so. It holds a reference
// to the buffer, which it gives back as it ends. No text (a default one) and the empty text are different
// values; neither holds a buffer.
class SharedText {
public:
    SharedText() = default;
    // Holds `text`, the null QString as the empty text. A text that starts too far into its buffer to say
    // where in 32 bits is copied into one of its own; a text is far shorter than 2^32 characters (the
    // reader's bound).
    explicit SharedText(const QString& text);
    SharedText(const SharedText& other);
    SharedText(SharedText&& other) noexcept;
    SharedText& operator=(SharedText other) noexcept;
    ~SharedText();

    bool isNull() const { return m_base == 0; }
    // Inline: indexes of many names compare them through it.
    QStringView view() const { return m_base ? QStringView(start(), m_size) : QStringView(); }
    // The text, sharing its buffer: the null QString for no text, else never null.
    QString text() const;
    // Keeps the same text without a buffer of its own beside `text` (see Utils::shareWithin).
    void shareWithin(const QString& text);

    friend bool operator==(const SharedText& a, const SharedText& b);

    // The buffer of a text that records share, and a text's place there in characters from the buffer's
    // start: a record holds these and its text's size, rather than a QString of 24 bytes.
    using Buffer = QTypedArrayData<char16_t>;
    struct Place {
        Buffer* buffer = nullptr;
        qsizetype offset = 0;
    };
    // The buffer `text` holds (it holds one: neither null nor a literal) and the text's place there, taking
    // over its reference to the buffer: the caller gives it back as it drops the buffer.
    static Place takeBuffer(QString&& text);
    // The text of `size` characters at `offset` in `buffer`, sharing the buffer: it takes a reference of its
    // own.
    static QString textAt(Buffer* buffer, qsizetype offset, qsizetype size);

private:
    // A text without a buffer (a literal, or the empty text) is marked in the lowest bit of `m_base`, which
    // then holds the text itself: a buffer is aligned, a text of UTF-16 units is at an even address.
    static constexpr std::uintptr_t rawBit = 1;

    const char16_t* start() const
    {
        if (m_base & rawBit) {
            return reinterpret_cast<const char16_t*>(m_base & ~rawBit);
        }
        return Buffer::dataStart(reinterpret_cast<Buffer*>(m_base), alignof(Buffer::AlignmentDummy)) + m_offset;
    }

    // The buffer, else the text with its mark; 0 for no text.
    std::uintptr_t m_base = 0;
    // Characters from the buffer's start to the text (0 for a text without a buffer).
    quint32 m_offset = 0;
    quint32 m_size = 0;
};
