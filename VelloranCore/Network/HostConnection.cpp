/*
 * Builds host connection targets from a config entry, from a bare host, or from their stored JSON
 * form, and writes that form back out. The entry constructor reads the app options through
 * appOption and turns the host name and user into the words ssh reads. fromJson rejects the whole
 * object as soon as "alias" is missing or any present key holds the wrong kind. sshHost and
 * description are derived views, one for connecting and one for logging.
 */
#include "HostConnection.h"

#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Reading/SshHostName.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// A present key must hold a text; an absent one gives none. False when the kind is wrong.
bool readText(const QJsonObject& object, const char* key, std::optional<QString>& target)
{
    // An absent key leaves the target untouched; a JSON null counts as present and fails the
    // string test below.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    target = value.toString();
    return true;
}

void writeText(QJsonObject& object, const char* key, const std::optional<QString>& value)
{
    // Absent values leave the key out entirely, as the stored format requires.
    if (value) {
        object.insert(QLatin1String(key), *value);
    }
}

QString optionalText(const std::optional<QString>& value)
{
    // Quotes present values and writes nil for absent ones: "web" gives "\"web\"" and none gives
    // nil.
    return value ? QStringLiteral("\"%1\"").arg(*value) : QStringLiteral("nil");
}

std::optional<QString> appOption(const ConfigEntry& entry, Keyword::Case keyword)
{
    const KeyValue* option = entry.getAppOptionKeyValue(Keyword(keyword));
    return option ? option->value() : std::nullopt;
}

// The host name ssh connects to: the words it reads from the value, with the tokens HostName takes
// expanded ("%h" is the name ssh was given, here the alias's first name; "%%" a percent sign).
std::optional<QString> connectedHostName(const ConfigEntry& entry)
{
    const std::optional<QString>& spelling = entry.hostName();
    if (!spelling) {
        return std::nullopt;
    }
    // When the value does not split into words, the single-word reading is used unexpanded;
    // otherwise the words are joined with single blanks and "%h" becomes the alias's first name.
    // For example, alias "web prod" with HostName "%h.lan" gives "web.lan".
    const ConfigValue value(Keyword::Hostname, *spelling);
    const std::optional<QStringList> words = value.words();
    if (!words) {
        return value.word();
    }
    return SshHostName::expanded(words->join(u' '), ConfigEntry::firstPattern(entry.alias()));
}

} // namespace

HostConnection::HostConnection(const ConfigEntry& entry)
    : m_entryURL(QUrl(entry.objectID().uriRepresentation()))
    , m_alias(entry.alias())
    , m_account(appOption(entry, Keyword::VELLORANPassword))
    // The model keeps values as the file spells them ("john doe" in quotes); a command gets what ssh
    // reads from the file.
    , m_hostName(connectedHostName(entry))
    , m_user(ConfigValue::word(Keyword::User, entry.user()))
    , m_command(appOption(entry, Keyword::VELLORANConnectionCommand))
    , m_terminal(appOption(entry, Keyword::VELLORANTerminal))
{
    // Without a port in the entry, m_port stays empty and sshPort falls back to 22.
    if (entry.port()) {
        m_port = *entry.port();
    }
    // Kept even when both sequences come out empty: the entry does have a knocking option.
    if (const auto text = appOption(entry, Keyword::VELLORANPortKnocking)) {
        m_portKnocking = PortKnockingConfiguration(*text);
    }
}

HostConnection::HostConnection(
    const QString& host, std::optional<int64_t> port, std::optional<PortKnockingConfiguration> portKnocking)
    : m_alias(host)
    , m_hostName(host)
    , m_port(port)
    , m_portKnocking(std::move(portKnocking))
{
}

std::optional<HostConnection> HostConnection::fromJson(const QJsonObject& object)
{
    // Starts from the private default constructor, so every optional field is empty unless its key
    // is read below.
    HostConnection connection;
    const QJsonValue alias = object.value(QLatin1String("alias"));
    if (!alias.isString()) {
        return std::nullopt;
    }
    connection.m_alias = alias.toString();

    std::optional<QString> url;
    // The checks short-circuit, so the first key of the wrong kind ends decoding and returns none.
    if (!readText(object, "entryURL", url) || !readText(object, "account", connection.m_account)
        || !readText(object, "hostName", connection.m_hostName) || !readText(object, "user", connection.m_user)
        || !readText(object, "command", connection.m_command) || !readText(object, "terminal", connection.m_terminal)) {
        return std::nullopt;
    }
    if (url) {
        // StrictMode makes malformed URL text fail the validity check instead of being silently
        // corrected.
        const QUrl entryURL(*url, QUrl::StrictMode);
        if (!entryURL.isValid()) {
            return std::nullopt;
        }
        connection.m_entryURL = entryURL;
    }

    const QJsonValue port = object.value(QLatin1String("port"));
    if (!port.isUndefined()) {
        const double number = port.toDouble();
        // 9007199254740992 is 2^53, the largest magnitude within which a double holds every
        // integer exactly. A fraction such as 22.5, a string, or a larger number is rejected.
        if (!port.isDouble() || std::trunc(number) != number || std::abs(number) > 9007199254740992.0) {
            return std::nullopt;
        }
        connection.m_port = int64_t(number);
    }

    const QJsonValue knocking = object.value(QLatin1String("portKnocking"));
    if (!knocking.isUndefined()) {
        // An invalid knocking value rejects the whole connection rather than dropping only that
        // field.
        connection.m_portKnocking = PortKnockingConfiguration::fromJson(knocking);
        if (!connection.m_portKnocking) {
            return std::nullopt;
        }
    }
    return connection;
}

std::optional<HostConnection> HostConnection::fromJson(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Both a syntax error and a valid document whose top level is an array give none.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return fromJson(document.object());
}

QJsonObject HostConnection::toJson() const
{
    QJsonObject object;
    if (m_entryURL) {
        // Written fully percent-encoded, so the stored text stays plain ASCII.
        object.insert(QStringLiteral("entryURL"), m_entryURL->toString(QUrl::FullyEncoded));
    }
    object.insert(QStringLiteral("alias"), m_alias);
    writeText(object, "account", m_account);
    writeText(object, "hostName", m_hostName);
    if (m_port) {
        object.insert(QStringLiteral("port"), qint64(*m_port));
    }
    writeText(object, "user", m_user);
    if (m_portKnocking) {
        object.insert(QStringLiteral("portKnocking"), m_portKnocking->toJson());
    }
    writeText(object, "command", m_command);
    writeText(object, "terminal", m_terminal);
    return object;
}

QByteArray HostConnection::encoded() const
{
    // Compact output carries no indentation or line breaks.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

QString HostConnection::sshHost() const
{
    // With no host name, alias "web prod" connects to "web".
    if (m_hostName) {
        return *m_hostName;
    }
    return ConfigEntry::firstPattern(m_alias);
}

QString HostConnection::description() const
{
    // Absent fields print as nil; the port is printed unquoted and the knocking configuration
    // quoted.
    return QStringLiteral("HostConnection(alias: \"%1\", hostName: %2, port: %3, user: %4, account: %5, "
                          "portKnocking: %6, command: %7, terminal: %8)")
        .arg(m_alias, optionalText(m_hostName), m_port ? QString::number(*m_port) : QStringLiteral("nil"),
            optionalText(m_user), optionalText(m_account),
            m_portKnocking ? QStringLiteral("\"%1\"").arg(m_portKnocking->description()) : QStringLiteral("nil"),
            optionalText(m_command), optionalText(m_terminal));
}
