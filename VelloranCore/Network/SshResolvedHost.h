#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the installed ssh makes of a host name with the user's configuration (`ssh -G`): the user it
// logs in as and the names it shows for the host.
class SshResolvedHost {
public:
    // Runs `ssh -G` for the host, with `configFile` when given (else the standard files), on the
    // calling thread; none when ssh cannot be run or refuses the configuration. Blocks for the run:
    // never call it on the GUI thread.
    static std::optional<SshResolvedHost> resolve(const QString& host, const std::optional<QString>& configFile);
    // Reads the output of `ssh -G`; none when it names no user or host name.
    static std::optional<SshResolvedHost> fromOutput(const QByteArray& output);

    const QString& user() const { return m_user; }
    const QString& hostName() const { return m_hostName; }
    const std::optional<QString>& hostKeyAlias() const { return m_hostKeyAlias; }
    // The host as ssh names it in its password questions: the host key alias when one is set, else
    // the host name.
    QString promptHost() const { return m_hostKeyAlias.value_or(m_hostName); }

private:
    static std::optional<SshResolvedHost> run(const QStringList& arguments);

    QString m_user;
    QString m_hostName;
    std::optional<QString> m_hostKeyAlias;
};
