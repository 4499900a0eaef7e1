/*
 * Builds SSH wire fields: dataWithLength wraps appendWithLength around an empty buffer, which
 * writes the length and then the bytes.
 */
#include "OpenSSHData.h"

#include <QtGlobal>

#include <cstdint>
#include <limits>

QByteArray dataWithLength(const QByteArray& data)
{
    QByteArray field;
    appendWithLength(field, data);
    return field;
}

void appendWithLength(QByteArray& buffer, const QByteArray& data)
{
    if (static_cast<quint64>(data.size()) > std::numeric_limits<std::uint32_t>::max()) {
        qFatal("A wire field cannot hold %lld bytes", static_cast<long long>(data.size()));
    }
    const auto length = static_cast<std::uint32_t>(data.size());
    buffer.reserve(buffer.size() + byteWidth<std::uint32_t>() + data.size());
    // Big-endian, most significant byte first: a length of 300 is written as 00 00 01 2C.
    buffer.append(static_cast<char>((length >> 24) & 0xff));
    buffer.append(static_cast<char>((length >> 16) & 0xff));
    buffer.append(static_cast<char>((length >> 8) & 0xff));
    buffer.append(static_cast<char>(length & 0xff));
    buffer.append(data);
}
