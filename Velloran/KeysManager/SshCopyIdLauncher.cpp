/*
 * Builds and runs the ssh-copy-id command for a host. The public key path is shell-quoted first;
 * if quoting fails, no command is built. ConnectionCommand fills the port, user and hostname parts
 * from the HostConnection.
 */
#include "KeysManager/SshCopyIdLauncher.h"

#include "VelloranCore/Foundation/ShellQuote.h"
#include "VelloranCore/Network/ConnectionCommand.h"
#include "VelloranCore/Network/HostConnection.h"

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

SshCopyIdLauncher::Result SshCopyIdLauncher::run(
    const Runner& runner, const HostConnection& host, const QString& command, const QString& statusFile)
{
    // An empty runner yields a default Result without running anything.
    if (!runner) {
        return {};
    }
    return runner(host, command, statusFile);
}
