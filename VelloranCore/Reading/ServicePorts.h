#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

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

    // The port ssh reads from a word, wherever it takes one (Port, -p, -o Port=…, jump hosts, ssh://
    // URIs, forwardings): a decimal number from 0 to 65535 (blanks before it and a sign allowed), or
    // the port of the service the system's services database names (`ssh` is 22, `https` 443). None
    // when it reads none; where ssh wants a port to connect to, 0 is refused too.
    static std::optional<int> portOf(QStringView word);

    // Port number in decimal, as text -> service name.
    QHash<QString, QString> servicePortDict;
};
