#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

class Socket;

// The error vocabulary of an optional security layer. The socket translates it into Socket::Error
// wherever it calls the layer; inside its read and write loops `retryNeeded` and `success` mean
// "call again" and never escape.
class SSLError : public std::exception {
public:
    enum class Kind { fail, success, retryNeeded };

    static SSLError fail(int32_t code, const QString& reason) { return SSLError(Kind::fail, code, reason); }
    static SSLError success() { return SSLError(Kind::success, 0, QString()); }
    static SSLError retryNeeded() { return SSLError(Kind::retryNeeded, -1, QString()); }

    Kind kind() const { return m_kind; }
    // 0 for success, -1 for retryNeeded, the layer's own code for fail.
    int32_t errCode() const { return m_code; }
    // "Success", "Retry operation", or the reason of a failure.
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    SSLError(Kind kind, int32_t code, const QString& reason);

    Kind m_kind;
    int32_t m_code;
    QString m_reason;
    QByteArray m_what;
};

// An optional security layer over a socket. Nothing in the system implements it; the socket calls
// it in a fixed order: prepare before connecting or listening, completeConnect after a connect,
// completeAccept for an accepted connection, send/receive for the data, finishSession on close.
class SSLServiceDelegate {
public:
    virtual ~SSLServiceDelegate() = default;

    virtual void prepare(bool asServer) = 0;
    virtual void finishSession() = 0;
    virtual void completeAccept(Socket& socket) = 0;
    virtual void completeConnect(Socket& socket) = 0;
    // Both return the byte count moved; they may throw SSLError.
    virtual int sendBytes(const char* buffer, int count) = 0;
    virtual int receiveBytes(char* buffer, int count) = 0;
};
