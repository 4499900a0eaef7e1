#include "SshResolvedHost.h"

#include "VelloranCore/Foundation/Logger.h"

#include <QProcess>
#include <QSet>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::core(QStringLiteral("SshResolvedHost"));
    return instance;
}

constexpr int resolveTimeoutMs = 10000;
// More hops than any real route has: a longer chain (or a loop of hops) counts as one that cannot be
// known.
constexpr int maxHops = 16;

struct Hop {
    QString user;
    QString host;
    QString port;
};

// One hop as ssh -G prints it: "[user@]host[:port]", an IPv6 host in brackets; the user may hold
// "@" itself, so the last one ends it.
std::optional<Hop> parseHop(const QString& jump)
{
    Hop hop;
    QString rest = jump;
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        hop.user = rest.left(at);
        rest = rest.mid(at + 1);
    }
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return std::nullopt;
        }
        hop.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) {
                return std::nullopt;
            }
            hop.port = after.mid(1);
        }
    } else if (rest.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        hop.host = rest.left(colon);
        hop.port = rest.mid(colon + 1);
    } else {
        hop.host = rest;
    }
    if (hop.host.isEmpty()) {
        return std::nullopt;
    }
    return hop;
}

bool isHostNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// Whether `name` stands in `text` as a word of its own (not as a piece of a longer host name).
bool containsWord(const QString& text, const QString& name)
{
    if (name.isEmpty()) {
        return false;
    }
    for (qsizetype at = text.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + name.size();
        if ((at == 0 || !isHostNameCharacter(text.at(at - 1)))
            && (end == text.size() || !isHostNameCharacter(text.at(end)))) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<SshResolvedHost> SshResolvedHost::resolve(const QString& host, const std::optional<QString>& configFile)
{
    QStringList arguments { QStringLiteral("-G") };
    if (configFile) {
        arguments << QStringLiteral("-F") << *configFile;
    }
    arguments << QStringLiteral("--") << host;
    return run(arguments);
}

std::optional<SshResolvedHost> SshResolvedHost::run(const QStringList& arguments)
{
    QProcess ssh;
    ssh.setStandardInputFile(QProcess::nullDevice());
    ssh.start(QStringLiteral("ssh"), arguments);
    if (!ssh.waitForFinished(resolveTimeoutMs) || ssh.exitStatus() != QProcess::NormalExit || ssh.exitCode() != 0) {
        ssh.kill();
        ssh.waitForFinished();
        logger().error(QStringLiteral("ssh -G failed for host=") + arguments.last() + QStringLiteral(": ")
            + QString::fromLocal8Bit(ssh.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    return fromOutput(ssh.readAllStandardOutput());
}

std::optional<SshResolvedHost> SshResolvedHost::fromOutput(const QByteArray& output)
{
    SshResolvedHost resolved;
    bool hasUser = false;
    bool hasHostName = false;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0) {
            continue;
        }
        const QByteArray key = line.left(blank);
        const QString value = QString::fromUtf8(line.mid(blank + 1));
        if (key == "user") {
            resolved.m_user = value;
            hasUser = true;
        } else if (key == "hostname") {
            resolved.m_hostName = value;
            hasHostName = true;
        } else if (key == "hostkeyalias") {
            resolved.m_hostKeyAlias = value;
        } else if (key == "proxyjump" && value != QLatin1String("none")) {
            resolved.m_proxyJump = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (key == "proxycommand" && value != QLatin1String("none")) {
            resolved.m_proxyCommand = value;
        }
    }
    if (!hasUser || !hasHostName || resolved.m_user.isEmpty() || resolved.m_hostName.isEmpty()) {
        return std::nullopt;
    }
    return resolved;
}

bool SshResolvedHost::isNamedBy(const QString& command, const QString& tokenHost) const
{
    QString text = command;
    text.replace(QLatin1String("%h"), tokenHost).replace(QLatin1String("%n"), tokenHost);
    return containsWord(text, m_hostName) || containsWord(text, promptHost());
}

bool SshResolvedHost::hasLookalikeHop(const std::optional<QString>& configFile) const
{
    if (m_proxyCommand && isNamedBy(*m_proxyCommand, m_hostName)) {
        return true;
    }
    QSet<QString> seen;
    QList<SshResolvedHost> pending { *this };
    while (!pending.isEmpty()) {
        const SshResolvedHost node = pending.takeFirst();
        for (const QString& jump : node.m_proxyJump) {
            if (seen.contains(jump)) {
                continue;
            }
            seen.insert(jump);
            const std::optional<Hop> hop = parseHop(jump);
            if (!hop || seen.size() > maxHops) {
                return true;
            }
            // Resolved as ssh resolves a jump host: its own configuration, with the user and port
            // that the jump names.
            QStringList arguments { QStringLiteral("-G") };
            if (configFile) {
                arguments << QStringLiteral("-F") << *configFile;
            }
            if (!hop->user.isEmpty()) {
                arguments << QStringLiteral("-l") << hop->user;
            }
            if (!hop->port.isEmpty()) {
                arguments << QStringLiteral("-p") << hop->port;
            }
            arguments << QStringLiteral("--") << hop->host;
            const std::optional<SshResolvedHost> resolved = run(arguments);
            if (!resolved) {
                return true;
            }
            if (resolved->m_user == m_user && resolved->promptHost().compare(promptHost(), Qt::CaseInsensitive) == 0) {
                return true;
            }
            if (resolved->m_proxyCommand && isNamedBy(*resolved->m_proxyCommand, resolved->m_hostName)) {
                return true;
            }
            pending.append(*resolved);
        }
    }
    return false;
}
