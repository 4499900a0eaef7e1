#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the installed ssh makes of a host name with the user's configuration (`ssh -G`): the user it
// logs in as, the names it shows for the host, and the hops it goes through to reach it.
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
    // The ProxyJump hops in the order ssh goes through them, each "[user@]host[:port]" as ssh -G
    // prints it; empty without ProxyJump.
    const QStringList& proxyJump() const { return m_proxyJump; }
    // The ProxyCommand as written (its %-tokens not expanded); none without one.
    const std::optional<QString>& proxyCommand() const { return m_proxyCommand; }

    // Whether a hop on the way to this host may ask for a password with this host's own question.
    // ssh's password question names only "user@host", no port, so a hop with the same user and host
    // name (a NAT or container front on one address) cannot be told from the target. True for a
    // ProxyJump hop, or a hop of a hop, that resolves to this user and prompt host; for a hop that
    // cannot be resolved; and for a ProxyCommand (of this host or a hop) whose text names this host
    // (its host name, its host key alias, or %h where that stands for it), since a command's hops
    // cannot be known. Each hop is resolved with `ssh -G` and `configFile` as ssh resolves it:
    // never call it on the GUI thread.
    bool hasLookalikeHop(const std::optional<QString>& configFile) const;

private:
    static std::optional<SshResolvedHost> run(const QStringList& arguments);
    // Whether the command's text names this host as a word, %h standing for `tokenHost`.
    bool isNamedBy(const QString& command, const QString& tokenHost) const;

    QString m_user;
    QString m_hostName;
    std::optional<QString> m_hostKeyAlias;
    QStringList m_proxyJump;
    std::optional<QString> m_proxyCommand;
};
