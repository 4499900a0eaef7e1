#include "KeysManager/SshCopyIdLauncher.h"

#include "VelloranCore/Foundation/ShellQuote.h"
#include "VelloranCore/Network/ConnectionCommand.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <mutex>

namespace {

std::mutex runnerMutex;

SshCopyIdLauncher::Runner& installedRunner()
{
    static SshCopyIdLauncher::Runner runner;
    return runner;
}

} // namespace

std::optional<QString> SshCopyIdLauncher::command(const HostConnection& host, const QString& publicKeyPath)
{
    const std::optional<QString> key = ShellQuote::quoted(publicKeyPath);
    if (!key) {
        return std::nullopt;
    }
    using Part = ConnectionCommand::Part;
    const ConnectionCommand command = ConnectionCommand::temporaryCommand({
        Part::string(QStringLiteral("ssh-copy-id -f -i ") + *key + QLatin1Char(' ')),
        Part(Part::Option::port, QStringLiteral("-p "), QStringLiteral(" ")),
        Part(Part::Option::user, QString(), QStringLiteral("@")),
        Part(Part::Option::hostname, QString(), QString()),
    });
    return command.getCommand(host);
}

void SshCopyIdLauncher::setRunner(Runner runner)
{
    std::lock_guard lock(runnerMutex);
    installedRunner() = std::move(runner);
}

SshCopyIdLauncher::Result SshCopyIdLauncher::run(const HostConnection& host, const QString& command, bool reportStatus)
{
    Runner runner;
    {
        std::lock_guard lock(runnerMutex);
        runner = installedRunner();
    }
    if (!runner) {
        return {};
    }
    if (!reportStatus) {
        return runner(host, command, QString());
    }
    // A folder of its own (mode 0700) that only this run writes to, in the session's runtime folder
    // when there is one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    QTemporaryDir folder(base + QStringLiteral("/velloran-copy-id-XXXXXX"));
    if (!folder.isValid()) {
        return { Result::Kind::failed,
            QCoreApplication::translate("SshCopyIdLauncher", "No folder for the command's result can be made: %1")
                .arg(folder.errorString()),
            QString() };
    }
    Result result = runner(host, command, folder.filePath(QStringLiteral("status")));
    if (result.kind == Result::Kind::launched) {
        folder.setAutoRemove(false);
        result.statusFile = folder.filePath(QStringLiteral("status"));
    }
    return result;
}
