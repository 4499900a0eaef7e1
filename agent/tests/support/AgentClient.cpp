/*
 * Speaks the ssh-agent wire protocol over a Unix stream socket with blocking calls. Each request
 * is a 4-byte big-endian length followed by the body, and each answer is read back whole, length
 * field included. request pairs send with readFrame; identities and sign check the answer's type
 * byte and parse its SSH strings through Reader. verify rebuilds the P-256 key and the ECDSA
 * signature from their SSH encodings and checks them with OpenSSL. The static encoders build
 * bodies and frames without a connection, so callers can pipeline or split requests by hand.
 */
#include "AgentClient.h"

#include <QFile>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Reads SSH strings one after another; every failure leaves ok false.
struct Reader {
    // The whole buffer is held; offset moves only over fields that were read completely.
    QByteArray data;
    qsizetype offset = 0;
    // Once false, ok stays false, so several fields can be read and checked once at the end.
    bool ok = true;

    std::uint32_t uint32()
    {
        // Remaining bytes are checked first: with 3 bytes left the read fails and offset does not
        // move.
        if (data.size() - offset < 4) {
            ok = false;
            return 0;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData() + offset);
        offset += 4;
        // Big-endian: the bytes 00 00 01 02 give 258.
        return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8)
            | bytes[3];
    }
    QByteArray string()
    {
        const std::uint32_t length = uint32();
        // The declared length is checked against what remains, so a length of 0xFFFFFFFF in a
        // short buffer fails instead of reading past the end.
        if (!ok || data.size() - offset < qsizetype(length)) {
            ok = false;
            return {};
        }
        const QByteArray result = data.mid(offset, length);
        offset += length;
        return result;
    }
    // Lets parsers reject trailing bytes after the expected fields.
    bool atEnd() const { return offset == data.size(); }
};

// Always returns false so callers can write return fail(...); why may be null when no reason is
// wanted.
bool fail(QString* why, const QString& text)
{
    if (why != nullptr) {
        *why = text;
    }
    return false;
}

} // namespace

// On any failure m_fd stays -1 and isConnected answers false; nothing is thrown.
AgentClient::AgentClient(const QString& socketPath, std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address = {};
    // The zero-initialised address supplies the terminating zero, so the path must be shorter than
    // sun_path; a path of exactly sizeof(sun_path) bytes is refused.
    if (path.size() >= qsizetype(sizeof(address.sun_path))) {
        return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed connect closes the descriptor, so the object holds either a connected socket or -1.
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

AgentClient::~AgentClient()
{
    close();
}

// Resetting m_fd to -1 makes a second call, including the destructor's, do nothing.
void AgentClient::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool AgentClient::send(const QByteArray& bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
        // which would end the test process.
        const ssize_t count = ::send(m_fd, bytes.constData() + offset, bytes.size() - offset, MSG_NOSIGNAL);
        // Interrupted calls are retried and short writes loop over the rest; any other zero or
        // negative count ends the write as failed.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        offset += count;
    }
    return true;
}

bool AgentClient::readExactly(char* buffer, qsizetype size)
{
    qsizetype offset = 0;
    while (offset < size) {
        pollfd waiting = { m_fd, POLLIN, 0 };
        // The timeout applies to each wait for data, not to the whole read, so a slowly trickling
        // answer can take longer in total than m_timeout.
        const int ready = ::poll(&waiting, 1, static_cast<int>(m_timeout.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Zero from poll means the time ran out, which fails just like an error.
        if (ready <= 0) {
            return false;
        }
        const ssize_t count = ::recv(m_fd, buffer + offset, size - offset, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // recv returning 0 means the peer closed before all size bytes arrived.
        if (count <= 0) {
            return false;
        }
        offset += count;
    }
    return true;
}

std::optional<QByteArray> AgentClient::readFrame()
{
    // The 4-byte length and the body go into one buffer, so the result starts with the length
    // field and the message type sits at index 4.
    QByteArray frame(4, '\0');
    if (!readExactly(frame.data(), 4)) {
        return std::nullopt;
    }
    Reader header { frame };
    const std::uint32_t length = header.uint32();
    // Lengths over 1 MiB are refused before resizing, so a garbled header cannot make the client
    // allocate or wait for a huge body.
    if (length > 1024 * 1024) {
        return std::nullopt;
    }
    frame.resize(4 + length);
    if (!readExactly(frame.data() + 4, length)) {
        return std::nullopt;
    }
    return frame;
}

std::optional<QByteArray> AgentClient::request(const QByteArray& body)
{
    if (!send(frame(body))) {
        return std::nullopt;
    }
    return readFrame();
}

bool AgentClient::waitClosed()
{
    char byte;
    // Any bytes the agent still sends are read and discarded until recv reports end of stream or a
    // reset; a poll timeout or another error answers false.
    for (;;) {
        pollfd waiting = { m_fd, POLLIN, 0 };
        const int ready = ::poll(&waiting, 1, static_cast<int>(m_timeout.count()));
        if (ready <= 0) {
            return false;
        }
        const ssize_t count = ::recv(m_fd, &byte, 1, 0);
        // A connection reset counts as closed, just as an orderly end of stream does.
        if (count == 0 || (count < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (count < 0) {
            return false;
        }
    }
}

QList<AgentClient::Identity> AgentClient::identities()
{
    const std::optional<QByteArray> answer = request(identitiesRequestBody());
    // An identities answer needs the length, the type byte and a 4-byte count, hence 9 bytes; any
    // other type, including a failure answer, yields an empty list.
    if (!answer || answer->size() < 9 || answer->at(4) != char(12)) {
        return {};
    }
    // mid(5) skips the length field and the type byte.
    Reader reader { answer->mid(5) };
    const std::uint32_t count = reader.uint32();
    QList<Identity> result;
    // The loop also stops at the first failed read, so a count far larger than the data ends
    // quickly.
    for (std::uint32_t i = 0; i < count && reader.ok; ++i) {
        Identity identity;
        identity.blob = reader.string();
        identity.comment = reader.string();
        result.append(identity);
    }
    // A short read or trailing bytes discard the whole list instead of returning part of it.
    return reader.ok && reader.atEnd() ? result : QList<Identity>();
}

std::optional<QByteArray> AgentClient::sign(const QByteArray& blob, const QByteArray& data, std::uint32_t flags)
{
    const std::optional<QByteArray> answer = request(signRequestBody(blob, data, flags));
    // Five bytes cover the length and the type; a body holding only the type byte still fails in
    // the string read below.
    if (!answer || answer->size() < 5 || answer->at(4) != char(14)) {
        return std::nullopt;
    }
    Reader reader { answer->mid(5) };
    const QByteArray signature = reader.string();
    if (!reader.ok || !reader.atEnd()) {
        return std::nullopt;
    }
    return signature;
}

QByteArray AgentClient::uint32(std::uint32_t value)
{
    // Big-endian: 258 gives the bytes 00 00 01 02.
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    return QByteArray(bytes, 4);
}

QByteArray AgentClient::string(const QByteArray& bytes)
{
    // An SSH string: a 3-byte body becomes 00 00 00 03 followed by the bytes.
    return uint32(static_cast<std::uint32_t>(bytes.size())) + bytes;
}

QByteArray AgentClient::frame(const QByteArray& body)
{
    // A frame uses the same length prefix as an SSH string, applied to the whole message body.
    return string(body);
}

QByteArray AgentClient::signRequestBody(const QByteArray& blob, const QByteArray& data, std::uint32_t flags)
{
    // The body holds the sign-request type byte, then the key blob, the data and the flags, in
    // that order.
    return QByteArray(1, char(13)) + string(blob) + string(data) + uint32(flags);
}

bool AgentClient::isMinimalMpint(const QByteArray& body)
{
    // An empty body is the minimal encoding of zero.
    if (body.isEmpty()) {
        return true;
    }
    const auto first = static_cast<unsigned char>(body[0]);
    if (first & 0x80) {
        return false;
    }
    // A leading zero byte is allowed only when the next byte has its top bit set: 00 80 (128)
    // passes, 00 7f fails, and 7f passes.
    return first != 0 || (body.size() > 1 && (static_cast<unsigned char>(body[1]) & 0x80));
}

bool AgentClient::verify(const QByteArray& blob, const QByteArray& data, const QByteArray& signature, QString* why)
{
    // The key blob must hold exactly three SSH strings: the key type, the curve name and the
    // encoded point.
    Reader key { blob };
    const QByteArray keyType = key.string();
    const QByteArray curve = key.string();
    const QByteArray point = key.string();
    if (!key.ok || !key.atEnd() || keyType != "ecdsa-sha2-nistp256" || curve != "nistp256") {
        return fail(why, QStringLiteral("not a P-256 key blob"));
    }
    Reader outer { signature };
    const QByteArray name = outer.string();
    const QByteArray inner = outer.string();
    // The signature's type name must equal the key's type.
    if (!outer.ok || !outer.atEnd() || name != keyType) {
        return fail(why, QStringLiteral("signature string malformed or of another type"));
    }
    // The inner blob holds r and s as mpints, which are SSH strings of big-endian bytes.
    Reader numbers { inner };
    const QByteArray r = numbers.string();
    const QByteArray s = numbers.string();
    if (!numbers.ok || !numbers.atEnd()) {
        return fail(why, QStringLiteral("signature blob malformed"));
    }
    if (!isMinimalMpint(r) || !isMinimalMpint(s)) {
        return fail(why, QStringLiteral("mpint not minimal: r=%1 s=%2").arg(r.toHex(), s.toHex()));
    }

    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    // prime256v1 is OpenSSL's name for the P-256 group; a point OpenSSL cannot use makes fromdata
    // fail below.
    OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(), point.size());
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
        OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* rawKey = nullptr;
    if (EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return fail(why, QStringLiteral("public point not usable"));
    }
    // From here publicKey owns the key that fromdata allocated.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(rawKey, EVP_PKEY_free);

    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> pair(ECDSA_SIG_new(), ECDSA_SIG_free);
    // ECDSA_SIG_set0 takes ownership of both BIGNUMs, and pair frees them. BN_bin2bn reads the
    // bytes as unsigned, which is why negative mpints are refused above.
    ECDSA_SIG_set0(pair.get(), BN_bin2bn(reinterpret_cast<const unsigned char*>(r.constData()), r.size(), nullptr),
        BN_bin2bn(reinterpret_cast<const unsigned char*>(s.constData()), s.size(), nullptr));
    unsigned char* der = nullptr;
    // OpenSSL verifies DER-encoded signatures, so r and s are re-encoded; i2d allocates der, which
    // is freed below on every path.
    const int derSize = i2d_ECDSA_SIG(pair.get(), &der);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> verifier(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // EVP_DigestVerify hashes the data with SHA-256 itself, so the raw message is passed rather
    // than a digest.
    const bool valid = derSize > 0
        && EVP_DigestVerifyInit(verifier.get(), nullptr, EVP_sha256(), nullptr, publicKey.get()) == 1
        && EVP_DigestVerify(
               verifier.get(), der, derSize, reinterpret_cast<const unsigned char*>(data.constData()), data.size())
            == 1;
    OPENSSL_free(der);
    // For a valid signature the || returns true; otherwise it records the reason and returns
    // false.
    return valid || fail(why, QStringLiteral("signature does not verify"));
}
