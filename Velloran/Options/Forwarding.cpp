/*
 * Parses and writes the value of one TCP LocalForward or RemoteForward option, in the form
 * "[bind:]port host:hostport". parse splits the value into two words, splits each word at its port
 * colon outside brackets, and checks the addresses with address() and the ports with isValidPort()
 * through isComplete. value() writes the fields back, adding brackets to IPv6 addresses, in either
 * the option form or the ssh command form, and command() shell-quotes a complete ssh invocation.
 */
#include "Options/Forwarding.h"

#include "VelloranCore/Foundation/ShellQuote.h"

#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>

namespace {

// Splits "address:port" at the last ":" outside brackets; none when there is no such ":".
std::optional<std::pair<QString, QString>> splitAddressAndPort(const QString& token)
{
    // depth counts open brackets, so colons inside "[::1]" are skipped; the last colon at depth 0
    // wins. For "[::1]:8080", split is 5, giving "[::1]" and "8080".
    int depth = 0;
    int split = -1;
    for (int i = 0; i < token.size(); ++i) {
        if (token[i] == u'[') {
            ++depth;
        } else if (token[i] == u']') {
            --depth;
        } else if (token[i] == u':' && depth == 0) {
            split = i;
        }
    }
    // Unbalanced brackets, such as "[::1:8080", are refused like a token with no colon.
    if (split < 0 || depth != 0) {
        return std::nullopt;
    }
    return std::pair { token.left(split), token.mid(split + 1) };
}

QString bracketed(const QString& address)
{
    // Only addresses containing a colon (IPv6) get brackets: "::1" becomes "[::1]", while "db" is
    // unchanged.
    return address.contains(u':') ? u'[' + address + u']' : address;
}

} // namespace

bool Forwarding::isValidPort(const QString& text, bool allowZero)
{
    // One to five digits only, so signs, spaces and "0x" are refused; leading zeros pass, and
    // "00080" is port 80.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch()) {
        return false;
    }
    const int number = text.toInt();
    // "65536" matches the pattern but is refused here; "0" passes only when allowZero is set.
    return number <= 65535 && (number > 0 || allowZero);
}

std::optional<QString> Forwarding::address(const QString& text, bool bindAddress)
{
    QString address = text;
    const bool brackets = address.startsWith(u'[') && address.endsWith(u']');
    if (brackets) {
        address = address.mid(1, address.size() - 2);
    }
    if (address.isEmpty()) {
        return std::nullopt;
    }
    // "*" is accepted only as a bare bind address; "[*]" falls through and is refused by the name
    // pattern below.
    if (bindAddress && address == QLatin1String("*") && !brackets) {
        return address;
    }
    if (address.contains(u':')) {
        // Only a real IPv6 address may hold colons; "a:b:c" would be split by ssh.
        in6_addr parsed {};
        if (inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) != 1) {
            return std::nullopt;
        }
        return address;
    }
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_.%-]+$"));
    // Brackets are accepted only around an IPv6 address, so "[db]" is refused.
    if (brackets || !name.match(address).hasMatch()) {
        return std::nullopt;
    }
    return address;
}

std::optional<Forwarding> Forwarding::parse(const QString& value, ForwardingType type)
{
    const QStringList tokens = value.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
    if (tokens.size() != 2) {
        return std::nullopt;
    }
    Forwarding forwarding;
    const QString& listen = tokens[0];
    if (const auto split = splitAddressAndPort(listen)) {
        const auto bind = address(split->first, true);
        if (!bind) {
            return std::nullopt;
        }
        forwarding.bindAddress = *bind;
        forwarding.port = split->second;
    } else {
        // A listening word with no colon outside brackets is only the port, as in "8080 db:5432";
        // it is checked by isComplete below.
        forwarding.port = listen;
    }
    // The destination must have a port, so "8080 db" is refused.
    const auto destination = splitAddressAndPort(tokens[1]);
    if (!destination) {
        return std::nullopt;
    }
    const auto host = address(destination->first, false);
    if (!host) {
        return std::nullopt;
    }
    forwarding.host = *host;
    forwarding.hostPort = destination->second;
    // The ports are checked only here: the listening port may be 0 for a remote forwarding, and
    // the host port never.
    if (!forwarding.isComplete(type)) {
        return std::nullopt;
    }
    return forwarding;
}

bool Forwarding::isComplete(ForwardingType type) const
{
    return isValidPort(port, type == ForwardingType::remote) && isValidPort(hostPort) && address(host, false)
        && (bindAddress.isEmpty() || address(bindAddress, true));
}

QString Forwarding::value(bool forCommand) const
{
    QString text;
    if (!bindAddress.isEmpty()) {
        text += bracketed(bindAddress) + u':';
    }
    // With bind "::1", port "8080", host "db" and host port "5432", this gives "[::1]:8080
    // db:5432", or "[::1]:8080:db:5432" for the command form.
    text += port + (forCommand ? u':' : u' ') + bracketed(host) + u':' + hostPort;
    return text;
}

std::optional<QString> Forwarding::command(ForwardingType type, QString forwarding, const QString& alias)
{
    // Turns the option form into the command form: "8080 db:5432" becomes "8080:db:5432".
    forwarding.replace(u' ', u':');
    return ShellQuote::joined({ QStringLiteral("ssh"), QStringLiteral("-nNT"),
        type == ForwardingType::local ? QStringLiteral("-L") : QStringLiteral("-R"), forwarding, alias });
}

bool Forwarding::isLocalhostRemote() const
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}
