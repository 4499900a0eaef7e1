/*
 * Serves stored passwords over a Unix socket that only the same user may use. The constructor
 * binds the socket through listen() and, when that works, starts run() on its own thread. run()
 * accepts one connection at a time, checks the peer's uid and hands the connection to serve().
 * serve() reads the account with receive(), uses spend() to decide whether the keyring read must
 * force the owner's authentication, gets the password through password() on a detached reader
 * thread, and writes it back with reply(). The eventfd m_wakeFd and the atomic m_stopping let the
 * destructor break every poll and every condition wait.
 */
#include "PassphraseProvider.h"

#include "Platform/Foundation/ErrnoText.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Keys/KeychainAccessor.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const Logger& logger()
{
    static const Logger instance = Logger::app(QStringLiteral("PassphraseProvider"));
    return instance;
}

// Copies the path's file-system encoding into a zeroed sockaddr_un, which keeps the NUL
// terminator. It returns false for an empty path or one that leaves no room for that NUL: with
// Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
bool fillAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.size() >= qsizetype(sizeof(address.sun_path))) {
        return false;
    }
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    return true;
}

// Whether a port answers at the path (another running copy of the application).
bool somebodyListens(const sockaddr_un& address)
{
    // Uses a throwaway socket and closes it either way. A successful connect means a live
    // listener. A socket that cannot be created also counts as nobody listening, so listen() then
    // replaces the file.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// An account is one line of printable text.
bool isAccountText(const QString& text)
{
    // An empty request is refused. Any character below 0x20 (tab and newline included) or DEL also
    // refuses it, so "host1\n" fails. Characters from 0x80 up pass.
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

// Turns the time left into a poll() timeout clamped to 0..60000 ms. A past deadline gives 0; a
// deadline 120 s away gives 60000, and waitFor() loops again after that capped wait.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60000));
}

} // namespace

PassphraseProvider& PassphraseProvider::shared()
{
    // Made once by thread-safe static initialisation and never deleted. A port that failed to
    // listen is still returned, with its reason logged.
    static PassphraseProvider* instance = [] {
        auto* provider = new PassphraseProvider(portPath());
        if (!provider->isListening()) {
            logger().error(QStringLiteral("Password port unavailable: ") + provider->errorString());
        }
        return provider;
    }();
    return *instance;
}

QString PassphraseProvider::portPath()
{
    // XDG_RUNTIME_DIR is used only when it is set and absolute; a relative value falls back to
    // Qt's runtime location.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        // Qt makes this folder, private to the user (0700), in the temporary folder.
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    // An empty path makes fillAddress() fail, so listen() reports that there is no runtime folder.
    if (folder.isEmpty()) {
        return {};
    }
    return QDir(folder).absoluteFilePath(QString::fromLatin1(portName));
}

PassphraseProvider::PassphraseProvider(const QString& path, KeychainAccessor* accessor)
    : PassphraseProvider(path, accessor, Limits())
{
}

PassphraseProvider::PassphraseProvider(const QString& path, KeychainAccessor* accessor, Limits limits)
    : m_path(path)
    , m_accessor(accessor)
    , m_limits(limits)
{
    // run() starts only when listen() produced a descriptor. Otherwise m_error holds the reason
    // and m_thread is never joinable.
    listen();
    if (m_listenFd >= 0) {
        m_thread = std::thread([this] { run(); });
    }
}

PassphraseProvider::~PassphraseProvider()
{
    // m_stopping is set before the eventfd is written, so any poll that wakes sees it. The notify
    // happens under m_waitMutex so that no waiter between its predicate check and its wait can
    // miss it. The destructor then joins run() and waits for the detached readers, because they
    // use this object's mutex and condition variable.
    m_stopping = true;
    if (m_wakeFd >= 0) {
        // The eventfd is never read, so after this write it stays readable and every later poll on
        // it returns at once.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
    }
    {
        std::lock_guard lock(m_waitMutex);
        m_waitSignal.notify_all();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    {
        std::unique_lock lock(m_waitMutex);
        m_waitSignal.wait(lock, [this] { return m_readsUnderWay == 0; });
    }
    if (m_listenFd >= 0) {
        // Remove the socket file only while it is still ours.
        struct stat status = {};
        // Unlinks only when the file at the path still has the device and inode that listen()
        // recorded. A socket file made by another copy in the meantime is left in place.
        if (::lstat(QFile::encodeName(m_path).constData(), &status) == 0 && status.st_dev == m_socketDevice
            && status.st_ino == m_socketInode) {
            ::unlink(QFile::encodeName(m_path).constData());
        }
        ::close(m_listenFd);
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

void PassphraseProvider::arm(const QString& account)
{
    // Each call appends its own entry that lapses m_limits.armed from now. Arming "host1" twice
    // allows two unprompted requests.
    std::lock_guard lock(m_accountMutex);
    m_armed.push_back({ account, Clock::now() + m_limits.armed });
}

bool PassphraseProvider::isArmed(const QString& account) const
{
    std::lock_guard lock(m_accountMutex);
    // Only reads the list; lapsed entries are skipped by the until > now test and are removed
    // later by spend().
    const Clock::time_point now = Clock::now();
    return std::any_of(m_armed.begin(), m_armed.end(),
        [&](const Armed& armed) { return armed.account == account && armed.until > now; });
}

bool PassphraseProvider::spend(const QString& account)
{
    std::lock_guard lock(m_accountMutex);
    const Clock::time_point now = Clock::now();
    // Lapsed entries are dropped first, so an arming that ran out cannot be spent. Only the first
    // match is then removed: with two armings for one account, one remains.
    std::erase_if(m_armed, [now](const Armed& armed) { return armed.until <= now; });
    const auto found
        = std::find_if(m_armed.begin(), m_armed.end(), [&](const Armed& armed) { return armed.account == account; });
    if (found == m_armed.end()) {
        return false;
    }
    m_armed.erase(found);
    return true;
}

void PassphraseProvider::listen()
{
    sockaddr_un address;
    // Every early return leaves m_listenFd at -1 and m_error set, so isListening() is false.
    if (!fillAddress(m_path, address)) {
        m_error = m_path.isEmpty() ? QStringLiteral("There is no runtime folder for the password port.")
                                   : QStringLiteral("The path of the password port is too long: %1").arg(m_path);
        return;
    }
    const QByteArray encoded = QFile::encodeName(m_path);
    struct stat existing = {};
    // An existing file that is not a socket is refused and left untouched. A socket that answers
    // belongs to a running copy and is kept. A socket that nobody answers is stale and is unlinked
    // so that bind() can reuse the name.
    if (::lstat(encoded.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            m_error = QStringLiteral("%1 exists and is not a socket.").arg(m_path);
            return;
        }
        if (somebodyListens(address)) {
            m_error = QStringLiteral("Another copy of the application serves %1.").arg(m_path);
            return;
        }
        ::unlink(encoded.constData());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_error = QStringLiteral("Cannot make the password port: %1").arg(errnoText(errno));
        return;
    }
    // The socket file is made in a folder only the user can enter (0700) and narrowed to 0600 at
    // once; peers are checked by their credentials as well.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || ::chmod(encoded.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        // errno comes from whichever of bind, chmod or listen failed first, because the || chain
        // stops there.
        m_error = QStringLiteral("Cannot listen on %1: %2").arg(m_path, errnoText(errno));
        ::close(fd);
        return;
    }
    // The bound file's identity is recorded so that the destructor removes the file only while it
    // is still this socket.
    struct stat status = {};
    if (::lstat(encoded.constData(), &status) != 0) {
        m_error = QStringLiteral("Cannot listen on %1: %2").arg(m_path, errnoText(errno));
        ::close(fd);
        return;
    }
    // The eventfd serves only as a wake signal for the polls. If it cannot be made, the bind is
    // undone by unlinking the file.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        m_error = QStringLiteral("Cannot make the password port: %1").arg(errnoText(errno));
        ::unlink(encoded.constData());
        ::close(fd);
        return;
    }
    // These fields are set only after every step has succeeded, so a failure never leaves a
    // half-made port marked as listening.
    m_socketDevice = status.st_dev;
    m_socketInode = status.st_ino;
    m_listenFd = fd;
}

void PassphraseProvider::run()
{
    while (!m_stopping) {
        // Blocks with no timeout on the listening socket and on the eventfd. The eventfd becomes
        // readable only when the destructor writes to it.
        pollfd fds[2] = { { m_listenFd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            logger().error(QStringLiteral("Password port stopped: ") + errnoText(errno));
            return;
        }
        // Checked after every wake, so the destructor's write ends the loop even when a connection
        // is also pending.
        if (m_stopping) {
            return;
        }
        // A wake with no pending connection, such as POLLERR alone, goes back to polling.
        if (!(fds[0].revents & POLLIN)) {
            continue;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The pending connection would wake us again at once.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // Other accept errors, such as a client that has already gone, are retried at once.
            continue;
        }
        ucred credentials = {};
        socklen_t size = sizeof(credentials);
        // A peer of another uid, or one whose credentials cannot be read, is closed without an
        // answer. The logged uid and pid are 0 when getsockopt failed.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::getuid()) {
            logger().error(QStringLiteral("Password port refused a request of uid %1, pid %2")
                               .arg(QString::number(credentials.uid), QString::number(credentials.pid)));
            ::close(fd);
            continue;
        }
        // serve() runs on this thread, so a second client waits in the backlog until the current
        // exchange ends.
        serve(fd);
        ::close(fd);
    }
}

void PassphraseProvider::serve(int fd)
{
    // Both deadlines count from the same start. receiveTimeout (5 s) bounds reading the request;
    // m_limits.request (120 s by default) bounds the whole exchange, keyring read and reply
    // included. A late or malformed request is closed without an answer.
    const Clock::time_point start = Clock::now();
    const std::optional<QString> account = receive(fd, start + receiveTimeout);
    if (!account) {
        return;
    }
    // A spent arming lets the read go through without prompting; with no arming, the read forces
    // the owner's authentication.
    const bool forceAuth = !spend(*account);
    const Clock::time_point deadline = start + m_limits.request;
    const QByteArray answer = password(*account, forceAuth, deadline);
    reply(fd, answer, deadline);
}

std::optional<QString> PassphraseProvider::receive(int fd, Clock::time_point deadline) const
{
    QByteArray request;
    // The buffer is one byte larger than the limit, so a single recv of 257 bytes already pushes
    // the request over maxRequestBytes and gets it refused.
    char buffer[maxRequestBytes + 1];
    for (;;) {
        if (!waitFor(fd, POLLIN, deadline)) {
            logger().error(QStringLiteral("Password port: a request did not arrive in time"));
            return std::nullopt;
        }
        const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return std::nullopt;
        }
        // A read of 0 bytes means the client shut its writing side, which ends the request.
        if (count == 0) {
            break;
        }
        request.append(buffer, count);
        if (request.size() > maxRequestBytes) {
            logger().error(
                QStringLiteral("Password port: refused a request longer than %1 bytes").arg(maxRequestBytes));
            return std::nullopt;
        }
    }
    // The whole request is decoded at once. Invalid UTF-8 sets hasError, and isAccountText() then
    // refuses an empty account or one with control characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString account = decoder.decode(request);
    if (decoder.hasError() || !isAccountText(account)) {
        logger().error(QStringLiteral("Password port: refused a request that names no account"));
        return std::nullopt;
    }
    return account;
}

QByteArray PassphraseProvider::password(const QString& account, bool forceAuth, Clock::time_point deadline)
{
    // Uses the injected accessor when there is one, otherwise the default.
    KeychainAccessor& accessor = m_accessor ? *m_accessor : KeychainAccessor::defaultAccessor();
    struct Outcome {
        bool done = false;
        std::optional<QByteArray> password;
        QString failure;
    };
    // The outcome is shared so that the detached reader can still write into it after this method
    // has returned at its deadline.
    auto outcome = std::make_shared<Outcome>();
    {
        std::lock_guard lock(m_waitMutex);
        // The read is counted before its thread starts, so the destructor cannot pass its wait
        // while this reader is still running.
        ++m_readsUnderWay;
    }
    // The owner's authentication may prompt on the thread that reads and wait there for the answer:
    // the port's thread only waits for the read until the deadline.
    std::thread([this, &accessor, account, forceAuth, outcome] {
        auto publisher = accessor.keychainItemPublisher(account, forceAuth);
        AnyCancellable subscription = publisher.sink(
            [this, outcome](const Completion<AppError>& completion) {
                std::lock_guard lock(m_waitMutex);
                if (completion.isFailure()) {
                    outcome->failure = completion.error().localizedDescription();
                }
                outcome->done = true;
                m_waitSignal.notify_all();
            },
            [this, outcome](const KeychainItem& item) {
                std::lock_guard lock(m_waitMutex);
                outcome->password = item.password.toUtf8();
            });
        std::unique_lock lock(m_waitMutex);
        // The reader waits for completion or for stop. It cancels the subscription with the mutex
        // released, because the handlers above lock m_waitMutex. It then decrements the count and
        // notifies the destructor.
        m_waitSignal.wait(lock, [&] { return outcome->done || m_stopping; });
        lock.unlock();
        subscription.cancel();
        lock.lock();
        --m_readsUnderWay;
        m_waitSignal.notify_all();
    }).detach();
    std::unique_lock lock(m_waitMutex);
    // The port thread waits no longer than the deadline. The outcome is copied under the lock
    // because the reader may still be writing to it.
    m_waitSignal.wait_until(lock, deadline, [&] { return outcome->done || m_stopping; });
    const Outcome result = *outcome;
    lock.unlock();
    // A timeout, a stop, a failure and a missing item all give an empty answer, which the client
    // receives as no bytes.
    if (!result.done) {
        if (!m_stopping) {
            logger().error(QStringLiteral("Fail to obtain password: no answer in time"));
        }
        return {};
    }
    if (!result.failure.isEmpty()) {
        logger().error(QStringLiteral("Fail to obtain password ") + result.failure);
        return {};
    }
    return result.password.value_or(QByteArray());
}

// Sends until the whole answer is out, or until the deadline, a stop or an error. MSG_NOSIGNAL
// keeps a client that closed early from raising SIGPIPE.
void PassphraseProvider::reply(int fd, const QByteArray& answer, Clock::time_point deadline) const
{
    qsizetype sent = 0;
    while (sent < answer.size()) {
        if (!waitFor(fd, POLLOUT, deadline)) {
            return;
        }
        const ssize_t count = ::send(fd, answer.constData() + sent, size_t(answer.size() - sent), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return;
        }
        sent += count;
    }
}

// Each round polls fd and the eventfd with the time left. POLLHUP and POLLERR count as ready, so
// the recv or send that follows sees the end or the error. It returns false on a stop, a poll
// error or the deadline.
bool PassphraseProvider::waitFor(int fd, short events, Clock::time_point deadline) const
{
    for (;;) {
        if (m_stopping) {
            return false;
        }
        const int timeout = remainingMs(deadline);
        pollfd fds[2] = { { fd, events, 0 }, { m_wakeFd, POLLIN, 0 } };
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (m_stopping) {
            return false;
        }
        if (fds[0].revents & (events | POLLHUP | POLLERR)) {
            return true;
        }
        // A wait of 0 ms that found nothing means the deadline had already passed.
        if (ready == 0 && timeout == 0) {
            return false;
        }
        // A capped 60 s wait can end before the deadline; in that case the loop continues.
        if (ready == 0 && Clock::now() >= deadline) {
            return false;
        }
    }
}
