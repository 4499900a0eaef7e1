#pragma once

#include "PortKnockingConfiguration.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

class HostConnection;

// Knocks a host's port sequence so that its firewall opens (or closes again) the ssh port. Knocking
// blocks the calling thread for the whole sequence: call it from a background thread, never from the
// main thread. Failed knocks are logged and skipped; nothing is reported to the caller.
class PortKnockingService {
public:
    enum class KnockingSequenceType { open, close };

    // How long a TCP knock waits for its connect: the knock is the connection attempt itself, so a
    // firewall that drops it must not hold the sequence for the system's own connect time-out.
    static constexpr std::chrono::milliseconds defaultTcpKnockTimeout { 500 };

    // Holds the calling thread for a pause of the sequence.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    static const PortKnockingService& defaultService();

    // pause: empty means sleeping the calling thread.
    explicit PortKnockingService(std::chrono::milliseconds tcpKnockTimeout = defaultTcpKnockTimeout, Pause pause = {});

    // Knocks each port of the open or close sequence of the connection's knocking setup at its
    // `sshHost`, in order, pausing `delay` ms after each knock and then until at least 500 ms have
    // passed since the last knock. Returns at once when the connection has no knocking setup.
    void knock(const HostConnection& connection, KnockingSequenceType type) const;

private:
    // One knock; throws Socket::Error.
    void knockOnce(
        const QString& host, int64_t number, PortKnockingConfiguration::PortProtocol protocol, bool ipv6) const;

    void pause(int64_t milliseconds) const;

    std::chrono::milliseconds m_tcpKnockTimeout;
    Pause m_pause;
};
