#pragma once

#include "SSLServiceDelegate.h"

#include <QByteArray>
#include <QString>

#include <bit>
#include <cstdint>
#include <exception>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <utility>
#include <variant>
#include <vector>

// Reading side of a connected stream socket.
class SocketReader {
public:
    virtual ~SocketReader() = default;
    virtual QString readString() = 0;
    virtual int read(QByteArray& data) = 0;
};

// Writing side of a connected stream socket.
class SocketWriter {
public:
    virtual ~SocketWriter() = default;
    virtual int write(const QByteArray& data) = 0;
    virtual int write(const QString& string) = 0;
};

// A blocking POSIX socket: TCP and UDP over IPv4 and IPv6, and Unix-domain paths. Every failure is
// thrown as Socket::Error. A socket is used by one thread at a time. Readiness waits use poll(), so
// descriptors above 1023 work everywhere. Every descriptor is created close-on-exec, and writes use
// MSG_NOSIGNAL: a peer that went away gives an error, never SIGPIPE.
class Socket : public SocketReader, public SocketWriter {
public:
    class Error : public std::exception {
    public:
        Error(int32_t code, std::optional<QString> reason);
        explicit Error(const SSLError& error);
        // SOCKET_ERR_RECV_BUFFER_TOO_SMALL with the number of bytes waiting.
        static Error bufferTooSmall(int32_t bufferSizeNeeded);

        QString domain() const { return QStringLiteral("SocketErrorDomain"); }
        int32_t errorCode() const { return m_code; }
        const std::optional<QString>& errorReason() const { return m_reason; }
        int32_t bufferSizeNeeded() const { return m_bufferSizeNeeded; }
        // "Error code: -9998(0x-270E), <reason>" or "..., Reason: Unavailable".
        QString description() const;
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        int32_t m_code;
        std::optional<QString> m_reason;
        int32_t m_bufferSizeNeeded = 0;
        QByteArray m_what;
    };

    enum class ProtocolFamily { inet, inet6, unix };
    enum class SocketType { stream, datagram };
    enum class SocketProtocol { tcp = 0, udp = 1, unix = 2 };

    // The protocol from its raw value (0, 1 or 2); none for any other.
    static std::optional<SocketProtocol> socketProtocol(int rawValue);
    static QString name(ProtocolFamily family);
    static QString name(SocketType type);
    static QString name(SocketProtocol proto);

    // A socket address in the system's layout (port and address in network byte order).
    class Address {
    public:
        explicit Address(const sockaddr_in& address)
            : m_storage(address)
        {
        }
        explicit Address(const sockaddr_in6& address)
            : m_storage(address)
        {
        }
        explicit Address(const sockaddr_un& address)
            : m_storage(address)
        {
        }
        // The address held in `storage`; none for a family other than IPv4, IPv6 or Unix.
        static std::optional<Address> from(const sockaddr_storage& storage, socklen_t length);

        const sockaddr_in* ipv4() const { return std::get_if<sockaddr_in>(&m_storage); }
        const sockaddr_in6* ipv6() const { return std::get_if<sockaddr_in6>(&m_storage); }
        const sockaddr_un* unix() const { return std::get_if<sockaddr_un>(&m_storage); }
        ProtocolFamily family() const;
        socklen_t size() const;
        const sockaddr* sockAddr() const;
        QString description() const;

    private:
        std::variant<sockaddr_in, sockaddr_in6, sockaddr_un> m_storage;
    };

    // What a socket is and what it is bound or connected to. The named constructors enforce that a
    // stream uses TCP or a Unix protocol and a datagram UDP or a Unix protocol.
    struct Signature {
        ProtocolFamily protocolFamily = ProtocolFamily::inet;
        SocketType socketType = SocketType::stream;
        SocketProtocol proto = SocketProtocol::tcp;
        std::optional<QString> hostname = QString::fromLatin1(NO_HOSTNAME);
        int32_t port = 0;
        std::optional<QString> path;
        std::optional<Address> address;
        bool isSecure = false;
        bool isBound = false;

        // From the system's family, type and protocol values.
        static Signature fromPlatform(int family, int type, int proto, std::optional<Address> address);
        static Signature fromHostAndPort(ProtocolFamily family, SocketType type, SocketProtocol proto,
            std::optional<QString> hostname, std::optional<int32_t> port);
        // A Unix path must be present, not empty, and fit sockaddr_un's path with its closing zero.
        static Signature fromPath(SocketType type, SocketProtocol proto, std::optional<QString> path);

        QString description() const;

    private:
        friend class Socket;
        static Signature afterConnect(
            int family, int type, int proto, const Address& address, const QString& hostname, int32_t port);
    };

    static constexpr int SOCKET_MINIMUM_READ_BUFFER_SIZE = 1024;
    static constexpr int SOCKET_DEFAULT_READ_BUFFER_SIZE = 4096;
    static constexpr int SOCKET_DEFAULT_SSL_READ_BUFFER_SIZE = 32768;
    static constexpr int SOCKET_MAXIMUM_SSL_READ_BUFFER_SIZE = 8000000;
    static constexpr int SOCKET_DEFAULT_MAX_BACKLOG = 50;
    static constexpr int SOCKET_MAX_DARWIN_BACKLOG = 128;
    static constexpr int32_t SOCKET_INVALID_PORT = 0;
    static constexpr int32_t SOCKET_INVALID_DESCRIPTOR = -1;
    static constexpr const char* NO_HOSTNAME = "No hostname";
    static constexpr const char* SOCKET_ERR_DOMAIN = "SocketErrorDomain";
    static constexpr bool isLittleEndian = std::endian::native == std::endian::little;

    static constexpr int32_t SOCKET_ERR_UNABLE_TO_CREATE_SOCKET = -9999;
    static constexpr int32_t SOCKET_ERR_BAD_DESCRIPTOR = -9998;
    static constexpr int32_t SOCKET_ERR_ALREADY_CONNECTED = -9997;
    static constexpr int32_t SOCKET_ERR_NOT_CONNECTED = -9996;
    static constexpr int32_t SOCKET_ERR_NOT_LISTENING = -9995;
    static constexpr int32_t SOCKET_ERR_ACCEPT_FAILED = -9994;
    static constexpr int32_t SOCKET_ERR_SETSOCKOPT_FAILED = -9993;
    static constexpr int32_t SOCKET_ERR_BIND_FAILED = -9992;
    static constexpr int32_t SOCKET_ERR_INVALID_HOSTNAME = -9991;
    static constexpr int32_t SOCKET_ERR_INVALID_PORT = -9990;
    static constexpr int32_t SOCKET_ERR_GETADDRINFO_FAILED = -9989;
    static constexpr int32_t SOCKET_ERR_CONNECT_FAILED = -9988;
    static constexpr int32_t SOCKET_ERR_MISSING_CONNECTION_DATA = -9987;
    static constexpr int32_t SOCKET_ERR_SELECT_FAILED = -9986;
    static constexpr int32_t SOCKET_ERR_LISTEN_FAILED = -9985;
    static constexpr int32_t SOCKET_ERR_INVALID_BUFFER = -9984;
    static constexpr int32_t SOCKET_ERR_INVALID_BUFFER_SIZE = -9983;
    static constexpr int32_t SOCKET_ERR_RECV_FAILED = -9982;
    static constexpr int32_t SOCKET_ERR_RECV_BUFFER_TOO_SMALL = -9981;
    static constexpr int32_t SOCKET_ERR_WRITE_FAILED = -9980;
    static constexpr int32_t SOCKET_ERR_GET_FCNTL_FAILED = -9979;
    static constexpr int32_t SOCKET_ERR_SET_FCNTL_FAILED = -9978;
    static constexpr int32_t SOCKET_ERR_NOT_IMPLEMENTED = -9977;
    static constexpr int32_t SOCKET_ERR_NOT_SUPPORTED_YET = -9976;
    static constexpr int32_t SOCKET_ERR_BAD_SIGNATURE_PARAMETERS = -9975;
    static constexpr int32_t SOCKET_ERR_INTERNAL = -9974;
    static constexpr int32_t SOCKET_ERR_WRONG_PROTOCOL = -9973;
    static constexpr int32_t SOCKET_ERR_NOT_ACTIVE = -9972;
    static constexpr int32_t SOCKET_ERR_CONNECTION_RESET = -9971;
    static constexpr int32_t SOCKET_ERR_SET_RECV_TIMEOUT_FAILED = -9970;
    static constexpr int32_t SOCKET_ERR_SET_WRITE_TIMEOUT_FAILED = -9969;
    static constexpr int32_t SOCKET_ERR_CONNECT_TIMEOUT = -9968;
    static constexpr int32_t SOCKET_ERR_GETSOCKOPT_FAILED = -9967;
    static constexpr int32_t SOCKET_ERR_INVALID_DELEGATE_CALL = -9966;
    static constexpr int32_t SOCKET_ERR_MISSING_SIGNATURE = -9965;
    static constexpr int32_t SOCKET_ERR_PARAMETER_ERROR = -9964;

    // A new, unconnected socket. Throws SOCKET_ERR_UNABLE_TO_CREATE_SOCKET when the system refuses.
    Socket(ProtocolFamily family, SocketType type, SocketProtocol proto);
    ~Socket() override;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Factories. `create` refuses a stream with UDP and a datagram with TCP; `fromNativeHandle` takes
    // ownership of the descriptor (also when it throws).
    static std::unique_ptr<Socket> create(ProtocolFamily family, SocketType type, SocketProtocol proto);
    static std::unique_ptr<Socket> create(const Signature& connectedUsing);
    static std::unique_ptr<Socket> create(int fromNativeHandle, std::optional<Address> address);

    int32_t socketfd() const { return m_fd.get(); }
    const std::optional<Signature>& signature() const { return m_signature; }
    const std::shared_ptr<SSLServiceDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<SSLServiceDelegate> delegate) { m_delegate = std::move(delegate); }
    int readBufferSize() const { return m_readBufferSize; }
    // Values below SOCKET_MINIMUM_READ_BUFFER_SIZE are raised to it.
    void setReadBufferSize(int size);
    int maxBacklogSize = SOCKET_DEFAULT_MAX_BACKLOG;
    bool isConnected() const { return m_isConnected; }
    bool isBlocking() const { return m_isBlocking; }
    bool isListening() const { return m_isListening; }
    bool remoteConnectionClosed() const { return m_remoteConnectionClosed; }
    bool needsAcceptDelegateCall() const { return m_needsAcceptDelegateCall; }
    bool isActive() const { return m_isListening || m_isConnected; }
    bool isServer() const { return m_isListening; }
    bool isSecure() const { return m_signature && m_signature->isSecure; }
    int32_t listeningPort() const { return m_isListening && m_signature ? m_signature->port : -1; }
    QString remoteHostname() const;
    int32_t remotePort() const { return m_signature ? m_signature->port : 0; }
    std::optional<QString> remotePath() const { return m_signature ? m_signature->path : std::nullopt; }

    // Connects by name: resolves `host` (all families, or only the socket's own with `familyOnly`)
    // and tries the addresses in order. `timeout` (ms) bounds each attempt; 0 is a plain blocking
    // connect. Read and write time-outs set earlier carry over to the connected descriptor.
    void connect(const QString& host, int32_t port, uint32_t timeout = 0, bool familyOnly = false);
    // Connects a Unix-domain socket to a path.
    void connect(const QString& path);
    void connect(const Signature& using_);

    // Time-outs in milliseconds; 0 switches the time-out off.
    void setReadTimeout(uint32_t value);
    void setWriteTimeout(uint32_t value);
    void setBlocking(bool mode);

    // The first address `host` resolves to, of any family or only of `family`; none when it does
    // not resolve or `port` is outside 1–65535.
    static std::optional<Address> createAddress(const QString& host, int32_t port);
    static std::optional<Address> createAddress(const QString& host, int32_t port, ProtocolFamily family);
    // The numeric host and the port of an IPv4 or IPv6 address.
    static std::optional<std::pair<QString, int32_t>> hostnameAndPort(const Address& address);

    // Server side.
    void listen(int port, int maxBacklogSize = SOCKET_DEFAULT_MAX_BACKLOG, bool allowPortReuse = true,
        const std::optional<QString>& node = std::nullopt);
    void listen(const QString& path, int maxBacklogSize = SOCKET_DEFAULT_MAX_BACKLOG);
    std::pair<int, std::optional<Address>> listen(
        char* forMessage, int bufSize, int port, int maxBacklogSize = SOCKET_DEFAULT_MAX_BACKLOG);
    std::pair<int, std::optional<Address>> listen(
        QByteArray& forMessage, int port, int maxBacklogSize = SOCKET_DEFAULT_MAX_BACKLOG);
    std::pair<int, std::optional<Address>> readDatagram(char* into, int bufSize);
    std::pair<int, std::optional<Address>> readDatagram(QByteArray& into);
    std::unique_ptr<Socket> acceptClientConnection(bool invokeDelegate = true);
    void invokeDelegateOnAccept(Socket& socket);

    // Stream reading. Everything received is handed out at once; a receive time-out ends a read
    // with what has arrived so far.
    QString readString() override;
    int read(QByteArray& data) override;
    int read(char* buffer, int bufSize, bool truncate = false);

    // Stream writing; returns the bytes sent (fewer only on a non-blocking socket that is full).
    int write(const char* buffer, int bufSize);
    int write(const QByteArray& data) override;
    int write(const QString& string) override;

    // Datagram writing to `to`; no connection is needed.
    int write(const char* buffer, int bufSize, const Address& to);
    int write(const QByteArray& data, const Address& to);
    int write(const QString& string, const Address& to);

    // Readiness; `timeout` in milliseconds, 0 polls.
    std::pair<bool, bool> isReadableOrWritable(bool waitForever = false, uint32_t timeout = 0);
    static std::pair<std::vector<Socket*>, std::vector<Socket*>> checkStatus(const std::vector<Socket*>& sockets);
    // The sockets that became readable, in input order; none when the time-out passed first.
    static std::optional<std::vector<Socket*>> wait(
        const std::vector<Socket*>& sockets, uint32_t timeout, bool waitForever = false);

    // Closes the descriptor; a Unix-path listener also removes its socket file. Closing twice is
    // harmless.
    void close();

private:
    // After a send that moved no byte: true to send again (interrupted), false when a non-blocking
    // socket is full; throws when the peer is gone or the send failed otherwise.
    bool sendMayGoOn(int error);

    // Owns one descriptor and closes it exactly once.
    class Descriptor {
    public:
        Descriptor() = default;
        explicit Descriptor(int fd)
            : m_fd(fd)
        {
        }
        ~Descriptor() { reset(); }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        Descriptor(Descriptor&& other) noexcept
            : m_fd(other.release())
        {
        }
        Descriptor& operator=(Descriptor&& other) noexcept;
        int get() const { return m_fd; }
        int release() { return std::exchange(m_fd, -1); }
        void reset(int fd = -1);
        bool valid() const { return m_fd >= 0; }

    private:
        int m_fd = -1;
    };

    Socket(Descriptor fd, std::optional<Address> remoteAddress, std::optional<QString> path);

    void closeDescriptor(bool cleanUpSecurity);
    int fillReadStorage();
    int fillReadStorageFromDatagram(std::optional<Address>& sender);
    std::pair<int, std::optional<Address>> readDatagramStorage(char* into, int bufSize, QByteArray* intoData);
    Descriptor acceptDescriptor(std::optional<Address>& peer, const char* badDescriptorText,
        const char* notListeningText, const char* familyText);
    void applyTimeouts(int fd) const;
    Descriptor connectOne(const struct addrinfo& info, uint32_t timeout, int& lastErrno, bool& timedOut);

    std::vector<char> m_readBuffer;
    QByteArray m_readStorage;
    bool m_needsAcceptDelegateCall = false;
    Descriptor m_fd;
    std::optional<Signature> m_signature;
    std::shared_ptr<SSLServiceDelegate> m_delegate;
    int m_readBufferSize = SOCKET_DEFAULT_READ_BUFFER_SIZE;
    bool m_isConnected = false;
    bool m_isBlocking = true;
    bool m_isListening = false;
    bool m_remoteConnectionClosed = false;
    std::optional<uint32_t> m_readTimeout;
    std::optional<uint32_t> m_writeTimeout;
};
