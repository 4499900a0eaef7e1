#include "KnownHost.h"

#include "KnownHostHash.h"

#include <atomic>

namespace {

const QString hashedPrefix = QStringLiteral("|1|");
const QString certAuthorityMarker = QStringLiteral("@cert-authority");
const QString revokedMarker = QStringLiteral("@revoked");
// Salts and hashes of hashed names are SHA-1 sized; ssh skips an entry whose salt has another length.
constexpr qsizetype sha1Length = 20;

bool isFieldSeparator(QChar c)
{
    return c == u' ' || c == u'\t';
}

QList<QStringView> fields(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || isFieldSeparator(text.at(i));
        if (separator && start >= 0) {
            result.append(text.mid(start, i - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    return result;
}

// ssh's pattern match: "*" matches any run of characters, "?" any one character.
bool matchPattern(QStringView string, QStringView pattern)
{
    while (true) {
        if (pattern.isEmpty()) {
            return string.isEmpty();
        }
        if (pattern.front() == u'*') {
            while (!pattern.isEmpty() && pattern.front() == u'*') {
                pattern = pattern.mid(1);
            }
            if (pattern.isEmpty()) {
                return true;
            }
            for (qsizetype i = 0; i <= string.size(); ++i) {
                if ((pattern.front() == u'?' || (i < string.size() && string.at(i) == pattern.front()))
                    && matchPattern(string.mid(i), pattern)) {
                    return true;
                }
            }
            return false;
        }
        if (string.isEmpty() || (pattern.front() != u'?' && pattern.front() != string.front())) {
            return false;
        }
        string = string.mid(1);
        pattern = pattern.mid(1);
    }
}

std::atomic<qint64> lastOrder { -1 };

} // namespace

struct KnownHost::HashCache {
    QString salt;
    QString encoded;
    std::optional<QByteArray> hash;
    std::unique_ptr<KnownHostHasher> hasher;
};

const Entity& KnownHost::staticEntity()
{
    static const Entity entity("KnownHost");
    return entity;
}

qint64 KnownHost::nextOrder()
{
    return ++lastOrder;
}

void KnownHost::awakeFromInsert()
{
    StoreObject::awakeFromInsert();
    m_order = nextOrder();
}

std::optional<KnownHost::Line> KnownHost::parse(QStringView text)
{
    Line line;
    QStringView trimmed = text.trimmed();
    if (trimmed.startsWith(u'#')) {
        line.comment = true;
        trimmed = trimmed.mid(1).trimmed();
    }
    const QList<QStringView> pieces = fields(trimmed);
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    qsizetype position = 0;
    if (pieces.first().startsWith(u'@')) {
        const QStringView marker = pieces.first();
        if (marker == revokedMarker) {
            line.revoked = true;
        } else if (marker == certAuthorityMarker) {
            line.certAuthority = true;
        } else {
            line.marker = marker.toString();
        }
        ++position;
    }
    if (pieces.size() < position + 3) {
        return std::nullopt;
    }
    line.hostNames = pieces.at(position).toString();
    line.keyType = pieces.at(position + 1).toString();
    line.encodedKey = pieces.at(position + 2).toString();
    if (pieces.size() > position + 3) {
        QStringList words;
        for (qsizetype i = position + 3; i < pieces.size(); ++i) {
            words.append(pieces.at(i).toString());
        }
        line.keyComment = words.join(u' ');
    }
    return line;
}

void KnownHost::assign(const Line& line)
{
    setComment(line.comment);
    setCertAuthority(line.certAuthority);
    setRevoked(line.revoked);
    setMarker(line.marker);
    setHostNames(line.hostNames);
    setKeyType(line.keyType);
    setEncodedKey(line.encodedKey);
    setKeyComment(line.keyComment);
    if (line.hostNames.startsWith(hashedPrefix)) {
        const QStringList parts = line.hostNames.split(u'|', Qt::SkipEmptyParts);
        if (parts.size() == 3) {
            setHashed(true);
            setHashSalt(parts.at(1));
            setHashEncoded(parts.at(2));
        }
    }
}

QString KnownHost::lineText() const
{
    QString text;
    if (m_comment) {
        text += u"# ";
    }
    if (m_certAuthority) {
        text += certAuthorityMarker + u' ';
    } else if (m_revoked) {
        text += revokedMarker + u' ';
    } else if (m_marker) {
        text += *m_marker + u' ';
    }
    text += m_hostNames + u' ' + m_keyType + u' ' + m_encodedKey;
    if (m_keyComment) {
        text += u' ' + *m_keyComment;
    }
    return text;
}

QString KnownHost::key() const
{
    return m_keyComment ? m_encodedKey + u' ' + *m_keyComment : m_encodedKey;
}

QList<KnownHost::HostWithPort> KnownHost::hostsWithPort() const
{
    QList<HostWithPort> result;
    // A line with an unknown marker is ignored by ssh, like the marked lines.
    if (m_revoked || m_certAuthority || m_marker || m_hashed) {
        return result;
    }
    QString names = m_hostNames;
    if (names.startsWith(hashedPrefix)) {
        names.remove(0, hashedPrefix.size());
    }
    for (const QString& piece : names.split(u',')) {
        const qsizetype close = piece.indexOf(u']');
        if (piece.startsWith(u'[') && piece.contains(u"]:")) {
            HostWithPort pair { piece.mid(1, close - 1), std::nullopt };
            bool ok = false;
            const int port = piece.mid(close + 2).toInt(&ok);
            if (ok && !piece.mid(close + 2).isEmpty() && piece.at(close + 2).isDigit()) {
                pair.port = port;
            }
            result.append(pair);
        } else {
            result.append({ piece, std::nullopt });
        }
    }
    return result;
}

QStringList KnownHost::keyPathsForValuesAffectingLineIcon()
{
    return { QStringLiteral("comment"), QStringLiteral("certAuthority"), QStringLiteral("revoked") };
}

KnownHost::Query::Query(const QString& host)
    : lowered(host.toLower())
    , utf8(host.toUtf8())
{
}

bool KnownHost::matches(const Query& query) const
{
    if (m_comment || m_marker) {
        return false;
    }
    if (m_hashed) {
        static const QString none;
        const QString& salt = m_hashSalt ? *m_hashSalt : none;
        const QString& encoded = m_hashEncoded ? *m_hashEncoded : none;
        if (!m_hashCache || m_hashCache->salt != salt || m_hashCache->encoded != encoded) {
            auto cache = std::make_shared<HashCache>();
            cache->salt = salt;
            cache->encoded = encoded;
            const auto key = decodeStrictBase64(salt);
            const auto hash = decodeStrictBase64(encoded);
            if (key && hash && key->size() == sha1Length && hash->size() == sha1Length) {
                cache->hash = *hash;
                cache->hasher = std::make_unique<KnownHostHasher>(*key);
            }
            m_hashCache = std::move(cache);
        }
        return m_hashCache->hasher && m_hashCache->hasher->matches(query.utf8, *m_hashCache->hash);
    }
    bool found = false;
    for (const QString& piece : m_hostNames.split(u',')) {
        const bool negated = piece.startsWith(u'!');
        const QString pattern = (negated ? piece.mid(1) : piece).toLower();
        if (matchPattern(query.lowered, pattern)) {
            if (negated) {
                return false;
            }
            found = true;
        }
    }
    return found;
}
