/*
 * Reads the host forms ssh accepts for jump hosts and destinations, and fills tokens into a
 * ProxyJump command. hops cuts the value at "#" and trailing blanks, splits it at commas and hands
 * each part to hop. hop tries uri first and falls back to [user@]host[:port]; both use splitHost
 * to cut the host from what follows, cleanHost to drop brackets and portOf to read the port. One
 * refused part makes the whole list none. filled stands apart: it expands percent tokens from a
 * Tokens set the caller fills.
 */
#include "VelloranCore/Reading/JumpHost.h"

#include "VelloranCore/Reading/ServicePorts.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// The host without the square brackets around it.
QString cleanHost(QStringView host)
{
    // Brackets go only when the host both opens and closes with one: "[::1]" gives "::1", while
    // "[::1" stays as written.
    return (host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host).toString();
}

// A port after a host: a number from 1 to 65535 or a service name.
std::optional<int> portOf(QStringView text)
{
    const std::optional<int> port = ServicePorts::portOf(text);
    // ServicePorts::portOf reads a number or a service name; a result of zero or below is refused
    // too, so "0" gives none.
    return port && *port > 0 ? port : std::nullopt;
}

} // namespace

JumpHost::Uri JumpHost::uri(QStringView text)
{
    static const QString scheme = QStringLiteral("ssh://");
    Uri result;
    if (!text.startsWith(scheme)) {
        return result;
    }
    result.isUri = true;
    QStringView rest = text.mid(scheme.size());
    JumpHost parts;
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        QStringView user = rest.left(at);
        if (const qsizetype parameters = user.indexOf(u';'); parameters >= 0) {
            user = user.left(parameters);
        }
        static const QRegularExpression decodes(QStringLiteral("^([^%]|%[0-9A-Fa-f]{2})*$"));
        // An empty user, or a "%" without two hex digits after it, refuses the URI before
        // decoding.
        if (user.isEmpty() || !decodes.match(user).hasMatch()) {
            return result;
        }
        parts.user = QUrl::fromPercentEncoding(user.toUtf8());
        rest = rest.mid(at + 1);
    }
    const std::optional<HostPart> host = splitHost(rest);
    if (!host || host->host.isEmpty()) {
        return result;
    }
    parts.host = cleanHost(host->host);
    if (!isDomainName(parts.host)) {
        return result;
    }
    QStringView after = host->rest;
    if (!after.isEmpty() && host->delimiter == u':') {
        const qsizetype slash = after.indexOf(u'/');
        parts.port = portOf(slash < 0 ? after : after.left(slash));
        if (!parts.port) {
            return result;
        }
        after = slash < 0 ? QStringView() : after.mid(slash + 1);
    }
    // A path is no part of a host to connect to.
    if (!after.isEmpty()) {
        return result;
    }
    result.parts = parts;
    return result;
}

std::optional<JumpHost> JumpHost::hop(QStringView text)
{
    if (const Uri read = uri(text); read.isUri) {
        return read.parts;
    }
    JumpHost parts;
    QStringView rest = text;
    // The user runs to the last "@", so "a@b@host" gives the user "a@b"; a leading "@" is refused.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        if (at == 0) {
            return std::nullopt;
        }
        parts.user = rest.left(at).toString();
        rest = rest.mid(at + 1);
    }
    const std::optional<HostPart> host = splitHost(rest);
    // A "/" after the host refuses the plain form; no domain check is made here, so bracketed
    // addresses pass.
    if (!host || host->delimiter == u'/' || host->host.isEmpty()) {
        return std::nullopt;
    }
    parts.host = cleanHost(host->host);
    // "host:" leaves an empty rest and so no port; "host:ssh" takes the service's port.
    if (!host->rest.isEmpty()) {
        parts.port = portOf(host->rest);
        if (!parts.port) {
            return std::nullopt;
        }
    }
    return parts;
}

std::optional<QList<JumpHost>> JumpHost::hops(QStringView value)
{
    if (const qsizetype comment = value.indexOf(u'#'); comment >= 0) {
        value = value.left(comment);
    }
    while (!value.isEmpty() && value.back().isSpace()) {
        value.chop(1);
    }
    QList<JumpHost> hops;
    // "none" in any case gives an empty list, apart from a refusal; an empty value or "a,,b" holds
    // an empty hop and is refused.
    if (value.compare(u"none", Qt::CaseInsensitive) == 0) {
        return hops;
    }
    for (const QStringView text : value.split(u',')) {
        const std::optional<JumpHost> read = hop(text);
        if (!read) {
            return std::nullopt;
        }
        hops.append(*read);
    }
    return hops;
}

bool JumpHost::isDomainName(QStringView name)
{
    // The first character must be an ASCII letter or digit. Later ones may also be ".", "-" or
    // "_", so "a.b." passes while "a..b" does not.
    if (name.isEmpty() || !(name[0].unicode() < 128 && name[0].isLetterOrNumber())) {
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool plain = c.unicode() < 128 && (c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_');
        if (!plain || (c == u'.' && i > 0 && name[i - 1] == u'.')) {
            return false;
        }
    }
    return true;
}

std::optional<JumpHost::HostPart> JumpHost::splitHost(QStringView text)
{
    qsizetype end = 0;
    // A bracketed host ends just past its "]", and only ":" or "/" may follow, so "[::1]x" is
    // refused. An unbracketed host runs to the first ":" or "/" and never fails.
    if (text.startsWith(u'[')) {
        end = text.indexOf(u']');
        if (end < 0) {
            return std::nullopt;
        }
        ++end;
    } else {
        end = text.size();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u':' || text[i] == u'/') {
                end = i;
                break;
            }
        }
    }
    // The delimiter stays null when the host takes the whole text.
    HostPart part { text.left(end), QChar(), {} };
    if (end == text.size()) {
        return part;
    }
    if (text[end] != u':' && text[end] != u'/') {
        return std::nullopt;
    }
    part.delimiter = text[end];
    part.rest = text.mid(end + 1);
    return part;
}

std::optional<QString> JumpHost::filled(QStringView text, const Tokens& tokens)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            result += text[i];
            continue;
        }
        // A "%" at the end, or before anything but "%", h, k, n, p or r, refuses the whole text.
        // "%h:%p" with the host "gw" and port 22 gives "gw:22".
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i].unicode()) {
        case u'%':
            result += u'%';
            break;
        case u'h':
            result += tokens.host;
            break;
        case u'k':
            result += tokens.keyAlias;
            break;
        case u'n':
            result += tokens.name;
            break;
        case u'p':
            result += QString::number(tokens.port);
            break;
        case u'r':
            result += tokens.user;
            break;
        default:
            return std::nullopt;
        }
    }
    return result;
}
