#pragma once

#include "VelloranCore/Edit/EntryEdit.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <optional>

class ConfigEntry;
class ConfigFile;
class HostConnection;

// What other programs of the user may do with the configuration: list its hosts and their options,
// change and make them, save, and connect a host. The D-Bus scripting interface and handed-in ssh://
// URLs both come here. Every operation works on the first open configuration document; with none
// open, the main configuration is opened hidden (and stays open), so a change is kept and can be
// saved.
//
// Hosts and options are named by the URI of their object in the document's store: an id is only
// valid while that document stays open, and names only what was listed: an id of anything else is
// not found. Nothing here trusts the caller: every change goes through the edit API as the editors'
// do, no script adds or changes an Include line, and a connection is always built from the live entry.
class Scriptable {
public:
    enum class Failure { notAllowed, notFound, invalidArgument, failed };
    // The refusal of an operation, with a message for the caller.
    class Error : public std::exception {
    public:
        Error(Failure failure, QString message);
        Failure failure() const { return m_failure; }
        const QString& message() const { return m_message; }
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        Failure m_failure;
        QString m_message;
        QByteArray m_what;
    };
    // Thrown by an edit that waits for the installed ssh to judge `line`: the caller asks ssh off the GUI
    // thread, then runs the same operation again with the line as `judged`.
    struct AwaitingSsh {
        QString line;
    };
    // Thrown by an edit taken back to have its verdict worked out off the GUI thread (DeferredVerdict): the
    // caller has it worked out, then runs the same operation again.
    struct AwaitingVerdict { };

    // What the application supplies.
    struct Environment {
        // The open configuration documents, in document order.
        std::function<QList<ConfigFile*>()> configFiles;
        // Opens the main configuration without a window and keeps it open; none with the reason in
        // `error` when it cannot be read.
        std::function<ConfigFile*(QString* error)> openMainDocumentHidden;
        // True while a modal dialog runs its own event loop: then nothing may change under it.
        std::function<bool()> modalSessionRunning;
        // Opens the connection.
        std::function<void(const HostConnection&)> connect;
        // Tells the user; a desktop notification when none.
        std::function<void(const QString& title, const QString& body)> notify;
    };
    explicit Scriptable(Environment environment);

    // The hosts of the configuration (no groups, no disabled ones), by alias without regard to case;
    // each a map with "id", "alias", "connection_alias", "canBeUsedForConnection" and, when set,
    // "user", "hostname" and "port".
    QList<QVariantMap> hosts() const;
    // The host's options outside its main and application groups, each with "id", "key" and "value"
    // (absent for none).
    QList<QVariantMap> options(const QString& hostId) const;
    // Connects the host named by id (which decides alone when it names an object of the document)
    // or by alias (equal to it, or its first pattern, without regard to case).
    void connect(const std::optional<QString>& id, const std::optional<QString>& alias) const;
    // Connects the entry with that id in any open configuration document (a search result's id),
    // built afresh from the live entry; notFound for an id no open document knows. Not gated by the
    // scripting setting.
    void connectEntry(const QString& entryId) const;
    // Makes a host at the end of the document from "alias" (required), "user", "hostname" (text as a
    // configuration file spells it) and "port" (a number); returns its id, and in `note` what the caller
    // should know of it (where it was put so that ssh reads its values; empty for most). Nothing is made
    // when a value is refused.
    QString createHost(const QVariantMap& properties, QString* note = nullptr) const;
    // Adds an option to the host, its value as a configuration file spells it. Returns the option's
    // id; HostName, User, Port and the keywords ssh takes once change the line the host has (the first
    // three are the host's properties, and have no option id: the empty string).
    QString createOption(
        const QString& hostId, const QString& key, const QString& value, const EntryEdit::Judged& judged = {}) const;
    // Sets "alias", "user", "hostname" or "port" of the host; an empty value clears the last three.
    // Returns what the caller should know of the change (where a copy named for the first time was put
    // so that ssh reads its values); empty for most.
    QString setHostProperty(const QString& hostId, const QString& name, const QVariant& value) const;
    // Sets "key" or "value" of one of the host's options.
    void setOptionProperty(const QString& hostId, const QString& optionId, const QString& name, const QVariant& value,
        const EntryEdit::Judged& judged = {}) const;
    // Deletes the host, unless other hosts depend on a line of it.
    void deleteHost(const QString& hostId) const;
    // Saves every open configuration document; refused as not allowed, and nothing written, while one
    // of them is open read-only.
    void saveAll() const;

    // Handed-in ssh:// URLs: only the first one's host part is read, and connects the entry of that
    // alias, with the entry's own user, port and options. Told to the user when the URL names no host,
    // when URL handling is off, and when no host of that alias can be connected.
    void openURLs(const QList<QUrl>& urls) const;

    // The document to work on; throws Error.
    ConfigFile& configFile() const;
    // The configuration for an edit: refused (not allowed, with the reason) while it is read-only.
    ConfigFile& editableConfigFile() const;
    // The host for an id or alias in the document, among the hosts `hosts()` lists; none for any
    // other entry (a group, a disabled host, the global section) and when there is none.
    static ConfigEntry* findEntry(
        ConfigFile& document, const std::optional<QString>& id, const std::optional<QString>& alias);

    // Throws notAllowed (and tells the user) while scripting is off, failed during a modal session.
    void checkAllowed() const;

private:
    Environment m_environment;
};
