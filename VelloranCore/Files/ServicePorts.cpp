/*
 * Loads the table of service names by port from a JSON resource built into the library and answers
 * lookups from it. The table is read once, on the first call to defaultPorts, into a
 * function-local static that every later call returns. The program is stopped through qFatal when
 * the resource cannot be opened, is not a JSON object, or holds a value that is not a string.
 */
#include "VelloranCore/Files/ServicePorts.h"

#include "VelloranCore/Foundation/Localization.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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
    // A function-local static is initialised exactly once, even when several threads call at the
    // same time, so load runs only on the first call and every caller gets the same table.
    static const ServicePorts ports = load();
    return ports;
}

QString ServicePorts::serviceName(const QString& port) const
{
    const auto it = servicePortDict.constFind(port);
    return it != servicePortDict.constEnd() ? *it : localized(QStringLiteral("service"));
}
