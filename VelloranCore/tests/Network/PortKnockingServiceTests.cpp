#include "LoopbackServers.h"

#include "VelloranCore/Network/HostConnection.h"
#include "VelloranCore/Network/PortKnockingService.h"
#include "VelloranCore/Network/Socket.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using Knock = Loopback::KnockRecorder::Knock;
using Sequence = PortKnockingService::KnockingSequenceType;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

HostConnection target(const QString& host, const QString& knocking)
{
    return HostConnection(host, std::nullopt, PortKnockingConfiguration(knocking));
}

// Waits a moment for knocks still on their way to the recorder.
std::vector<Knock> settled(
    const Loopback::KnockRecorder& recorder, size_t expected, std::chrono::milliseconds patience = TestSupport::hangCap)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (recorder.knocks().size() < expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(50ms);
    return recorder.knocks();
}

// A pause after each knock that waits until the recorder holds `counts[i]` knocks after the i-th (the
// last count for the pause at the end): knocks at different ports are recorded in the order they were
// sent however late the recorder's thread runs, which a pause of a few milliseconds cannot promise.
PortKnockingService::Pause recordedInTurn(const Loopback::KnockRecorder& recorder, std::vector<size_t> counts)
{
    auto pauses = std::make_shared<size_t>(0);
    return [&recorder, counts = std::move(counts), pauses](
               std::chrono::milliseconds) { settled(recorder, counts[std::min((*pauses)++, counts.size() - 1)]); };
}

QString ports(const std::vector<int>& numbers, const char* protocol)
{
    QStringList items;
    for (int number : numbers) {
        items.append(QStringLiteral("%1:%2").arg(number).arg(QLatin1String(protocol)));
    }
    return items.join(QLatin1Char(','));
}

} // namespace

TEST(PortKnockingService, UdpKnocksSendOneZeroByteEachInOrder)
{
    Loopback::KnockRecorder recorder(3, SOCK_DGRAM);
    const auto& p = recorder.ports();
    const QString text = QStringLiteral("open(%1) close(%2) delay(20)")
                             .arg(ports({ p[2], p[0], p[1] }, "udp"), ports({ p[1] }, "udp"));
    PortKnockingService(PortKnockingService::defaultTcpKnockTimeout, recordedInTurn(recorder, { 1, 2, 3 }))
        .knock(target(QStringLiteral("localhost"), text), Sequence::open);
    EXPECT_EQ(settled(recorder, 3),
        (std::vector<Knock> {
            { p[2], QByteArray(1, '\0') }, { p[0], QByteArray(1, '\0') }, { p[1], QByteArray(1, '\0') } }));

    const PortKnockingService service;
    service.knock(target(QStringLiteral("127.0.0.1"), text), Sequence::close);
    EXPECT_EQ(settled(recorder, 4).size(), 4u);
    EXPECT_EQ(recorder.knocks().back(), (Knock { p[1], QByteArray(1, '\0') }));
}

TEST(PortKnockingService, TcpKnocksConnectInOrderAndRefusedOnesDoNotStopTheSequence)
{
    Loopback::KnockRecorder recorder(2, SOCK_STREAM);
    const auto& p = recorder.ports();
    const int closed = Loopback::closedPort();
    const QString text = QStringLiteral("open(%1,%2,%3) delay(10)").arg(p[1]).arg(closed).arg(p[0]);
    PortKnockingService(PortKnockingService::defaultTcpKnockTimeout, recordedInTurn(recorder, { 1, 1, 2 }))
        .knock(target(QStringLiteral("127.0.0.1"), text), Sequence::open);
    EXPECT_EQ(settled(recorder, 2), (std::vector<Knock> { { p[1], {} }, { p[0], {} } }));
}

TEST(PortKnockingService, Ipv6KnocksUseOnlyIpv6)
{
    if (!Loopback::hasIPv6()) {
        GTEST_SKIP() << "this machine has no ::1";
    }
    Loopback::KnockRecorder udp6(1, SOCK_DGRAM, AF_INET6);
    Loopback::KnockRecorder tcp6(1, SOCK_STREAM, AF_INET6);
    const QString text
        = QStringLiteral("open(%1:udp,%2:tcp) delay(10) ip(6)").arg(udp6.ports()[0]).arg(tcp6.ports()[0]);
    // "localhost" usually resolves to both families; the knocks must take its IPv6 address.
    const bool localhostHasIPv6
        = Socket::createAddress(QStringLiteral("localhost"), 22, Socket::ProtocolFamily::inet6).has_value();
    const QString host = localhostHasIPv6 ? QStringLiteral("localhost") : QStringLiteral("::1");
    PortKnockingService().knock(target(host, text), Sequence::open);
    EXPECT_EQ(settled(udp6, 1).size(), 1u);
    EXPECT_EQ(settled(tcp6, 1).size(), 1u);

    // An IPv6 knock at a name that has only an IPv4 address is skipped, not sent over IPv4.
    Loopback::KnockRecorder udp4(1, SOCK_DGRAM);
    const QString v4Only = QStringLiteral("open(%1:udp) delay(0) ip(6)").arg(udp4.ports()[0]);
    PortKnockingService().knock(target(QStringLiteral("127.0.0.1"), v4Only), Sequence::open);
    EXPECT_TRUE(settled(udp4, 1, 300ms).empty());
}

TEST(PortKnockingService, PortsOutsideTheRangeAreSkippedNotWrapped)
{
    Loopback::KnockRecorder recorder(1, SOCK_DGRAM);
    const int port = recorder.ports()[0];
    // 65536 + port would wrap to `port` if it reached the resolver as text.
    const QString text = QStringLiteral("open(%1:udp,0:udp,%2:udp) delay(0)").arg(65536 + port).arg(port);
    PortKnockingService().knock(target(QStringLiteral("127.0.0.1"), text), Sequence::open);
    EXPECT_EQ(settled(recorder, 1), (std::vector<Knock> { { port, QByteArray(1, '\0') } }));
}

TEST(PortKnockingService, PausesFollowTheDelay)
{
    std::vector<std::chrono::milliseconds> pauses;
    const PortKnockingService service(
        PortKnockingService::defaultTcpKnockTimeout, [&](std::chrono::milliseconds time) { pauses.push_back(time); });
    const auto pausesOf = [&](const HostConnection& connection) {
        pauses.clear();
        service.knock(connection, Sequence::open);
        return pauses;
    };
    const int closed = Loopback::closedPort();
    const struct {
        const char* text;
        std::vector<std::chrono::milliseconds> pauses;
    } cases[] = {
        { "", { 400ms } }, // an empty sequence still pauses 500 − delay ms (100 by default)
        { "delay(600)", {} }, // nothing knocked, and no pause for delays of 500 or more
        { "open(%1:udp,%1:udp) delay(300)", { 300ms, 300ms, 200ms } },
        { "open(%1:udp) delay(0)", { 500ms } },
    };
    for (const auto& item : cases) {
        EXPECT_EQ(pausesOf(target(QStringLiteral("127.0.0.1"),
                      QString::fromLatin1(item.text).replace(QStringLiteral("%1"), QString::number(closed)))),
            item.pauses)
            << item.text;
    }

    // A negative delay (only possible from a stored record) pauses nothing between knocks.
    const auto port = *PortKnockingConfiguration::Port::fromConfig(QStringLiteral("%1:udp").arg(closed));
    EXPECT_EQ(pausesOf(HostConnection(QStringLiteral("127.0.0.1"), std::nullopt,
                  PortKnockingConfiguration({ port, port, port }, {}, -5, false))),
        std::vector<std::chrono::milliseconds> { 500ms });
    EXPECT_TRUE(pausesOf(HostConnection(QStringLiteral("127.0.0.1"), 22)).empty())
        << "a host without knocking setup returns at once";
}

// A firewall that drops the SYN must not hold a knock for the system's connect time-out (about two
// minutes): the knock gives up after its own.
TEST(PortKnockingService, TcpKnockAtADroppingPortIsBounded)
{
    Loopback::DroppingServer server;
    const PortKnockingService service(200ms, [](std::chrono::milliseconds) {});
    const auto start = std::chrono::steady_clock::now();
    service.knock(
        target(QStringLiteral("127.0.0.1"), QStringLiteral("open(%1) delay(500)").arg(server.port())), Sequence::open);
    EXPECT_GE(secondsSince(start), 0.15);
    EXPECT_LT(secondsSince(start), 60.0);
}
