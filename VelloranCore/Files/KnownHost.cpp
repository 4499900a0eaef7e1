#include "KnownHost.h"

#include "KnownHostHash.h"

#include <algorithm>
#include <atomic>

namespace {

const QString hashedPrefix = QStringLiteral("|1|");
const QString certAuthorityMarker = QStringLiteral("@cert-authority");
const QString revokedMarker = QStringLiteral("@revoked");
// Salts and hashes of hashed names are SHA-1 sized; ssh skips an entry whose salt has another length.
constexpr qsizetype sha1Length = 20;
// ssh gives up on a host field with a pattern this long or longer and matches nothing.
constexpr qsizetype maxPatternLength = 1023;

// The key types OpenSSH 9.2 reads from a known_hosts line: full names exactly, the short names of plain
// keys in any case. A line with any other type is skipped by ssh.
const QStringList keyTypeNames = {
    QStringLiteral("ssh-ed25519"),
    QStringLiteral("ssh-ed25519-cert-v01@openssh.com"),
    QStringLiteral("sk-ssh-ed25519@openssh.com"),
    QStringLiteral("sk-ssh-ed25519-cert-v01@openssh.com"),
    QStringLiteral("ecdsa-sha2-nistp256"),
    QStringLiteral("ecdsa-sha2-nistp384"),
    QStringLiteral("ecdsa-sha2-nistp521"),
    QStringLiteral("ecdsa-sha2-nistp256-cert-v01@openssh.com"),
    QStringLiteral("ecdsa-sha2-nistp384-cert-v01@openssh.com"),
    QStringLiteral("ecdsa-sha2-nistp521-cert-v01@openssh.com"),
    QStringLiteral("sk-ecdsa-sha2-nistp256@openssh.com"),
    QStringLiteral("sk-ecdsa-sha2-nistp256-cert-v01@openssh.com"),
    QStringLiteral("webauthn-sk-ecdsa-sha2-nistp256@openssh.com"),
    QStringLiteral("ssh-dss"),
    QStringLiteral("ssh-dss-cert-v01@openssh.com"),
    QStringLiteral("ssh-rsa"),
    QStringLiteral("ssh-rsa-cert-v01@openssh.com"),
    QStringLiteral("rsa-sha2-256"),
    QStringLiteral("rsa-sha2-512"),
    QStringLiteral("rsa-sha2-256-cert-v01@openssh.com"),
    QStringLiteral("rsa-sha2-512-cert-v01@openssh.com"),
};
const QStringList keyTypeShortNames = {
    QStringLiteral("rsa"),
    QStringLiteral("dsa"),
    QStringLiteral("ecdsa"),
    QStringLiteral("ecdsa-sk"),
    QStringLiteral("ed25519"),
    QStringLiteral("ed25519-sk"),
};

bool isFieldSeparator(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView skipSeparators(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isFieldSeparator(text.at(i))) {
        ++i;
    }
    return text.sliced(i);
}

// The first field of `text`, which starts at a field.
QStringView firstField(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && !isFieldSeparator(text.at(i))) {
        ++i;
    }
    return text.first(i);
}

QList<QStringView> fields(QStringView text)
{
    QList<QStringView> result;
    for (text = skipSeparators(text); !text.isEmpty(); text = skipSeparators(text)) {
        const QStringView field = firstField(text);
        result.append(field);
        text = text.sliced(field.size());
    }
    return result;
}

bool isKeyType(QStringView type)
{
    return keyTypeNames.contains(type)
        || std::any_of(keyTypeShortNames.begin(), keyTypeShortNames.end(),
            [type](const QString& name) { return type.compare(name, Qt::CaseInsensitive) == 0; });
}

bool isPrintable(QStringView text)
{
    return std::none_of(
        text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

// ssh takes the host field byte for byte, so a pattern holding a no-break space, a form feed or another
// control character never matches a name anyone connects to. A field made only of such patterns (as
// when the line starts with one of these characters) is read by no one: taking it for an entry would
// make the editor show and match a host that ssh never matches.
bool canMatchName(QStringView field)
{
    if (isPrintable(field)) {
        return true;
    }
    for (const QStringView pattern : field.tokenize(u',')) {
        if (!pattern.isEmpty() && !pattern.startsWith(u'!') && isPrintable(pattern)) {
            return true;
        }
    }
    return false;
}

// "|1|", a base64 salt of SHA-1 size, "|" and the hash: anything else after a leading "|" makes ssh
// skip the line.
bool isHashedField(QStringView field)
{
    if (!field.startsWith(hashedPrefix)) {
        return false;
    }
    const QStringView rest = field.sliced(hashedPrefix.size());
    const qsizetype bar = rest.indexOf(u'|');
    if (bar < 0) {
        return false;
    }
    const auto salt = decodeStrictBase64(rest.first(bar));
    const QStringView hash = rest.sliced(bar + 1);
    return salt && salt->size() == sha1Length && !hash.isEmpty() && !hash.contains(u'|');
}

QByteArray asciiLowered(QByteArray bytes)
{
    for (char& c : bytes) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return bytes;
}

// ssh's pattern match on bytes: "*" matches any run of bytes, "?" any one byte.
bool matchPattern(QByteArrayView string, QByteArrayView pattern)
{
    while (true) {
        if (pattern.isEmpty()) {
            return string.isEmpty();
        }
        if (pattern.front() == '*') {
            while (!pattern.isEmpty() && pattern.front() == '*') {
                pattern = pattern.sliced(1);
            }
            if (pattern.isEmpty()) {
                return true;
            }
            for (qsizetype i = 0; i < string.size(); ++i) {
                if ((pattern.front() == '?' || string.at(i) == pattern.front())
                    && matchPattern(string.sliced(i), pattern)) {
                    return true;
                }
            }
            return false;
        }
        if (string.isEmpty() || (pattern.front() != '?' && pattern.front() != string.front())) {
            return false;
        }
        string = string.sliced(1);
        pattern = pattern.sliced(1);
    }
}

// ssh's pattern list: comma-separated patterns, "!" negates one; a negated match wins over every
// positive one.
bool matchPatternList(QByteArrayView string, QByteArrayView list)
{
    bool found = false;
    while (!list.isEmpty()) {
        const bool negated = list.front() == '!';
        if (negated) {
            list = list.sliced(1);
        }
        const qsizetype comma = list.indexOf(',');
        const QByteArrayView pattern = comma < 0 ? list : list.first(comma);
        if (pattern.size() >= maxPatternLength) {
            return false;
        }
        list = comma < 0 ? QByteArrayView() : list.sliced(comma + 1);
        if (matchPattern(string, pattern)) {
            if (negated) {
                return false;
            }
            found = true;
        }
    }
    return found;
}

std::atomic<qint64> lastOrder { -1 };

} // namespace

struct KnownHost::PatternCache {
    QString names;
    QByteArray lowered;
};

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
    // The carriage return of a line read from a file with CRLF line ends belongs to no field.
    if (text.endsWith(u'\r')) {
        text.chop(1);
    }
    QStringView rest = skipSeparators(text);
    if (rest.startsWith(u'#')) {
        line.comment = true;
        rest = skipSeparators(rest.sliced(1));
    }
    if (rest.startsWith(u'@')) {
        // ssh ends a marker at a blank only; a tab or any other marker makes it skip the line.
        if (rest.startsWith(certAuthorityMarker + u' ')) {
            line.certAuthority = true;
            rest = rest.sliced(certAuthorityMarker.size());
        } else if (rest.startsWith(revokedMarker + u' ')) {
            line.revoked = true;
            rest = rest.sliced(revokedMarker.size());
        } else {
            return std::nullopt;
        }
        rest = skipSeparators(rest);
        if (rest.startsWith(u'@')) {
            return std::nullopt;
        }
    }
    const QStringView hostNames = firstField(rest);
    if (hostNames.isEmpty() || !canMatchName(hostNames) || (hostNames.startsWith(u'|') && !isHashedField(hostNames))) {
        return std::nullopt;
    }
    rest = skipSeparators(rest.sliced(hostNames.size()));
    const QStringView keyType = firstField(rest);
    if (!isKeyType(keyType)) {
        return std::nullopt;
    }
    rest = skipSeparators(rest.sliced(keyType.size()));
    const QStringView encodedKey = firstField(rest);
    if (encodedKey.isEmpty() || encodedKey.startsWith(u'#')) {
        return std::nullopt;
    }
    line.hostNames = hostNames.toString();
    line.keyType = keyType.toString();
    line.encodedKey = encodedKey.toString();
    const QList<QStringView> words = fields(rest.sliced(encodedKey.size()));
    if (!words.isEmpty()) {
        QString comment;
        for (const QStringView word : words) {
            if (!comment.isEmpty()) {
                comment += u' ';
            }
            comment += word;
        }
        line.keyComment = comment;
    }
    return line;
}

void KnownHost::assign(const Line& line)
{
    setComment(line.comment);
    setCertAuthority(line.certAuthority);
    setRevoked(line.revoked);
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
    if (m_revoked || m_certAuthority || m_hashed) {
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

KnownHost::Query::Query(const QString& host)
    : lowered(asciiLowered(host.toUtf8()))
    , utf8(host.toUtf8())
{
}

bool KnownHost::matches(const Query& query) const
{
    if (m_comment) {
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
            // ssh compares the texts of salt and hash with its own encoding of them, so only the
            // canonical base64 form of each can match.
            if (key && hash && key->size() == sha1Length && hash->size() == sha1Length
                && QLatin1String(key->toBase64()) == salt && QLatin1String(hash->toBase64()) == encoded) {
                cache->hash = *hash;
                cache->hasher = std::make_unique<KnownHostHasher>(*key);
            }
            m_hashCache = std::move(cache);
        }
        return m_hashCache->hasher && m_hashCache->hasher->matches(query.utf8, *m_hashCache->hash);
    }
    if (!m_patternCache || m_patternCache->names != m_hostNames) {
        auto cache = std::make_shared<PatternCache>();
        cache->names = m_hostNames;
        cache->lowered = asciiLowered(m_hostNames.toUtf8());
        m_patternCache = std::move(cache);
    }
    return matchPatternList(query.lowered, m_patternCache->lowered);
}
