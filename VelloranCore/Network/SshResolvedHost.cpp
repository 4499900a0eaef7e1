/*
 * Asks ssh for a host's printed configuration and reads out the user, host name and optional host
 * key alias. resolve builds the arguments, run starts ssh and waits up to ten seconds, and
 * fromOutput parses the lines. Any failure gives none; only a failed ssh run is logged.
 */
#include "SshResolvedHost.h"

#include "VelloranCore/Foundation/Logger.h"

#include <QProcess>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::core(QStringLiteral("SshResolvedHost"));
    return instance;
}

constexpr int resolveTimeoutMs = 10000;

} // namespace

std::optional<SshResolvedHost> SshResolvedHost::resolve(const QString& host, const std::optional<QString>& configFile)
{
    QStringList arguments { QStringLiteral("-G") };
    if (configFile) {
        arguments << QStringLiteral("-F") << *configFile;
    }
    // "--" ends the options, so a host beginning with a dash is not read as an option; it also
    // keeps the host last, which the error log reads with arguments.last().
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
        // Each line is "key value", e.g. "user admin" gives key "user" and value "admin"; a line
        // with no blank, or beginning with one, is skipped.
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
        }
    }
    // User and host name must both appear and be non-empty; the alias is optional.
    if (!hasUser || !hasHostName || resolved.m_user.isEmpty() || resolved.m_hostName.isEmpty()) {
        return std::nullopt;
    }
    return resolved;
}
