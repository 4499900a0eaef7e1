#include "AgentSocket.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/System/LoginItem.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the events on the socket until the deadline; false when they did not come.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry = { fd, events, 0 };
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return (entry.revents & events) != 0;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool exchange(int fd, Clock::time_point deadline)
{
    // SSH_AGENTC_EXTENSION (27) "query": every agent answers it at once, with the extensions it
    // knows or with a failure, and none reads a key for it.
    static constexpr std::array<unsigned char, 14> query = { 0, 0, 0, 10, 27, 0, 0, 0, 5, 'q', 'u', 'e', 'r', 'y' };
    size_t sent = 0;
    while (sent < query.size()) {
        if (!waitFor(fd, POLLOUT, deadline)) {
            return false;
        }
        const ssize_t count = ::send(fd, query.data() + sent, query.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        sent += count > 0 ? size_t(count) : 0;
    }
    // The reply's length and message number.
    std::array<unsigned char, 5> header {};
    size_t received = 0;
    while (received < header.size()) {
        if (!waitFor(fd, POLLIN, deadline)) {
            return false;
        }
        const ssize_t count = ::recv(fd, header.data() + received, header.size() - received, 0);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        received += count > 0 ? size_t(count) : 0;
    }
    const uint32_t length
        = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) | uint32_t(header[3]);
    return length >= 1;
}

} // namespace

std::optional<QString> AgentSocket::installedAndAnswering()
{
    if (!LoginItem::agent(QString()).isEnabled()) {
        return std::nullopt;
    }
    const QString path = AppPaths::agentSocketPath();
    if (!answers(path)) {
        return std::nullopt;
    }
    return path;
}

bool AgentSocket::answers(const QString& path, std::chrono::milliseconds timeout)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (!connected && errno == EINPROGRESS) {
        int error = 0;
        socklen_t size = sizeof(error);
        connected = waitFor(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0
            && error == 0;
    }
    const bool answered = connected && exchange(fd, deadline);
    ::close(fd);
    return answered;
}
