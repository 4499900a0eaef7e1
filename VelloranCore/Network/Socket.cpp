/*
 * Wraps one POSIX socket descriptor for TCP, UDP and Unix-domain use: creation, client connect
 * with a time-out per address, server bind, listen and accept, buffered reads, looping writes and
 * poll-based waiting. A Signature records what the socket is and whom it talks to, and connect,
 * listen, accept and close keep it in step with the descriptor held in Descriptor, which closes
 * what it holds on reset and destruction. Reads gather bytes in m_readStorage through the
 * fixed-size m_readBuffer before handing them out, so bytes a caller could not take stay for the
 * next read. An optional SSLServiceDelegate is called around connect, accept, each send and
 * receive, and close, and its SSLError reaches callers as Socket::Error.
 */
#include "Socket.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <netdb.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often creating the descriptor of one resolved address is tried before that address is given up.
constexpr int kCreateAttempts = 3;

// Decodes strictly, so a system message in another encoding gives none and the caller falls back
// to its own text instead of showing replacement characters.
std::optional<QString> utf8(const char* text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString result = decoder.decode(QByteArrayView(text, qsizetype(std::strlen(text))));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return result;
}

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer); both are thread-safe.
[[maybe_unused]] const char* errorMessage(char* result, const char*)
{
    return result;
}

[[maybe_unused]] const char* errorMessage(int result, const char* buffer)
{
    // The XSI form returns 0 on success; on failure the buffer is not relied on, and the empty
    // text sends systemText to its numeric fallback.
    return result == 0 ? buffer : "";
}

QString systemText(int error)
{
    // Zeroed first so that whichever form is in use, the text read from the buffer is always
    // terminated.
    char buffer[256] = {};
    const char* message = errorMessage(strerror_r(error, buffer, sizeof buffer), buffer);
    // An empty or undecodable message falls back to the number, e.g. error 5 gives "Error: 5".
    if (auto text = utf8(message); text && !text->isEmpty()) {
        return *text;
    }
    return QStringLiteral("Error: %1").arg(error);
}

QString resolverText(int result, int error)
{
    // EAI_SYSTEM means the resolver failed inside a system call, so the cause is in errno rather
    // than in the resolver's own code.
    if (result == EAI_SYSTEM) {
        return systemText(error);
    }
    return utf8(gai_strerror(result)).value_or(QStringLiteral("Unknown error code."));
}

// Lets a unique_ptr own a getaddrinfo list, so every exit path, a throw included, frees it exactly
// once.
struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

int platformFamily(Socket::ProtocolFamily family)
{
    switch (family) {
    case Socket::ProtocolFamily::inet:
        return AF_INET;
    case Socket::ProtocolFamily::inet6:
        return AF_INET6;
    case Socket::ProtocolFamily::unix:
        break;
    }
    return AF_UNIX;
}

int platformType(Socket::SocketType type)
{
    return type == Socket::SocketType::stream ? SOCK_STREAM : SOCK_DGRAM;
}

// Unix sockets take protocol 0, the platform default for the family; the constructor passes 0 for
// them whatever proto says.
int platformProtocol(Socket::SocketProtocol proto)
{
    switch (proto) {
    case Socket::SocketProtocol::tcp:
        return IPPROTO_TCP;
    case Socket::SocketProtocol::udp:
        return IPPROTO_UDP;
    case Socket::SocketProtocol::unix:
        break;
    }
    return 0;
}

std::optional<Socket::ProtocolFamily> familyFromPlatform(int value)
{
    switch (value) {
    case AF_UNIX:
        return Socket::ProtocolFamily::unix;
    case AF_INET:
        return Socket::ProtocolFamily::inet;
    case AF_INET6:
        return Socket::ProtocolFamily::inet6;
    default:
        return std::nullopt;
    }
}

std::optional<Socket::SocketType> typeFromPlatform(int value)
{
    switch (value) {
    case SOCK_STREAM:
        return Socket::SocketType::stream;
    case SOCK_DGRAM:
        return Socket::SocketType::datagram;
    default:
        return std::nullopt;
    }
}

// 0 maps back to unix, which is also what a descriptor created with the default protocol reports;
// this is the platform numbering, not the one of socketProtocol.
std::optional<Socket::SocketProtocol> protocolFromPlatform(int value)
{
    switch (value) {
    case 0:
        return Socket::SocketProtocol::unix;
    case IPPROTO_TCP:
        return Socket::SocketProtocol::tcp;
    case IPPROTO_UDP:
        return Socket::SocketProtocol::udp;
    default:
        return std::nullopt;
    }
}

// Allowed mixes are stream with tcp or unix and datagram with udp or unix; e.g. stream with udp
// throws SOCKET_ERR_BAD_SIGNATURE_PARAMETERS. The family is not looked at here.
void checkTypeAndProtocol(Socket::SocketType type, Socket::SocketProtocol proto)
{
    using P = Socket::SocketProtocol;
    if (type == Socket::SocketType::stream && proto != P::tcp && proto != P::unix) {
        throw Socket::Error(Socket::SOCKET_ERR_BAD_SIGNATURE_PARAMETERS,
            QStringLiteral("Stream socket must use either .tcp or .unix for the protocol."));
    }
    if (type == Socket::SocketType::datagram && proto != P::udp && proto != P::unix) {
        throw Socket::Error(Socket::SOCKET_ERR_BAD_SIGNATURE_PARAMETERS,
            QStringLiteral("Datagram socket must use .udp or .unix for the protocol."));
    }
}

QString optionalText(const std::optional<QString>& value)
{
    // Gives Optional("text") or nil for the signature description, e.g. Optional("example.org").
    return value ? QStringLiteral("Optional(\"%1\")").arg(*value) : QStringLiteral("nil");
}

// Waits for `events` on one descriptor; -1 waits without limit. Interrupted waits go on with the time
// that is left. Returns the poll result: above 0 ready, 0 timed out, below 0 failed (errno set).
int pollOne(int fd, short events, int timeoutMs, short* revents = nullptr)
{
    pollfd entry { fd, events, 0 };
    // The deadline is fixed once, so an interrupted wait resumes with what is left rather than the
    // full time; e.g. 1000 ms interrupted after 300 ms polls again for about 700 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        // 0 and -1 pass through unchanged: 0 polls once without waiting, -1 waits without limit.
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            // Rounded up, so a fraction of a millisecond left still gives a 1 ms wait instead of
            // an early 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = int(std::max<decltype(left)>(left, 0));
        }
        const int result = ::poll(&entry, 1, wait);
        // Only EINTR is retried; any other failure returns at once with errno still set for the
        // caller's systemText.
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (revents) {
            *revents = entry.revents;
        }
        return result;
    }
}

// Same deadline handling as pollOne for a set of descriptors; the caller reads each entry's
// revents itself.
int pollMany(std::vector<pollfd>& entries, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = int(std::max<decltype(left)>(left, 0));
        }
        const int result = ::poll(entries.data(), nfds_t(entries.size()), wait);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        return result;
    }
}

// Converts to poll's int milliseconds: waitForever gives -1, and values above INT_MAX are clamped,
// e.g. 4294967295 becomes 2147483647.
int pollTimeout(bool waitForever, uint32_t timeout)
{
    if (waitForever) {
        return -1;
    }
    return int(std::min<uint32_t>(timeout, uint32_t(std::numeric_limits<int>::max())));
}

// A hang-up or an error counts as readable, so a waiting reader wakes up and meets the end or the
// error in recv; an error counts as writable for the same reason.
constexpr short kReadableEvents = POLLIN | POLLHUP | POLLERR;
constexpr short kWritableEvents = POLLOUT | POLLERR;

void setNonBlocking(int fd, bool nonBlocking)
{
    // The flags are read first so that only O_NONBLOCK changes and the other status flags stay as
    // they were.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        throw Socket::Error(Socket::SOCKET_ERR_GET_FCNTL_FAILED, systemText(errno));
    }
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, wanted) < 0) {
        throw Socket::Error(Socket::SOCKET_ERR_SET_FCNTL_FAILED, systemText(errno));
    }
}

timeval splitTimeout(uint32_t value)
{
    // Milliseconds to timeval, e.g. 2500 gives 2 s and 500000 µs.
    return timeval { time_t(value / 1000), suseconds_t((value % 1000) * 1000) };
}

void setIntOption(int fd, int level, int option, int value)
{
    if (::setsockopt(fd, level, option, &value, sizeof value) < 0) {
        throw Socket::Error(Socket::SOCKET_ERR_SETSOCKOPT_FAILED, systemText(errno));
    }
}

// Turns a delegate's SSLError into Socket::Error, so callers of connect, listen and accept meet
// one error type only.
template <typename Call> void callDelegate(Call&& call)
{
    try {
        call();
    } catch (const SSLError& error) {
        throw Socket::Error(error);
    }
}

} // namespace

// ---- enumerations, addresses and signatures ----

std::optional<Socket::SocketProtocol> Socket::socketProtocol(int rawValue)
{
    // The stored numbering 0, 1, 2 for tcp, udp, unix; any other value gives none.
    switch (rawValue) {
    case 0:
        return SocketProtocol::tcp;
    case 1:
        return SocketProtocol::udp;
    case 2:
        return SocketProtocol::unix;
    default:
        return std::nullopt;
    }
}

QString Socket::name(ProtocolFamily family)
{
    switch (family) {
    case ProtocolFamily::inet:
        return QStringLiteral("inet");
    case ProtocolFamily::inet6:
        return QStringLiteral("inet6");
    case ProtocolFamily::unix:
        break;
    }
    return QStringLiteral("unix");
}

QString Socket::name(SocketType type)
{
    return type == SocketType::stream ? QStringLiteral("stream") : QStringLiteral("datagram");
}

QString Socket::name(SocketProtocol proto)
{
    switch (proto) {
    case SocketProtocol::tcp:
        return QStringLiteral("tcp");
    case SocketProtocol::udp:
        return QStringLiteral("udp");
    case SocketProtocol::unix:
        break;
    }
    return QStringLiteral("unix");
}

// At most `length` bytes are copied into the family's own struct: a short length leaves the rest
// zero and a long one cannot overrun it.
std::optional<Socket::Address> Socket::Address::from(const sockaddr_storage& storage, socklen_t length)
{
    switch (storage.ss_family) {
    case AF_INET: {
        sockaddr_in address {};
        std::memcpy(&address, &storage, std::min<size_t>(length, sizeof address));
        return Address(address);
    }
    case AF_INET6: {
        sockaddr_in6 address {};
        std::memcpy(&address, &storage, std::min<size_t>(length, sizeof address));
        return Address(address);
    }
    case AF_UNIX: {
        sockaddr_un address {};
        std::memcpy(&address, &storage, std::min<size_t>(length, sizeof address));
        // The family and a closing zero are forced, so sun_path reads as a C string even when the
        // copy was cut short or the kernel's length left out the terminator.
        address.sun_family = AF_UNIX;
        address.sun_path[sizeof address.sun_path - 1] = 0;
        return Address(address);
    }
    default:
        return std::nullopt;
    }
}

Socket::ProtocolFamily Socket::Address::family() const
{
    // Unix is the fallback when the stored address is neither IPv4 nor IPv6.
    if (ipv4()) {
        return ProtocolFamily::inet;
    }
    return ipv6() ? ProtocolFamily::inet6 : ProtocolFamily::unix;
}

socklen_t Socket::Address::size() const
{
    // The size of whichever struct the variant holds, which is the address length that connect and
    // bind expect.
    return std::visit([](const auto& address) { return socklen_t(sizeof address); }, m_storage);
}

const sockaddr* Socket::Address::sockAddr() const
{
    return std::visit([](const auto& address) { return reinterpret_cast<const sockaddr*>(&address); }, m_storage);
}

QString Socket::Address::description() const
{
    if (const sockaddr_un* address = unix()) {
        return QStringLiteral("unix(%1)").arg(QString::fromUtf8(address->sun_path));
    }
    const auto hostAndPort = hostnameAndPort(*this);
    const QString kind = ipv4() ? QStringLiteral("ipv4") : QStringLiteral("ipv6");
    if (!hostAndPort) {
        return kind;
    }
    return QStringLiteral("%1(%2 port %3)").arg(kind, hostAndPort->first, QString::number(hostAndPort->second));
}

// Converts platform constants, rejecting any that the enums do not know and any type and protocol
// mix checkTypeAndProtocol refuses; e.g. AF_INET, SOCK_STREAM, IPPROTO_TCP gives inet, stream,
// tcp.
Socket::Signature Socket::Signature::fromPlatform(int family, int type, int proto, std::optional<Address> address)
{
    const auto f = familyFromPlatform(family);
    const auto t = typeFromPlatform(type);
    const auto p = protocolFromPlatform(proto);
    if (!f || !t || !p) {
        throw Error(SOCKET_ERR_BAD_SIGNATURE_PARAMETERS, QStringLiteral("Bad family, type or protocol passed."));
    }
    checkTypeAndProtocol(*t, *p);
    Signature signature;
    signature.protocolFamily = *f;
    signature.socketType = *t;
    signature.proto = *p;
    signature.address = std::move(address);
    return signature;
}

Socket::Signature Socket::Signature::fromHostAndPort(ProtocolFamily family, SocketType type, SocketProtocol proto,
    std::optional<QString> hostname, std::optional<int32_t> port)
{
    checkTypeAndProtocol(type, proto);
    // Both hostname and port are required and only the inet families are accepted; the port range
    // is checked later, by connect.
    if (!hostname || !port || (family != ProtocolFamily::inet && family != ProtocolFamily::inet6)) {
        throw Error(SOCKET_ERR_BAD_SIGNATURE_PARAMETERS,
            QStringLiteral("Missing hostname, port or both or invalid protocol family."));
    }
    Signature signature;
    signature.protocolFamily = family;
    signature.socketType = type;
    signature.proto = proto;
    signature.hostname = std::move(hostname);
    signature.port = *port;
    return signature;
}

// A missing or empty path throws before type and protocol are checked; the sockaddr_un is built
// from the path as UTF-8.
Socket::Signature Socket::Signature::fromPath(SocketType type, SocketProtocol proto, std::optional<QString> path)
{
    if (!path || path->isEmpty()) {
        throw Error(SOCKET_ERR_BAD_SIGNATURE_PARAMETERS, QStringLiteral("Missing pathname."));
    }
    checkTypeAndProtocol(type, proto);
    sockaddr_un address {};
    const QByteArray bytes = path->toUtf8();
    // Linux keeps 108 bytes for the path, and the closing zero must fit too.
    if (size_t(bytes.size()) >= sizeof address.sun_path) {
        throw Error(SOCKET_ERR_BAD_SIGNATURE_PARAMETERS, QStringLiteral("Pathname supplied is too long."));
    }
    address.sun_family = AF_UNIX;
    // The zero-initialised address supplies the terminator, since the size check leaves at least
    // one byte of sun_path untouched.
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    Signature signature;
    signature.protocolFamily = ProtocolFamily::unix;
    signature.socketType = type;
    signature.proto = proto;
    signature.path = std::move(path);
    signature.address = Address(address);
    return signature;
}

// Describes a socket after a resolved connect. Datagrams must use udp here, so a unix datagram,
// which checkTypeAndProtocol accepts, is refused.
Socket::Signature Socket::Signature::afterConnect(
    int family, int type, int proto, const Address& address, const QString& hostname, int32_t port)
{
    const auto f = familyFromPlatform(family);
    const auto t = typeFromPlatform(type);
    const auto p = protocolFromPlatform(proto);
    if (!f || !t || !p) {
        throw Error(SOCKET_ERR_BAD_SIGNATURE_PARAMETERS, QStringLiteral("Incomplete parameters."));
    }
    if (*t == SocketType::datagram && *p != SocketProtocol::udp) {
        throw Error(
            SOCKET_ERR_BAD_SIGNATURE_PARAMETERS, QStringLiteral("Datagram socket must use .udp for the protocol."));
    }
    checkTypeAndProtocol(*t, *p);
    Signature signature;
    signature.protocolFamily = *f;
    signature.socketType = *t;
    signature.proto = *p;
    signature.hostname = hostname;
    signature.port = port;
    signature.address = address;
    return signature;
}

QString Socket::Signature::description() const
{
    // The whole signature as one line, e.g. "Signature: family: inet, type: stream, protocol: tcp,
    // address: nil, hostname: nil, port: 0, path: nil, bound: false, secure: false".
    const QString addressText
        = address ? QStringLiteral("Optional(%1)").arg(address->description()) : QStringLiteral("nil");
    return QStringLiteral("Signature: family: %1, type: %2, protocol: %3, address: %4, hostname: %5, port: %6, "
                          "path: %7, bound: %8, secure: %9")
        .arg(name(protocolFamily), name(socketType), name(proto), addressText, optionalText(hostname),
            QString::number(port), optionalText(path), isBound ? QStringLiteral("true") : QStringLiteral("false"),
            isSecure ? QStringLiteral("true") : QStringLiteral("false"));
}

// ---- descriptor ownership ----

Socket::Descriptor& Socket::Descriptor::operator=(Descriptor&& other) noexcept
{
    // Moving onto itself is skipped; otherwise reset closes the descriptor held so far before
    // taking the other's.
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

void Socket::Descriptor::reset(int fd)
{
    // Descriptor 0 is a valid descriptor too.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    // A negative value leaves nothing held, so the next reset closes nothing.
    m_fd = fd;
}

// ---- construction and destruction ----

Socket::Socket(ProtocolFamily family, SocketType type, SocketProtocol proto)
    : m_readBuffer(SOCKET_DEFAULT_READ_BUFFER_SIZE, 0)
{
    // The buffer has its default size from the start and the storage reserves as much, so the
    // first reads need no growth.
    m_readStorage.reserve(SOCKET_DEFAULT_READ_BUFFER_SIZE);
    const int pf = platformFamily(family);
    const int pt = platformType(type);
    // Unix sockets use protocol 0 whatever proto was passed.
    const int pp = family == ProtocolFamily::unix ? 0 : platformProtocol(proto);
    // SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
    const int fd = ::socket(pf, pt | SOCK_CLOEXEC, pp);
    if (fd < 0) {
        throw Error(SOCKET_ERR_UNABLE_TO_CREATE_SOCKET, systemText(errno));
    }
    // Owned from here on: a throwing signature below still closes it.
    m_fd.reset(fd);
    m_signature = Signature::fromPlatform(pf, pt, pp, std::nullopt);
}

// Adopts a descriptor from accept or a native handle. Without a path it is described as a TCP
// stream of the remote address's family, or inet when no address is known.
Socket::Socket(Descriptor fd, std::optional<Address> remoteAddress, std::optional<QString> path)
    : m_readBuffer(SOCKET_DEFAULT_READ_BUFFER_SIZE, 0)
    , m_fd(std::move(fd))
{
    m_readStorage.reserve(SOCKET_DEFAULT_READ_BUFFER_SIZE);
    // An adopted descriptor may come without close-on-exec; no socket of ours leaks into a child.
    const int flags = ::fcntl(m_fd.get(), F_GETFD);
    if (flags >= 0) {
        ::fcntl(m_fd.get(), F_SETFD, flags | FD_CLOEXEC);
    }
    // A Unix peer takes the listener's path as its signature and has no hostname.
    if (path) {
        m_signature = Signature::fromPath(SocketType::stream, SocketProtocol::unix, path);
        return;
    }
    const int family = remoteAddress ? platformFamily(remoteAddress->family()) : AF_INET;
    m_signature = Signature::fromPlatform(family, SOCK_STREAM, IPPROTO_TCP, remoteAddress);
    if (remoteAddress) {
        if (const auto hostAndPort = hostnameAndPort(*remoteAddress)) {
            m_signature->hostname = hostAndPort->first;
            m_signature->port = hostAndPort->second;
        }
    }
}

Socket::~Socket()
{
    // Only a descriptor still held is closed; closeDescriptor(true) also ends the delegate
    // session.
    if (m_fd.valid()) {
        try {
            closeDescriptor(true);
        } catch (const Error&) {
            // A failing security layer cannot stop the descriptor from being released.
        }
    }
}

std::unique_ptr<Socket> Socket::create(ProtocolFamily family, SocketType type, SocketProtocol proto)
{
    // The mix is checked before any descriptor exists, so a bad one throws without creating and
    // closing one.
    checkTypeAndProtocol(type, proto);
    return std::make_unique<Socket>(family, type, proto);
}

std::unique_ptr<Socket> Socket::create(const Signature& connectedUsing)
{
    // A socket of the signature's kind is created and then connected by it; if the connect throws,
    // the unique_ptr closes the new socket.
    auto socket
        = std::make_unique<Socket>(connectedUsing.protocolFamily, connectedUsing.socketType, connectedUsing.proto);
    socket->connect(connectedUsing);
    return socket;
}

std::unique_ptr<Socket> Socket::create(int fromNativeHandle, std::optional<Address> address)
{
    // The handle is owned from here, so it is closed even when the address is missing and this
    // throws.
    Descriptor fd(fromNativeHandle);
    if (!address) {
        throw Error(SOCKET_ERR_MISSING_CONNECTION_DATA, QStringLiteral("Unable to access socket connection data."));
    }
    return std::unique_ptr<Socket>(new Socket(std::move(fd), std::move(address), std::nullopt));
}

void Socket::setReadBufferSize(int size)
{
    // Sizes below the minimum are raised to it, and the buffer is reallocated only when the size
    // changes; bytes already in m_readStorage are kept.
    const int wanted = std::max(size, SOCKET_MINIMUM_READ_BUFFER_SIZE);
    if (wanted != m_readBufferSize) {
        m_readBufferSize = wanted;
        m_readBuffer.assign(size_t(wanted), 0);
    }
}

QString Socket::remoteHostname() const
{
    // NO_HOSTNAME when there is no signature or no hostname, e.g. before a connect or after close.
    if (m_signature && m_signature->hostname) {
        return *m_signature->hostname;
    }
    return QString::fromLatin1(NO_HOSTNAME);
}

// ---- client side ----

void Socket::applyTimeouts(int fd) const
{
    // Only the time-outs set through setReadTimeout or setWriteTimeout are stored, so only those
    // are applied again here.
    if (m_readTimeout) {
        const timeval value = splitTimeout(*m_readTimeout);
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) < 0) {
            throw Error(SOCKET_ERR_SET_RECV_TIMEOUT_FAILED, systemText(errno));
        }
    }
    if (m_writeTimeout) {
        const timeval value = splitTimeout(*m_writeTimeout);
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) < 0) {
            throw Error(SOCKET_ERR_SET_WRITE_TIMEOUT_FAILED, systemText(errno));
        }
    }
}

// Tries one resolved address on a fresh descriptor and returns it connected, or an empty one with
// lastErrno and timedOut telling why. The socket's own descriptor is left alone, so a failed
// address does not spoil it for the next one.
Socket::Descriptor Socket::connectOne(const addrinfo& info, uint32_t timeout, int& lastErrno, bool& timedOut)
{
    Descriptor fd;
    // Creation is tried up to kCreateAttempts times; each failure records its errno for the final
    // error.
    for (int attempt = 0; attempt < kCreateAttempts && !fd.valid(); ++attempt) {
        fd.reset(::socket(info.ai_family, info.ai_socktype | SOCK_CLOEXEC, info.ai_protocol));
        if (!fd.valid()) {
            lastErrno = errno;
        }
    }
    if (!fd.valid()) {
        timedOut = false;
        return {};
    }
    // Non-blocking whenever a time-out is given, so poll can bound the connect, and always for a
    // non-blocking socket, whose connect must not block.
    if (!m_isBlocking || timeout != 0) {
        setNonBlocking(fd.get(), true);
    }
    // A connect that completes at once returns without polling.
    if (::connect(fd.get(), info.ai_addr, info.ai_addrlen) == 0) {
        return fd;
    }
    const int error = errno;
    // An interrupted blocking connect goes on in the background; wait for it like a non-blocking one.
    const bool pending = (error == EINPROGRESS && timeout != 0) || error == EINTR;
    // Any other error, e.g. a refused connection, fails this address only; the caller goes on with
    // the next.
    if (!pending) {
        lastErrno = error;
        timedOut = false;
        return {};
    }
    // Writable means the connect has finished, either way; without a time-out it waits without
    // limit for an interrupted blocking connect.
    const int waited = pollOne(fd.get(), POLLOUT, timeout != 0 ? pollTimeout(false, timeout) : -1);
    if (waited < 0) {
        throw Error(SOCKET_ERR_SELECT_FAILED, systemText(errno));
    }
    // A time-out is recorded as ETIMEDOUT and flagged, so the caller can report it as a time-out
    // rather than a failure.
    if (waited == 0) {
        lastErrno = ETIMEDOUT;
        timedOut = true;
        return {};
    }
    int pendingError = 0;
    socklen_t length = sizeof pendingError;
    // SO_ERROR holds the connect's outcome: 0 for connected, otherwise its errno.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pendingError, &length) < 0) {
        throw Error(SOCKET_ERR_GETSOCKOPT_FAILED, systemText(errno));
    }
    if (pendingError == 0) {
        return fd;
    }
    lastErrno = pendingError;
    timedOut = false;
    return {};
}

void Socket::connect(const QString& host, int32_t port, uint32_t timeout, bool familyOnly)
{
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (m_isConnected) {
        throw Error(SOCKET_ERR_ALREADY_CONNECTED, QStringLiteral("Socket is already connected"));
    }
    if (host.isEmpty()) {
        throw Error(SOCKET_ERR_INVALID_HOSTNAME, QStringLiteral("Socket has an invalid hostname"));
    }
    // A non-blocking socket needs a time-out, because only the poll path can wait for its connect
    // to finish.
    if (!m_isBlocking && timeout == 0) {
        throw Error(SOCKET_ERR_PARAMETER_ERROR, QStringLiteral("No timeout set on call for non-blocking socket."));
    }
    // Negative ports are refused too: the resolver would wrap their text into some other port.
    if (port <= 0 || port > 65535) {
        throw Error(
            SOCKET_ERR_INVALID_PORT, QStringLiteral("The port specified is invalid. Must be in the range of 1-65535."));
    }
    // The delegate is prepared before the lookup, so a failing prepare throws before any network
    // traffic.
    if (m_delegate) {
        callDelegate([&] { m_delegate->prepare(false); });
    }

    addrinfo hints {};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    // familyOnly limits the lookup to the socket's own family; otherwise addresses of both IP
    // families are tried, in the resolver's order.
    hints.ai_family = familyOnly && m_signature ? platformFamily(m_signature->protocolFamily) : AF_UNSPEC;
    // Stream unless the signature says datagram.
    hints.ai_socktype = m_signature && m_signature->socketType == SocketType::datagram ? SOCK_DGRAM : SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray hostBytes = host.toUtf8();
    // AI_NUMERICSERV takes the port only as decimal text, e.g. "22", so no service-name lookup
    // happens.
    const QByteArray portBytes = QByteArray::number(port);
    const int resolved = ::getaddrinfo(hostBytes.constData(), portBytes.constData(), &hints, &list);
    if (resolved != 0) {
        throw Error(SOCKET_ERR_GETADDRINFO_FAILED, resolverText(resolved, errno));
    }
    const AddrInfoList addresses(list);

    int lastErrno = 0;
    bool timedOut = false;
    Descriptor connected;
    const addrinfo* used = nullptr;
    // A time-out on one address does not end the connect: the next address gets its own attempt.
    for (const addrinfo* info = addresses.get(); info && !connected.valid(); info = info->ai_next) {
        // Each failed attempt overwrites lastErrno and timedOut, so a time-out is reported only
        // when the last address tried timed out; e.g. a refused first address and a timed-out
        // second one give SOCKET_ERR_CONNECT_TIMEOUT.
        connected = connectOne(*info, timeout, lastErrno, timedOut);
        if (connected.valid()) {
            used = info;
        }
    }
    if (!connected.valid()) {
        if (timedOut) {
            throw Error(SOCKET_ERR_CONNECT_TIMEOUT, systemText(ETIMEDOUT));
        }
        throw Error(SOCKET_ERR_GETADDRINFO_FAILED, systemText(lastErrno));
    }

    // The descriptor made by the constructor gives way to the connected one;
    // closeDescriptor(false) closes it without ending the delegate session about to begin and
    // clears the signature fields that afterConnect sets again.
    if (m_fd.valid()) {
        closeDescriptor(false);
    }
    m_fd = std::move(connected);
    m_isConnected = true;

    sockaddr_storage storage {};
    // Copied into storage large enough for any family before it is read as one.
    std::memcpy(&storage, used->ai_addr, std::min<size_t>(used->ai_addrlen, sizeof storage));
    const auto peer = (used->ai_family == AF_INET || used->ai_family == AF_INET6)
        ? Address::from(storage, used->ai_addrlen)
        : std::nullopt;
    if (!peer) {
        throw Error(SOCKET_ERR_WRONG_PROTOCOL, QStringLiteral("Unable to determine connected socket protocol family."));
    }
    // Time-outs were set on the descriptor that the connect replaced.
    applyTimeouts(m_fd.get());
    m_signature = Signature::afterConnect(used->ai_family, used->ai_socktype, used->ai_protocol, *peer, host, port);
    // A blocking socket made non-blocking for the time-out is switched back, so later reads and
    // writes block as before.
    if (m_isBlocking && timeout != 0) {
        setNonBlocking(m_fd.get(), false);
    }
    // completeConnect runs on the connected socket with its final signature; the connection is
    // marked secure only once it returns.
    if (m_delegate) {
        callDelegate([&] { m_delegate->completeConnect(*this); });
        m_signature->isSecure = true;
    }
}

// Connects a Unix socket to a path; the signature is replaced only after success, so a failure
// leaves the old one in place.
void Socket::connect(const QString& path)
{
    if (!m_signature || m_signature->protocolFamily != ProtocolFamily::unix) {
        throw Error(SOCKET_ERR_WRONG_PROTOCOL, QStringLiteral("Socket has the wrong protocol, it must be UNIX socket"));
    }
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (m_isConnected) {
        throw Error(SOCKET_ERR_ALREADY_CONNECTED, QStringLiteral("Socket is already connected"));
    }
    Signature signature = Signature::fromPath(m_signature->socketType, m_signature->proto, path);
    int result = ::connect(m_fd.get(), signature.address->sockAddr(), signature.address->size());
    if (result < 0 && errno == EINTR) {
        // The connect goes on in the background: wait until it is done.
        result = pollOne(m_fd.get(), POLLOUT, -1) > 0 ? 0 : -1;
        int pendingError = 0;
        socklen_t length = sizeof pendingError;
        // An error from the finished connect is put into errno so the throw below reports it.
        if (result == 0 && ::getsockopt(m_fd.get(), SOL_SOCKET, SO_ERROR, &pendingError, &length) == 0
            && pendingError != 0) {
            errno = pendingError;
            result = -1;
        }
    }
    if (result < 0) {
        throw Error(SOCKET_ERR_CONNECT_FAILED, systemText(errno));
    }
    m_isConnected = true;
    m_signature = std::move(signature);
}

// Chooses by what the signature holds, in this order: a path, then a ready address, then hostname
// and port. A signature from fromPath has both path and address and takes the path branch; one
// from fromHostAndPort has no address and goes to the resolving connect.
void Socket::connect(const Signature& using_)
{
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (using_.path) {
        connect(*using_.path);
        return;
    }
    if (using_.address) {
        if (m_delegate) {
            callDelegate([&] { m_delegate->prepare(false); });
        }
        // The address is connected directly on the socket's own descriptor, with no lookup and no
        // time-out.
        if (::connect(m_fd.get(), using_.address->sockAddr(), using_.address->size()) < 0) {
            throw Error(SOCKET_ERR_CONNECT_FAILED, systemText(errno));
        }
        m_isConnected = true;
        Signature signature = using_;
        if (const auto hostAndPort = hostnameAndPort(*using_.address)) {
            signature.hostname = hostAndPort->first;
            signature.port = hostAndPort->second;
        }
        m_signature = std::move(signature);
        if (m_delegate) {
            callDelegate([&] { m_delegate->completeConnect(*this); });
            m_signature->isSecure = true;
        }
        return;
    }
    // A port of 0 counts as missing.
    if (using_.hostname && using_.port != 0) {
        // No time-out and any family: a blocking connect, which a non-blocking socket refuses with
        // SOCKET_ERR_PARAMETER_ERROR.
        connect(*using_.hostname, using_.port, 0, false);
        return;
    }
    throw Error(SOCKET_ERR_MISSING_CONNECTION_DATA, QStringLiteral("Unable to access connection data."));
}

void Socket::setReadTimeout(uint32_t value)
{
    // 0 means no time-out for SO_RCVTIMEO. The value is remembered so that connect can apply it
    // again to the descriptor it swaps in.
    const timeval time = splitTimeout(value);
    if (::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time) < 0) {
        throw Error(SOCKET_ERR_SET_RECV_TIMEOUT_FAILED, systemText(errno));
    }
    m_readTimeout = value;
}

void Socket::setWriteTimeout(uint32_t value)
{
    // Remembered for the same reason as the read time-out.
    const timeval time = splitTimeout(value);
    if (::setsockopt(m_fd.get(), SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time) < 0) {
        throw Error(SOCKET_ERR_SET_WRITE_TIMEOUT_FAILED, systemText(errno));
    }
    m_writeTimeout = value;
}

void Socket::setBlocking(bool mode)
{
    // m_isBlocking changes only after fcntl succeeded, because setNonBlocking throws before.
    setNonBlocking(m_fd.get(), !mode);
    m_isBlocking = mode;
}

// Resolves to the first address the resolver returns, of either family; none for a port outside 1
// to 65535, a failed lookup, or a first entry that is neither IPv4 nor IPv6.
std::optional<Socket::Address> Socket::createAddress(const QString& host, int32_t port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICSERV;
    if (port <= 0 || port > 65535) {
        return std::nullopt;
    }
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list) != 0) {
        return std::nullopt;
    }
    const AddrInfoList addresses(list);
    // Only the first entry is looked at; later entries are not tried.
    if (list->ai_family != AF_INET && list->ai_family != AF_INET6) {
        return std::nullopt;
    }
    sockaddr_storage storage {};
    std::memcpy(&storage, list->ai_addr, std::min<size_t>(list->ai_addrlen, sizeof storage));
    return Address::from(storage, list->ai_addrlen);
}

// The same lookup held to one family, so the address fits a socket of that family; unix gives
// none.
std::optional<Socket::Address> Socket::createAddress(const QString& host, int32_t port, ProtocolFamily family)
{
    if (family == ProtocolFamily::unix || port <= 0 || port > 65535) {
        return std::nullopt;
    }
    addrinfo hints {};
    hints.ai_family = platformFamily(family);
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &list) != 0) {
        return std::nullopt;
    }
    const AddrInfoList addresses(list);
    sockaddr_storage storage {};
    std::memcpy(&storage, list->ai_addr, std::min<size_t>(list->ai_addrlen, sizeof storage));
    return Address::from(storage, list->ai_addrlen);
}

// Numeric text and the port in host order, e.g. "::1" and 22; none for Unix addresses or when
// inet_ntop fails. The buffer fits either family's text.
std::optional<std::pair<QString, int32_t>> Socket::hostnameAndPort(const Address& address)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (const sockaddr_in* ipv4 = address.ipv4()) {
        if (!::inet_ntop(AF_INET, &ipv4->sin_addr, buffer, sizeof buffer)) {
            return std::nullopt;
        }
        return std::pair { QString::fromLatin1(buffer), int32_t(ntohs(ipv4->sin_port)) };
    }
    if (const sockaddr_in6* ipv6 = address.ipv6()) {
        if (!::inet_ntop(AF_INET6, &ipv6->sin6_addr, buffer, sizeof buffer)) {
            return std::nullopt;
        }
        return std::pair { QString::fromLatin1(buffer), int32_t(ntohs(ipv6->sin6_port)) };
    }
    return std::nullopt;
}

void Socket::close()
{
    // Also ends the delegate session; an error from it is thrown only after the descriptor is
    // closed.
    closeDescriptor(true);
}

// Releases the descriptor and resets the connection state; the signature keeps family, type and
// address but loses hostname, port, path and the secure flag. A delegate failure is held until
// everything is cleaned up and then thrown.
void Socket::closeDescriptor(bool cleanUpSecurity)
{
    // Read before the state is reset, so a listener's socket file can still be removed below.
    const bool wasListening = m_isListening;
    std::optional<SSLError> failure;
    if (m_fd.valid()) {
        if (cleanUpSecurity && m_delegate) {
            try {
                m_delegate->finishSession();
            } catch (const SSLError& error) {
                failure = error;
            }
        }
        if (m_isListening) {
            ::shutdown(m_fd.get(), SHUT_RDWR);
            m_isListening = false;
        }
        m_isConnected = false;
        m_fd.reset();
    }
    if (m_signature) {
        m_signature->hostname = QString::fromLatin1(NO_HOSTNAME);
        m_signature->port = 0;
        // Only a listening Unix socket removes its file; the path of a connected or accepted
        // socket names the server's file.
        if (m_signature->path && wasListening && m_signature->protocolFamily == ProtocolFamily::unix) {
            ::unlink(QFile::encodeName(*m_signature->path).constData());
        }
        m_signature->path.reset();
        m_signature->isSecure = false;
    }
    if (failure) {
        throw Error(*failure);
    }
}

// ---- server side ----

void Socket::listen(int port, int maxBacklogSize, bool allowPortReuse, const std::optional<QString>& node)
{
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (port < 0 || port > 65535) {
        throw Error(
            SOCKET_ERR_INVALID_PORT, QStringLiteral("The port specified is invalid. Must be in the range of 0-65535."));
    }
    // SO_REUSEADDR lets a restarted server bind a port still held by closing connections.
    setIntOption(m_fd.get(), SOL_SOCKET, SO_REUSEADDR, 1);
    if (allowPortReuse) {
        int on = 1;
        // Where SO_REUSEPORT is not supported the ENOPROTOOPT failure is ignored and the listen
        // goes on.
        if (::setsockopt(m_fd.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) < 0 && errno != ENOPROTOOPT) {
            throw Error(SOCKET_ERR_SETSOCKOPT_FAILED, systemText(errno));
        }
    }
    if (!m_signature) {
        throw Error(SOCKET_ERR_INTERNAL, QStringLiteral("Socket signature not found."));
    }
    // IPv6 TCP listeners take IPv6 only, so an IPv4 listener may use the same port.
    if (m_signature->protocolFamily == ProtocolFamily::inet6 && m_signature->proto == SocketProtocol::tcp) {
        setIntOption(m_fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, 1);
    }
    const bool isUdp = m_signature->socketType == SocketType::datagram && m_signature->proto == SocketProtocol::udp;
    // UDP has no accept step, so the delegate is prepared only for stream listeners.
    if (!isUdp && m_delegate) {
        callDelegate([&] { m_delegate->prepare(true); });
    }

    addrinfo hints {};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    hints.ai_family = platformFamily(m_signature->protocolFamily);
    hints.ai_socktype = platformType(m_signature->socketType);
    addrinfo* list = nullptr;
    const QByteArray nodeBytes = node ? node->toUtf8() : QByteArray();
    const int resolved
        = ::getaddrinfo(node ? nodeBytes.constData() : nullptr, QByteArray::number(port).constData(), &hints, &list);
    if (resolved != 0) {
        throw Error(SOCKET_ERR_GETADDRINFO_FAILED, resolverText(resolved, errno));
    }
    const AddrInfoList addresses(list);
    const addrinfo* bound = nullptr;
    int lastErrno = 0;
    // Tries each address until one binds; if none does, the errno of the last failure is reported.
    for (const addrinfo* info = addresses.get(); info && !bound; info = info->ai_next) {
        if (::bind(m_fd.get(), info->ai_addr, info->ai_addrlen) == 0) {
            bound = info;
        } else {
            lastErrno = errno;
        }
    }
    if (!bound) {
        throw Error(SOCKET_ERR_BIND_FAILED, systemText(lastErrno));
    }

    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    // With port 0 the system picked the port, so the bound address is read back to learn it.
    if (port == 0) {
        if (::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&storage), &length) < 0) {
            // A failing getsockname leaves storage zeroed, so the family check below throws.
            length = 0;
        }
    } else {
        // A given port is taken from the resolved address that was bound.
        length = std::min<socklen_t>(bound->ai_addrlen, sizeof storage);
        std::memcpy(&storage, bound->ai_addr, length);
    }
    const auto address = (storage.ss_family == AF_INET || storage.ss_family == AF_INET6)
        ? Address::from(storage, length)
        : std::nullopt;
    if (!address) {
        throw Error(SOCKET_ERR_WRONG_PROTOCOL, QStringLiteral("Unable to determine listening socket protocol family."));
    }
    if (const auto hostAndPort = hostnameAndPort(*address)) {
        m_signature->hostname = hostAndPort->first;
        m_signature->port = hostAndPort->second;
    }
    m_signature->isBound = true;
    m_signature->address = address;

    if (!isUdp) {
        if (::listen(m_fd.get(), maxBacklogSize) < 0) {
            throw Error(SOCKET_ERR_LISTEN_FAILED, systemText(errno));
        }
        m_isListening = true;
        // Marked secure whenever a delegate is set, although completeAccept runs later, once for
        // each accepted connection.
        m_signature->isSecure = m_delegate != nullptr;
    }
}

// Binds a Unix stream socket to a file path and listens; the path is kept in the signature so that
// close can remove the file.
void Socket::listen(const QString& path, int maxBacklogSize)
{
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (!m_signature || m_signature->protocolFamily != ProtocolFamily::unix) {
        throw Error(
            SOCKET_ERR_WRONG_PROTOCOL, QStringLiteral("Socket has the wrong protocol, it must be a UNIX socket"));
    }
    setIntOption(m_fd.get(), SOL_SOCKET, SO_REUSEADDR, 1);
    Signature signature = Signature::fromPath(SocketType::stream, SocketProtocol::unix, path);
    if (!signature.address) {
        throw Error(
            SOCKET_ERR_BAD_SIGNATURE_PARAMETERS, QStringLiteral("Socket contains invalid signature parameters"));
    }
    // A stale socket file of an earlier listener is replaced; any other kind of file is left alone and
    // the bind below fails on it.
    const QByteArray file = QFile::encodeName(path);
    struct stat status { };
    if (::lstat(file.constData(), &status) == 0 && S_ISSOCK(status.st_mode)) {
        ::unlink(file.constData());
    }
    if (::bind(m_fd.get(), signature.address->sockAddr(), signature.address->size()) < 0) {
        throw Error(SOCKET_ERR_LISTEN_FAILED, systemText(errno));
    }
    if (::listen(m_fd.get(), maxBacklogSize) < 0) {
        // errno is saved before unlink can change it, and the file the bind just created is
        // removed again.
        const int error = errno;
        ::unlink(file.constData());
        throw Error(SOCKET_ERR_LISTEN_FAILED, systemText(error));
    }
    signature.isBound = true;
    m_signature = std::move(signature);
    m_isListening = true;
}

// Receives one datagram into m_readStorage and reports its sender. A receive time-out or a
// non-blocking socket with nothing waiting gives EAGAIN, which returns the stored count, possibly
// 0, with no sender.
int Socket::fillReadStorageFromDatagram(std::optional<Address>& sender)
{
    m_readBuffer[0] = 0;
    // With bytes already stored the receive does not wait.
    const int flags = m_readStorage.isEmpty() ? 0 : MSG_DONTWAIT;
    for (;;) {
        sockaddr_storage storage {};
        socklen_t length = sizeof storage;
        // A datagram longer than the buffer is cut to m_readBufferSize and the rest is lost.
        const ssize_t count = ::recvfrom(m_fd.get(), m_readBuffer.data(), size_t(m_readBufferSize), flags,
            reinterpret_cast<sockaddr*>(&storage), &length);
        if (count >= 0) {
            // A datagram of 0 bytes is a valid, empty message; it does not close anything.
            m_readStorage.append(m_readBuffer.data(), qsizetype(count));
            sender = Address::from(storage, length);
            if (!sender) {
                throw Error(
                    SOCKET_ERR_WRONG_PROTOCOL, QStringLiteral("Unable to determine receiving socket protocol family."));
            }
            return int(m_readStorage.size());
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            return int(m_readStorage.size());
        }
        // The reset is remembered, so later writes to an address return 0 without sending.
        if (error == ECONNRESET) {
            m_remoteConnectionClosed = true;
            throw Error(SOCKET_ERR_CONNECTION_RESET, systemText(error));
        }
        throw Error(SOCKET_ERR_RECV_FAILED, systemText(error));
    }
}

// Shared by both readDatagram forms: the whole datagram is appended to intoData, or at most
// bufSize bytes are copied to into and the rest dropped; e.g. a 1500-byte datagram into a 512-byte
// buffer returns 512.
std::pair<int, std::optional<Socket::Address>> Socket::readDatagramStorage(
    char* into, int bufSize, QByteArray* intoData)
{
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (!m_signature || m_signature->socketType != SocketType::datagram) {
        throw Error(SOCKET_ERR_WRONG_PROTOCOL, QStringLiteral("This is not a UDP socket."));
    }
    std::optional<Address> sender;
    fillReadStorageFromDatagram(sender);
    int count = int(m_readStorage.size());
    if (intoData) {
        intoData->append(m_readStorage);
    } else {
        count = std::min(count, bufSize);
        std::memcpy(into, m_readStorage.constData(), size_t(count));
    }
    // Cleared every time, so each call delivers exactly one datagram and nothing carries over.
    m_readStorage.clear();
    return { count, sender };
}

std::pair<int, std::optional<Socket::Address>> Socket::readDatagram(char* into, int bufSize)
{
    // Only the raw form needs a positive size; the QByteArray form grows instead.
    if (bufSize <= 0) {
        throw Error(SOCKET_ERR_INVALID_BUFFER, QStringLiteral("Socket has an invalid buffer, size is zero"));
    }
    return readDatagramStorage(into, bufSize, nullptr);
}

std::pair<int, std::optional<Socket::Address>> Socket::readDatagram(QByteArray& into)
{
    return readDatagramStorage(nullptr, 0, &into);
}

// Binds the UDP socket on first use, with port reuse allowed, then waits for one datagram; later
// calls skip the bind. maxBacklogSize is passed on, but a UDP bind does not use it.
std::pair<int, std::optional<Socket::Address>> Socket::listen(
    char* forMessage, int bufSize, int port, int maxBacklogSize)
{
    if (bufSize <= 0) {
        throw Error(SOCKET_ERR_INVALID_BUFFER, QStringLiteral("Socket has an invalid buffer, the size is zero"));
    }
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (!m_signature || m_signature->socketType != SocketType::datagram) {
        throw Error(SOCKET_ERR_WRONG_PROTOCOL, QStringLiteral("This is not a UDP socket."));
    }
    if (!m_signature->isBound) {
        listen(port, maxBacklogSize, true, std::nullopt);
    }
    if (!m_signature->isBound) {
        throw Error(SOCKET_ERR_LISTEN_FAILED, QString());
    }
    // Marks the socket as listening, which close uses to shut it down before releasing it.
    m_isListening = true;
    return readDatagram(forMessage, bufSize);
}

std::pair<int, std::optional<Socket::Address>> Socket::listen(QByteArray& forMessage, int port, int maxBacklogSize)
{
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (!m_signature || m_signature->socketType != SocketType::datagram) {
        throw Error(SOCKET_ERR_WRONG_PROTOCOL, QStringLiteral("This is not a UDP socket."));
    }
    if (!m_signature->isBound) {
        listen(port, maxBacklogSize, true, std::nullopt);
    }
    if (!m_signature->isBound) {
        throw Error(SOCKET_ERR_LISTEN_FAILED, QString());
    }
    m_isListening = true;
    return readDatagram(forMessage);
}

// Waits for one connection on a listener and returns its descriptor and peer address; the error
// texts come from the caller.
Socket::Descriptor Socket::acceptDescriptor(
    std::optional<Address>& peer, const char* badDescriptorText, const char* notListeningText, const char* familyText)
{
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QString::fromLatin1(badDescriptorText));
    }
    if (m_isConnected) {
        throw Error(SOCKET_ERR_ALREADY_CONNECTED, std::nullopt);
    }
    if (!m_isListening) {
        throw Error(SOCKET_ERR_NOT_LISTENING, QString::fromLatin1(notListeningText));
    }
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    int fd = -1;
    // length is reset on each try because accept overwrites it; a signal restarts the accept.
    do {
        length = sizeof storage;
        fd = ::accept4(m_fd.get(), reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw Error(SOCKET_ERR_ACCEPT_FAILED, systemText(errno));
    }
    // Owned before the family check, so an unknown family closes it as the throw unwinds.
    Descriptor accepted(fd);
    peer = Address::from(storage, length);
    if (!peer) {
        throw Error(SOCKET_ERR_WRONG_PROTOCOL, QString::fromLatin1(familyText));
    }
    return accepted;
}

// The new socket shares the listener's delegate pointer and, for a Unix listener, its path. With
// invokeDelegate false the caller must later call invokeDelegateOnAccept on this listener with the
// new socket.
std::unique_ptr<Socket> Socket::acceptClientConnection(bool invokeDelegate)
{
    std::optional<Address> peer;
    Descriptor fd = acceptDescriptor(peer, "The socket has an invalid descriptor", "The socket is not listening",
        "Unable to determine incoming socket protocol family.");
    std::optional<QString> path;
    if (m_signature && m_signature->protocolFamily == ProtocolFamily::unix) {
        path = m_signature->path;
    }
    auto socket = std::unique_ptr<Socket>(new Socket(std::move(fd), peer, path));
    // Set here because the adopting constructor does not mark sockets connected.
    socket->m_isConnected = true;
    if (m_delegate) {
        socket->m_delegate = m_delegate;
        socket->m_needsAcceptDelegateCall = true;
        if (invokeDelegate) {
            invokeDelegateOnAccept(*socket);
        }
    }
    return socket;
}

// Valid only for a socket accepted with its delegate call still pending; a second call throws
// SOCKET_ERR_INVALID_DELEGATE_CALL because the flag is cleared. If completeAccept throws, the flag
// stays set and the call can be made again.
void Socket::invokeDelegateOnAccept(Socket& socket)
{
    if (!socket.m_needsAcceptDelegateCall || !m_delegate) {
        throw Error(SOCKET_ERR_INVALID_DELEGATE_CALL, QStringLiteral("Socket does not need a delegate accept call"));
    }
    callDelegate([&] { m_delegate->completeAccept(socket); });
    socket.m_needsAcceptDelegateCall = false;
    if (socket.m_signature) {
        socket.m_signature->isSecure = true;
    }
}

// ---- reading ----

int Socket::fillReadStorage()
{
    m_readBuffer[0] = 0;
    // Block only for the first chunk: once data has come, later chunks take only what is already there.
    int flags = m_readStorage.isEmpty() ? 0 : MSG_DONTWAIT;
    for (;;) {
        ssize_t count = 0;
        if (m_delegate) {
            try {
                // The delegate path does not use the flags: retryNeeded waits for readability
                // without limit and calls again, and success just calls again.
                count = m_delegate->receiveBytes(m_readBuffer.data(), m_readBufferSize);
            } catch (const SSLError& error) {
                if (error.kind() == SSLError::Kind::retryNeeded) {
                    if (pollOne(m_fd.get(), POLLIN, -1) < 0) {
                        throw Error(SOCKET_ERR_SELECT_FAILED, systemText(errno));
                    }
                    continue;
                }
                if (error.kind() == SSLError::Kind::success) {
                    continue;
                }
                throw Error(error);
            }
        } else {
            count = ::recv(m_fd.get(), m_readBuffer.data(), size_t(m_readBufferSize), flags);
        }
        // A zero count, from recv or the delegate, is taken as the peer's close.
        if (count == 0) {
            m_remoteConnectionClosed = true;
            // What arrived before the close still belongs to the caller.
            return int(m_readStorage.size());
        }
        if (count > 0) {
            m_readStorage.append(m_readBuffer.data(), qsizetype(count));
            // A chunk that fills the buffer may have more behind it, so reading goes on without
            // waiting; e.g. with a 4096-byte buffer, 10000 bytes arrive as 4096, 4096 and 1808.
            if (count < m_readBufferSize) {
                return int(m_readStorage.size());
            }
            flags = MSG_DONTWAIT;
            continue;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == ECONNRESET) {
            m_remoteConnectionClosed = true;
            throw Error(SOCKET_ERR_CONNECTION_RESET, systemText(error));
        }
        // After a full chunk this only means nothing more is waiting; on a first read it comes
        // from a receive time-out or a non-blocking socket.
        if (error == EAGAIN || error == EWOULDBLOCK) {
            return int(m_readStorage.size());
        }
        throw Error(SOCKET_ERR_RECV_FAILED, systemText(error));
    }
}

// Also takes bytes left by a truncated read(char*) and appends everything stored to data; 0 means
// close or time-out with nothing stored.
int Socket::read(QByteArray& data)
{
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (!m_isConnected) {
        throw Error(SOCKET_ERR_NOT_CONNECTED, QStringLiteral("Socket is not connected"));
    }
    if (fillReadStorage() <= 0) {
        return 0;
    }
    const int count = int(m_readStorage.size());
    data.append(m_readStorage);
    m_readStorage.clear();
    return count;
}

// Reads what is ready and decodes it as UTF-8; no data and invalid bytes both throw
// SOCKET_ERR_INTERNAL.
QString Socket::readString()
{
    QByteArray data;
    data.reserve(2000);
    if (read(data) > 0) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(data);
        if (!decoder.hasError()) {
            return text;
        }
    }
    throw Error(SOCKET_ERR_INTERNAL, QStringLiteral("Unable to convert data to NSString."));
}

// Serves stored bytes first and receives only when storage is empty. When more is stored than
// fits, truncate copies bufSize bytes and keeps the rest; otherwise bufferTooSmall reports the
// stored count and everything stays. E.g. 300 stored, bufSize 100, truncate: returns 100 and 200
// remain.
int Socket::read(char* buffer, int bufSize, bool truncate)
{
    if (bufSize <= 0) {
        throw Error(SOCKET_ERR_INVALID_BUFFER, QStringLiteral("Socket has an invalid buffer, the size is zero"));
    }
    if (!m_fd.valid()) {
        throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("Socket has an invalid descriptor"));
    }
    if (!m_isConnected) {
        throw Error(SOCKET_ERR_NOT_CONNECTED, QStringLiteral("Socket is not connected"));
    }
    if (m_readStorage.isEmpty() && fillReadStorage() == 0) {
        return 0;
    }
    const int stored = int(m_readStorage.size());
    if (stored <= bufSize) {
        std::memcpy(buffer, m_readStorage.constData(), size_t(stored));
        m_readStorage.clear();
        return stored;
    }
    if (!truncate) {
        throw Error::bufferTooSmall(stored);
    }
    std::memcpy(buffer, m_readStorage.constData(), size_t(bufSize));
    m_readStorage.remove(0, bufSize);
    return bufSize;
}

// ---- writing ----

bool Socket::sendMayGoOn(int error)
{
    if (error == EINTR) {
        return true;
    }
    if ((error == EAGAIN || error == EWOULDBLOCK) && !m_isBlocking) {
        return false;
    }
    // A peer that is gone gives EPIPE here (no SIGPIPE is raised): the same as a reset.
    if (error == ECONNRESET || error == EPIPE) {
        m_remoteConnectionClosed = true;
        throw Error(SOCKET_ERR_CONNECTION_RESET, systemText(error));
    }
    throw Error(SOCKET_ERR_WRITE_FAILED, systemText(error));
}

// Loops until every byte is sent, except that a non-blocking socket returns early with the partial
// count. A send of zero bytes is treated as EIO and so thrown.
int Socket::write(const char* buffer, int bufSize)
{
    if (bufSize <= 0) {
        throw Error(SOCKET_ERR_INVALID_BUFFER, QStringLiteral("The buffer is not valid, its size is zero"));
    }
    if (!m_fd.valid()) {
        throw Error(
            SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("The socket is not valid, it must be created and connected"));
    }
    if (!m_isConnected) {
        throw Error(SOCKET_ERR_NOT_CONNECTED, QStringLiteral("The socket is not connected"));
    }
    int sent = 0;
    while (sent < bufSize) {
        ssize_t count = 0;
        if (m_delegate) {
            try {
                // Mirrors the read loop: retryNeeded waits for writability without limit and
                // success calls again.
                count = m_delegate->sendBytes(buffer + sent, bufSize - sent);
            } catch (const SSLError& error) {
                if (error.kind() == SSLError::Kind::retryNeeded) {
                    if (pollOne(m_fd.get(), POLLOUT, -1) < 0) {
                        throw Error(SOCKET_ERR_SELECT_FAILED, systemText(errno));
                    }
                    continue;
                }
                if (error.kind() == SSLError::Kind::success) {
                    continue;
                }
                throw Error(error);
            }
        } else {
            count = ::send(m_fd.get(), buffer + sent, size_t(bufSize - sent), MSG_NOSIGNAL);
        }
        if (count > 0) {
            sent += int(count);
        } else if (!sendMayGoOn(count == 0 ? EIO : errno)) {
            return sent;
        }
    }
    return sent;
}

int Socket::write(const QByteArray& data)
{
    // Empty data returns 0 instead of the invalid-buffer error of the raw form.
    if (data.isEmpty()) {
        return 0;
    }
    return write(data.constData(), int(data.size()));
}

int Socket::write(const QString& string)
{
    // An empty string reaches the raw form and throws SOCKET_ERR_INVALID_BUFFER.
    const QByteArray bytes = string.toUtf8();
    return write(bytes.constData(), int(bytes.size()));
}

// Sends to an address without connecting and without the delegate; once a reset has been seen it
// returns 0 without sending.
int Socket::write(const char* buffer, int bufSize, const Address& to)
{
    if (m_remoteConnectionClosed) {
        return 0;
    }
    if (bufSize <= 0) {
        throw Error(SOCKET_ERR_INVALID_BUFFER, QStringLiteral("The buffer is not valid, its size is zero"));
    }
    if (!m_fd.valid()) {
        throw Error(
            SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("The socket is not valid, it must be created and connected"));
    }
    if (!m_signature || m_signature->socketType != SocketType::datagram) {
        throw Error(SOCKET_ERR_WRONG_PROTOCOL, QStringLiteral("This is not a UDP socket."));
    }
    int sent = 0;
    while (sent < bufSize) {
        const ssize_t count
            = ::sendto(m_fd.get(), buffer + sent, size_t(bufSize - sent), MSG_NOSIGNAL, to.sockAddr(), to.size());
        if (count > 0) {
            sent += int(count);
        } else if (!sendMayGoOn(count == 0 ? EIO : errno)) {
            return sent;
        }
    }
    return sent;
}

int Socket::write(const QByteArray& data, const Address& to)
{
    // Unlike the connected form, empty data here throws SOCKET_ERR_INVALID_BUFFER unless a reset
    // was seen before.
    return write(data.constData(), int(data.size()), to);
}

int Socket::write(const QString& string, const Address& to)
{
    const QByteArray bytes = string.toUtf8();
    return write(bytes.constData(), int(bytes.size()), to);
}

// ---- waiting ----

std::pair<bool, bool> Socket::isReadableOrWritable(bool waitForever, uint32_t timeout)
{
    if (!m_fd.valid()) {
        throw Error(
            SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("The socket is not valid, it must be created and connected"));
    }
    if (!m_isConnected) {
        throw Error(SOCKET_ERR_NOT_CONNECTED, QStringLiteral("The socket is not connected"));
    }
    short revents = 0;
    if (pollOne(m_fd.get(), POLLIN | POLLOUT, pollTimeout(waitForever, timeout), &revents) < 0) {
        throw Error(SOCKET_ERR_SELECT_FAILED, systemText(errno));
    }
    return { (revents & kReadableEvents) != 0, (revents & kWritableEvents) != 0 };
}

// Looks at each socket without waiting and sorts it into readable and writable lists; a socket may
// be in both. The first unconnected socket throws and ends the check.
std::pair<std::vector<Socket*>, std::vector<Socket*>> Socket::checkStatus(const std::vector<Socket*>& sockets)
{
    std::pair<std::vector<Socket*>, std::vector<Socket*>> result;
    for (Socket* socket : sockets) {
        const auto [readable, writable] = socket->isReadableOrWritable(false, 0);
        if (readable) {
            result.first.push_back(socket);
        }
        if (writable) {
            result.second.push_back(socket);
        }
    }
    return result;
}

// Waits until any socket has input, a connection to accept or a hang-up; none on time-out. Every
// socket must be valid, have a signature and be listening, connected or bound, or nothing is
// polled.
std::optional<std::vector<Socket*>> Socket::wait(
    const std::vector<Socket*>& sockets, uint32_t timeout, bool waitForever)
{
    std::vector<pollfd> entries;
    entries.reserve(sockets.size());
    for (Socket* socket : sockets) {
        if (!socket->m_fd.valid()) {
            throw Error(SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("The socket has an invalid descriptor"));
        }
        if (!socket->m_signature) {
            throw Error(SOCKET_ERR_MISSING_SIGNATURE, QStringLiteral("The socket is missing a signature"));
        }
        if (!socket->m_isListening && !socket->m_isConnected && !socket->m_signature->isBound) {
            throw Error(SOCKET_ERR_NOT_ACTIVE, QStringLiteral("The socket is not active"));
        }
        // Only POLLIN is asked for; poll reports hang-ups and errors anyway.
        entries.push_back(pollfd { socket->m_fd.get(), POLLIN, 0 });
    }
    const int result = pollMany(entries, pollTimeout(waitForever, timeout));
    if (result < 0) {
        throw Error(SOCKET_ERR_SELECT_FAILED, systemText(errno));
    }
    if (result == 0) {
        return std::nullopt;
    }
    std::vector<Socket*> ready;
    // entries keeps the order of sockets, so the same index refers to the same socket in both.
    for (size_t index = 0; index < sockets.size(); ++index) {
        if (entries[index].revents & kReadableEvents) {
            ready.push_back(sockets[index]);
        }
    }
    return ready;
}
