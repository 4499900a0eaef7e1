#pragma once

#include <QString>
#include <QStringView>

// The host name ssh connects to from a HostName value: "%h" is the name ssh was given, "%%" a percent
// sign; any other text stays as written. The one expansion of HostName values, for the reading of the
// whole configuration and the connection.
class SshHostName {
public:
    static QString expanded(QStringView value, QStringView name);
};
