#pragma once

#include "agent/SecretsCache.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

// The agent's listening Unix socket and its client connections, served on the thread that created the
// controller.
//
// Every connection has its own input buffer: requests are cut out of it by their length field, so a
// request split over several reads is collected and several requests in one read are answered one by
// one, in order. A length field over maxMessageLength closes the connection before its body is read.
// Only peers running as this process's user are served; others are closed before anything is read.
//
// Listing and signing ask the keyring (and signing may ask the user), which can take seconds, or never
// end when the keyring daemon is stopped: those requests are answered on worker threads, so that no
// client waits for another one's. A connection reads nothing more until its request is answered, which
// keeps its answers in order and its buffer small.
//
// A client that pipelines many requests gets requestsPerTurn of them answered, then every other client
// with work gets its turn (new clients and new data included) before the rest of its requests: one
// client's long backlog holds up no other for more than a few answers.
class SocketController final : public QObject {
    Q_OBJECT
public:
    struct Error {
        QString message;
    };

    // OpenSSH's own limit for one agent message.
    static constexpr std::uint32_t maxMessageLength = 256 * 1024;

    // Removes a stale socket file at path (the caller must hold the agent's instance lock), creates the
    // socket with mode 0600, binds and listens. Throws Error when the path does not fit a Unix socket
    // address or the socket cannot be made. The key list reads the store through service and keychain.
    explicit SocketController(const QString& path, const KeyStoreService& service = KeyStoreService::shared(),
        Keychain& keychain = Keychain::defaultKeychain(), QObject* parent = nullptr);
    // Closes every connection and the listening socket; the socket file stays.
    ~SocketController() override;

    std::size_t connectionCount() const { return m_connections.size(); }

    // Listing and signing requests answered at the same time, at most.
    static constexpr int maxWorkers = 32;
    // How long a sign request waits on this thread for the keyring's answer before other clients are
    // served meanwhile: far above its usual fraction of a millisecond, far below what a client notices.
    static constexpr std::chrono::microseconds keyringAtOnce { 2000 };
    // Requests of one connection answered in a row before other connections get their turn.
    static constexpr int requestsPerTurn = 16;

private:
    struct Connection {
        std::uint64_t id = 0;
        int fd = -1;
        QByteArray input;
        QByteArray output;
        qsizetype outputOffset = 0;
        bool peerClosed = false;
        bool answering = false; // a worker is answering its request
        bool registered = false;
        bool waitingForTurn = false; // has requests left in its buffer for its next turn
        std::uint32_t events = 0;
    };

    void eventsAvailable();
    void connectionAccepted();
    void dataAvailable(Connection& connection);
    // Answers what can be answered, writes what can be written and closes the connection when it is over.
    void serve(Connection& connection);
    // Answers the complete requests in the connection's buffer in order, until one goes to a worker or
    // requestsPerTurn are answered (the rest waits for the connection's next turn); false when the
    // connection must close.
    bool handle(Connection& connection);
    // Lets the connection wait for its next turn.
    void waitForTurn(Connection& connection);
    // One turn: what the sockets have brought first, then the connections waiting for their turn,
    // each once; posts the next turn while any still waits.
    void nextTurn();
    // Hands a listing or signing request to a worker; its answer comes back through answered().
    void answerLater(Connection& connection, const QByteArray& request);
    // Signs with a loaded key on this thread and answers once the keyring has said that its item is
    // still there and unlocked; other sign requests go to a worker. An answer the keyring gives within
    // keyringAtOnce, as is usual, is used straight away; for a slower one the thread serves other
    // clients meanwhile.
    void signWhenChecked(Connection& connection, const QByteArray& request);
    // Sends the signature made for the request, or its other answer, as the keyring's answer says.
    void answerChecked(Connection& connection, const QByteArray& request, const QByteArray& signature,
        KeyringWatcher::ItemState state);
    void answered(std::uint64_t id, const QByteArray& answer);
    // Writes what the socket takes; false when the connection must close.
    bool flush(Connection& connection);
    // Waits for reading, writing or both, as the connection's state asks.
    void updateEvents(Connection& connection);
    void close(std::uint64_t id);
    void setAccepting(bool accepting);
    static int makeSocketPort(const QString& path);

    SecretsCache m_secretsCache;
    int m_listenFd = -1;
    int m_epollFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Keyed by a serial number rather than the descriptor, which the system reuses at once.
    std::map<std::uint64_t, std::unique_ptr<Connection>> m_connections;
    std::uint64_t m_nextId = 1;
    // Connections waiting for their turn, in the order they were put off.
    std::deque<std::uint64_t> m_waitingForTurn;
    bool m_turnPosted = false;
    QByteArray m_readBuffer;
    // Last, so that it is destroyed first: its workers use the cache.
    QThreadPool m_workers;
};
