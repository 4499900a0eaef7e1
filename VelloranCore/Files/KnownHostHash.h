#pragma once

#include <QByteArray>
#include <QStringView>

#include <memory>
#include <optional>

// Base64 in the standard alphabet with padding, nothing else accepted: no blanks, no line breaks, no
// missing or misplaced "=". None for any other text.
std::optional<QByteArray> decodeStrictBase64(QStringView text);

// HMAC-SHA1 of `data` keyed with `key` (20 bytes).
QByteArray hmacSha1(const QByteArray& key, const QByteArray& data);

// HMAC-SHA1 with one key over many messages: the key's inner and outer pad states are computed once, so
// each message costs two hash blocks. Used to test host names against a hashed known_hosts name.
class KnownHostHasher {
public:
    explicit KnownHostHasher(const QByteArray& key);
    ~KnownHostHasher();
    KnownHostHasher(const KnownHostHasher&) = delete;
    KnownHostHasher& operator=(const KnownHostHasher&) = delete;

    // True when the HMAC of `data` is `expected`.
    bool matches(const QByteArray& data, const QByteArray& expected) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
