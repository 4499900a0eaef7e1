#pragma once

#include <QHash>
#include <QString>

// The names of well-known services by port number, shown beside port forwardings. The table is data of
// the core framework (the resource "service-ports.json"), loaded once and read-only afterwards.
class ServicePorts {
public:
    // The shared table; loaded on first use, thread-safely. A missing or malformed resource is a broken
    // installation and stops the program.
    static const ServicePorts& defaultPorts();

    // The name stored for the port text, looked up exactly as given ("22", not "022"); the localized
    // generic label "service" when the table has none.
    QString serviceName(const QString& port) const;

    // Port number in decimal, as text -> service name.
    QHash<QString, QString> servicePortDict;
};
