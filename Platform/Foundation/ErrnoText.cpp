/*
 * Converts an errno value to strerror's text, decoded from the local encoding.
 */
#include "Platform/Foundation/ErrnoText.h"

#include <cstring>

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
