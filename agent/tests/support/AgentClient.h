#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// A plain blocking ssh-agent client for the tests: frames requests, reads framed answers and checks
// signatures with OpenSSL, independently of the agent's own code.
class AgentClient {
public:
    explicit AgentClient(const QString& socketPath, std::chrono::milliseconds timeout = std::chrono::minutes(4));
    ~AgentClient();
    AgentClient(const AgentClient&) = delete;
    AgentClient& operator=(const AgentClient&) = delete;

    bool isConnected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Writes all bytes; false when the agent has gone.
    bool send(const QByteArray& bytes);
    // One framed answer (length field included), or nothing when the agent closed or the time ran out.
    std::optional<QByteArray> readFrame();
    // send(frame(body)) and readFrame().
    std::optional<QByteArray> request(const QByteArray& body);
    // True when the agent closes the connection (or has closed it) within the time limit.
    bool waitClosed();
    void close();

    struct Identity {
        QByteArray blob;
        QByteArray comment;
    };
    // The identities the agent lists; empty also when the answer is not an identities answer.
    QList<Identity> identities();
    // The signature string of a sign response, or nothing for any other answer.
    std::optional<QByteArray> sign(const QByteArray& blob, const QByteArray& data, std::uint32_t flags = 0);

    static QByteArray frame(const QByteArray& body);
    static QByteArray string(const QByteArray& bytes);
    static QByteArray uint32(std::uint32_t value);
    static QByteArray identitiesRequestBody() { return QByteArray(1, char(11)); }
    static QByteArray signRequestBody(const QByteArray& blob, const QByteArray& data, std::uint32_t flags = 0);
    static QByteArray failureAnswer() { return QByteArray("\0\0\0\1\5", 5); }

    // Whether a sign response's signature string is a valid ecdsa-sha2-nistp256 signature of data by
    // the key blob, with both mpints in their minimal form. why says what is wrong.
    static bool verify(
        const QByteArray& blob, const QByteArray& data, const QByteArray& signature, QString* why = nullptr);
    // Whether an mpint body is minimal: no needless leading zero byte and not negative.
    static bool isMinimalMpint(const QByteArray& body);

private:
    bool readExactly(char* buffer, qsizetype size);

    int m_fd = -1;
    std::chrono::milliseconds m_timeout;
};
