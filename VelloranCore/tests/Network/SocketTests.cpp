/*
 * Exercises the Socket wrapper end to end against loopback peers: error text and codes, argument
 * checks of connect, connects with and without time-outs, reads and writes over TCP, UDP and
 * Unix-path sockets, listening and accepting, readiness waits, the security-layer delegate hooks,
 * and descriptor handling (close-on-exec, closing on every path, numbers above 1023). Most tests
 * build a socket with tcpSocket, set time-outs before connecting, and check the thrown
 * Socket::Error through errorOf. Tests bounded by time measure steady_clock spans with
 * secondsSince and assert both a floor and a loose ceiling. Tests that change process-wide state,
 * the open-file limit or descriptor 0, do so in a forked child that reports a step number as its
 * exit status.
 */
#include "LoopbackServers.h"

#include "VelloranCore/Network/Socket.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Family = Socket::ProtocolFamily;
using Type = Socket::SocketType;
using Proto = Socket::SocketProtocol;

namespace {

// Builds a TCP stream socket of the given family, IPv4 unless asked otherwise; most tests start
// from it.
std::unique_ptr<Socket> tcpSocket(Family family = Family::inet)
{
    return std::make_unique<Socket>(family, Type::stream, Proto::tcp);
}

// Runs `call` and gives the socket error it throws; fails the test when it throws nothing.
template <typename Call> Socket::Error errorOf(Call&& call)
{
    try {
        call();
    } catch (const Socket::Error& error) {
        return error;
    }
    ADD_FAILURE() << "no Socket::Error was thrown";
    // This error, with code 0 and no reason, only lets the caller go on; ADD_FAILURE has already
    // marked the test failed.
    return Socket::Error(0, std::nullopt);
}

// True when the descriptor flags carry FD_CLOEXEC, so a program started by exec would not inherit
// the descriptor.
bool closeOnExec(int fd)
{
    return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

// Reads the file status flags (F_GETFL) rather than the descriptor flags, because O_NONBLOCK is
// kept there.
bool nonBlocking(int fd)
{
    return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// Seconds elapsed on the monotonic clock, as a double so that fractional bounds such as 0.25 can
// be compared.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The code is printed in decimal and then as its magnitude in hex with the sign in front: 9990 is
// 0x2706, so -9990 shows as 0x-2706. A missing reason prints as "Reason: Unavailable", while a
// given reason is appended as it is, and what() gives the same text as description().
TEST(SocketError, DescriptionKeepsTheSignInHexAndNamesAMissingReason)
{
    EXPECT_EQ(Socket::Error(Socket::SOCKET_ERR_INVALID_PORT, QStringLiteral("x")).description(),
        QStringLiteral("Error code: -9990(0x-2706), x"));
    EXPECT_EQ(Socket::Error(Socket::SOCKET_ERR_INTERNAL, std::nullopt).description(),
        QStringLiteral("Error code: -9974(0x-26F6), Reason: Unavailable"));
    EXPECT_EQ(Socket::Error(Socket::SOCKET_ERR_BAD_DESCRIPTOR, QStringLiteral("r")).description(),
        QStringLiteral("Error code: -9998(0x-270E), r"));
    EXPECT_STREQ(Socket::Error(-9998, QStringLiteral("r")).what(), "Error code: -9998(0x-270E), r");

    // bufferTooSmall carries the size the caller would need, here 5000, alongside a fixed reason.
    const auto tooSmall = Socket::Error::bufferTooSmall(5000);
    EXPECT_EQ(tooSmall.errorCode(), Socket::SOCKET_ERR_RECV_BUFFER_TOO_SMALL);
    EXPECT_EQ(tooSmall.bufferSizeNeeded(), 5000);
    EXPECT_EQ(tooSmall.errorReason(), QStringLiteral("Socket has an invalid buffer, the size is too small"));
}

// Each security-layer result becomes a socket error with the same code and reason: retry gives -1,
// success gives 0, and a failure keeps its own code and text.
TEST(SocketError, SecurityLayerErrorsTranslate)
{
    const Socket::Error retry(SSLError::retryNeeded());
    EXPECT_EQ(retry.errorCode(), -1);
    EXPECT_EQ(retry.errorReason(), QStringLiteral("Retry operation"));
    const Socket::Error success(SSLError::success());
    EXPECT_EQ(success.errorCode(), 0);
    EXPECT_EQ(success.errorReason(), QStringLiteral("Success"));
    const Socket::Error fail(SSLError::fail(-42, QStringLiteral("handshake")));
    EXPECT_EQ(fail.errorCode(), -42);
    EXPECT_EQ(fail.errorReason(), QStringLiteral("handshake"));
}

// One rejected connect: the target, the blocking mode and the time-out to use, and the code and
// reason that are expected.
struct RefusedConnect {
    const char* name;
    QString host;
    int32_t port;
    bool blocking;
    uint32_t timeout;
    int32_t code;
    const char* reason;
};

class SocketConnectRefusal : public ::testing::TestWithParam<RefusedConnect> { };

// Each case must throw its own code and reason and leave the socket unconnected.
TEST_P(SocketConnectRefusal, FailsBeforeAnyResolution)
{
    const RefusedConnect& item = GetParam();
    auto socket = tcpSocket();
    socket->setBlocking(item.blocking);
    const auto error = errorOf([&] { socket->connect(item.host, item.port, item.timeout); });
    EXPECT_EQ(error.errorCode(), item.code);
    EXPECT_EQ(error.errorReason(), QString::fromLatin1(item.reason));
    EXPECT_FALSE(socket->isConnected());
}

// Cases are named after their name field, so a failure reports, for example,
// Cases/SocketConnectRefusal.port65536/… Ports 0, 65536 and -1 fall outside 1-65535, and a
// non-blocking socket given a time-out of 0 has nothing to bound its connect.
INSTANTIATE_TEST_SUITE_P(Cases, SocketConnectRefusal,
    ::testing::Values(RefusedConnect { "port0", "127.0.0.1", 0, true, 0, Socket::SOCKET_ERR_INVALID_PORT,
                          "The port specified is invalid. Must be in the range of 1-65535." },
        RefusedConnect { "port65536", "127.0.0.1", 65536, true, 0, Socket::SOCKET_ERR_INVALID_PORT,
            "The port specified is invalid. Must be in the range of 1-65535." },
        // The resolver would wrap a negative port's text into a valid port.
        RefusedConnect { "negativePort", "127.0.0.1", -1, true, 0, Socket::SOCKET_ERR_INVALID_PORT,
            "The port specified is invalid. Must be in the range of 1-65535." },
        RefusedConnect {
            "emptyHost", "", 22, true, 0, Socket::SOCKET_ERR_INVALID_HOSTNAME, "Socket has an invalid hostname" },
        RefusedConnect { "nonBlockingWithoutTimeout", "127.0.0.1", 22, false, 0, Socket::SOCKET_ERR_PARAMETER_ERROR,
            "No timeout set on call for non-blocking socket." }),
    [](const auto& info) { return std::string(info.param.name); });

// After a connect with a time-out, the descriptor must be blocking again and close-on-exec, and
// the peer's host and port must be recorded. Close resets the descriptor to -1 and the remote data
// to their defaults, a second close must not throw, and a read after close throws a bad-descriptor
// error.
TEST(Socket, ConnectsReadsTheGreetingAndIsBlockingAgain)
{
    Loopback::TcpServer server(Loopback::TcpServer::Mode::greeting);
    auto socket = tcpSocket();
    const int constructionDescriptor = socket->socketfd();
    EXPECT_TRUE(closeOnExec(constructionDescriptor));

    // The read time-out is capped, so a server that misbehaves fails the test instead of hanging
    // it.
    socket->setReadTimeout(TestSupport::hangCapMs);
    socket->setWriteTimeout(1000);
    socket->connect(QStringLiteral("127.0.0.1"), server.port(), 1000);

    EXPECT_TRUE(socket->isConnected());
    EXPECT_TRUE(socket->isBlocking());
    // Checks the flag on the descriptor itself, not only the socket's own notion of blocking.
    EXPECT_FALSE(nonBlocking(socket->socketfd()));
    EXPECT_TRUE(closeOnExec(socket->socketfd()));
    EXPECT_EQ(socket->remoteHostname(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(socket->remotePort(), server.port());
    ASSERT_TRUE(socket->signature()->address);
    // The stored address decodes back to the same host and port as the ones connected to.
    EXPECT_EQ(Socket::hostnameAndPort(*socket->signature()->address),
        std::make_pair(QStringLiteral("127.0.0.1"), int32_t(server.port())));
    EXPECT_EQ(socket->readString(), QStringLiteral("SSH-2.0-OpenSSH_9.2 Loopback\r\n"));

    socket->close();
    EXPECT_EQ(socket->socketfd(), -1);
    EXPECT_EQ(socket->remoteHostname(), QStringLiteral("No hostname"));
    socket->close();
    EXPECT_EQ(socket->remotePort(), 0);
    const auto error = errorOf([&] { socket->readString(); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_BAD_DESCRIPTOR);
}

// The read time-out is set before connecting, on the descriptor that the connect replaces: it must
// still bound the read of a server that never speaks.
TEST(Socket, ReadTimeoutCarriesOverToTheConnectedDescriptor)
{
    // Covers a bounded connect (1000 ms) and an unbounded one (0); either way the read must end
    // after about 1000 ms.
    Loopback::TcpServer server(Loopback::TcpServer::Mode::silent);
    for (const uint32_t connectTimeout : { 1000u, 0u }) {
        SCOPED_TRACE(connectTimeout);
        auto socket = tcpSocket();
        socket->setWriteTimeout(1000);
        socket->setReadTimeout(1000);
        socket->connect(QStringLiteral("127.0.0.1"), server.port(), connectTimeout);
        const auto start = std::chrono::steady_clock::now();
        const auto error = errorOf([&] { socket->readString(); });
        // A timed-out read surfaces as the internal error with the text-conversion reason, not as
        // a time-out code.
        EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_INTERNAL);
        EXPECT_EQ(error.errorReason(), QStringLiteral("Unable to convert data to NSString."));
        // Without the time-out the read would wait for as long as the server stays silent.
        EXPECT_GE(secondsSince(start), 0.9);
        // The 10 s ceiling leaves room for a slow machine while still catching a read that never
        // ends.
        EXPECT_LT(secondsSince(start), 10.0);
    }
}

// A refused connect reports the system's ECONNREFUSED text under the lookup-failure code, and the
// socket keeps an open descriptor although it is not connected.
TEST(Socket, RefusedConnectReportsTheSystemText)
{
    auto socket = tcpSocket();
    const auto error = errorOf([&] { socket->connect(QStringLiteral("127.0.0.1"), Loopback::closedPort(), 0); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_GETADDRINFO_FAILED);
    EXPECT_EQ(error.errorReason(), QString::fromLatin1(std::strerror(ECONNREFUSED)));
    EXPECT_FALSE(socket->isConnected());
    EXPECT_GE(socket->socketfd(), 0);
}

// Against a port whose connect never completes, the 300 ms time-out must end the attempt with the
// connect time-out code; the floor of 0.25 s allows for timer granularity.
TEST(Socket, ConnectToADroppingPortTimesOut)
{
    Loopback::DroppingServer server;
    auto socket = tcpSocket();
    const auto start = std::chrono::steady_clock::now();
    const auto error = errorOf([&] { socket->connect(QStringLiteral("127.0.0.1"), server.port(), 300); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_CONNECT_TIMEOUT);
    // The system's own connect time-out is about two minutes.
    EXPECT_GE(secondsSince(start), 0.25);
    EXPECT_LT(secondsSince(start), 10.0);
}

// A server that closes at once makes the read fail with the internal error and marks the remote
// side closed; connecting to "localhost" also goes through name lookup.
TEST(Socket, ClosedPeerAndShortReads)
{
    Loopback::TcpServer server(Loopback::TcpServer::Mode::closeAtOnce);
    auto socket = tcpSocket();
    socket->setReadTimeout(TestSupport::hangCapMs);
    socket->connect(QStringLiteral("localhost"), server.port(), 1000);
    const auto error = errorOf([&] { socket->readString(); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_INTERNAL);
    EXPECT_TRUE(socket->remoteConnectionClosed());
}

TEST(Socket, ResolvesOnlyItsOwnFamilyWhenAsked)
{
    if (!Loopback::hasIPv6()) {
        GTEST_SKIP() << "this machine has no ::1";
    }
    Loopback::TcpServer server(Loopback::TcpServer::Mode::greeting, AF_INET6);

    auto ipv6 = tcpSocket(Family::inet6);
    ipv6->setReadTimeout(TestSupport::hangCapMs);
    // The fourth argument asks connect to resolve only the socket's own family.
    ipv6->connect(QStringLiteral("::1"), server.port(), 1000, true);
    EXPECT_EQ(ipv6->signature()->protocolFamily, Family::inet6);
    EXPECT_TRUE(ipv6->readString().startsWith(QStringLiteral("SSH-2.0-")));

    // An IPv4 socket reaches ::1 when every family may be tried, and not when only its own may.
    auto any = tcpSocket();
    any->setReadTimeout(TestSupport::hangCapMs);
    any->connect(QStringLiteral("::1"), server.port(), 1000, false);
    EXPECT_TRUE(any->readString().startsWith(QStringLiteral("SSH-2.0-")));
    auto ipv4Only = tcpSocket();
    const auto error = errorOf([&] { ipv4Only->connect(QStringLiteral("::1"), server.port(), 1000, true); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_GETADDRINFO_FAILED);

    // createAddress with a family resolves only in that family, so "::1" gives no IPv4 address.
    const auto v4 = Socket::createAddress(QStringLiteral("localhost"), 22, Family::inet);
    ASSERT_TRUE(v4);
    EXPECT_TRUE(v4->ipv4());
    const auto v6 = Socket::createAddress(QStringLiteral("::1"), 22, Family::inet6);
    ASSERT_TRUE(v6);
    EXPECT_TRUE(v6->ipv6());
    EXPECT_FALSE(Socket::createAddress(QStringLiteral("::1"), 22, Family::inet));
}

// Ports are checked before conversion: 65535 is the top valid one, while 70000, 0 and -1 give no
// address rather than one whose port wrapped in 16 bits.
TEST(Socket, CreateAddressRefusesPortsThatWouldWrap)
{
    EXPECT_TRUE(Socket::createAddress(QStringLiteral("127.0.0.1"), 65535));
    EXPECT_FALSE(Socket::createAddress(QStringLiteral("127.0.0.1"), 70000));
    EXPECT_FALSE(Socket::createAddress(QStringLiteral("127.0.0.1"), 0));
    EXPECT_FALSE(Socket::createAddress(QStringLiteral("127.0.0.1"), -1));
    // 4464 is 70000 minus 65536, the port the refused value would have wrapped to; asked for
    // directly, it round-trips, and an IPv4 address has the size of sockaddr_in.
    const auto address = Socket::createAddress(QStringLiteral("127.0.0.1"), 4464);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->size(), socklen_t(sizeof(sockaddr_in)));
    EXPECT_EQ(Socket::hostnameAndPort(*address), std::make_pair(QStringLiteral("127.0.0.1"), int32_t(4464)));
}

TEST(Socket, DatagramWriteSendsOneDatagramAndNeedsADatagramSocket)
{
    // The recorder listens on one UDP port; a single zero byte sent to it must arrive as one
    // datagram with that exact payload.
    Loopback::KnockRecorder recorder(1, SOCK_DGRAM);
    const auto address = Socket::createAddress(QStringLiteral("127.0.0.1"), recorder.ports()[0]);
    ASSERT_TRUE(address);

    Socket udp(Family::inet, Type::datagram, Proto::udp);
    const char zero = 0;
    EXPECT_EQ(udp.write(&zero, 1, *address), 1);
    // The datagram arrives on another thread, so the test polls every 5 ms up to the hang cap.
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::hangCap;
    while (recorder.knocks().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(recorder.knocks().size(), 1u);
    EXPECT_EQ(recorder.knocks()[0].payload, QByteArray(1, '\0'));

    auto stream = tcpSocket();
    // An addressed write is only for datagram sockets: on TCP it fails with wrong-protocol, and an
    // empty buffer on UDP is refused as invalid.
    const auto error = errorOf([&] { stream->write(&zero, 1, *address); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_WRONG_PROTOCOL);
    EXPECT_EQ(error.errorReason(), QStringLiteral("This is not a UDP socket."));
    const auto empty = errorOf([&] { udp.write(QByteArray(), *address); });
    EXPECT_EQ(empty.errorCode(), Socket::SOCKET_ERR_INVALID_BUFFER);
}

TEST(Socket, ListensAcceptsAndExchangesData)
{
    Socket listener(Family::inet, Type::stream, Proto::tcp);
    // Port 0 lets the system choose a free port; listeningPort reports the one actually bound.
    listener.listen(0, Socket::SOCKET_DEFAULT_MAX_BACKLOG, true, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(listener.isListening());
    const int port = listener.listeningPort();
    EXPECT_GT(port, 0);

    // With no client pending, wait gives nothing after 50 ms; after the connect, the listener
    // alone is reported ready.
    EXPECT_FALSE(Socket::wait({ &listener }, 50));
    auto client = tcpSocket();
    client->connect(QStringLiteral("127.0.0.1"), port, 1000);
    const auto ready = Socket::wait({ &listener }, 1000);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->size(), 1u);

    auto server = listener.acceptClientConnection();
    EXPECT_TRUE(server->isConnected());
    EXPECT_TRUE(closeOnExec(server->socketfd()));
    EXPECT_EQ(server->remoteHostname(), QStringLiteral("127.0.0.1"));

    EXPECT_EQ(client->write(QStringLiteral("hello, server")), 13);
    char small[5];
    ASSERT_TRUE(Socket::wait({ server.get() }, 1000));
    // A read into 5 bytes without truncation refuses and reports the 13 bytes pending while
    // leaving them queued; the truncating read then takes 5, and the other 8 stay for the next
    // read.
    const auto tooSmall = errorOf([&] { server->read(small, int(sizeof small), false); });
    EXPECT_EQ(tooSmall.errorCode(), Socket::SOCKET_ERR_RECV_BUFFER_TOO_SMALL);
    EXPECT_EQ(tooSmall.bufferSizeNeeded(), 13);
    EXPECT_EQ(server->read(small, int(sizeof small), true), 5);
    EXPECT_EQ(QByteArray(small, 5), QByteArray("hello"));
    QByteArray rest;
    EXPECT_EQ(server->read(rest), 8);
    EXPECT_EQ(rest, QByteArray(", server"));

    // With nothing sent back, the client is writable but not readable, and checkStatus over both
    // sockets agrees: no readables, two writables.
    const auto [readable, writable] = client->isReadableOrWritable(false, 0);
    EXPECT_FALSE(readable);
    EXPECT_TRUE(writable);
    const auto [readables, writables] = Socket::checkStatus({ client.get(), server.get() });
    EXPECT_TRUE(readables.empty());
    EXPECT_EQ(writables.size(), 2u);
}

// A peer that sends exactly one buffer's worth and then waits must not stall the read.
TEST(Socket, ReadOfExactlyOneBufferDoesNotWaitForMore)
{
    Socket listener(Family::inet, Type::stream, Proto::tcp);
    listener.listen(0, 5, false, QStringLiteral("127.0.0.1"));
    auto client = tcpSocket();
    client->connect(QStringLiteral("127.0.0.1"), listener.listeningPort(), 1000);
    auto server = listener.acceptClientConnection();
    // The server sends exactly readBufferSize bytes, one full buffer for the client.
    EXPECT_EQ(server->write(QByteArray(client->readBufferSize(), 'a')), client->readBufferSize());
    ASSERT_TRUE(Socket::wait({ client.get() }, TestSupport::hangCapMs));
    // The pause lets every byte arrive before the read starts.
    std::this_thread::sleep_for(50ms);

    // A read that waited for more would end only at its time-out.
    client->setReadTimeout(20000);
    const auto start = std::chrono::steady_clock::now();
    QByteArray data;
    EXPECT_EQ(client->read(data), client->readBufferSize());
    EXPECT_LT(secondsSince(start), 10.0);
}

// On POSIX, a write to a reset connection raises SIGPIPE by default, which would end the test
// process; the socket must throw the connection-reset error instead and mark the remote side
// closed.
TEST(Socket, WritingToAGonePeerIsAResetNotASignal)
{
    Socket listener(Family::inet, Type::stream, Proto::tcp);
    listener.listen(0, 5, false, QStringLiteral("127.0.0.1"));
    auto client = tcpSocket();
    client->connect(QStringLiteral("127.0.0.1"), listener.listeningPort(), 1000);
    // The accepted end is closed at once, so the client's later writes meet a peer that is gone.
    listener.acceptClientConnection()->close();

    const QByteArray chunk(64 * 1024, 'x');
    const auto error = errorOf([&] {
        // Up to 100 rounds of 64 KiB give the peer's reset time to come back; the first writes may
        // still be accepted.
        for (int round = 0; round < 100; ++round) {
            client->write(chunk);
            std::this_thread::sleep_for(5ms);
        }
    });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_CONNECTION_RESET);
    EXPECT_TRUE(client->remoteConnectionClosed());
}

// A Unix-path listener creates its socket file, reports the path as remote path both on itself and
// on accepted connections, and removes the file on close.
TEST(Socket, UnixPathListenerConnectsAndRemovesItsFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("s.sock"));
    auto listener = Socket::create(Family::unix, Type::stream, Proto::unix);
    listener->listen(path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(listener->remotePath(), path);

    auto client = Socket::create(Family::unix, Type::stream, Proto::unix);
    client->connect(path);
    auto server = listener->acceptClientConnection();
    EXPECT_EQ(server->remotePath(), path);
    EXPECT_EQ(client->write(QByteArray("ping")), 4);
    EXPECT_EQ(server->readString(), QStringLiteral("ping"));

    listener->close();
    EXPECT_FALSE(QFileInfo::exists(path));

    // A path of 108 bytes cannot hold its closing zero in sockaddr_un.
    const QString tooLong = QStringLiteral("/") + QString(107, QLatin1Char('a'));
    const auto error = errorOf([&] { Socket::Signature::fromPath(Type::stream, Proto::unix, tooLong); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_BAD_SIGNATURE_PARAMETERS);
    EXPECT_EQ(error.errorReason(), QStringLiteral("Pathname supplied is too long."));
    EXPECT_NO_THROW(Socket::Signature::fromPath(Type::stream, Proto::unix, tooLong.chopped(1)));

    auto tcp = tcpSocket();
    // A path connect on a TCP socket is refused for its protocol.
    const auto wrong = errorOf([&] { tcp->connect(path); });
    EXPECT_EQ(wrong.errorReason(), QStringLiteral("Socket has the wrong protocol, it must be UNIX socket"));
}

// listen must not replace a regular file at its path: it fails with the listen error and the
// 7-byte file keeps its content.
TEST(Socket, UnixListenerLeavesOtherFilesAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    auto listener = Socket::create(Family::unix, Type::stream, Proto::unix);
    const auto error = errorOf([&] { listener->listen(path); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_LISTEN_FAILED);
    EXPECT_EQ(QFileInfo(path).size(), 7);
}

// A bound UDP socket counts as bound but not active; listen with a buffer then reads one datagram
// and gives the sender's address.
TEST(Socket, UdpListenerReceivesWithTheSender)
{
    Socket receiver(Family::inet, Type::datagram, Proto::udp);
    receiver.listen(0, 5, true, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(receiver.signature()->isBound);
    EXPECT_FALSE(receiver.isActive());
    // The socket was bound to port 0, so the signature holds the port the system chose.
    const int port = receiver.signature()->port;

    Socket sender(Family::inet, Type::datagram, Proto::udp);
    EXPECT_EQ(sender.write(QByteArray("knock"), *Socket::createAddress(QStringLiteral("127.0.0.1"), port)), 5);
    ASSERT_TRUE(Socket::wait({ &receiver }, 1000));
    QByteArray data;
    const auto [count, from] = receiver.listen(data, port);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(data, QByteArray("knock"));
    ASSERT_TRUE(from);
    EXPECT_EQ(Socket::hostnameAndPort(*from)->first, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(receiver.isListening());
}

// wait refuses a socket that never connected or listened, even with a zero time-out, while an
// empty list still waits out its 100 ms.
TEST(Socket, WaitRefusesInactiveSocketsAndTimesOutOnAnEmptyList)
{
    auto idle = tcpSocket();
    const auto error = errorOf([&] { Socket::wait({ idle.get() }, 0); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_NOT_ACTIVE);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Socket::wait({}, 100));
    EXPECT_GE(secondsSince(start), 0.09);
}

// A stream socket needs tcp or unix, a datagram socket needs udp or unix, a platform triple with
// protocol 99 is refused, and a unix family given host-and-port data is refused, each with its own
// reason.
TEST(Socket, SignaturesCheckTypeAndProtocol)
{
    const auto stream = errorOf([] { Socket::create(Family::inet, Type::stream, Proto::udp); });
    EXPECT_EQ(stream.errorReason(), QStringLiteral("Stream socket must use either .tcp or .unix for the protocol."));
    const auto datagram = errorOf([] { Socket::create(Family::inet, Type::datagram, Proto::tcp); });
    EXPECT_EQ(datagram.errorReason(), QStringLiteral("Datagram socket must use .udp or .unix for the protocol."));
    const auto bad = errorOf([] { Socket::Signature::fromPlatform(AF_INET, SOCK_STREAM, 99, std::nullopt); });
    EXPECT_EQ(bad.errorReason(), QStringLiteral("Bad family, type or protocol passed."));
    const auto missing = errorOf(
        [] { Socket::Signature::fromHostAndPort(Family::unix, Type::stream, Proto::tcp, QStringLiteral("h"), 1); });
    EXPECT_EQ(missing.errorReason(), QStringLiteral("Missing hostname, port or both or invalid protocol family."));

    Socket socket(Family::inet6, Type::stream, Proto::tcp);
    // An unconnected socket describes itself with no address, the placeholder hostname, port 0, no
    // path, and unbound and not secure.
    EXPECT_EQ(socket.signature()->description(),
        QStringLiteral("Signature: family: inet6, type: stream, protocol: tcp, address: nil, hostname: "
                       "Optional(\"No hostname\"), port: 0, path: nil, bound: false, secure: false"));
    // socketProtocol maps the raw value 2 to unix and gives no protocol for 3.
    EXPECT_EQ(Socket::socketProtocol(2), Proto::unix);
    EXPECT_FALSE(Socket::socketProtocol(3));
}

// Sizes under the floor are raised to 1024; larger ones are kept as given.
TEST(Socket, ReadBufferSizeHasAFloor)
{
    Socket socket(Family::inet, Type::stream, Proto::tcp);
    socket.setReadBufferSize(100);
    EXPECT_EQ(socket.readBufferSize(), 1024);
    socket.setReadBufferSize(8192);
    EXPECT_EQ(socket.readBufferSize(), 8192);
}

namespace {

// Records the calls of the security layer and can fail the first one.
class FakeSecurityLayer : public SSLServiceDelegate {
public:
    // Each hook appends its name, so the vector shows the order in which the socket called them.
    std::vector<QString> calls;
    // When set, prepare records its call and then throws a retry-needed error.
    bool failPrepare = false;

    void prepare(bool asServer) override
    {
        calls.push_back(asServer ? QStringLiteral("prepare(server)") : QStringLiteral("prepare(client)"));
        if (failPrepare) {
            throw SSLError::retryNeeded();
        }
    }
    void finishSession() override { calls.push_back(QStringLiteral("finishSession")); }
    void completeAccept(Socket&) override { calls.push_back(QStringLiteral("completeAccept")); }
    void completeConnect(Socket&) override { calls.push_back(QStringLiteral("completeConnect")); }
    // sendBytes claims every byte as sent and receiveBytes returns 0; no test here moves data
    // through the layer.
    int sendBytes(const char*, int count) override { return count; }
    int receiveBytes(char*, int) override { return 0; }
};

} // namespace

// A connect with a delegate prepares as client, completes the connect and marks the socket secure,
// and close finishes the session. A throw from prepare reaches the caller as the translated socket
// error.
TEST(Socket, SecurityLayerIsCalledInOrderAndItsErrorsTranslate)
{
    Loopback::TcpServer server(Loopback::TcpServer::Mode::greeting);
    auto layer = std::make_shared<FakeSecurityLayer>();
    auto socket = tcpSocket();
    socket->setDelegate(layer);
    socket->connect(QStringLiteral("127.0.0.1"), server.port(), 1000);
    EXPECT_TRUE(socket->isSecure());
    socket->close();
    EXPECT_EQ(layer->calls,
        (std::vector<QString> {
            QStringLiteral("prepare(client)"), QStringLiteral("completeConnect"), QStringLiteral("finishSession") }));

    auto failing = std::make_shared<FakeSecurityLayer>();
    failing->failPrepare = true;
    auto other = tcpSocket();
    other->setDelegate(failing);
    const auto error = errorOf([&] { other->connect(QStringLiteral("127.0.0.1"), server.port(), 1000); });
    EXPECT_EQ(error.errorCode(), -1);
    EXPECT_EQ(error.errorReason(), QStringLiteral("Retry operation"));
}

// Descriptors above 1023 do not fit the select() sets: everything must still work with them. The
// check runs in a child process that raised its own open-file limit.
TEST(Socket, WorksWithDescriptorsAbove1023)
{
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The child needs 1100 filler descriptors plus its sockets, so a hard limit under 1200 cannot
    // run the check.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1200) {
        GTEST_SKIP() << "the hard open-file limit is below 1200";
    }
    Loopback::TcpServer greeting(Loopback::TcpServer::Mode::greeting);
    Loopback::TcpServer silent(Loopback::TcpServer::Mode::silent);
    const int greetingPort = greeting.port();
    const int silentPort = silent.port();

    // Ports are read before the fork so that the child uses the parent's servers. Exit codes: 1 if
    // setrlimit fails, 2 if an open fails, 10 to 13 for the socket steps, and 100 plus the step
    // when a Socket::Error escapes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int step = 1;
        try {
            rlimit raised = limit;
            // Raises the soft limit to the hard limit, capped at 4096.
            raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
            if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
                ::_exit(step);
            }
            // Filling 1100 descriptors pushes those of the next sockets above 1023.
            for (int index = 0; index < 1100; ++index) {
                if (::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0) {
                    ::_exit(++step);
                }
            }
            step = 10;
            Socket socket(Family::inet, Type::stream, Proto::tcp);
            if (socket.socketfd() < 1024) {
                ::_exit(step);
            }
            ++step;
            socket.setReadTimeout(TestSupport::hangCapMs);
            socket.connect(QStringLiteral("127.0.0.1"), greetingPort, 1000);
            // connect may replace the descriptor, so its number is checked again after the
            // connect.
            if (socket.socketfd() < 1024 || !Socket::wait({ &socket }, TestSupport::hangCapMs)) {
                ::_exit(step);
            }
            ++step;
            if (!socket.readString().startsWith(QStringLiteral("SSH-2.0-"))) {
                ::_exit(step);
            }
            ++step;
            Socket quiet(Family::inet, Type::stream, Proto::tcp);
            quiet.connect(QStringLiteral("127.0.0.1"), silentPort, 1000);
            // The silent server sends nothing, so neither wait nor the readiness check may report
            // data.
            if (Socket::wait({ &quiet }, 100) || quiet.isReadableOrWritable(false, 100).first) {
                ::_exit(step);
            }
            ::_exit(0);
        } catch (const Socket::Error&) {
            ::_exit(100 + step);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child stopped at step " << WEXITSTATUS(status);
}

TEST(Socket, DescriptorsAreClosedOnEveryPathIncludingZero)
{
    // A descriptor handed over without an address is refused, and closed rather than leaked.
    const int raw = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(raw, 0);
    // create without an address throws the missing-connection-data error and closes raw, so
    // F_GETFD on it then fails.
    const auto error = errorOf([&] { Socket::create(raw, std::nullopt); });
    EXPECT_EQ(error.errorCode(), Socket::SOCKET_ERR_MISSING_CONNECTION_DATA);
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);

    // An adopted descriptor is made close-on-exec like every socket of ours.
    const int plain = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(plain, 0);
    const auto adopted = Socket::create(plain, Socket::createAddress(QStringLiteral("127.0.0.1"), 22));
    EXPECT_TRUE(closeOnExec(adopted->socketfd()));
    EXPECT_EQ(adopted->remoteHostname(), QStringLiteral("127.0.0.1"));

    // Descriptor 0 is a descriptor like any other: a socket that got it must close it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(0);
        {
            Socket socket(Family::inet, Type::stream, Proto::tcp);
            // With descriptor 0 closed, the new socket is expected to get 0; the child exits 1 if
            // it did not, and 2 if 0 is still open once the socket's scope ends.
            if (socket.socketfd() != 0) {
                ::_exit(1);
            }
        }
        ::_exit(::fcntl(0, F_GETFD) == -1 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Signals that interrupt a wait must neither fail it nor stretch or cut its time-out.
TEST(Socket, InterruptedWaitsGoOnWithTheTimeLeft)
{
    struct sigaction action { };
    struct sigaction previous { };
    // An empty handler makes the signal harmless to the process, yet it still interrupts the
    // blocking call.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll() returns EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    Loopback::TcpServer server(Loopback::TcpServer::Mode::silent);
    auto socket = tcpSocket();
    socket->connect(QStringLiteral("127.0.0.1"), server.port(), 1000);
    // pthread_kill aims at this thread, so every 10 ms the signal lands on the waiting call.
    const pthread_t waiter = ::pthread_self();
    std::atomic<bool> done { false };
    std::thread interrupter([&] {
        while (!done) {
            ::pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(10ms);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::vector<Socket*>> ready;
    // Both the wait and the readiness check must run their full time despite the repeated
    // interruptions.
    EXPECT_NO_THROW(ready = Socket::wait({ socket.get() }, 300));
    const double waited = secondsSince(start);
    std::pair<bool, bool> status;
    EXPECT_NO_THROW(status = socket->isReadableOrWritable(false, 100));
    done = true;
    interrupter.join();
    ::sigaction(SIGUSR1, &previous, nullptr);

    // The server stays silent, so the wait must time out with no ready sockets.
    EXPECT_FALSE(ready);
    // A wait that started over at each of the signals, every 10 ms, would never end.
    EXPECT_GE(waited, 0.29);
    EXPECT_LT(waited, 5.0);
    EXPECT_FALSE(status.first);
}
