#pragma once

#include <QByteArray>
#include <QString>

// Reads SSH wire fields one after another from a buffer of its own.
class OpenSSHDataReader {
public:
    explicit OpenSSHDataReader(const QByteArray& data);

    // The bytes not read yet; always starts at the next field.
    const QByteArray& remainingData() const { return m_remainingData; }

    // The next field's bytes; removes the length and the bytes. A field that does not fit in what
    // remains (fewer than four bytes, or a length larger than the rest) throws
    // VaultineError::invalidPublicKeyData and leaves the reader unchanged.
    QByteArray nextData();

    // The next field as UTF-8 text. Throws VaultineError::invalidPublicKeyData for a field that does
    // not fit, and for bytes that are not UTF-8 (that field is then consumed).
    QString nextString();

private:
    QByteArray m_remainingData;
};
