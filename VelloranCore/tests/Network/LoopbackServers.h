#pragma once

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>

// Real servers on the loopback interface for the network tests, written with the plain system calls
// so that they do not depend on the code under test. Each binds to 127.0.0.1 or ::1 explicitly, on a
// port the system picks.
namespace Loopback {

// True when this machine has ::1 to bind to.
bool hasIPv6();

// A port on which nothing listens, held bound for the rest of the process, so a connect is refused.
int closedPort(int family = AF_INET);

// A TCP server that accepts every connection and then greets, stays silent, or closes at once.
class TcpServer {
public:
    enum class Mode { greeting, silent, closeAtOnce };

    explicit TcpServer(Mode mode, int family = AF_INET, QByteArray greeting = "SSH-2.0-OpenSSH_9.2 Loopback\r\n");
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    int port() const { return m_port; }
    int accepted() const { return m_accepted.load(); }

private:
    void run();

    Mode m_mode;
    QByteArray m_greeting;
    int m_listener = -1;
    int m_stop[2] = { -1, -1 };
    int m_port = 0;
    std::atomic<int> m_accepted { 0 };
    std::vector<int> m_held;
    std::thread m_thread;
};

// A listener whose accept queue is full, so the kernel drops further SYNs: a connect to it hangs like
// one to a firewalled port.
class DroppingServer {
public:
    DroppingServer();
    ~DroppingServer();
    DroppingServer(const DroppingServer&) = delete;
    DroppingServer& operator=(const DroppingServer&) = delete;

    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_clients;
};

// Records what arrives on several ports, in arrival order: UDP datagrams (with their payload) or TCP
// connection attempts (with an empty payload).
class KnockRecorder {
public:
    struct Knock {
        int port;
        QByteArray payload;
        bool operator==(const Knock&) const = default;
    };

    KnockRecorder(int count, int type, int family = AF_INET);
    ~KnockRecorder();
    KnockRecorder(const KnockRecorder&) = delete;
    KnockRecorder& operator=(const KnockRecorder&) = delete;

    const std::vector<int>& ports() const { return m_ports; }
    std::vector<Knock> knocks() const;

private:
    void run();

    int m_type;
    std::vector<int> m_sockets;
    std::vector<int> m_ports;
    int m_stop[2] = { -1, -1 };
    mutable std::mutex m_mutex;
    std::vector<Knock> m_knocks;
    std::thread m_thread;
};

} // namespace Loopback
