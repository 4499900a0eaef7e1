/*
 * Installs one handler for SIGTERM and SIGINT that writes the signal number as a byte into a
 * non-blocking self-pipe. A notifier on the pipe's read end calls readPipe, which emits
 * terminationRequested on the watcher's thread. The destructor restores the saved handlers, closes
 * the pipe and resets pipeFds, so that a later watcher may be created.
 */
#include "agent/TerminationWatcher.h"

#include "agent/AgentLog.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array watchedSignals { SIGTERM, SIGINT };
// Read end and write end of the self-pipe; -1 while no watcher exists.
int pipeFds[2] = { -1, -1 };
struct sigaction previousActions[watchedSignals.size()];

void onSignal(int signalNumber)
{
    // The write may change errno under the code the signal interrupted, so it is put back.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending request; losing this byte changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent)
    : QObject(parent)
{
    Q_ASSERT(pipeFds[0] < 0);
    // Non-blocking, so the handler's write never blocks on a full pipe.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qFatal("Cannot create the signal pipe: %s", strerror(errno));
    }
    m_notifier = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationWatcher::readPipe);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        ::sigaction(watchedSignals[i], &action, &previousActions[i]);
    }
}

TerminationWatcher::~TerminationWatcher()
{
    for (std::size_t i = 0; i < watchedSignals.size(); ++i) {
        ::sigaction(watchedSignals[i], &previousActions[i], nullptr);
    }
    m_notifier.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void TerminationWatcher::readPipe()
{
    unsigned char bytes[16];
    const ssize_t count = ::read(pipeFds[0], bytes, sizeof(bytes));
    if (count > 0) {
        // Signals read together give one emission for the latest. For example, bytes SIGINT then
        // SIGTERM emit SIGTERM.
        qCInfo(lcAgent) << "Stopping on signal" << bytes[count - 1];
        emit terminationRequested(bytes[count - 1]);
    }
}
