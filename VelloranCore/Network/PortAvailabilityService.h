#pragma once

#include "Socket.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Result.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class ConfigEntry;
class HostConnection;
class PortCheckQueue;

// Checks whether hosts answer on their ssh port: a TCP connection (1 s) and the server's first line
// (1 s). Checks of two priorities run on two pools of their own; results always reach the caller on
// the main thread, posted asynchronously.
class PortAvailabilityService {
public:
    enum class Priority { background, interactive };
    // The server's first text, or the socket error.
    using CheckResult = Result<QString, Socket::Error>;
    using Callback = std::function<void(const CheckResult&)>;

    static constexpr uint32_t timeout = 1000;

    // The shared service, created on first use; it lives as long as the process.
    static PortAvailabilityService& defaultService();

    PortAvailabilityService();
    // Drops the waiting checks and waits for the running ones; their results are still posted.
    ~PortAvailabilityService();
    PortAvailabilityService(const PortAvailabilityService&) = delete;
    PortAvailabilityService& operator=(const PortAvailabilityService&) = delete;

    // Queues a check of the connection's `sshHost` and `sshPort`. The callback runs once, on the main
    // thread, unless a background check is dropped by `addChecks` before it starts.
    void addCheck(const HostConnection& connection, Priority priority, Callback callback);
    void addCheck(int64_t port, const QString& host, Priority priority, Callback callback);
    // Checks the entries that can be checked, at background priority, recording each result in the
    // entry's `availability` (first `check`, then `available` or `unavailable`). Call it on the main
    // thread; it returns at once. Checks of earlier lists that have not started are dropped.
    void addChecks(const QList<ConfigEntry*>& entries);

    // The check itself, run on the calling thread.
    static CheckResult check(const QString& host, int64_t port);

private:
    struct Candidate;

    PortCheckQueue& queue(Priority priority) const;
    void prepare(std::shared_ptr<std::vector<Candidate>> candidates);

    std::unique_ptr<PortCheckQueue> m_background;
    std::unique_ptr<PortCheckQueue> m_interactive;
    DispatchQueue m_entryCheckPrepareQueue;
};
