/*
 * Builds Socket::Error values and their text. The what() string is fixed at construction from
 * description(), so later changes to the error do not show in it.
 */
#include "Socket.h"

// m_what is declared after m_code and m_reason, so description() already sees both here.
Socket::Error::Error(int32_t code, std::optional<QString> reason)
    : m_code(code)
    , m_reason(std::move(reason))
    , m_what(description().toUtf8())
{
}

Socket::Error::Error(const SSLError& error)
    : Error(error.errCode(), error.description())
{
}

Socket::Error Socket::Error::bufferTooSmall(int32_t bufferSizeNeeded)
{
    Error error(
        SOCKET_ERR_RECV_BUFFER_TOO_SMALL, QStringLiteral("Socket has an invalid buffer, the size is too small"));
    // Set after construction, so the size needed is not part of the what() text.
    error.m_bufferSizeNeeded = bufferSizeNeeded;
    return error;
}

QString Socket::Error::description() const
{
    // The hexadecimal form keeps the sign: -9998 is "0x-270E", not its two's complement.
    const qint64 code = m_code;
    const QString hex
        = (code < 0 ? QStringLiteral("-") : QString()) + QString::number(code < 0 ? -code : code, 16).toUpper();
    const QString reason = m_reason ? *m_reason : QStringLiteral("Reason: Unavailable");
    return QStringLiteral("Error code: %1(0x%2), %3").arg(QString::number(m_code), hex, reason);
}
