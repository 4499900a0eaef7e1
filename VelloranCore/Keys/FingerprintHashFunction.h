#pragma once

#include <QByteArray>
#include <QString>

class OpenSSHPublicKey;

// The hash functions a key's fingerprint is made with.
enum class FingerprintHashFunction { md5, sha256 };

// "MD5" or "SHA256", shown beside a fingerprint.
QString title(FingerprintHashFunction function);

// The fingerprint of the key's blob (type name, comment and key id take no part). Text form: SHA-256
// as unpadded base64 (43 characters), MD5 as 16 lower-case hex pairs joined by ":" (47 characters),
// both without ssh-keygen's "SHA256:"/"MD5:" prefix. Picture form: OpenSSH's random art of the digest,
// 11 lines of 19 characters, the borders without a title. A pure function, safe on any thread.
QString fingerprint(const OpenSSHPublicKey& key, FingerprintHashFunction function, bool visual);
QString fingerprint(const QByteArray& keyBlob, FingerprintHashFunction function, bool visual);
