#include "PortKnockingService.h"

#include "HostConnection.h"
#include "Socket.h"

#include "VelloranCore/Foundation/Logger.h"

#include <thread>

namespace {

const Logger& log()
{
    static const Logger logger = Logger::core(QStringLiteral("PortKnockingService"));
    return logger;
}

} // namespace

const PortKnockingService& PortKnockingService::defaultService()
{
    static const PortKnockingService service;
    return service;
}

PortKnockingService::PortKnockingService(std::chrono::milliseconds tcpKnockTimeout, Pause pause)
    : m_tcpKnockTimeout(tcpKnockTimeout)
    , m_pause(pause ? std::move(pause) : [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); })
{
}

void PortKnockingService::pause(int64_t milliseconds) const
{
    if (milliseconds > 0) {
        m_pause(std::chrono::milliseconds(milliseconds));
    }
}

void PortKnockingService::knock(const HostConnection& connection, KnockingSequenceType type) const
{
    const auto& configuration = connection.portKnocking();
    if (!configuration) {
        return;
    }
    const auto& sequence
        = type == KnockingSequenceType::open ? configuration->openSequence() : configuration->closeSequence();
    const QString host = connection.sshHost();
    // A negative delay in the file means no pause, not a wrap-around into a very long one.
    const int64_t delay = std::max<int64_t>(configuration->delay(), 0);
    const bool ipv6 = configuration->ipv6();

    for (const auto& port : sequence) {
        log().debug([&] { return QStringLiteral("Knock host=%1, port=%2").arg(host, port.description()); });
        try {
            knockOnce(host, port.number(), port.protocol, ipv6);
        } catch (const Socket::Error& error) {
            log().error(QStringLiteral("Knock host=%1, failed %2").arg(host, error.description()));
        }
        pause(delay);
    }
    pause(500 - std::min<int64_t>(delay, 500));
}

void PortKnockingService::knockOnce(
    const QString& host, int64_t number, PortKnockingConfiguration::PortProtocol protocol, bool ipv6) const
{
    // Out-of-range numbers would reach the resolver as text and wrap into some other port.
    if (number < 1 || number > 65535) {
        throw Socket::Error(Socket::SOCKET_ERR_INVALID_PORT,
            QStringLiteral("The port specified is invalid. Must be in the range of 1-65535."));
    }
    const auto family = ipv6 ? Socket::ProtocolFamily::inet6 : Socket::ProtocolFamily::inet;
    if (protocol == PortKnockingConfiguration::PortProtocol::udp) {
        // Only an address of the configured family: an IPv4 socket cannot send to an IPv6 address.
        const auto address = Socket::createAddress(host, int32_t(number), family);
        if (!address) {
            log().debug([&] { return QStringLiteral("Knock host=%1 does not resolve, skipped").arg(host); });
            return;
        }
        Socket socket(family, Socket::SocketType::datagram, Socket::SocketProtocol::udp);
        const char zero = 0;
        socket.write(&zero, 1, *address);
        socket.close();
        return;
    }
    Socket socket(family, Socket::SocketType::stream, Socket::SocketProtocol::tcp);
    // The configured family only, each address bounded: a dropped SYN costs the time-out, not minutes.
    socket.connect(host, int32_t(number), uint32_t(m_tcpKnockTimeout.count()), true);
    socket.close();
}
