#pragma once

#include "ConnectionCommand.h"

#include <QReadWriteLock>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// All connection commands by id: the built-in ones (the two command-line ones only outside the
// sandboxed variant) and the user's own, which are kept in the settings ("connectionCommands"). Changes
// come from the main thread while the connector reads from its own thread, so every access is locked.
class ConnectionCommandsProvider {
public:
    static const QString urlSshAliasId;
    static const QString urlSshHostnameId;
    static const QString cmdSshAliasId;
    static const QString cmdSshHostnameId;

    // The shared provider, created on first use; AppType::current() must be set by then.
    static ConnectionCommandsProvider& service();

    // The built-in commands of the current variant and the stored user commands (a stored command
    // with a built-in id replaces that one).
    ConnectionCommandsProvider();

    // Every command, sorted by name.
    std::vector<ConnectionCommand> commands() const;
    std::optional<ConnectionCommand> command(const QString& id) const;

    // The setting "defaultConnectionCommand", else "url_ssh_alias" (sandboxed) or "cmd_ssh_alias".
    QString defaultCommandId() const;
    void setDefaultCommandId(const QString& id);
    // "url_ssh_alias": it always exists.
    ConnectionCommand fallbackCommand() const;

    // Puts the command under its id (replacing one with that id) and stores the user commands.
    void addCommand(const ConnectionCommand& command);
    // A copy of the command with a new UUID as id, not predefined and not added; none for an id that
    // names no command.
    std::optional<ConnectionCommand> duplicateCommand(const QString& id) const;
    // Removes a user command and stores the rest; a built-in command it had replaced comes back, and a
    // default that named it falls back to the variant's default. Nothing happens for built-in or
    // unknown ids.
    void deleteCommand(const QString& id);

private:
    static std::vector<ConnectionCommand> builtInCommands();
    static QString variantDefaultId();
    // Stores the user commands of `snapshot`.
    static void storeUserCommands(const std::map<QString, ConnectionCommand>& snapshot);

    mutable QReadWriteLock m_lock;
    std::map<QString, ConnectionCommand> m_commandsDictionary;
};
