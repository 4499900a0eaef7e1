#pragma once

#include "Vaultine/KeyType.h"

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure messages for the values these tests compare.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << bytes.toHex().toStdString();
}

inline void PrintTo(const KeyType& type, std::ostream* out)
{
    *out << type.description().toStdString();
}
