/*
 * Maps port numbers to service names from a JSON resource loaded once, and reads a port from a
 * word. A number is range-checked, and any other word is looked up as a TCP service through the
 * system's service database. A resource that is missing, is not an object, or has a value that is
 * not a string ends the process.
 */
#include "VelloranCore/Reading/ServicePorts.h"

#include "VelloranCore/Foundation/Localization.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <arpa/inet.h>
#include <netdb.h>

// Resources of a static library are registered by hand, outside any namespace.
static void initServicePortsResource()
{
    Q_INIT_RESOURCE(service_ports);
}

namespace {

[[noreturn]] void brokenInstallation()
{
    qFatal("Cannot found ServicePorts.plist in resources");
}

ServicePorts load()
{
    initServicePortsResource();
    QFile file(QStringLiteral(":/velloran/service-ports.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        brokenInstallation();
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        brokenInstallation();
    }
    ServicePorts ports;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            brokenInstallation();
        }
        ports.servicePortDict.insert(it.key(), it.value().toString());
    }
    return ports;
}

} // namespace

const ServicePorts& ServicePorts::defaultPorts()
{
    // The function-local static loads the table on first call, and C++ makes that first call's
    // initialization thread-safe.
    static const ServicePorts ports = load();
    return ports;
}

QString ServicePorts::serviceName(const QString& port) const
{
    const auto it = servicePortDict.constFind(port);
    // An unknown port gets the localized generic word for a service.
    return it != servicePortDict.constEnd() ? *it : localized(QStringLiteral("service"));
}

std::optional<int> ServicePorts::portOf(QStringView word)
{
    QStringView number = word;
    // Only leading spaces are skipped before the number test.
    while (!number.isEmpty() && number.front().isSpace()) {
        number = number.mid(1);
    }
    const QStringView digits = number.startsWith(u'+') || number.startsWith(u'-') ? number.mid(1) : number;
    if (!digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        // Past 65535 ssh reads no number, and no service has such a name.
        if (digits.size() > 9) {
            return std::nullopt;
        }
        const int value = number.startsWith(u'-') ? -digits.toInt() : digits.toInt();
        // Example: "-5" gives -5, which is refused, and "+80" gives 80.
        return value >= 0 && value <= 65535 ? std::optional(value) : std::nullopt;
    }
    // A word that is not all digits is taken as a service name, passed as given in the local 8-bit
    // encoding.
    const QByteArray name = word.toLocal8Bit();
    servent entry {};
    servent* found = nullptr;
    char buffer[4096];
    if (name.isEmpty() || getservbyname_r(name.constData(), "tcp", &entry, buffer, sizeof buffer, &found) != 0
        || found == nullptr) {
        return std::nullopt;
    }
    // `s_port` is in network byte order, so `ntohs` yields the host-order port.
    return int(ntohs(uint16_t(found->s_port)));
}
