/*
 * Ensures one agent per pid file through an exclusive, non-blocking flock that lasts as long as
 * the descriptor held by an AgentInstance, and lets other processes find and signal that agent.
 * acquire() opens or creates the file, locks it and writes the pid. The destructor empties the
 * file, and closing the descriptor drops the lock. runningPid() trusts the recorded pid only when
 * the file is locked, the process exists and its /proc executable matches, and stop() sends
 * SIGTERM to that verified pid alone.
 */
#include "Platform/System/AgentInstance.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/ErrnoText.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAgentInstance, "org.quorvex.osx.velloran.log.core.AgentInstance")

namespace {

// An empty path selects the AppPaths default, so the agent side and the application side meet on
// the same file when neither names one.
QString resolvedPidFilePath(const QString& pidFilePath)
{
    return pidFilePath.isEmpty() ? AppPaths::agentPidFilePath() : pidFilePath;
}

// The pid recorded in an open pid file, or 0 when the content is not a positive number.
pid_t readPid(int fd)
{
    char text[32] = {};
    // Reads at most 31 bytes from offset 0, which leaves the zeroed last byte in place. "1234\n"
    // trims to 1234, while text, 0, a negative number or one above the pid_t range all give 0.
    const ssize_t count = ::pread(fd, text, sizeof(text) - 1, 0);
    if (count <= 0) {
        return 0;
    }
    bool ok = false;
    const qlonglong value = QByteArray(text, count).trimmed().toLongLong(&ok);
    if (!ok || value <= 0 || value > std::numeric_limits<pid_t>::max()) {
        return 0;
    }
    return static_cast<pid_t>(value);
}

// Whether some process holds a lock on the file: a shared lock cannot be had while the agent holds its
// exclusive one.
bool isLockedByOther(int fd)
{
    // flock locks belong to the open file description, so this test sees the agent's lock even
    // when the agent itself asks. Any error other than EWOULDBLOCK counts as not locked.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

bool isAgentExecutable(pid_t pid, const QString& agentExecutable)
{
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (target.isEmpty()) {
        return false;
    }
    // An executable replaced on disk (an upgrade) still runs under its old path.
    static const QString deletedSuffix = QStringLiteral(" (deleted)");
    if (target.endsWith(deletedSuffix)) {
        target.chop(deletedSuffix.size());
    }
    // Without a given executable only the file name is compared, so a program of that name in any
    // folder passes.
    if (agentExecutable.isEmpty()) {
        return QFileInfo(target).fileName() == QLatin1String(AgentInstance::executableName);
    }
    // canonicalFilePath resolves symbolic links, as the /proc link already is resolved. It is
    // empty for a missing file, and then the path is compared as given.
    const QString expected = QFileInfo(agentExecutable).canonicalFilePath();
    return target == (expected.isEmpty() ? agentExecutable : expected);
}

} // namespace

AgentInstance::AgentInstance(QString pidFilePath)
    : m_pidFilePath(resolvedPidFilePath(pidFilePath))
{
}

AgentInstance::~AgentInstance()
{
    if (m_fd >= 0) {
        // The file itself stays: removing it would let a starting agent lock an unlinked file while a
        // third one creates a new one, and both would run.
        if (::ftruncate(m_fd, 0) != 0) {
            qCWarning(lcAgentInstance) << "Cannot clear the pid file" << m_pidFilePath << errnoText(errno);
        }
        ::close(m_fd);
    }
}

AgentInstance::LockResult AgentInstance::acquire()
{
    // A second call on an object that already holds the lock changes nothing.
    if (m_fd >= 0) {
        return LockResult::acquired;
    }
    const QByteArray path = QFile::encodeName(m_pidFilePath);
    // O_NOFOLLOW makes open fail when the last path component is a symbolic link. The mode applies
    // only when the file is created here.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        m_error = QStringLiteral("Cannot open the pid file %1: %2").arg(m_pidFilePath, errnoText(errno));
        return LockResult::failed;
    }
    // EWOULDBLOCK means another open description holds the lock. Closing fd on both failure paths
    // leaves this process holding nothing.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            m_error = QStringLiteral("Another agent is running (pid file %1).").arg(m_pidFilePath);
            return LockResult::alreadyRunning;
        }
        m_error = QStringLiteral("Cannot lock the pid file %1: %2").arg(m_pidFilePath, errnoText(error));
        return LockResult::failed;
    }
    const QByteArray pid = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n';
    // fchmod sets 0600 on a file that existed with another mode. Truncating before writing drops a
    // longer leftover pid, so no stale digits follow the new one.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::ftruncate(fd, 0) != 0
        || ::pwrite(fd, pid.constData(), pid.size(), 0) != pid.size()) {
        m_error = QStringLiteral("Cannot write the pid file %1: %2").arg(m_pidFilePath, errnoText(errno));
        ::close(fd);
        return LockResult::failed;
    }
    m_fd = fd;
    return LockResult::acquired;
}

std::optional<pid_t> AgentInstance::runningPid(const QString& pidFilePath, const QString& agentExecutable)
{
    const QByteArray path = QFile::encodeName(resolvedPidFilePath(pidFilePath));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    const bool locked = isLockedByOther(fd);
    // An unlocked file may still hold the pid of an agent that ended without clearing it, so its
    // content is not even read.
    const pid_t pid = locked ? readPid(fd) : 0;
    ::close(fd);
    // Signal 0 only probes. EPERM means the process exists under another user, so that case still
    // goes on to the executable check.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM) || !isAgentExecutable(pid, agentExecutable)) {
        return std::nullopt;
    }
    return pid;
}

bool AgentInstance::stop(const QString& pidFilePath, const QString& agentExecutable)
{
    const std::optional<pid_t> pid = runningPid(pidFilePath, agentExecutable);
    if (!pid) {
        return false;
    }
    if (::kill(*pid, SIGTERM) != 0) {
        qCWarning(lcAgentInstance) << "Cannot stop the agent, pid" << *pid << errnoText(errno);
        return false;
    }
    return true;
}
