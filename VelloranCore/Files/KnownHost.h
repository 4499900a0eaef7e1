#pragma once

#include "Platform/Store/Store.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

// One entry of a known_hosts file: optional marker, host field (plain names, [host]:port forms or one
// hashed name), key type, base64 key and comment.
class KnownHost : public StoreObject {
public:
    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }

    // The next number of the process-wide sequence that orders the lines of every known_hosts document;
    // the first is 0. Each new entry takes one, so an added entry is written after those read before.
    static qint64 nextOrder();

    struct HostWithPort {
        QString host;
        std::optional<int> port;
        friend bool operator==(const HostWithPort&, const HostWithPort&) = default;
    };

    // The fields of one known_hosts line, as read from the file.
    struct Line {
        bool comment = false;
        bool certAuthority = false;
        bool revoked = false;
        QString hostNames;
        QString keyType;
        QString encodedKey;
        std::optional<QString> keyComment;
    };
    // Splits a line into its fields as ssh does: only blanks and tabs separate fields, at most one marker
    // ("@cert-authority" or "@revoked" followed by a blank), a host field, a key type that OpenSSH knows
    // and a key. None for every line that ssh would not read as an entry (empty, a "#" comment that is no
    // commented-out entry, an unknown or tab-separated marker, a host field in which every name holds
    // other white space or a control character, a malformed hashed name, an unknown key type, a key
    // starting with "#"): such a line is never matched, and a document keeps it as it stands.
    static std::optional<Line> parse(QStringView line);
    // Copies the fields of a parsed line into this entry (hashed name parts included).
    void assign(const Line& line);
    // The entry as one line of the file, without line end.
    QString lineText() const;

    bool comment() const { return m_comment; }
    void setComment(bool value) { setStoredValue(m_comment, value, "comment"); }
    bool certAuthority() const { return m_certAuthority; }
    void setCertAuthority(bool value) { setStoredValue(m_certAuthority, value, "certAuthority"); }
    bool revoked() const { return m_revoked; }
    void setRevoked(bool value) { setStoredValue(m_revoked, value, "revoked"); }
    bool hashed() const { return m_hashed; }
    void setHashed(bool value) { setStoredValue(m_hashed, value, "hashed"); }
    qint64 order() const { return m_order; }
    void setOrder(qint64 value) { setStoredValue(m_order, value, "order"); }
    const QString& hostNames() const { return m_hostNames; }
    void setHostNames(const QString& value) { setStoredValue(m_hostNames, value, "hostNames"); }
    const QString& keyType() const { return m_keyType; }
    void setKeyType(const QString& value) { setStoredValue(m_keyType, value, "keyType"); }
    const QString& encodedKey() const { return m_encodedKey; }
    void setEncodedKey(const QString& value) { setStoredValue(m_encodedKey, value, "encodedKey"); }
    const std::optional<QString>& keyComment() const { return m_keyComment; }
    void setKeyComment(const std::optional<QString>& value) { setStoredValue(m_keyComment, value, "keyComment"); }
    const std::optional<QString>& hashSalt() const { return m_hashSalt; }
    void setHashSalt(const std::optional<QString>& value) { setStoredValue(m_hashSalt, value, "hashSalt"); }
    const std::optional<QString>& hashEncoded() const { return m_hashEncoded; }
    void setHashEncoded(const std::optional<QString>& value) { setStoredValue(m_hashEncoded, value, "hashEncoded"); }

    // `encodedKey`, then a blank and `keyComment` when there is a comment.
    QString key() const;
    // The (host, port) pairs of a plain entry; empty for marked and hashed entries.
    QList<HostWithPort> hostsWithPort() const;

    // True when ssh would take this entry for `host` ("name" or "[name]:port"): a hashed entry when the
    // HMAC of the name under its salt is its hash; a plain entry when a pattern of its host field
    // matches the name and no negated pattern does. Like ssh, patterns are matched on UTF-8 bytes with
    // "*" and "?" wildcards, and only ASCII letters are compared without case. Commented entries never
    // match.
    bool matches(const QString& host) const { return matches(Query(host)); }

    // A host name prepared once for matching against many entries.
    struct Query {
        explicit Query(const QString& host);
        // UTF-8 with ASCII letters lowered, for plain patterns.
        QByteArray lowered;
        // UTF-8 as given, for hashed names.
        QByteArray utf8;
    };
    bool matches(const Query& query) const;

protected:
    void awakeFromInsert() override;

private:
    bool m_comment = false;
    bool m_certAuthority = false;
    bool m_revoked = false;
    bool m_hashed = false;
    qint64 m_order = 0;
    QString m_hostNames;
    QString m_keyType;
    QString m_encodedKey;
    std::optional<QString> m_keyComment;
    std::optional<QString> m_hashSalt;
    std::optional<QString> m_hashEncoded;
    // HMAC state keyed with the decoded salt, made on the first match of a hashed entry and remade when
    // the salt or hash texts change.
    struct HashCache;
    mutable std::shared_ptr<const HashCache> m_hashCache;
    // The host field as UTF-8 with ASCII letters lowered, remade when the field changes.
    struct PatternCache;
    mutable std::shared_ptr<const PatternCache> m_patternCache;
};
