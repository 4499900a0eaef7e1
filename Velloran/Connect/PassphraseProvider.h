#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <vector>

class KeychainAccessor;

// The password port: hands a host's stored password to the ssh that a connection has just started in
// a terminal, so that the user is not asked for it. The port is a Unix socket in the user's runtime
// folder, mode 0600, that serves only processes of the same user. A request is the keyring account
// of the password (UTF-8, at most 256 bytes), ended by the client shutting its writing side; the
// answer is the password in UTF-8 (no bytes when there is none), after which the port closes the
// connection.
//
// The connector arms the port with the account of each connection it starts; the next request for
// that account is answered without asking the owner again and spends the arming, which also lapses
// after 120 s (an ssh that logs in by key never asks). Several connections may be armed at once, each
// for its own request. Any other request is answered only after the owner authenticated.
//
// Requests are served one at a time on a thread of the port's own, never on the GUI thread: a client
// has 5 s to send its request and the whole exchange ends after 120 s, also while the owner's
// authentication is still open (the keyring is read on a thread of its own, whose late answer is
// dropped).
class PassphraseProvider {
public:
    static constexpr const char* portName = "org.quorvex.osx.velloran.pass";
    static constexpr qsizetype maxRequestBytes = 256;
    static constexpr std::chrono::milliseconds receiveTimeout { 5000 };
    static constexpr std::chrono::milliseconds requestTimeout { 120000 };
    static constexpr std::chrono::milliseconds armedLifetime { 120000 };

    struct Limits {
        std::chrono::milliseconds request = requestTimeout;
        std::chrono::milliseconds armed = armedLifetime;
    };

    // The application's port at portPath(), created on first use; it lives as long as the process.
    static PassphraseProvider& shared();

    // $XDG_RUNTIME_DIR/org.quorvex.osx.velloran.pass, or the same name in Qt's runtime folder (made
    // with mode 0700) when XDG_RUNTIME_DIR is not set; empty when there is no runtime folder.
    static QString portPath();

    // Listens on `path` and reads passwords through `accessor` (the default accessor when none). A
    // stale socket file at the path is replaced; a path another running port answers on is left alone
    // and this port stays closed (see errorString()).
    explicit PassphraseProvider(const QString& path, KeychainAccessor* accessor = nullptr);
    PassphraseProvider(const QString& path, KeychainAccessor* accessor, Limits limits);
    // Stops serving (a request in progress gets no answer) and removes the socket file; waits for
    // keyring reads still under way (an open owner authentication) to end.
    ~PassphraseProvider();
    PassphraseProvider(const PassphraseProvider&) = delete;
    PassphraseProvider& operator=(const PassphraseProvider&) = delete;

    bool isListening() const { return m_listenFd >= 0; }
    // Why the port is not listening; empty when it is.
    const QString& errorString() const { return m_error; }
    const QString& path() const { return m_path; }

    // Arms the account for one request answered without asking the owner, for the armed lifetime.
    // Arming it again adds another request. Safe from any thread.
    void arm(const QString& account);
    // Whether a request for the account would now be answered without asking the owner.
    bool isArmed(const QString& account) const;

private:
    void listen();
    void run();
    void serve(int fd);
    // The request's account; none for a request that is late, too long, not UTF-8 or not one line.
    std::optional<QString> receive(int fd, std::chrono::steady_clock::time_point deadline) const;
    QByteArray password(const QString& account, bool forceAuth, std::chrono::steady_clock::time_point deadline);
    void reply(int fd, const QByteArray& answer, std::chrono::steady_clock::time_point deadline) const;
    // Waits until fd is ready for `events` or the deadline or stop(); false when it is not ready.
    bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) const;

    QString m_path;
    KeychainAccessor* m_accessor;
    QString m_error;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;

    // Takes the arming of the account when there is one; drops lapsed armings.
    bool spend(const QString& account);

    struct Armed {
        QString account;
        std::chrono::steady_clock::time_point until;
    };
    Limits m_limits;
    mutable std::mutex m_accountMutex;
    std::vector<Armed> m_armed;

    // Ends a wait for the keyring when the port stops; counts the reads under way.
    std::mutex m_waitMutex;
    std::condition_variable m_waitSignal;
    int m_readsUnderWay = 0;
};
