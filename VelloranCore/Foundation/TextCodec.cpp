#include "VelloranCore/Foundation/TextCodec.h"

#include <algorithm>

namespace {

constexpr char16_t escapeBase = 0xDC00;

// Length of the valid UTF-8 sequence starting at `p` (at most `left` bytes), or 0 when invalid.
int validSequenceLength(const unsigned char* p, qsizetype left)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    char32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (left < length) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

namespace TextCodec {

QString decode(QByteArrayView bytes, bool* invalid)
{
    QString text;
    appendDecoded(text, bytes, invalid);
    return text;
}

void appendDecoded(QString& text, QByteArrayView bytes, bool* invalid)
{
    if (invalid) {
        *invalid = false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype asciiEnd = 0;
    while (asciiEnd < size && data[asciiEnd] < 0x80) {
        ++asciiEnd;
    }
    // Decoded here rather than by QString::fromUtf8, which also drops a byte-order mark.
    // At most a character per byte; a text appended to again and again grows by doubling.
    if (text.capacity() - text.size() < size) {
        text.reserve(std::max(text.size() + size, 2 * text.capacity()));
    }
    text.append(QLatin1StringView(bytes.data(), asciiEnd));
    qsizetype i = asciiEnd;
    while (i < size) {
        const int length = validSequenceLength(data + i, size - i);
        if (length == 0) {
            text += QChar(char16_t(escapeBase + data[i]));
            if (invalid) {
                *invalid = true;
            }
            ++i;
            continue;
        }
        char32_t code = length == 1 ? data[i] : data[i] & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (data[i + k] & 0x3F);
        }
        if (code >= 0x10000) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(char16_t(code));
        }
        i += length;
    }
}

QByteArray encode(const QString& text)
{
    QByteArray out;
    // Room for the text's length, which its UTF-8 is at least (and is, for ASCII).
    out.reserve(text.size());
    appendEncoded(out, text);
    return out;
}

void appendEncoded(QByteArray& out, QStringView text)
{
    // Converted a run at a time: one conversion of the whole text would take room for three bytes per
    // character.
    constexpr qsizetype runLength = 16384;
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype start = 0;
    const auto convertUpTo = [&](qsizetype end) {
        while (start < end) {
            qsizetype stop = std::min(end, start + runLength);
            // A surrogate pair stays in one run.
            if (stop < end && QChar::isHighSurrogate(data[stop - 1])) {
                --stop;
            }
            out += QStringView(data + start, stop - start).toUtf8();
            start = stop;
        }
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        const bool escaped
            = c >= escapeBase + 0x80 && c <= escapeBase + 0xFF && !(i > 0 && QChar::isHighSurrogate(data[i - 1]));
        if (escaped) {
            convertUpTo(i);
            out += char(c - escapeBase);
            start = i + 1;
        }
    }
    convertUpTo(size);
}

} // namespace TextCodec
