#pragma once

#include "PortKnockingConfiguration.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

class ConfigEntry;

// One connection target: what the connection commands, port knocking and the availability checks
// need of a host, copied out of its entry so that it can travel to other threads. Its JSON form is a
// stored format (the search index keeps it as the host's identifier): keys are the field names,
// absent optional fields are left out, unknown keys are ignored.
class HostConnection {
public:
    // Takes the values of an entry; must run where the entry may be read (the main thread).
    explicit HostConnection(const ConfigEntry& entry);
    // A target for a host without an entry: alias and host name are `host`.
    HostConnection(const QString& host, std::optional<int64_t> port,
        std::optional<PortKnockingConfiguration> portKnocking = std::nullopt);

    // Decodes the JSON form; none when "alias" is missing or a present key holds the wrong kind.
    static std::optional<HostConnection> fromJson(const QJsonObject& object);
    static std::optional<HostConnection> fromJson(const QByteArray& json);
    QJsonObject toJson() const;
    // The compact JSON text.
    QByteArray encoded() const;

    const std::optional<QUrl>& entryURL() const { return m_entryURL; }
    const QString& alias() const { return m_alias; }
    // The keychain account under which the host's password is kept: an identifier, never the password.
    const std::optional<QString>& account() const { return m_account; }
    // The HostName as ssh connects to it: from an entry, its "%h" and "%%" expanded.
    const std::optional<QString>& hostName() const { return m_hostName; }
    const std::optional<int64_t>& port() const { return m_port; }
    const std::optional<QString>& user() const { return m_user; }
    const std::optional<PortKnockingConfiguration>& portKnocking() const { return m_portKnocking; }
    const std::optional<QString>& command() const { return m_command; }
    const std::optional<QString>& terminal() const { return m_terminal; }

    // The name connected to: the host name, else the alias up to its first blank.
    QString sshHost() const;
    // The port, else 22.
    int64_t sshPort() const { return m_port.value_or(22); }

    // A one-line form for log messages.
    QString description() const;

    bool operator==(const HostConnection&) const = default;

private:
    HostConnection() = default;

    std::optional<QUrl> m_entryURL;
    QString m_alias;
    std::optional<QString> m_account;
    std::optional<QString> m_hostName;
    std::optional<int64_t> m_port;
    std::optional<QString> m_user;
    std::optional<PortKnockingConfiguration> m_portKnocking;
    std::optional<QString> m_command;
    std::optional<QString> m_terminal;
};
