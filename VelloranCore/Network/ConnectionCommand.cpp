/*
 * Renders a connection template for one host in three forms: a string in which each value is
 * percent-encoded (URL) or shell-quoted, a `sh -c` script that carries the values as positional
 * parameters, and a parsed URL. getCommand and getShellCommand first ask refuses(), and getURL
 * goes through getCommand. refuses() rejects values that start with "-" and, for the user's own
 * command lines, values with characters outside the allowed set that firstUnplainCharacter checks.
 * placeholderValue maps each part's option to the host's value, and a part whose value is absent
 * is dropped whole. Parts and commands round-trip through JSON with the option's raw value as its
 * key.
 */
#include "ConnectionCommand.h"

#include "ConnectionCommandsProvider.h"
#include "HostConnection.h"

#include "VelloranCore/Foundation/ShellQuote.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QJsonArray>

#include <algorithm>
#include <arpa/inet.h>
#include <utility>
#include <vector>

namespace {

QString percentEncoded(const QString& value)
{
    // QUrl::toPercentEncoding leaves only ASCII letters, digits and "-._~" as they are, so
    // "example.com" is unchanged while a space becomes "%20".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool isIPv6Address(QStringView text)
{
    in6_addr parsed {};
    // The colon test skips the conversion for names that cannot be IPv6. toLatin1 turns characters
    // outside Latin-1 into "?", which inet_pton then rejects.
    return text.contains(u':') && ::inet_pton(AF_INET6, text.toLatin1().constData(), &parsed) == 1;
}

// A host in URL form: an IPv6 literal in brackets (its zone percent-encoded), any other name
// percent-encoded.
QString urlHost(const QString& host)
{
    // Only the text before the first "%" is tested as an address, so a zone does not spoil the
    // IPv6 check.
    const qsizetype zone = host.indexOf(QLatin1Char('%'));
    const QString address = zone < 0 ? host : host.left(zone);
    if (isIPv6Address(address)) {
        // Example: for "fe80::1%eth0" the zone starts at index 7, "fe80::1" parses as IPv6, and
        // the result is "[fe80::1%25eth0]", since "%" itself must be written "%25" in a URL.
        const QString zoneText = zone < 0 ? QString() : QStringLiteral("%25") + percentEncoded(host.mid(zone + 1));
        return QLatin1Char('[') + address + zoneText + QLatin1Char(']');
    }
    return percentEncoded(host);
}

bool startsAsOption(const QString& value)
{
    return value.startsWith(QLatin1Char('-'));
}

bool isPlainCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_'
        || c == u'-';
}

// Where the value first holds a character outside what a template of the user's may be given: a user
// name is ASCII letters, digits and ". _ - @"; any other value ASCII letters, digits and ". _ - :",
// with "[ ]" only around an IPv6 address and "%" only before its zone. Allowed sets rather than
// refused characters: a second interpreter (perl, awk, `env -S`) decodes escapes and sigils no shell
// knows. None when the whole value is plain.
std::optional<qsizetype> firstUnplainCharacter(const QString& value, ConnectionCommand::Part::Option option)
{
    if (option == ConnectionCommand::Part::Option::user) {
        const auto found
            = std::find_if(value.begin(), value.end(), [](QChar c) { return !isPlainCharacter(c) && c != u'@'; });
        return found == value.end() ? std::nullopt : std::optional(qsizetype(found - value.begin()));
    }
    // Brackets count only when something lies between them. "[]" has size 2, stays unbracketed and
    // is refused at index 0.
    const bool bracketed = value.size() > 2 && value.startsWith(u'[') && value.endsWith(u']');
    const QStringView inner = bracketed ? QStringView(value).sliced(1, value.size() - 2) : QStringView(value);
    const qsizetype zone = inner.indexOf(u'%');
    const bool address = isIPv6Address(zone < 0 ? inner : inner.left(zone));
    // zoneAt is the position of the "%" in the full value. In "[fe80::1%eth0]" the zone is at 7 of
    // the inner text, so zoneAt is 8.
    const qsizetype zoneAt = zone < 0 ? -1 : zone + (bracketed ? 1 : 0);
    for (qsizetype at = 0; at < value.size(); ++at) {
        const QChar c = value.at(at);
        const bool inZone = zoneAt >= 0 && at > zoneAt;
        // ":" is refused inside the zone. "[" and "]" are allowed only at the ends of a bracketed
        // address. "%" is allowed only at the zone position with at least one character after it,
        // not counting a closing bracket, so "fe80::1%" is refused at index 7.
        const bool allowed = isPlainCharacter(c) || (c == u':' && !inZone)
            || (address && bracketed && ((at == 0 && c == u'[') || (at == value.size() - 1 && c == u']')))
            || (address && at == zoneAt && zoneAt + 1 < value.size() - (bracketed ? 1 : 0));
        if (!allowed) {
            return at;
        }
    }
    return std::nullopt;
}

// The value a placeholder stands for: the alias's first name, the host name (else that first name),
// the user, the port or the password account; none for literal text and for what the host lacks.
std::optional<QString> placeholderValue(ConnectionCommand::Part::Option option, const HostConnection& host)
{
    using Option = ConnectionCommand::Part::Option;
    // The string case breaks out to the final return, and that return also covers any value
    // outside the listed cases.
    switch (option) {
    case Option::string:
        break;
    case Option::alias:
        return ConfigEntry::firstPattern(host.alias());
    case Option::hostname:
        return host.sshHost();
    case Option::user:
        return host.user();
    case Option::port:
        // A host without a port yields none, so the port part is dropped together with its prefix,
        // such as " -p ".
        return host.port() ? std::optional(QString::number(*host.port())) : std::nullopt;
    case Option::passwordID:
        return host.account();
    }
    return std::nullopt;
}

// Builds the script of a command line for `sh -c`: the template's text is copied as it is, and each
// value becomes a positional parameter. The builder follows the template's quoting the way sh reads
// it, so that the reference it puts in a value's place expands to exactly that one word there.
class ShellScriptBuilder {
public:
    // read() runs over the text before it is copied, so the context stack describes the position
    // just after the text, where the next value will go.
    void appendText(const QString& text)
    {
        for (const QChar c : text) {
            read(c);
        }
        m_script += text;
    }

    void appendValue(const QString& value)
    {
        m_values << value;
        // The number is the value's 1-based position, which matches $1, $2… once program() puts
        // "sh" as $0.
        const QString parameter = QStringLiteral("${%1}").arg(m_values.size());
        const Context context = m_frames.back().context;
        // A backslash right before the value stands for itself instead of escaping the reference.
        if (std::exchange(m_escaped, false)) {
            m_script += QLatin1Char('\\');
        }
        // So does a "$": an empty quoted string between them keeps it from taking the reference in.
        if (std::exchange(m_dollar, false)) {
            m_script += QStringLiteral("\"\"");
        }
        switch (context) {
        case Context::singleQuoted:
            // No expansion happens inside single quotes, so the quote is closed, the reference is
            // double-quoted and the quote reopened. After "ssh '" the script reads "ssh
            // ''"${1}"'", and the template's closing quote ends the reopened one.
            m_script += QStringLiteral("'\"") + parameter + QStringLiteral("\"'");
            break;
        case Context::doubleQuoted:
            // Inside double quotes the bare reference already expands to one field.
            m_script += parameter;
            break;
        case Context::plain:
        case Context::backQuoted:
        case Context::substitution:
            // Unquoted, or inside a backquote or "$( )", the reference is wrapped in double quotes
            // so the value is neither split on spaces nor globbed.
            m_script += QLatin1Char('"') + parameter + QLatin1Char('"');
            break;
        }
    }

    ConnectionCommand::ShellCommand result() const { return { m_script, m_values }; }

private:
    enum class Context { plain, singleQuoted, doubleQuoted, backQuoted, substitution };
    struct Frame {
        Context context;
        int parentheses = 0;
    };

    void push(Context context) { m_frames.push_back({ context }); }
    // pop keeps the base plain frame, so a stray closing quote or ")" cannot empty the stack that
    // back() relies on.
    void pop()
    {
        if (m_frames.size() > 1) {
            m_frames.pop_back();
        }
    }

    void read(QChar c)
    {
        // The "$" flag lasts one character only, so "$(" opens a substitution only when the two
        // are adjacent.
        const bool dollar = std::exchange(m_dollar, false);
        // An escaped character is taken literally and changes no context.
        if (std::exchange(m_escaped, false)) {
            return;
        }
        Frame& top = m_frames.back();
        switch (top.context) {
        case Context::singleQuoted:
            // In single quotes only another "'" ends the quote, and a backslash has no meaning
            // there.
            if (c == u'\'') {
                pop();
            }
            return;
        case Context::doubleQuoted:
            // In double quotes a backslash, the closing quote, a backquote or "$(" change the
            // reading, while "'" is literal.
            if (c == u'\\') {
                m_escaped = true;
            } else if (c == u'"') {
                pop();
            } else if (c == u'`') {
                push(Context::backQuoted);
            } else if (c == u'(' && dollar) {
                push(Context::substitution);
            } else if (c == u'$') {
                m_dollar = true;
            }
            return;
        case Context::plain:
        case Context::backQuoted:
        case Context::substitution:
            break;
        }
        if (c == u'\\') {
            m_escaped = true;
        } else if (c == u'\'') {
            push(Context::singleQuoted);
        } else if (c == u'"') {
            push(Context::doubleQuoted);
        } else if (c == u'`') {
            // A backquote closes the innermost backquoted frame when inside one and otherwise
            // opens a new one.
            if (top.context == Context::backQuoted) {
                pop();
            } else {
                push(Context::backQuoted);
            }
        } else if (c == u'(') {
            // Plain parentheses inside "$( )" are counted, so only the matching ")" closes the
            // substitution. In "$(a (b) c)" the count rises to 1 at "(b", and only the last ")"
            // pops.
            if (dollar) {
                push(Context::substitution);
            } else if (top.context == Context::substitution) {
                ++top.parentheses;
            }
        } else if (c == u')' && top.context == Context::substitution) {
            if (top.parentheses == 0) {
                pop();
            } else {
                --top.parentheses;
            }
        } else if (c == u'$') {
            m_dollar = true;
        }
    }

    // The stack starts with one plain frame, and pop() never removes it.
    std::vector<Frame> m_frames { { Context::plain } };
    bool m_escaped = false;
    bool m_dollar = false;
    QString m_script;
    QStringList m_values;
};

} // namespace

std::optional<ConnectionCommand::Part::Option> ConnectionCommand::Part::optionFromRawValue(const QString& rawValue)
{
    // A linear search over every option by comparing raw values. Matching is exact and
    // case-sensitive, so "User" is rejected.
    for (const Option option :
        { Option::string, Option::alias, Option::user, Option::hostname, Option::port, Option::passwordID }) {
        if (ConnectionCommand::Part::rawValue(option) == rawValue) {
            return option;
        }
    }
    return std::nullopt;
}

QString ConnectionCommand::Part::rawValue(Option option)
{
    switch (option) {
    case Option::string:
        return QStringLiteral("string");
    case Option::alias:
        return QStringLiteral("alias");
    case Option::user:
        return QStringLiteral("user");
    case Option::hostname:
        return QStringLiteral("hostname");
    case Option::port:
        return QStringLiteral("port");
    case Option::passwordID:
        // passwordID breaks out to the final return, which also serves any value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("passwordID");
}

ConnectionCommand::Part::Part(Option option, QString prefix, QString suffix)
    : option(option)
    , prefix(std::move(prefix))
    , suffix(std::move(suffix))
{
}

ConnectionCommand::Part ConnectionCommand::Part::string(const QString& text)
{
    // The whole text goes in the prefix, since the renderers join prefix and suffix for string
    // parts.
    return Part(Option::string, text, QString());
}

std::optional<ConnectionCommand::Part> ConnectionCommand::Part::fromJson(const QJsonValue& value)
{
    // toObject on a non-object yields an empty object, so the lookups give undefined values, and
    // the combined check below rejects the input.
    const QJsonObject object = value.toObject();
    const QJsonValue option = object.value(QLatin1String("option"));
    const QJsonValue prefix = object.value(QLatin1String("prefix"));
    const QJsonValue suffix = object.value(QLatin1String("suffix"));
    if (!value.isObject() || !option.isString() || !prefix.isString() || !suffix.isString()) {
        return std::nullopt;
    }
    const auto parsed = optionFromRawValue(option.toString());
    if (!parsed) {
        return std::nullopt;
    }
    return Part(*parsed, prefix.toString(), suffix.toString());
}

QJsonObject ConnectionCommand::Part::toJson() const
{
    return QJsonObject { { QStringLiteral("option"), rawValue(option) }, { QStringLiteral("prefix"), prefix },
        { QStringLiteral("suffix"), suffix } };
}

ConnectionCommand::ConnectionCommand(QString id, QString name, std::vector<Part> parts, bool isURL)
    : ConnectionCommand(std::move(id), std::move(name), std::move(parts), isURL, false)
{
}

ConnectionCommand::ConnectionCommand(QString id, QString name, std::vector<Part> parts, bool isURL, bool isPreddefined)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_parts(std::move(parts))
    , m_isURL(isURL)
    , m_isPreddefined(isPreddefined)
{
}

ConnectionCommand ConnectionCommand::temporaryCommand(std::vector<Part> parts)
{
    return ConnectionCommand(QString(), QString(), std::move(parts), false, true);
}

std::optional<ConnectionCommand> ConnectionCommand::fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue parts = object.value(QLatin1String("parts"));
    const QJsonValue isURL = object.value(QLatin1String("isURL"));
    const QJsonValue isPreddefined = object.value(QLatin1String("isPreddefined"));
    if (!value.isObject() || !id.isString() || !name.isString() || !parts.isArray() || !isURL.isBool()
        || !isPreddefined.isBool()) {
        return std::nullopt;
    }
    std::vector<Part> decoded;
    // One malformed part rejects the whole command rather than dropping only that part.
    for (const QJsonValue& item : parts.toArray()) {
        auto part = Part::fromJson(item);
        if (!part) {
            return std::nullopt;
        }
        decoded.push_back(*part);
    }
    return ConnectionCommand(
        id.toString(), name.toString(), std::move(decoded), isURL.toBool(), isPreddefined.toBool());
}

QJsonObject ConnectionCommand::toJson() const
{
    QJsonArray parts;
    for (const Part& part : m_parts) {
        parts.append(part.toJson());
    }
    return QJsonObject { { QStringLiteral("id"), m_id }, { QStringLiteral("name"), m_name },
        { QStringLiteral("parts"), parts }, { QStringLiteral("isURL"), m_isURL },
        { QStringLiteral("isPreddefined"), m_isPreddefined } };
}

std::optional<ConnectionCommand> ConnectionCommand::commandWithId(const std::optional<QString>& id)
{
    if (!id) {
        return std::nullopt;
    }
    return ConnectionCommandsProvider::service().command(*id);
}

ConnectionCommand ConnectionCommand::defaultCommand()
{
    const ConnectionCommandsProvider& provider = ConnectionCommandsProvider::service();
    return provider.command(provider.defaultCommandId()).value_or(provider.fallbackCommand());
}

bool ConnectionCommand::hasOption(Part::Option option) const
{
    return std::any_of(m_parts.begin(), m_parts.end(), [option](const Part& part) { return part.option == option; });
}

bool ConnectionCommand::Part::holdsLineBreak() const
{
    return Utils::hasLineBreakOrNul(prefix) || Utils::hasLineBreakOrNul(suffix);
}

bool ConnectionCommand::holdsLineBreak() const
{
    return std::any_of(m_parts.begin(), m_parts.end(), [](const Part& part) { return part.holdsLineBreak(); });
}

bool ConnectionCommand::refuses(const HostConnection& host) const
{
    // Every command, predefined and URL ones included, is checked for a value starting with "-".
    // String parts have no value and pass.
    return std::any_of(m_parts.begin(), m_parts.end(), [&](const Part& part) {
        const std::optional<QString> value = placeholderValue(part.option, host);
        return value && startsAsOption(*value);
    }) || unsafeValue(host);
}

std::optional<ConnectionCommand::UnsafeValue> ConnectionCommand::unsafeValue(const HostConnection& host) const
{
    // Predefined and URL commands skip the character check, but refuses() still applies its "-"
    // test to them.
    if (m_isPreddefined || m_isURL) {
        return std::nullopt;
    }
    for (const Part& part : m_parts) {
        const std::optional<QString> value = placeholderValue(part.option, host);
        // The port is skipped here, while refuses() still tests it for a leading "-".
        if (!value || part.option == Part::Option::port) {
            continue;
        }
        if (const std::optional<qsizetype> at = firstUnplainCharacter(*value, part.option)) {
            // A character outside the Basic Multilingual Plane is named whole.
            const qsizetype length = value->at(*at).isHighSurrogate() && *at + 1 < value->size() ? 2 : 1;
            return UnsafeValue { part.option, *value, value->mid(*at, length) };
        }
    }
    return std::nullopt;
}

QString ConnectionCommand::templateText() const
{
    QString text;
    for (const Part& part : m_parts) {
        text += part.prefix;
        if (part.option != Part::Option::string) {
            // Example: the parts "ssh ", user with suffix "@", and hostname give "ssh
            // {user}@{hostname}".
            text += QLatin1Char('{') + Part::rawValue(part.option) + QLatin1Char('}');
        }
        text += part.suffix;
    }
    return text;
}

std::optional<QString> ConnectionCommand::getCommand(const HostConnection& host) const
{
    if (refuses(host)) {
        return std::nullopt;
    }
    QString text;
    for (const Part& part : m_parts) {
        const std::optional<QString> value = placeholderValue(part.option, host);
        if (part.option == Part::Option::string) {
            text += part.prefix + part.suffix;
            continue;
        }
        // A missing user, port or account drops its whole part.
        if (!value) {
            continue;
        }
        // In a command line the port goes in unquoted as QString::number's digits. In a URL it is
        // percent-encoded like every value that is not a host, which leaves the digits unchanged.
        std::optional<QString> escaped = *value;
        if (m_isURL) {
            const bool isHost = part.option == Part::Option::alias || part.option == Part::Option::hostname;
            escaped = isHost ? urlHost(*value) : percentEncoded(*value);
        } else if (part.option != Part::Option::port) {
            // A value that cannot be quoted (it holds NUL) makes the whole command unusable.
            escaped = ShellQuote::quoted(*value);
            if (!escaped) {
                return std::nullopt;
            }
        }
        text += part.prefix + *escaped + part.suffix;
    }
    return text;
}

QStringList ConnectionCommand::ShellCommand::program() const
{
    // "sh" fills $0, so the first value becomes $1, the number appendValue gave it.
    return QStringList { QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("sh") } + values;
}

std::optional<ConnectionCommand::ShellCommand> ConnectionCommand::getShellCommand(const HostConnection& host) const
{
    if (refuses(host)) {
        return std::nullopt;
    }
    ShellScriptBuilder builder;
    for (const Part& part : m_parts) {
        if (part.option == Part::Option::string) {
            builder.appendText(part.prefix + part.suffix);
            continue;
        }
        const std::optional<QString> value = placeholderValue(part.option, host);
        // A missing user, port or account drops its whole part.
        if (!value) {
            continue;
        }
        // No argument of a program can carry NUL.
        if (value->contains(QChar(0))) {
            return std::nullopt;
        }
        // Prefix and suffix are read as template text, so quotes they open or close set the
        // context the value lands in.
        builder.appendText(part.prefix);
        builder.appendValue(*value);
        builder.appendText(part.suffix);
    }
    return builder.result();
}

std::optional<QUrl> ConnectionCommand::getURL(const HostConnection& host) const
{
    if (!m_isURL) {
        return std::nullopt;
    }
    const auto text = getCommand(host);
    if (!text) {
        return std::nullopt;
    }
    // StrictMode makes text with characters a URL may not hold invalid instead of correcting it.
    // Text without a scheme is refused as well.
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

bool ConnectionCommand::useConnectWrapper(const HostConnection& host) const
{
    // A command that passes the account itself through a passwordID part needs no wrapper,
    // whatever account the host has.
    if (hasOption(Part::Option::passwordID)) {
        return false;
    }
    return host.account().has_value();
}

QString ConnectionCommand::description() const
{
    QStringList parts;
    for (const Part& part : m_parts) {
        // QString::arg with several arguments substitutes in one pass, so a "%1" inside a prefix
        // or suffix is not replaced again.
        parts.append(QStringLiteral("%1(\"%2\", \"%3\")").arg(Part::rawValue(part.option), part.prefix, part.suffix));
    }
    return QStringLiteral("ConnectionCommand(id: \"%1\", name: \"%2\", parts: [%3], isURL: %4, isPreddefined: %5)")
        .arg(m_id, m_name, parts.join(QStringLiteral(", ")), m_isURL ? QStringLiteral("true") : QStringLiteral("false"),
            m_isPreddefined ? QStringLiteral("true") : QStringLiteral("false"));
}
