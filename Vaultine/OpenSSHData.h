#pragma once

#include <QByteArray>

#include <concepts>

// Writing SSH wire fields: a 32-bit big-endian length followed by that many bytes.

// A new buffer holding the length of data and then its bytes. A field holds at most 2^32 - 1 bytes;
// longer data stops the program (no caller builds one).
QByteArray dataWithLength(const QByteArray& data);

// Appends the field of data (as dataWithLength builds it) to buffer.
void appendWithLength(QByteArray& buffer, const QByteArray& data);

// The size in bytes of an integer type: 4 for std::uint32_t, 1 for std::uint8_t.
template <std::integral T> constexpr int byteWidth()
{
    return static_cast<int>(sizeof(T));
}
