/*
 * Reads and prints the port-knocking setup in its one-line text form and reads and writes its
 * stored JSON form. The text reader finds each key with a case-insensitive regular expression and
 * never fails: bad items are dropped and missing keys take defaults. The JSON reader is strict and
 * gives none as soon as any key is missing or mistyped. description() and toJson() produce text
 * and objects in the shape these readers expect.
 */
#include "PortKnockingConfiguration.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace {

// Compiles the pattern on every call and returns the first match anywhere in text, in any letter
// case.
QRegularExpressionMatch firstMatch(const QString& pattern, const QString& text)
{
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    return expression.match(text);
}

// Finds the first "key(...)" and parses its comma-separated items; e.g. "open(7000:tcp,
// ,8000:UDP)" gives 7000 tcp and 8000 udp. Items without a digit, such as the blank one, are
// dropped, and a missing key gives an empty list.
std::vector<PortKnockingConfiguration::Port> portList(const QString& key, const QString& text)
{
    std::vector<PortKnockingConfiguration::Port> ports;
    // The lazy group stops at the first closing parenthesis after the key.
    const auto match = firstMatch(QStringLiteral("\\s*") + key + QStringLiteral("\\((.*?)\\)"), text);
    if (!match.hasMatch()) {
        return ports;
    }
    const QStringList pieces = match.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (auto port = PortKnockingConfiguration::Port::fromConfig(piece)) {
            ports.push_back(*port);
        }
    }
    return ports;
}

// Only unsigned digits match, so "delay(-5)" and "delay(x)" give none and the caller's default;
// digits too large for 64 bits also give none.
std::optional<int64_t> integerOf(const QString& key, const QString& text)
{
    const auto match = firstMatch(QStringLiteral("\\s*") + key + QStringLiteral("\\((\\d+)\\)"), text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = match.captured(1).toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

// JSON numbers arrive as doubles: fractions and values beyond the bound are refused, so the
// int64_t conversion gets a whole number in range. E.g. 100.0 gives 100, while 100.5 and the
// string "100" give none.
std::optional<int64_t> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::abs(number) > 9007199254740992.0) {
        return std::nullopt;
    }
    return int64_t(number);
}

// Strict: one bad item rejects the whole array, unlike the text form; a non-array gives none, an
// empty array an empty list.
std::optional<std::vector<PortKnockingConfiguration::Port>> jsonPorts(const QJsonValue& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    std::vector<PortKnockingConfiguration::Port> ports;
    for (const QJsonValue& item : value.toArray()) {
        auto port = PortKnockingConfiguration::Port::fromJson(item);
        if (!port) {
            return std::nullopt;
        }
        ports.push_back(*port);
    }
    return ports;
}

// E.g. "7000:tcp,8000:udp".
QString joined(const std::vector<PortKnockingConfiguration::Port>& ports)
{
    QStringList items;
    for (const auto& port : ports) {
        items.append(port.description());
    }
    return items.join(QLatin1Char(','));
}

QJsonArray jsonArray(const std::vector<PortKnockingConfiguration::Port>& ports)
{
    QJsonArray array;
    for (const auto& port : ports) {
        array.append(port.toJson());
    }
    return array;
}

} // namespace

// Exact and case-sensitive, unlike the text form's protocol.
std::optional<PortKnockingConfiguration::PortProtocol> PortKnockingConfiguration::portProtocol(const QString& rawValue)
{
    if (rawValue == QLatin1String("tcp")) {
        return PortProtocol::tcp;
    }
    if (rawValue == QLatin1String("udp")) {
        return PortProtocol::udp;
    }
    return std::nullopt;
}

QString PortKnockingConfiguration::rawValue(PortProtocol protocol)
{
    return protocol == PortProtocol::udp ? QStringLiteral("udp") : QStringLiteral("tcp");
}

PortKnockingConfiguration::Port::Port(int64_t number, PortProtocol protocol)
    : protocol(protocol)
    , m_number(number)
{
}

std::optional<PortKnockingConfiguration::Port> PortKnockingConfiguration::Port::fromConfig(const QString& config)
{
    // Unanchored with an optional colon and protocol, so "53udp" gives 53 udp and "port 22" gives
    // 22 tcp.
    const auto match = firstMatch(QStringLiteral("(\\d+):?(tcp|udp)?"), config);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong number = match.captured(1).toLongLong(&ok, 10);
    // The pattern takes the protocol in any case, so "53:UDP" is meant as UDP and knocks UDP.
    const bool udp = match.captured(2).compare(QLatin1String("udp"), Qt::CaseInsensitive) == 0;
    return Port(ok ? number : 0, udp ? PortProtocol::udp : PortProtocol::tcp);
}

std::optional<PortKnockingConfiguration::Port> PortKnockingConfiguration::Port::fromJson(const QJsonValue& value)
{
    // toObject() of a non-object is empty, so the lookups below fail; the isObject check rejects
    // it all the same.
    const QJsonObject object = value.toObject();
    const auto number = jsonInteger(object.value(QLatin1String("number")));
    const QJsonValue protocolValue = object.value(QLatin1String("protocol"));
    // A protocol that is not a string, or not exactly "tcp" or "udp", gives none.
    const auto protocol = protocolValue.isString() ? portProtocol(protocolValue.toString()) : std::nullopt;
    if (!value.isObject() || !number || !protocol) {
        return std::nullopt;
    }
    return Port(*number, *protocol);
}

QString PortKnockingConfiguration::Port::description() const
{
    // E.g. "22:tcp", the item form fromConfig reads.
    return QString::number(m_number) + QLatin1Char(':') + rawValue(protocol);
}

QJsonObject PortKnockingConfiguration::Port::toJson() const
{
    return QJsonObject { { QStringLiteral("number"), qint64(m_number) },
        { QStringLiteral("protocol"), rawValue(protocol) } };
}

PortKnockingConfiguration::PortKnockingConfiguration(
    std::vector<Port> openSequence, std::vector<Port> closeSequence, int64_t delay, bool ipv6)
    : m_openSequence(std::move(openSequence))
    , m_closeSequence(std::move(closeSequence))
    , m_delay(delay)
    , m_ipv6(ipv6)
{
}

PortKnockingConfiguration::PortKnockingConfiguration(const QString& config)
    : m_openSequence(portList(QStringLiteral("open"), config))
    , m_closeSequence(portList(QStringLiteral("close"), config))
    , m_delay(integerOf(QStringLiteral("delay"), config).value_or(defaultDelay))
    , m_ipv6(integerOf(QStringLiteral("ip"), config) == 6)
{
}

std::optional<PortKnockingConfiguration> PortKnockingConfiguration::fromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    auto open = jsonPorts(object.value(QLatin1String("openSequence")));
    auto close = jsonPorts(object.value(QLatin1String("closeSequence")));
    const auto delay = jsonInteger(object.value(QLatin1String("delay")));
    const QJsonValue ipv6 = object.value(QLatin1String("ipv6"));
    if (!value.isObject() || !open || !close || !delay || !ipv6.isBool()) {
        return std::nullopt;
    }
    return PortKnockingConfiguration(std::move(*open), std::move(*close), *delay, ipv6.toBool());
}

QString PortKnockingConfiguration::description() const
{
    // Empty when there is no sequence at all, even if delay or ip differ from the defaults.
    if (m_openSequence.empty() && m_closeSequence.empty()) {
        return QString();
    }
    QString text;
    if (!m_openSequence.empty()) {
        text += QStringLiteral("open(") + joined(m_openSequence) + QLatin1Char(')');
    }
    if (!m_closeSequence.empty()) {
        // The close part begins with a space, so a setup with only a close sequence prints "
        // close(9000:tcp) delay(100) ip(4)"; the text reader still finds every key because it
        // skips leading blanks.
        text += QStringLiteral(" close(") + joined(m_closeSequence) + QLatin1Char(')');
    }
    text += QStringLiteral(" delay(") + QString::number(m_delay) + QLatin1Char(')');
    text += QStringLiteral(" ip(") + (m_ipv6 ? QStringLiteral("6") : QStringLiteral("4")) + QLatin1Char(')');
    return text;
}

QJsonObject PortKnockingConfiguration::toJson() const
{
    // Uses the same four keys fromJson requires, so fromJson accepts its output.
    return QJsonObject { { QStringLiteral("openSequence"), jsonArray(m_openSequence) },
        { QStringLiteral("closeSequence"), jsonArray(m_closeSequence) }, { QStringLiteral("delay"), qint64(m_delay) },
        { QStringLiteral("ipv6"), m_ipv6 } };
}
