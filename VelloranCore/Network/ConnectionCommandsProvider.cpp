/*
 * Keeps the known connection commands in a map keyed by id and guarded by a read-write lock.
 * Construction adds the built-ins, then the stored user commands replace any built-in with the
 * same id. Reads copy commands out under the read lock. addCommand and deleteCommand change the
 * map under the write lock, take a snapshot, and persist only the non-predefined commands outside
 * the lock. service() creates the single instance on first use and gives ConfigEntry a resolver
 * for the options a command uses; sandboxed builds get only the URL built-ins.
 */
#include "ConnectionCommandsProvider.h"

#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QUuid>

#include <algorithm>

using Part = ConnectionCommand::Part;
using Option = ConnectionCommand::Part::Option;

const QString ConnectionCommandsProvider::urlSshAliasId = QStringLiteral("url_ssh_alias");
const QString ConnectionCommandsProvider::urlSshHostnameId = QStringLiteral("url_ssh_hostname");
const QString ConnectionCommandsProvider::cmdSshAliasId = QStringLiteral("cmd_ssh_alias");
const QString ConnectionCommandsProvider::cmdSshHostnameId = QStringLiteral("cmd_ssh_hostname");

namespace {

bool isAppStore()
{
    const auto current = AppType::current();
    // An unknown app type counts as not sandboxed.
    return current && current->isSandboxed();
}

} // namespace

ConnectionCommandsProvider& ConnectionCommandsProvider::service()
{
    // The function-local static is initialized once. The resolver is only stored here, and its
    // calls back into service() happen later, once the static is set.
    static ConnectionCommandsProvider* const provider = [] {
        auto* created = new ConnectionCommandsProvider();
        // The model asks which fields an entry's command uses when it validates the entry.
        ConfigEntry::setConnectionCommandOptionsResolver([](const std::optional<QString>& commandId) {
            const ConnectionCommand command
                = ConnectionCommand::commandWithId(commandId).value_or(ConnectionCommand::defaultCommand());
            QStringList options;
            for (const Part& part : command.parts()) {
                // The list holds one raw value per part, so "string" and repeated options appear
                // as often as their parts.
                options.append(Part::rawValue(part.option));
            }
            return options;
        });
        return created;
    }();
    return *provider;
}

std::vector<ConnectionCommand> ConnectionCommandsProvider::builtInCommands()
{
    std::vector<ConnectionCommand> commands {
        ConnectionCommand(urlSshAliasId, QStringLiteral("ssh://alias"),
            { Part::string(QStringLiteral("ssh://")), Part(Option::alias, QString(), QString()) }, true, true),
        ConnectionCommand(urlSshHostnameId, QStringLiteral("ssh://user@hostname:port"),
            { Part::string(QStringLiteral("ssh://")), Part(Option::user, QString(), QStringLiteral("@")),
                Part(Option::hostname, QString(), QString()), Part(Option::port, QStringLiteral(":"), QString()) },
            true, true),
    };
    if (!isAppStore()) {
        commands.push_back(ConnectionCommand(cmdSshAliasId, QStringLiteral("ssh alias"),
            { Part::string(QStringLiteral("ssh ")), Part(Option::alias, QString(), QString()) }, false, true));
        commands.push_back(ConnectionCommand(cmdSshHostnameId, QStringLiteral("ssh user@hostname -p port"),
            { Part::string(QStringLiteral("ssh ")), Part(Option::user, QString(), QStringLiteral("@")),
                Part(Option::hostname, QString(), QString()), Part(Option::port, QStringLiteral(" -p "), QString()) },
            false, true));
    }
    return commands;
}

QString ConnectionCommandsProvider::variantDefaultId()
{
    return isAppStore() ? urlSshAliasId : cmdSshAliasId;
}

ConnectionCommandsProvider::ConnectionCommandsProvider()
{
    // Built-ins go in first so that stored commands with the same id replace them.
    for (ConnectionCommand& command : builtInCommands()) {
        m_commandsDictionary.insert_or_assign(command.id(), std::move(command));
    }
    for (const ConnectionCommand& command : Settings::manager().connectionCommands<ConnectionCommand>()) {
        m_commandsDictionary.insert_or_assign(command.id(), command);
    }
}

std::vector<ConnectionCommand> ConnectionCommandsProvider::commands() const
{
    std::vector<ConnectionCommand> commands;
    {
        // Commands are copied under the lock and sorted after it is released. stable_sort keeps
        // equal names in the map's id order.
        QReadLocker lock(&m_lock);
        for (const auto& [id, command] : m_commandsDictionary) {
            commands.push_back(command);
        }
    }
    std::stable_sort(commands.begin(), commands.end(),
        [](const ConnectionCommand& a, const ConnectionCommand& b) { return a.name() < b.name(); });
    return commands;
}

std::optional<ConnectionCommand> ConnectionCommandsProvider::command(const QString& id) const
{
    QReadLocker lock(&m_lock);
    const auto found = m_commandsDictionary.find(id);
    if (found == m_commandsDictionary.end()) {
        return std::nullopt;
    }
    // A copy is returned, so the caller holds no reference into the locked map.
    return found->second;
}

QString ConnectionCommandsProvider::defaultCommandId() const
{
    // The default stored in settings wins even if it names no command; defaultCommand() then falls
    // back to fallbackCommand().
    return Settings::manager().defaultConnectionCommand().value_or(variantDefaultId());
}

void ConnectionCommandsProvider::setDefaultCommandId(const QString& id)
{
    Settings::manager().setDefaultConnectionCommand(id);
}

ConnectionCommand ConnectionCommandsProvider::fallbackCommand() const
{
    if (auto found = command(urlSshAliasId)) {
        return *found;
    }
    return builtInCommands().front();
}

void ConnectionCommandsProvider::addCommand(const ConnectionCommand& command)
{
    // The snapshot lets storage happen outside the write lock.
    std::map<QString, ConnectionCommand> snapshot;
    {
        QWriteLocker lock(&m_lock);
        m_commandsDictionary.insert_or_assign(command.id(), command);
        snapshot = m_commandsDictionary;
    }
    storeUserCommands(snapshot);
}

std::optional<ConnectionCommand> ConnectionCommandsProvider::duplicateCommand(const QString& id) const
{
    const auto original = command(id);
    if (!original) {
        return std::nullopt;
    }
    // The copy gets a new uppercase UUID as its id and becomes a user command even when the
    // original is predefined. It is not added to the map; addCommand does that.
    return ConnectionCommand(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), original->name(),
        original->parts(), original->isURL());
}

void ConnectionCommandsProvider::deleteCommand(const QString& id)
{
    std::map<QString, ConnectionCommand> snapshot;
    {
        QWriteLocker lock(&m_lock);
        const auto found = m_commandsDictionary.find(id);
        // Unknown ids and predefined commands are ignored, so built-ins cannot be deleted.
        if (found == m_commandsDictionary.end() || found->second.isPreddefined()) {
            return;
        }
        m_commandsDictionary.erase(found);
        // A user command stored under a built-in id had replaced that command: bring it back, so
        // the fallback command and the variant's default always exist.
        for (ConnectionCommand& builtIn : builtInCommands()) {
            if (builtIn.id() == id) {
                m_commandsDictionary.insert_or_assign(id, std::move(builtIn));
            }
        }
        snapshot = m_commandsDictionary;
    }
    storeUserCommands(snapshot);
    Settings& settings = Settings::manager();
    // A default that named the deleted command is reset to the variant's default.
    if (settings.defaultConnectionCommand() == id) {
        settings.setDefaultConnectionCommand(variantDefaultId());
    }
}

void ConnectionCommandsProvider::storeUserCommands(const std::map<QString, ConnectionCommand>& snapshot)
{
    QList<ConnectionCommand> userCommands;
    for (const auto& [id, command] : snapshot) {
        // Built-ins are rebuilt at each construction, so only user commands are written to
        // settings.
        if (!command.isPreddefined()) {
            userCommands.append(command);
        }
    }
    Settings::manager().setConnectionCommands(userCommands);
}
