#include "AgentProcess.h"

#include "Platform/System/AgentInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {
Q_LOGGING_CATEGORY(lcAgentProcess, "org.quorvex.osx.velloran.log.core.AgentProcess")
constexpr int stopTimeoutMs = 3000;
} // namespace

AgentProcess::AgentProcess(QString executable, QString pidFilePath)
    : m_executable(executable.isEmpty() ? locateExecutable() : std::move(executable))
    , m_pidFilePath(std::move(pidFilePath))
{
}

QString AgentProcess::locateExecutable()
{
    const QString name = QString::fromLatin1(AgentInstance::executableName);
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList candidates { dir + QLatin1Char('/') + name,
        QDir::cleanPath(dir + QStringLiteral("/../libexec/velloran/") + name) };
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            return info.absoluteFilePath();
        }
    }
    return {};
}

bool AgentProcess::isRunning() const
{
    return AgentInstance::isRunning(m_pidFilePath, m_executable);
}

bool AgentProcess::start(QString* error) const
{
    if (isRunning()) {
        qCDebug(lcAgentProcess) << "Agent already runs";
        return true;
    }
    if (m_executable.isEmpty()) {
        if (error) {
            *error = QStringLiteral("The agent program %1 was not found.")
                         .arg(QString::fromLatin1(AgentInstance::executableName));
        }
        return false;
    }
    QProcess process;
    process.setProgram(m_executable);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error) {
            *error = QStringLiteral("Cannot start %1: %2").arg(m_executable, process.errorString());
        }
        return false;
    }
    qCDebug(lcAgentProcess) << "Started agent" << m_executable << "pid" << pid;
    return true;
}

bool AgentProcess::stop() const
{
    const std::optional<pid_t> pid = AgentInstance::runningPid(m_pidFilePath, m_executable);
    if (!pid || !AgentInstance::stop(m_pidFilePath, m_executable)) {
        return false;
    }
    // The agent gives up its lock only as it ends: wait for that, so that a start right after this
    // one does not meet a lock that is about to go away.
    QDeadlineTimer deadline(stopTimeoutMs);
    while (::kill(*pid, 0) == 0 && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    return true;
}
