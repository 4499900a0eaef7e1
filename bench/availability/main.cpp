// Checks 1,000 configuration entries against loopback ports, half of them served by a greeting
// server and half closed, and prints how long the whole list took until every entry was reported on
// the main thread; then the same number of single interactive checks.

#include "Platform/Store/Store.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Network/PortAvailabilityService.h"
#include "VelloranCore/Network/Socket.h"
#include "tests/support/ModelTestAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kEntries = 1000;
// Entry i uses server or closed port i % kServers: even entries are open and odd entries are
// closed, so entry 12 uses servers[2] and entry 7 uses closed[7].
constexpr int kServers = 10;

// Accepts connections on 127.0.0.1 and greets each like an ssh server, until stopped.
class GreetingServer {
public:
    GreetingServer()
        : m_listener(Socket::ProtocolFamily::inet, Socket::SocketType::stream, Socket::SocketProtocol::tcp)
    {
        // Port 0 lets the system pick a free port, which port() reports afterwards; the backlog of
        // 1024 lets many connections queue while the single thread accepts them one at a time.
        m_listener.listen(0, 1024, false, QStringLiteral("127.0.0.1"));
        m_thread = std::thread([this] { run(); });
    }
    ~GreetingServer()
    {
        // The flag must be set before the join: run() sees it after at most one 50 ms wait, and
        // only then can the thread be joined.
        m_stop = true;
        m_thread.join();
    }
    int port() const { return m_listener.listeningPort(); }

private:
    void run()
    {
        while (!m_stop) {
            // The 50 ms timeout makes the loop recheck m_stop regularly even when no client
            // connects.
            if (!Socket::wait({ &m_listener }, 50)) {
                continue;
            }
            auto client = m_listener.acceptClientConnection();
            client->write(QByteArray("SSH-2.0-OpenSSH_9.2 bench\r\n"));
        }
    }

    Socket m_listener;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Listens on a system-chosen port only to learn a free port number; the probe is destroyed on
// return, and entries given this port are expected to be reported unavailable.
int closedPort()
{
    Socket probe(Socket::ProtocolFamily::inet, Socket::SocketType::stream, Socket::SocketProtocol::tcp);
    probe.listen(0, 1, false, QStringLiteral("127.0.0.1"));
    return probe.listeningPort();
}

// Any other availability counts as not yet reported.
bool reported(const ConfigEntry* entry)
{
    return entry->availability() == HostAvailability::available
        || entry->availability() == HostAvailability::unavailable;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<GreetingServer>> servers;
    std::vector<int> closed;
    for (int index = 0; index < kServers; ++index) {
        servers.push_back(std::make_unique<GreetingServer>());
        closed.push_back(closedPort());
    }

    Store store;
    QList<ConfigEntry*> entries;
    for (int index = 0; index < kEntries; ++index) {
        auto* entry = store.insert<ConfigEntry>();
        ModelTestAccess::setAlias(entry, QStringLiteral("host%1").arg(index));
        ModelTestAccess::setHostName(entry, QStringLiteral("127.0.0.1"));
        const bool open = index % 2 == 0;
        ModelTestAccess::setPort(
            entry, open ? servers[size_t(index % kServers)]->port() : closed[size_t(index % kServers)]);
        entries.append(entry);
    }

    PortAvailabilityService service;
    QElapsedTimer timer;
    timer.start();
    service.addChecks(entries);
    int done = 0;
    // Each pass handles events for up to 5 ms, then recounts every entry; the 60 s cap ends a
    // stalled run with done below kEntries instead of looping forever.
    while (done < kEntries && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        done = int(std::count_if(entries.begin(), entries.end(), reported));
    }
    const qint64 listMs = timer.elapsed();
    int correct = 0;
    for (int index = 0; index < kEntries; ++index) {
        // Even entries point at a greeting server and should be available; odd entries point at a
        // closed port.
        const auto expected = index % 2 == 0 ? HostAvailability::available : HostAvailability::unavailable;
        correct += entries[index]->availability() == expected ? 1 : 0;
    }
    std::printf("addChecks: %d entries (%d open, %d closed) reported in %lld ms, %d correct\n", kEntries, kEntries / 2,
        kEntries / 2, static_cast<long long>(listMs), correct);

    int callbacks = 0;
    int successes = 0;
    timer.restart();
    for (int index = 0; index < kEntries; ++index) {
        const bool open = index % 2 == 0;
        const int port = open ? servers[size_t(index % kServers)]->port() : closed[size_t(index % kServers)];
        // The callback captures the two counters by reference; they stay alive because the loop
        // below keeps main running until every answer arrives or 60 s pass.
        service.addCheck(port, QStringLiteral("127.0.0.1"), PortAvailabilityService::Priority::interactive,
            [&](const PortAvailabilityService::CheckResult& result) {
                ++callbacks;
                successes += result.isSuccess() ? 1 : 0;
            });
    }
    while (callbacks < kEntries && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::printf("addCheck: %d interactive checks answered in %lld ms, %d available\n", callbacks,
        static_cast<long long>(timer.elapsed()), successes);
    // The exit code is 0 only when all 1,000 list entries are correct, every interactive callback
    // arrived, and exactly 500 of them succeeded.
    return correct == kEntries && callbacks == kEntries && successes == kEntries / 2 ? 0 : 1;
}
