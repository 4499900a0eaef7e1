#include "ConnectionCommand.h"

#include "ConnectionCommandsProvider.h"
#include "HostConnection.h"

#include "VelloranCore/Foundation/ShellQuote.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QJsonArray>

#include <algorithm>
#include <arpa/inet.h>

namespace {

QString percentEncoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A host in URL form: an IPv6 literal in brackets (its zone percent-encoded), any other name
// percent-encoded.
QString urlHost(const QString& host)
{
    const qsizetype zone = host.indexOf(QLatin1Char('%'));
    const QString address = zone < 0 ? host : host.left(zone);
    in6_addr parsed {};
    if (address.contains(QLatin1Char(':')) && ::inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) == 1) {
        const QString zoneText = zone < 0 ? QString() : QStringLiteral("%25") + percentEncoded(host.mid(zone + 1));
        return QLatin1Char('[') + address + zoneText + QLatin1Char(']');
    }
    return percentEncoded(host);
}

bool startsAsOption(const QString& value)
{
    return value.startsWith(QLatin1Char('-'));
}

} // namespace

std::optional<ConnectionCommand::Part::Option> ConnectionCommand::Part::optionFromRawValue(const QString& rawValue)
{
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
    return Part(Option::string, text, QString());
}

std::optional<ConnectionCommand::Part> ConnectionCommand::Part::fromJson(const QJsonValue& value)
{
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
    const auto breaks
        = [](const QString& text) { return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0)); };
    return breaks(prefix) || breaks(suffix);
}

bool ConnectionCommand::holdsLineBreak() const
{
    return std::any_of(m_parts.begin(), m_parts.end(), [](const Part& part) { return part.holdsLineBreak(); });
}

std::optional<QString> ConnectionCommand::getCommand(const HostConnection& host) const
{
    const QString alias = ConfigEntry::firstPattern(host.alias());
    const QString hostName = host.sshHost();
    for (const Part& part : m_parts) {
        const bool refused = (part.option == Part::Option::alias && startsAsOption(alias))
            || (part.option == Part::Option::hostname && startsAsOption(hostName))
            || (part.option == Part::Option::user && host.user() && startsAsOption(*host.user()));
        if (refused) {
            return std::nullopt;
        }
    }
    // A value that cannot be quoted (it holds NUL) makes the whole command unusable.
    bool unquotable = false;
    const auto shellQuoted = [&unquotable](const QString& value) {
        const auto quoted = ShellQuote::quoted(value);
        unquotable = unquotable || !quoted;
        return quoted.value_or(QString());
    };
    const auto escapedHost = [&](const QString& value) { return m_isURL ? urlHost(value) : shellQuoted(value); };
    const auto escaped = [&](const QString& value) { return m_isURL ? percentEncoded(value) : shellQuoted(value); };

    QString text;
    for (const Part& part : m_parts) {
        switch (part.option) {
        case Part::Option::string:
            text += part.prefix + part.suffix;
            break;
        case Part::Option::alias:
            text += part.prefix + escapedHost(alias) + part.suffix;
            break;
        case Part::Option::hostname:
            text += part.prefix + escapedHost(hostName) + part.suffix;
            break;
        case Part::Option::user:
            if (host.user()) {
                text += part.prefix + escaped(*host.user()) + part.suffix;
            }
            break;
        case Part::Option::port:
            if (host.port()) {
                text += part.prefix + QString::number(*host.port()) + part.suffix;
            }
            break;
        case Part::Option::passwordID:
            if (host.account()) {
                text += part.prefix + escaped(*host.account()) + part.suffix;
            }
            break;
        }
    }
    if (unquotable) {
        return std::nullopt;
    }
    return text;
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
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

bool ConnectionCommand::useConnectWrapper(const HostConnection& host) const
{
    if (hasOption(Part::Option::passwordID)) {
        return false;
    }
    return host.account().has_value();
}

QString ConnectionCommand::description() const
{
    QStringList parts;
    for (const Part& part : m_parts) {
        parts.append(QStringLiteral("%1(\"%2\", \"%3\")").arg(Part::rawValue(part.option), part.prefix, part.suffix));
    }
    return QStringLiteral("ConnectionCommand(id: \"%1\", name: \"%2\", parts: [%3], isURL: %4, isPreddefined: %5)")
        .arg(m_id, m_name, parts.join(QStringLiteral(", ")), m_isURL ? QStringLiteral("true") : QStringLiteral("false"),
            m_isPreddefined ? QStringLiteral("true") : QStringLiteral("false"));
}
