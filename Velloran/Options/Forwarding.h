#pragma once

#include <QString>

#include <optional>

// The direction of a port forwarding.
enum class ForwardingType { local = 0, remote = 1 };

// One TCP port forwarding as the forwarding editor holds it: `[bind_address:]port host:hostport`.
// Addresses are kept without brackets; IPv6 addresses get their brackets back when the value is
// written. Forwardings the editor cannot hold (Unix sockets, a dynamic RemoteForward, more than two
// words, ports outside 0–65535) are not parsed: they stay as written and are edited as text.
struct Forwarding {
    QString bindAddress;
    QString port;
    QString host;
    QString hostPort;

    // Parses an option value; none for a value the editor's fields cannot hold or ssh refuses.
    static std::optional<Forwarding> parse(const QString& value, ForwardingType type);

    // A port as the fields take it: decimal digits only, 1 to 65535; 0 too where ssh takes it (the
    // listening port of a RemoteForward, which lets the server choose).
    static bool isValidPort(const QString& text, bool allowZero = false);
    // An address as the fields take it (the bind address may also be "*"); brackets around an IPv6
    // address are allowed. Returns the address without brackets, none when it is refused.
    static std::optional<QString> address(const QString& text, bool bindAddress);

    bool isComplete(ForwardingType type) const;
    // The option value ("127.0.0.1:8080 db:5432") or the ssh command form ("127.0.0.1:8080:db:5432").
    // Requires isComplete().
    QString value(bool forCommand) const;
    // "localhost", "127.0.0.1" or "::1": the destination is the ssh server itself.
    bool isLocalhostRemote() const;

    // The command that opens only this forwarding to the host, for the clipboard: `ssh -nNT -L|-R
    // <forwarding> <alias>`, shell-quoted. The forwarding may be in either form of value(): a blank
    // becomes the ":" of the command form. None when a word cannot be quoted (a NUL).
    static std::optional<QString> command(ForwardingType type, QString forwarding, const QString& alias);

    bool operator==(const Forwarding&) const = default;
};
