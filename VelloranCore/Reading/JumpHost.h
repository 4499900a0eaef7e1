#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// A host as the OpenSSH 9.2 client names one to connect through or to: an ssh:// URI
// (`ssh://[user[;parameters]@]host[:port]`, the user percent-decoded, the host a domain name) or
// `[user@]host[:port]` (the user up to the last "@", an address in square brackets). The one reader of
// ProxyJump values, `-J` and ssh:// destinations.
struct JumpHost {
    // Empty when none is given.
    QString user;
    QString host;
    // None when none is given (or the port after the colon is empty).
    std::optional<int> port;

    struct Uri;
    static Uri uri(QStringView text);
    // One hop: a URI or [user@]host[:port]; none when ssh refuses it.
    static std::optional<JumpHost> hop(QStringView text);
    // The hops of a ProxyJump value, first to last (the text up to a "#", trailing blanks dropped,
    // split at commas); none when ssh refuses one of them. "none" has no hops.
    static std::optional<QList<JumpHost>> hops(QStringView value);
    // What ssh fills in the command it runs for a jump host: the host it connects to (its HostName, in
    // lower case), its HostKeyAlias or else the name it was given, that name, its port and its user.
    struct Tokens {
        QString host;
        QString keyAlias;
        QString name;
        int port = 22;
        QString user;
    };
    // A ProxyJump value (or a part of it) as ssh runs it: "%h", "%k", "%n", "%p" and "%r" filled in from
    // `tokens`, "%%" a percent sign; none for any other token, which stops ssh.
    static std::optional<QString> filled(QStringView text, const Tokens& tokens);
    // ssh's check of a domain name: letters, digits, "-", "_" and single dots, starting with a letter or
    // digit.
    static bool isDomainName(QStringView name);
    // ssh's split of a host and what follows it: a host in square brackets taken whole, else up to the
    // first ":" or "/"; `delimiter` is the character that ended it (none at the end of the text). None
    // when a bracket is not closed or something other than ":" or "/" follows it.
    struct HostPart {
        QStringView host;
        QChar delimiter;
        QStringView rest;
    };
    static std::optional<HostPart> splitHost(QStringView text);
};

// How ssh reads a text as an ssh:// URI: `isUri` is false when the text does not start with "ssh://";
// `parts` is none for a URI ssh refuses.
struct JumpHost::Uri {
    bool isUri = false;
    std::optional<JumpHost> parts;
};
