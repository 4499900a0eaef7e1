#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>

class KeychainAccessor;

// The password port: hands a host's stored password to the ssh that a connection has just started in
// a terminal, so that the user is not asked for it. The port is a Unix socket in the user's runtime
// folder, mode 0600, that serves only processes of the same user. A request is the keyring account
// of the password (UTF-8, at most 256 bytes), ended by the client shutting its writing side; the
// answer is the password in UTF-8 (no bytes when there is none), after which the port closes the
// connection.
//
// The connector arms the port with the account of the connection it starts; the next request for
// exactly that account is answered without asking the owner again, any other request only after the
// owner authenticated, and every request disarms the port.
//
// Requests are served one at a time on a thread of the port's own, never on the GUI thread: a client
// has 5 s to send its request and the whole exchange (owner authentication included) ends after
// 120 s.
class PassphraseProvider {
public:
    static constexpr const char* portName = "org.quorvex.osx.velloran.pass";
    static constexpr qsizetype maxRequestBytes = 256;
    static constexpr std::chrono::milliseconds receiveTimeout { 5000 };
    static constexpr std::chrono::milliseconds requestTimeout { 120000 };

    // The application's port at portPath(), created on first use; it lives as long as the process.
    static PassphraseProvider& shared();

    // $XDG_RUNTIME_DIR/org.quorvex.osx.velloran.pass, or the same name in Qt's runtime folder (made
    // with mode 0700) when XDG_RUNTIME_DIR is not set; empty when there is no runtime folder.
    static QString portPath();

    // Listens on `path` and reads passwords through `accessor` (the default accessor when none). A
    // stale socket file at the path is replaced; a path another running port answers on is left alone
    // and this port stays closed (see errorString()).
    explicit PassphraseProvider(const QString& path, KeychainAccessor* accessor = nullptr);
    // Stops serving (a request in progress gets no answer) and removes the socket file.
    ~PassphraseProvider();
    PassphraseProvider(const PassphraseProvider&) = delete;
    PassphraseProvider& operator=(const PassphraseProvider&) = delete;

    bool isListening() const { return m_listenFd >= 0; }
    // Why the port is not listening; empty when it is.
    const QString& errorString() const { return m_error; }
    const QString& path() const { return m_path; }

    // The armed account: the one request the port answers without asking the owner. Safe from any
    // thread.
    std::optional<QString> currentAccount() const;
    void setCurrentAccount(const std::optional<QString>& account);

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

    mutable std::mutex m_accountMutex;
    std::optional<QString> m_currentAccount;

    // Ends a wait for the keyring when the port stops.
    std::mutex m_waitMutex;
    std::condition_variable m_waitSignal;
};
