/*
 * Starts, probes and stops the agent program from the application side. Whether an agent runs is
 * decided by AgentInstance from the pid file and the executable path fixed at construction.
 * Whether it serves is decided by answers(), which connects to the Unix socket, checks the peer's
 * uid and expects an ssh-agent reply to an extension query. start() only launches a detached
 * process, so a caller that needs the socket follows it with waitUntilAnswering(), which retries
 * answers() until a deadline. stop() signals through AgentInstance and then waits for the pid to
 * vanish.
 */
#include "AgentProcess.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/ErrnoText.h"
#include "Platform/System/AgentInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcAgentProcess, "org.quorvex.osx.velloran.log.core.AgentProcess")
constexpr int stopTimeoutMs = 3000;
} // namespace

// An empty executable is looked up once, here. An empty pid file path is passed on as is, and
// AgentInstance picks its default.
AgentProcess::AgentProcess(QString executable, QString pidFilePath, QString socketPath)
    : m_executable(executable.isEmpty() ? locateExecutable() : std::move(executable))
    , m_pidFilePath(std::move(pidFilePath))
    , m_socketPath(std::move(socketPath))
{
}

QStringList AgentProcess::searchFolders()
{
    const QString dir = QCoreApplication::applicationDirPath();
    // For an application in /usr/bin the second folder is /usr/libexec/velloran, with cleanPath
    // folding the "..".
    return { dir, QDir::cleanPath(dir + QStringLiteral("/../libexec/velloran")) };
}

QString AgentProcess::locateExecutable()
{
    const QString name = QString::fromLatin1(AgentInstance::executableName);
    for (const QString& folder : searchFolders()) {
        const QFileInfo info(folder + QLatin1Char('/') + name);
        // The first folder with an executable file of that name wins, and the path returned is
        // absolute. A file that exists but is not executable is passed over.
        if (info.isFile() && info.isExecutable()) {
            return info.absoluteFilePath();
        }
    }
    return {};
}

QString AgentProcess::socketPath() const
{
    return m_socketPath.isEmpty() ? AppPaths::agentSocketPath() : m_socketPath;
}

bool AgentProcess::isRunning() const
{
    return AgentInstance::isRunning(m_pidFilePath, m_executable);
}

QString AgentProcess::runningExecutable() const
{
    const std::optional<pid_t> pid = AgentInstance::runningPid(m_pidFilePath, m_executable);
    // Unlike the check in AgentInstance, this reads the link as it stands, so for an executable
    // replaced on disk the text keeps its " (deleted)" suffix.
    return pid ? QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(*pid)) : QString();
}

bool AgentProcess::answers(const QString& socketPath, int timeoutMs, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus a terminating zero, which the zeroed address supplies. A
    // path of exactly sizeof(sun_path) bytes is therefore refused, as is an empty one.
    if (path.isEmpty() || path.size() >= qsizetype(sizeof(address.sun_path))) {
        return fail(QStringLiteral("The socket path %1 is too long for a Unix socket.").arg(socketPath));
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // The socket is non-blocking, so connect, send and recv never wait themselves; poll does all
    // the waiting under the deadline.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return fail(errnoText(errno));
    }
    // The guard closes fd on every return below, success included.
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // EINPROGRESS is let through: the connection completes later, and poll reports when it can be
    // written.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS) {
        return fail(QStringLiteral("Nothing listens on %1: %2").arg(socketPath, errnoText(errno)));
    }
    // Asked of this very connection, so the answer is about the program that took it: a socket file
    // swapped after a look-up cannot pass.
    ucred credentials = {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return fail(QStringLiteral("The owner of %1 cannot be told: %2").arg(socketPath, errnoText(errno)));
    }
    if (credentials.uid != ::getuid()) {
        return fail(QStringLiteral("The program on %1 runs as another user (uid %2).")
                        .arg(socketPath, QString::number(credentials.uid)));
    }
    // A negative timeoutMs makes the timer Forever, whose remainingTime() is -1, and poll then
    // waits without limit.
    QDeadlineTimer deadline(timeoutMs);
    // SSH_AGENTC_EXTENSION (27) "query": every agent answers it at once, with the extensions it knows
    // or with a failure, and none reads a key for it.
    const unsigned char request[] = { 0, 0, 0, 10, 27, 0, 0, 0, 5, 'q', 'u', 'e', 'r', 'y' };
    size_t sent = 0;
    unsigned char header[5] = {};
    size_t received = 0;
    while (received < sizeof(header)) {
        // The loop waits to write until the whole request is out, then waits to read. A send may
        // take only part of the request, and sent advances by what it took.
        pollfd poll { fd, short(sent < sizeof(request) ? POLLOUT : POLLIN), 0 };
        const int ready = ::poll(&poll, 1, int(deadline.remainingTime()));
        if (ready == 0) {
            return fail(QStringLiteral("The agent on %1 did not answer in time.").arg(socketPath));
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errnoText(errno));
        }
        if (sent < sizeof(request)) {
            // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE in this process;
            // send then fails with an errno instead.
            const ssize_t n = ::send(fd, request + sent, sizeof(request) - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return fail(QStringLiteral("Nothing listens on %1: %2").arg(socketPath, errnoText(errno)));
            }
            sent += size_t(std::max<ssize_t>(n, 0));
            continue;
        }
        // Only the reply's 4-byte length and its type byte are read. The body stays unread and
        // goes away with the socket.
        const ssize_t n = ::recv(fd, header + received, sizeof(header) - received, 0);
        if (n == 0) {
            return fail(QStringLiteral("The agent on %1 closed the connection without answering.").arg(socketPath));
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return fail(errnoText(errno));
        }
        received += size_t(std::max<ssize_t>(n, 0));
    }
    // SSH_AGENT_FAILURE (5) or SSH_AGENT_SUCCESS (6), or the extension failure (28) or response (29)
    // of newer agents.
    if (header[4] != 5 && header[4] != 6 && header[4] != 28 && header[4] != 29) {
        return fail(QStringLiteral("The program on %1 does not speak the ssh-agent protocol.").arg(socketPath));
    }
    return true;
}

bool AgentProcess::waitUntilAnswering(int timeoutMs, QString* error) const
{
    // The agent creates its socket a moment after it starts: ask until it answers or the time is up.
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QString reason;
        // At least 1 ms is passed, so an attempt started at the deadline still gets one real try.
        // A timeoutMs of 0 gives one attempt and then failure.
        if (answers(socketPath(), int(std::max<qint64>(deadline.remainingTime(), 1)), &reason)) {
            return true;
        }
        // error is filled only here, with the reason from the last attempt.
        if (deadline.hasExpired()) {
            if (error) {
                *error = reason;
            }
            return false;
        }
        // The pause keeps the loop from retrying at full speed while the socket does not exist
        // yet.
        QThread::msleep(50);
    }
}

bool AgentProcess::start(QString* error) const
{
    // A running agent counts as success without its socket being checked.
    if (isRunning()) {
        qCDebug(lcAgentProcess) << "Agent already runs";
        return true;
    }
    if (m_executable.isEmpty()) {
        if (error) {
            *error = QStringLiteral("The agent program %1 was not found.")
                         .arg(QString::fromLatin1(AgentInstance::executableName));
        }
        return false;
    }
    QProcess process;
    process.setProgram(m_executable);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    // true here only says the program was launched, not that it serves the socket yet.
    if (!process.startDetached(&pid)) {
        if (error) {
            *error = QStringLiteral("Cannot start %1: %2").arg(m_executable, process.errorString());
        }
        return false;
    }
    qCDebug(lcAgentProcess) << "Started agent" << m_executable << "pid" << pid;
    return true;
}

bool AgentProcess::stop() const
{
    // The pid is taken here because AgentInstance::stop() does not return it, and the wait below
    // needs it.
    const std::optional<pid_t> pid = AgentInstance::runningPid(m_pidFilePath, m_executable);
    if (!pid || !AgentInstance::stop(m_pidFilePath, m_executable)) {
        return false;
    }
    // The agent gives up its lock only as it ends: wait for that, so that a start right after this
    // one does not meet a lock that is about to go away.
    QDeadlineTimer deadline(stopTimeoutMs);
    // Probes every 10 ms. After 3 s it returns true even if the process still exists.
    while (::kill(*pid, 0) == 0 && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    return true;
}
