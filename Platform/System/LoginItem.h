#pragma once

#include <QString>
#include <QStringList>

// A program started when the user logs in: an XDG autostart entry, the file
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (XDG_CONFIG_HOME defaults to ~/.config).
//
// Only the file is written or removed here; whether the program runs right now is its owner's
// business (see AgentProcess for the agent).
class LoginItem final {
public:
    // identifier: the file's name without ".desktop"; name: the entry's Name; command: the program
    // and its arguments, quoted for the Exec key here; hidden: NoDisplay (kept out of menus).
    LoginItem(QString identifier, QString name, QStringList command, bool hidden);

    // The agent's item: Exec= the agent's absolute path.
    static LoginItem agent(const QString& agentExecutable);
    // The application's launch-at-login item: Exec=env launch-helper=true <application path>.
    static LoginItem application(const QString& applicationExecutable);

    // $XDG_CONFIG_HOME/autostart (XDG_CONFIG_HOME when absolute, else ~/.config).
    static QString autostartFolder();

    QString filePath() const;
    bool isEnabled() const;

    // Writes the entry (replacing the file atomically, creating the folder when needed) or removes
    // it. Returns false and fills error when the file cannot be written or removed, or when the
    // command or name holds a control character (a line break would start a key of its own);
    // removing an entry that does not exist succeeds.
    bool setEnabled(bool enabled, QString* error = nullptr) const;

    // The entry's text as written to the file.
    QByteArray desktopEntry() const;

    // One argument quoted for the Exec key of a desktop entry file.
    static QString quoteExecArgument(const QString& argument);

private:
    QString m_identifier;
    QString m_name;
    QStringList m_command;
    bool m_hidden;
};
