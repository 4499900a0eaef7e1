/*
 * Reads SSH wire fields by taking each one off the front of its own copy of the data; nextString
 * decodes the bytes that nextData returns.
 */
#include "OpenSSHDataReader.h"

#include "Vaultine/OpenSSHData.h"
#include "Vaultine/VaultineError.h"

#include <QStringDecoder>

#include <cstdint>

OpenSSHDataReader::OpenSSHDataReader(const QByteArray& data)
    : m_remainingData(data)
{
}

QByteArray OpenSSHDataReader::nextData()
{
    constexpr qsizetype lengthWidth = byteWidth<std::uint32_t>();
    if (m_remainingData.size() < lengthWidth) {
        throw VaultineError::invalidPublicKeyData();
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_remainingData.constData());
    const std::uint32_t length = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16)
        | (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
    // Compared in 64 bits: a length near 2^32 must not wrap around.
    if (static_cast<quint64>(length) > static_cast<quint64>(m_remainingData.size() - lengthWidth)) {
        throw VaultineError::invalidPublicKeyData();
    }
    // A zero length gives an empty field and removes only the four length bytes.
    QByteArray field = m_remainingData.mid(lengthWidth, length);
    m_remainingData.remove(0, lengthWidth + length);
    return field;
}

QString OpenSSHDataReader::nextString()
{
    const QByteArray field = nextData();
    // ConvertInitialBom keeps a leading byte-order mark in the text instead of dropping it, so the
    // text matches the field's bytes; Stateless lets the one call decode the whole field.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(field);
    if (decoder.hasError()) {
        throw VaultineError::invalidPublicKeyData();
    }
    return text;
}
