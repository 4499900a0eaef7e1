#include "KnownHosts/KnownHostsSearch.h"

#include "VelloranCore/Files/KnownHostsFile.h"

#include <QRegularExpression>

KnownHostsSearch::KnownHostsSearch(const QString& text)
    : m_text(rewritten(text))
    , m_folded(folded(m_text))
    , m_query(m_text)
{
}

QString KnownHostsSearch::rewritten(const QString& text)
{
    static const QRegularExpression hostAndPort(QStringLiteral("^([^:\\[\\]]+):([0-9]+)$"));
    const QRegularExpressionMatch match = hostAndPort.match(text);
    if (!match.hasMatch()) {
        return text;
    }
    return QLatin1Char('[') + match.captured(1) + QStringLiteral("]:") + match.captured(2);
}

QString KnownHostsSearch::folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            result.append(c);
        }
    }
    return result.toCaseFolded();
}

bool KnownHostsSearch::matches(const KnownHost& host, const QString& foldedHostNames) const
{
    if (m_text.isEmpty()) {
        return true;
    }
    if (!host.hashed()) {
        return foldedHostNames.contains(m_folded);
    }
    if (!host.comment()) {
        // The core keeps the keyed hash state of each line, so a keystroke costs one HMAC per line.
        return host.matches(m_query);
    }
    // A commented-out line never matches for ssh, but the editor still finds it by its name. A line
    // without salt or hash finds nothing: two absent values are no match.
    if (!host.hashSalt() || !host.hashEncoded()) {
        return false;
    }
    const std::optional<QString> encoded = KnownHostsFile::encode(m_text, *host.hashSalt());
    return encoded && *encoded == *host.hashEncoded();
}
