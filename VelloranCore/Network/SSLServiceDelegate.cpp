/*
 * Builds the security layer's error and keeps its description as UTF-8 for what(); success and
 * retry get fixed texts, failures their reason.
 */
#include "SSLServiceDelegate.h"

SSLError::SSLError(Kind kind, int32_t code, const QString& reason)
    : m_kind(kind)
    , m_code(code)
    , m_reason(reason)
    , m_what(description().toUtf8())
{
}

QString SSLError::description() const
{
    switch (m_kind) {
    case Kind::success:
        return QStringLiteral("Success");
    case Kind::retryNeeded:
        return QStringLiteral("Retry operation");
    case Kind::fail:
        break;
    }
    return m_reason;
}
