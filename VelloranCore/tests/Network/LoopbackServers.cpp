/*
 * Provides loopback network fixtures for tests. TcpServer is a listener whose accept behaviour is
 * chosen by a mode, DroppingServer is a listener whose queue is filled so that further connects
 * hang, and KnockRecorder notes which of its ports received a connection or datagram. Every socket
 * is bound to a loopback address on a port the kernel picks, and that port is read back with
 * getsockname. TcpServer and KnockRecorder each run a background thread that polls their sockets
 * together with the read end of a pipe. Their destructors write a byte into that pipe and join the
 * thread before closing descriptors.
 */
#include "LoopbackServers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace Loopback {

namespace {

// Zeroes the storage and fills in the loopback address, with the port in network byte order. Any
// family but AF_INET6 gives IPv4. The returned length is what bind and connect need for that
// family.
socklen_t loopbackAddress(int family, int port, sockaddr_storage& storage)
{
    storage = {};
    if (family == AF_INET6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        address->sin6_port = htons(uint16_t(port));
        return sizeof(sockaddr_in6);
    }
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address->sin_port = htons(uint16_t(port));
    return sizeof(sockaddr_in);
}

// Reads back the port the kernel actually bound, converted to host byte order, so a socket bound
// to port 0 reveals its assigned number.
int boundPort(int fd)
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) < 0) {
        throw std::runtime_error("getsockname failed");
    }
    if (storage.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

// A socket bound to the loopback address of `family` on a port the system picks.
int boundSocket(int family, int type)
{
    // SOCK_CLOEXEC keeps the descriptor from surviving into programs that a test starts with exec.
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_storage storage {};
    // Port 0 makes the kernel choose a free port.
    const socklen_t length = loopbackAddress(family, 0, storage);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) < 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

void makeStopPipe(int (&fds)[2])
{
    if (::pipe2(fds, O_CLOEXEC) < 0) {
        throw std::runtime_error("pipe failed");
    }
}

// One byte makes the pipe's read end readable, which wakes the poll in a run loop so that it
// returns.
void signalStop(int (&fds)[2])
{
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(fds[1], &byte, 1);
}

} // namespace

bool hasIPv6()
{
    // Support is probed by binding a stream socket to ::1. The socket is closed at once, and any
    // failure counts as no IPv6.
    try {
        ::close(boundSocket(AF_INET6, SOCK_STREAM));
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

int closedPort(int family)
{
    // The socket stays bound, and never listens, until the process ends: a port released at once could
    // be given to a listener of another test on a busy machine before the connect is made.
    return boundPort(boundSocket(family, SOCK_STREAM));
}

TcpServer::TcpServer(Mode mode, int family, QByteArray greeting)
    : m_mode(mode)
    , m_greeting(std::move(greeting))
{
    m_listener = boundSocket(family, SOCK_STREAM);
    if (::listen(m_listener, SOMAXCONN) < 0) {
        ::close(m_listener);
        throw std::runtime_error("listen failed");
    }
    m_port = boundPort(m_listener);
    makeStopPipe(m_stop);
    // The thread starts last because run reads the listener, stop pipe, mode and greeting set
    // above.
    m_thread = std::thread([this] { run(); });
}

TcpServer::~TcpServer()
{
    signalStop(m_stop);
    // Joining before the closes matters: run appends to m_held without a lock, so the list is read
    // only once the thread is gone.
    m_thread.join();
    for (int fd : m_held) {
        ::close(fd);
    }
    ::close(m_listener);
    ::close(m_stop[0]);
    ::close(m_stop[1]);
}

void TcpServer::run()
{
    for (;;) {
        pollfd entries[2] = { { m_listener, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
        // A signal interruption retries the poll, and any other poll error ends the thread.
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Stop is checked before accepting, so a connection still pending at shutdown is not
        // taken.
        if (entries[1].revents) {
            return;
        }
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        ++m_accepted;
        switch (m_mode) {
        case Mode::greeting:
            [[maybe_unused]] ssize_t sent;
            // MSG_NOSIGNAL keeps a peer that has already hung up from raising SIGPIPE. The
            // connection is closed right after the greeting.
            sent = ::send(client, m_greeting.constData(), size_t(m_greeting.size()), MSG_NOSIGNAL);
            ::close(client);
            break;
        case Mode::silent:
            // Silent connections stay open and unanswered until the destructor closes them.
            m_held.push_back(client);
            break;
        case Mode::closeAtOnce:
            ::close(client);
            break;
        }
    }
}

DroppingServer::DroppingServer()
{
    m_listener = boundSocket(AF_INET, SOCK_STREAM);
    // A backlog of 0 gives the smallest accept queue, and nothing ever accepts from it.
    if (::listen(m_listener, 0) < 0) {
        ::close(m_listener);
        throw std::runtime_error("listen failed");
    }
    m_port = boundPort(m_listener);
    // Fill the accept queue until a connect stays pending: from then on the kernel drops new SYNs.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        m_clients.push_back(client);
        sockaddr_storage storage {};
        const socklen_t length = loopbackAddress(AF_INET, m_port, storage);
        // A nonblocking connect that returns 0 has completed into the queue; otherwise the connect
        // is still in progress.
        if (::connect(client, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
            continue;
        }
        pollfd entry { client, POLLOUT, 0 };
        // If the socket is not writable within 200 ms, the handshake is stuck and the server is
        // ready. If all 16 attempts complete, the constructor returns without such a pending
        // connect.
        if (::poll(&entry, 1, 200) == 0) {
            return;
        }
    }
}

DroppingServer::~DroppingServer()
{
    for (int fd : m_clients) {
        ::close(fd);
    }
    ::close(m_listener);
}

KnockRecorder::KnockRecorder(int count, int type, int family)
    : m_type(type)
{
    for (int index = 0; index < count; ++index) {
        const int fd = boundSocket(family, type);
        // Only stream sockets listen, because datagram sockets receive as soon as they are bound.
        if (type == SOCK_STREAM) {
            ::listen(fd, SOMAXCONN);
        }
        m_sockets.push_back(fd);
        // m_ports holds each socket's port at the same index as m_sockets, and run relies on this
        // to label knocks.
        m_ports.push_back(boundPort(fd));
    }
    makeStopPipe(m_stop);
    m_thread = std::thread([this] { run(); });
}

KnockRecorder::~KnockRecorder()
{
    signalStop(m_stop);
    m_thread.join();
    for (int fd : m_sockets) {
        ::close(fd);
    }
    ::close(m_stop[0]);
    ::close(m_stop[1]);
}

std::vector<KnockRecorder::Knock> KnockRecorder::knocks() const
{
    // Returns a copy taken under the mutex, because the run thread appends at the same time.
    std::lock_guard lock(m_mutex);
    return m_knocks;
}

void KnockRecorder::run()
{
    std::vector<pollfd> entries;
    for (int fd : m_sockets) {
        entries.push_back({ fd, POLLIN, 0 });
    }
    // The stop pipe is the last entry, so the socket entries keep the index order of m_sockets and
    // m_ports.
    entries.push_back({ m_stop[0], POLLIN, 0 });
    for (;;) {
        if (::poll(entries.data(), nfds_t(entries.size()), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (entries.back().revents) {
            return;
        }
        for (size_t index = 0; index + 1 < entries.size(); ++index) {
            if (!entries[index].revents) {
                continue;
            }
            Knock knock { m_ports[index], {} };
            if (m_type == SOCK_STREAM) {
                // A stream knock is recorded with an empty payload, and the accepted connection is
                // closed at once.
                const int client = ::accept4(entries[index].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    continue;
                }
                ::close(client);
            } else {
                char buffer[512];
                // A datagram longer than 512 bytes is recorded cut down to its first 512 bytes.
                const ssize_t count = ::recv(entries[index].fd, buffer, sizeof buffer, 0);
                if (count < 0) {
                    continue;
                }
                knock.payload = QByteArray(buffer, qsizetype(count));
            }
            // Knocks are appended in the order poll reports them, one per connection or datagram.
            std::lock_guard lock(m_mutex);
            m_knocks.push_back(knock);
        }
    }
}

} // namespace Loopback
