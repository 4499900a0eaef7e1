/*
 * Spawns a child with posix_spawn or posix_spawnp. Its stdout and stderr go to two pipes, its
 * stdin to /dev/null, and chosen descriptors are renumbered from 3. The parent then polls both
 * pipes in slices of at most 50 ms. Between slices, a non-blocking waitpid checks whether the
 * child ended, and the time limit is checked. Reading stops when both pipes reach their end, 200
 * ms after the child exits, or at the limit, which kills the child or its group. A last waitpid
 * reaps the child, and its wait status fills the Result.
 */
#include "ChildProcess.h"

#include "Platform/Foundation/ErrnoText.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

Q_LOGGING_CATEGORY(lcChildProcess, "org.quorvex.osx.velloran.log.core.ChildProcess")

// How long output is still read after the child itself has ended: a grandchild that keeps the
// pipes open must not hold the caller forever.
constexpr int drainAfterExitMs = 200;

// Owns one descriptor, or -1 for none, and closes it on destruction or reset. It is move-only, so
// a vector of them closes each descriptor exactly once.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool makePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    // Both ends are close-on-exec, so the child keeps only the copies made by the dup2 file
    // actions, which do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

std::vector<QByteArray> buildEnvironment(const std::map<QString, std::optional<QString>>& changes)
{
    std::vector<QByteArray> result;
    // Every inherited entry whose name appears in changes is dropped, then the set values are
    // appended. With changes {LANG: "C", TERM: nullopt}, the old LANG and TERM go and "LANG=C" is
    // added at the end.
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const QString name = QString::fromLocal8Bit(text.left(text.indexOf('=')));
        if (changes.find(name) == changes.end()) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            result.push_back(name.toLocal8Bit() + '=' + value->toLocal8Bit());
        }
    }
    return result;
}

// The pointers point into the buffers of texts, so texts must stay alive and unchanged while the
// result is used. The trailing nullptr ends argv or envp.
std::vector<char*> pointers(std::vector<QByteArray>& texts)
{
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (QByteArray& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

void readAvailable(Fd& fd, QByteArray& into)
{
    char buffer[4096];
    // Called only after poll reported the pipe, so this read returns without waiting.
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count > 0) {
        into.append(buffer, count);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The end of the pipe or a hard error sets fd to -1. The loop in run() takes that as this
        // stream being done, and poll ignores a negative descriptor.
        fd.reset();
    }
}

void fillStatus(ChildProcess::Result& result, int waitStatus)
{
    if (WIFSIGNALED(waitStatus)) {
        result.crashed = true;
        result.status = WTERMSIG(waitStatus);
    } else if (WIFEXITED(waitStatus)) {
        // A wait status that is neither exited nor signaled leaves status at -1.
        result.status = WEXITSTATUS(waitStatus);
    }
}

} // namespace

ChildProcess::Result ChildProcess::run(const Options& options)
{
    Result result;
    Fd outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        result.startError = errnoText(errno);
        return result;
    }
    // Copies far above the numbers the child expects, so no dup2 below overwrites a source.
    std::vector<Fd> inherited;
    for (int fd : options.inheritedDescriptors) {
        // With inheritedDescriptors {5, 3}, dup2 of 5 onto 3 would overwrite 3 before 3 is copied
        // onto 4. Copies at 64 or above, say 64 and 65, go to 3 and 4 without clashing. The copies
        // are close-on-exec, so they never reach the child under their own numbers.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 64);
        if (copy < 0) {
            result.startError = errnoText(errno);
            return result;
        }
        inherited.emplace_back(copy);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    int target = STDERR_FILENO + 1;
    for (const Fd& fd : inherited) {
        posix_spawn_file_actions_adddup2(&actions, fd.get(), target++);
    }
    // Closes every descriptor from the first number past the inherited ones upward; with two
    // inherited, that is 5 and above.
    posix_spawn_file_actions_addclosefrom_np(&actions, target);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    // With an empty mask the child starts with no signal blocked, whatever the calling thread
    // blocks.
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    // Signals this process ignores (SIGPIPE in many programs) must not stay ignored in the child.
    sigset_t defaults;
    sigfillset(&defaults);
    // SIGKILL and SIGSTOP cannot have their action changed, so they are left out of the set.
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.newSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<QByteArray> argTexts { QFile::encodeName(options.program) };
    for (const QString& argument : options.arguments) {
        argTexts.push_back(argument.toLocal8Bit());
    }
    std::vector<QByteArray> envTexts = buildEnvironment(options.environment);
    std::vector<char*> argv = pointers(argTexts);
    std::vector<char*> envp = pointers(envTexts);

    pid_t pid = -1;
    // A name without a slash is looked up in PATH by posix_spawnp. argv[0] serves both as the path
    // and as the child's first argument.
    const int spawnError = options.program.contains(QLatin1Char('/'))
        ? posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
        : posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its write ends, or the pipes would never reach their end while this
    // process holds them. The inherited copies are no longer needed either.
    outWrite.reset();
    errWrite.reset();
    inherited.clear();
    if (spawnError != 0) {
        result.startError = errnoText(spawnError);
        qCDebug(lcChildProcess) << "Cannot start" << options.program << result.startError;
        return result;
    }

    const bool limited = options.timeout.count() > 0;
    QDeadlineTimer deadline = limited ? QDeadlineTimer(options.timeout) : QDeadlineTimer(QDeadlineTimer::Forever);
    std::optional<QDeadlineTimer> drainDeadline;
    bool exited = false;
    int waitStatus = 0;
    while (outRead.get() >= 0 || errRead.get() >= 0) {
        if (!exited) {
            // Checked before reading, so an exited child starts the drain deadline. waitStatus
            // keeps the status reaped here.
            const pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
            if (done == pid) {
                exited = true;
                drainDeadline = QDeadlineTimer(drainAfterExitMs);
            }
        }
        if (drainDeadline && drainDeadline->hasExpired()) {
            break;
        }
        if (limited && deadline.hasExpired()) {
            result.timedOut = true;
            break;
        }
        pollfd fds[2] = { { outRead.get(), POLLIN, 0 }, { errRead.get(), POLLIN, 0 } };
        // Short slices: the child's end is noticed by waitpid, not by the pipes.
        const int slice = int(std::min<qint64>(50, limited ? std::max<qint64>(deadline.remainingTime(), 0) : 50));
        const int ready = ::poll(fds, 2, slice);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0) {
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                readAvailable(outRead, result.output);
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                readAvailable(errRead, result.error);
            }
        }
    }
    if (result.timedOut && !exited) {
        // In its own session the child leads its process group: whatever it started goes with it.
        ::kill(options.newSession ? -pid : pid, SIGKILL);
        qCDebug(lcChildProcess) << "Killed" << options.program << "after" << options.timeout.count() << "ms";
    }
    // Reaps a child that closed both pipes before waitpid saw it exit, or one that was just
    // killed; EINTR restarts the wait.
    if (!exited) {
        while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) { }
    }
    fillStatus(result, waitStatus);
    return result;
}
