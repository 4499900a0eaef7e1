#include "agent/SocketController.h"

#include "Platform/Foundation/ErrnoText.h"
#include "agent/AgentLog.h"
#include "agent/SSHAgent.h"

#include <QFile>
#include <QTimer>

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Marks the listening socket in epoll; connections use their serial numbers, which start at 1.
constexpr std::uint64_t listenerId = 0;
// Bytes taken from one connection per wake-up before others get their turn.
constexpr qsizetype readChunk = 64 * 1024;
constexpr int readsPerWakeUp = 8;
// Stop reading a client's requests while this much of its answers waits to be written.
constexpr qsizetype maxPendingOutput = 256 * 1024;

// The agent's answer to one request; a failure answer when the request cannot be served.
QByteArray answerOf(SecretsCache& cache, const QByteArray& request, const QString& checkedItem = {})
{
    try {
        SSHAgent agent(cache, request, checkedItem);
        return agent.response();
    } catch (const SSHAgent::Error& error) {
        qCCritical(lcAgent).noquote() << "Agent error" << error.message;
    } catch (const std::exception& error) {
        qCCritical(lcAgent).noquote() << "Agent unknown error" << error.what();
    }
    return SSHAgent::failure();
}

std::uint32_t readLength(const char* data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8)
        | std::uint32_t(bytes[3]);
}

// The key blob a sign request names; empty when the request is malformed (its answer says so).
QByteArray signingKeyBlob(const QByteArray& request)
{
    if (request.size() < 9) {
        return {};
    }
    const std::uint32_t length = readLength(request.constData() + 5);
    return length <= std::uint32_t(request.size() - 9) ? request.mid(9, length) : QByteArray();
}

} // namespace

SocketController::SocketController(
    const QString& path, const KeyStoreService& service, Keychain& keychain, QObject* parent)
    : QObject(parent)
    , m_secretsCache(service, keychain)
{
    qCDebug(lcAgent).noquote() << "Create socket controller for path=" + path;
    m_listenFd = makeSocketPort(path);
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epollFd < 0) {
        const int error = errno;
        ::close(m_listenFd);
        throw Error { QStringLiteral("Cannot create an epoll instance: %1").arg(errnoText(error)) };
    }
    m_readBuffer.resize(readChunk);
    m_workers.setMaxThreadCount(maxWorkers);
    setAccepting(true);
    m_notifier = std::make_unique<QSocketNotifier>(m_epollFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SocketController::eventsAvailable);
}

SocketController::~SocketController()
{
    // Every keyring call of a worker ends within its time limit; their answers are dropped.
    m_workers.waitForDone();
    m_notifier.reset();
    for (const auto& [id, connection] : m_connections) {
        ::close(connection->fd);
    }
    m_connections.clear();
    ::close(m_epollFd);
    ::close(m_listenFd);
}

int SocketController::makeSocketPort(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address = {};
    // Linux's address has no length field; the path must leave room for its terminating zero byte.
    if (encoded.isEmpty() || static_cast<std::size_t>(encoded.size()) >= sizeof(address.sun_path)) {
        throw Error { QStringLiteral("The socket path %1 is %2 bytes long, but a Unix socket path can hold at most %3 "
                                     "bytes. Set XDG_DATA_HOME to a shorter folder.")
                          .arg(path, QString::number(encoded.size()), QString::number(sizeof(address.sun_path) - 1)) };
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());

    if (::unlink(encoded.constData()) != 0 && errno != ENOENT) {
        qCWarning(lcAgent).noquote() << "Cannot remove the stale socket" << path << errnoText(errno);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw Error { QStringLiteral("Cannot create a Unix socket: %1").arg(errnoText(errno)) };
    }
    // The socket file is created by bind; the mask gives it mode 0600 from its first moment.
    const mode_t previousMask = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int bindError = errno;
    ::umask(previousMask);
    if (bound != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int error = bound != 0 ? bindError : errno;
        ::close(fd);
        throw Error { QStringLiteral("Cannot listen on the socket %1: %2").arg(path, errnoText(error)) };
    }
    return fd;
}

void SocketController::setAccepting(bool accepting)
{
    epoll_event event = {};
    event.events = EPOLLIN;
    event.data.u64 = listenerId;
    ::epoll_ctl(m_epollFd, accepting ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, m_listenFd, &event);
}

void SocketController::eventsAvailable()
{
    std::array<epoll_event, 64> events;
    const int count = ::epoll_wait(m_epollFd, events.data(), static_cast<int>(events.size()), 0);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t id = events[i].data.u64;
        if (id == listenerId) {
            connectionAccepted();
            continue;
        }
        // An earlier event of this batch may have closed the connection.
        const auto found = m_connections.find(id);
        if (found == m_connections.end()) {
            continue;
        }
        Connection& connection = *found->second;
        if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
            dataAvailable(connection);
        } else {
            serve(connection);
        }
    }
}

void SocketController::connectionAccepted()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The pending connection would wake us again at once; pause accepting for a moment.
                qCCritical(lcAgent).noquote() << "Cannot accept a connection:" << errnoText(errno);
                setAccepting(false);
                QTimer::singleShot(100, this, [this] { setAccepting(true); });
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                qCCritical(lcAgent).noquote() << "Cannot accept a connection:" << errnoText(errno);
            }
            return;
        }
        ucred credentials = {};
        socklen_t size = sizeof(credentials);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::getuid()) {
            qCCritical(lcAgent) << "Refused a connection from uid" << credentials.uid << "pid" << credentials.pid;
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->id = m_nextId++;
        connection->fd = fd;
        Connection& added = *connection;
        m_connections.emplace(added.id, std::move(connection));
        updateEvents(added);
    }
}

void SocketController::dataAvailable(Connection& connection)
{
    qCDebug(lcAgent) << "Handling new data";
    // A connection waiting for its turn reads nothing more: its backlog is answered in turns and its
    // buffer stays small.
    for (int reads = 0;
         reads < readsPerWakeUp && !connection.peerClosed && !connection.answering && !connection.waitingForTurn;
         ++reads) {
        if (connection.output.size() - connection.outputOffset > maxPendingOutput) {
            break;
        }
        // Read into the shared buffer: a connection keeps only the bytes it has not answered yet.
        const ssize_t count = ::recv(connection.fd, m_readBuffer.data(), readChunk, 0);
        const int error = errno;
        if (count > 0) {
            connection.input.append(m_readBuffer.constData(), count);
        }
        if (count < 0) {
            if (error == EINTR) {
                continue;
            }
            if (error == EAGAIN || error == EWOULDBLOCK) {
                break;
            }
            close(connection.id);
            return;
        }
        if (count == 0) {
            connection.peerClosed = true;
        }
        if (!handle(connection)) {
            close(connection.id);
            return;
        }
        if (count < readChunk) {
            break;
        }
    }
    serve(connection);
}

void SocketController::serve(Connection& connection)
{
    // Requests left waiting while the client was not reading its answers are answered now.
    if (!flush(connection) || !handle(connection) || !flush(connection)
        || (connection.peerClosed && !connection.answering && !connection.waitingForTurn
            && connection.outputOffset == connection.output.size())) {
        close(connection.id);
        return;
    }
    updateEvents(connection);
}

bool SocketController::handle(Connection& connection)
{
    if (connection.waitingForTurn) {
        return true;
    }
    qsizetype offset = 0;
    bool waitingForReader = false;
    int answered = 0;
    while (!connection.answering && connection.input.size() - offset >= 4) {
        if (answered == requestsPerTurn) {
            waitForTurn(connection);
            break;
        }
        if (connection.output.size() - connection.outputOffset > maxPendingOutput) {
            waitingForReader = true;
            break;
        }
        const std::uint32_t length = readLength(connection.input.constData() + offset);
        if (length > maxMessageLength) {
            qCCritical(lcAgent) << "Closing a connection whose request announces" << length << "bytes";
            return false;
        }
        if (connection.input.size() - offset - 4 < static_cast<qsizetype>(length)) {
            break;
        }
        const QByteArray request = connection.input.mid(offset, 4 + length);
        offset += 4 + length;
        ++answered;
        const auto type = static_cast<SSHAgent::RequestType>(request.size() > 4 ? request.at(4) : 0);
        if (type == SSHAgent::RequestType::signRequest) {
            // Answered here when the keyring answers at once; the loop stops while it is answered later.
            signWhenChecked(connection, request);
            continue;
        }
        if (type == SSHAgent::RequestType::requestIdentities) {
            answerLater(connection, request);
            break;
        }
        connection.output += answerOf(m_secretsCache, request);
    }
    if (offset == connection.input.size()) {
        connection.input.clear();
    } else {
        connection.input.remove(0, offset);
    }
    // What is left of a closed connection, unless answers are waiting to be read or made, is half a
    // request that will never be completed.
    if (connection.peerClosed && !waitingForReader && !connection.answering && !connection.waitingForTurn) {
        connection.input.clear();
    }
    return true;
}

void SocketController::waitForTurn(Connection& connection)
{
    connection.waitingForTurn = true;
    m_waitingForTurn.push_back(connection.id);
    if (!m_turnPosted) {
        m_turnPosted = true;
        QMetaObject::invokeMethod(this, &SocketController::nextTurn, Qt::QueuedConnection);
    }
}

void SocketController::nextTurn()
{
    m_turnPosted = false;
    const std::deque<std::uint64_t> waiting = std::exchange(m_waitingForTurn, {});
    // A client that has just connected or sent a request waits no longer than this one turn.
    eventsAvailable();
    for (const std::uint64_t id : waiting) {
        // The client may have gone meanwhile.
        const auto found = m_connections.find(id);
        if (found == m_connections.end()) {
            continue;
        }
        found->second->waitingForTurn = false;
        serve(*found->second);
    }
}

void SocketController::answerLater(Connection& connection, const QByteArray& request)
{
    connection.answering = true;
    const std::uint64_t id = connection.id;
    m_workers.start([this, id, request] {
        const QByteArray answer = answerOf(m_secretsCache, request);
        // The thread's OpenSSL state (its error queue) goes now, not when the thread ends: the pool's
        // threads may still be ending when the agent exits, and their state would be left behind.
        OPENSSL_thread_stop();
        // Queued to the controller's thread; dropped if the controller is gone by then.
        QMetaObject::invokeMethod(
            this, [this, id, answer] { answered(id, answer); }, Qt::QueuedConnection);
    });
}

void SocketController::signWhenChecked(Connection& connection, const QByteArray& request)
{
    const QString item = m_secretsCache.loadedItemPath(signingKeyBlob(request));
    if (item.isEmpty()) {
        answerLater(connection, request);
        return;
    }
    // A loaded key signs in a few microseconds: while the question whether its item is still there and
    // unlocked is on its way. The signature leaves only when the keyring says yes. The time limit ends
    // a wait for a keyring that does not answer.
    const auto signature = std::make_shared<QByteArray>();
    const std::uint64_t id = connection.id;
    const std::optional<KeyringWatcher::ItemState> state = m_secretsCache.askWhetherItemUnlocked(
        item, keyringAtOnce,
        [this, id, request, signature](KeyringWatcher::ItemState later) {
            const auto found = m_connections.find(id);
            if (found == m_connections.end()) {
                return;
            }
            found->second->answering = false;
            answerChecked(*found->second, request, *signature, later);
            serve(*found->second);
        },
        [this, &request, &item, &signature] { *signature = answerOf(m_secretsCache, request, item); });
    if (state) {
        answerChecked(connection, request, *signature, *state);
    } else {
        connection.answering = true;
    }
}

void SocketController::answerChecked(
    Connection& connection, const QByteArray& request, const QByteArray& signature, KeyringWatcher::ItemState state)
{
    switch (state) {
    case KeyringWatcher::ItemState::unlocked:
        connection.output += signature;
        break;
    case KeyringWatcher::ItemState::lockedOrGone:
        // The worker's way drops the loaded key and reads the item afresh, which fails or asks the user
        // to unlock.
        answerLater(connection, request);
        break;
    case KeyringWatcher::ItemState::noAnswer:
        connection.output += SSHAgent::failure();
        break;
    }
}

void SocketController::answered(std::uint64_t id, const QByteArray& answer)
{
    // The client may have gone meanwhile; its answer is dropped.
    const auto found = m_connections.find(id);
    if (found == m_connections.end()) {
        return;
    }
    Connection& connection = *found->second;
    connection.answering = false;
    connection.output += answer;
    serve(connection);
}

bool SocketController::flush(Connection& connection)
{
    while (connection.outputOffset < connection.output.size()) {
        const ssize_t count = ::send(connection.fd, connection.output.constData() + connection.outputOffset,
            connection.output.size() - connection.outputOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            // The client has gone; its answers are dropped.
            return false;
        }
        connection.outputOffset += count;
    }
    if (connection.outputOffset == connection.output.size()) {
        connection.output.clear();
        connection.outputOffset = 0;
    }
    return true;
}

void SocketController::updateEvents(Connection& connection)
{
    const qsizetype pending = connection.output.size() - connection.outputOffset;
    std::uint32_t events = 0;
    if (!connection.peerClosed && !connection.answering && !connection.waitingForTurn && pending <= maxPendingOutput) {
        events |= EPOLLIN | EPOLLRDHUP;
    }
    if (pending > 0) {
        events |= EPOLLOUT;
    }
    if (events == 0) {
        // Waiting for a worker's answer or for its turn only. Out of the set: a closed peer would
        // otherwise report a hang-up again and again meanwhile.
        if (connection.registered) {
            ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, connection.fd, nullptr);
            connection.registered = false;
        }
        return;
    }
    if (connection.registered && events == connection.events) {
        return;
    }
    epoll_event event = {};
    event.events = events;
    event.data.u64 = connection.id;
    ::epoll_ctl(m_epollFd, connection.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, connection.fd, &event);
    connection.registered = true;
    connection.events = events;
}

void SocketController::close(std::uint64_t id)
{
    const auto found = m_connections.find(id);
    if (found == m_connections.end()) {
        return;
    }
    // Closing the descriptor also removes it from the epoll set.
    ::close(found->second->fd);
    m_connections.erase(found);
}
