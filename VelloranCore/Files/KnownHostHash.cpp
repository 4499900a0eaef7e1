/*
 * Strict base64 decoding and HMAC-SHA1 over OpenSSL, used for hashed known_hosts names. `hmacSha1`
 * computes one HMAC in a single call. `KnownHostHasher` absorbs the key once, at construction,
 * into inner and outer digest states. Each `matches` call then copies those states into a
 * per-thread scratch context, finishes both hashes and compares the result, so one hasher serves
 * many names.
 */
#include "KnownHostHash.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace {

bool isBase64Character(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}

struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextDeleter>;

constexpr int sha1BlockSize = 64;

} // namespace

// Rejects any length that is not a multiple of four, and any character outside the alphabet before
// the at most two trailing "=", so an "=" inside the text fails. Qt's decoder, aborting on errors,
// rejects whatever else it finds malformed. Example: "QQ==" has size 4 and padding 2, only "QQ" is
// checked, and one byte comes out.
std::optional<QByteArray> decodeStrictBase64(QStringView text)
{
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    qsizetype padding = 0;
    while (padding < 2 && padding < text.size() && text.at(text.size() - 1 - padding) == u'=') {
        ++padding;
    }
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Character(text.at(i))) {
            return std::nullopt;
        }
    }
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return *result;
}

// Returns an empty array when OpenSSL fails, and no 20-byte expected digest equals that.
QByteArray hmacSha1(const QByteArray& key, const QByteArray& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
            size_t(data.size()), digest, &length)) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(digest), length);
}

struct KnownHostHasher::State {
    MdContext inner { EVP_MD_CTX_new() };
    MdContext outer { EVP_MD_CTX_new() };
    bool valid = false;
};

namespace {

// One scratch context per thread serves every hasher: a context per key would triple the memory of a large
// hashed known_hosts file.
EVP_MD_CTX* workContext()
{
    thread_local MdContext context { EVP_MD_CTX_new() };
    return context.get();
}

} // namespace

KnownHostHasher::KnownHostHasher(const QByteArray& key)
    : m_state(std::make_unique<State>())
{
    // A key longer than the 64-byte SHA-1 block is replaced by its SHA-1 digest; a shorter one,
    // such as a 20-byte salt, is zero-padded to the block.
    unsigned char block[sha1BlockSize] = {};
    QByteArray blockKey = key;
    if (blockKey.size() > sha1BlockSize) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(key.constData(), size_t(key.size()), digest, &length, EVP_sha1(), nullptr);
        blockKey = QByteArray(reinterpret_cast<const char*>(digest), length);
    }
    std::copy(blockKey.cbegin(), blockKey.cend(), block);
    unsigned char innerPad[sha1BlockSize];
    unsigned char outerPad[sha1BlockSize];
    for (int i = 0; i < sha1BlockSize; ++i) {
        innerPad[i] = block[i] ^ 0x36;
        outerPad[i] = block[i] ^ 0x5c;
    }
    // Each context absorbs exactly one padded block. `valid` stays false when a context could not
    // be allocated or initialised, and `matches` then returns false for every input.
    m_state->valid = m_state->inner && m_state->outer && EVP_DigestInit_ex(m_state->inner.get(), EVP_sha1(), nullptr)
        && EVP_DigestUpdate(m_state->inner.get(), innerPad, sizeof innerPad)
        && EVP_DigestInit_ex(m_state->outer.get(), EVP_sha1(), nullptr)
        && EVP_DigestUpdate(m_state->outer.get(), outerPad, sizeof outerPad);
}

KnownHostHasher::~KnownHostHasher() = default;

namespace {

bool computeHmac(EVP_MD_CTX* work, EVP_MD_CTX* inner, EVP_MD_CTX* outer, const QByteArray& data, unsigned char* digest,
    unsigned int* length)
{
    unsigned char innerDigest[EVP_MAX_MD_SIZE];
    unsigned int innerLength = 0;
    // Both stored states are copied into `work` before use, because finishing a digest consumes
    // its context and the key states must stay reusable.
    return EVP_MD_CTX_copy_ex(work, inner) && EVP_DigestUpdate(work, data.constData(), size_t(data.size()))
        && EVP_DigestFinal_ex(work, innerDigest, &innerLength) && EVP_MD_CTX_copy_ex(work, outer)
        && EVP_DigestUpdate(work, innerDigest, innerLength) && EVP_DigestFinal_ex(work, digest, length);
}

} // namespace

bool KnownHostHasher::matches(const QByteArray& data, const QByteArray& expected) const
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    return m_state->valid
        && computeHmac(workContext(), m_state->inner.get(), m_state->outer.get(), data, digest, &length)
        && qsizetype(length) == expected.size() && std::memcmp(digest, expected.constData(), length) == 0;
}
