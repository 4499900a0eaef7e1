#pragma once

#include <QByteArray>
#include <QString>

// Turns the bytes of a configuration file into text and back without losing a byte. Valid UTF-8
// decodes as usual; every byte that is not part of a valid UTF-8 sequence becomes the lone low
// surrogate U+DC00 + byte, which no valid text contains, and `encode` turns it back into that byte.
// So a file with stray Latin-1 bytes or binary garbage is written back exactly as it was read, while
// `QString::fromUtf8` would have replaced those bytes by U+FFFD for good.
namespace TextCodec {

// Decodes `bytes`; `invalid` (when given) is set to true when at least one byte was escaped.
QString decode(QByteArrayView bytes, bool* invalid = nullptr);

// Appends what `decode` makes of `bytes` to `text`, without a copy of its own.
void appendDecoded(QString& text, QByteArrayView bytes, bool* invalid = nullptr);

// Encodes text made by `decode` (or any other text) as UTF-8, escaped bytes restored.
QByteArray encode(const QString& text);

// Appends what `encode` makes of `text` to `out`. A text cut into parts is encoded part by part as it
// is whole, where no part ends between the two halves of a surrogate pair.
void appendEncoded(QByteArray& out, QStringView text);

} // namespace TextCodec
