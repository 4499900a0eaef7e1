#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Runs the shell scripts that open a program in a terminal, and knows the port of this computer's own
// ssh server.
//
// The scripts are `sh` scripts, one per terminal and kind of opening: "org.gnome.Terminal" and
// "org.kde.konsole" open a tab, the same names followed by "__blank" a new window. No other name is
// ever run: a name comes from a host's terminal option, which is text of the config file. A script
// receives the file for the program's exit status ("" for none), then the program to run in the
// terminal and its arguments, each passed on as one word; it runs the program through "hold.sh",
// which keeps the terminal open after a failure until Enter is pressed, and exits once the terminal
// has started the program (non-zero when it could not). The connect wrapper ("connect.sh") sets up
// the password hand-off around such a program.
//
// The scripts are found beside the running executable (terminal/ in a build folder), else in the
// install's libexec/velloran/.
class ScriptService {
public:
    // The names of the scripts, each a terminal's desktop-file id, with or without "__blank".
    static const QStringList scriptNames;
    static constexpr const char* blankWindowSuffix = "__blank";

    static ScriptService& shared();
    // The scripts of `folder` (its terminal/ scripts and connect.sh).
    explicit ScriptService(QString folder = defaultFolder());

    // The executable's folder when it holds terminal/, else <prefix>/libexec/velloran.
    static QString defaultFolder();
    const QString& folder() const { return m_folder; }

    // Whether the terminal (a desktop-file id) has scripts of its own.
    static bool hasScripts(const QString& terminal);

    // The path of a script; throws AppError::terminalScriptNotFound for a name outside the table or
    // a script that is not there.
    QString scriptPath(const QString& name) const;
    // The path of the connect wrapper; throws AppError::terminalScriptNotFound("connect") when missing.
    QString connectWrapperPath() const;

    // Runs the script with its arguments (the status file, then the program to open and its
    // arguments), on the calling thread, until the script has started the terminal. Throws
    // AppError::terminalScriptNotFound, or AppError::terminalScriptFailure with the script's result when it ends with a
    // non-zero status (its standard error says why). Never call it on the GUI thread.
    void runScript(const QString& name, const QStringList& arguments) const;

    // The program arguments that run a shell command line: sh -c <text>.
    static QStringList shellCommand(const QString& commandLine);

    // The port of this computer's ssh server: the first active Port of /etc/ssh/sshd_config (with the
    // files its Include lines name), else 22. Read once, on the first call, from any thread.
    static int sshPort();
    // The first active Port of the sshd configuration file at `path`; 22 when there is none.
    static int readSSHPort(const QString& path);

private:
    QString m_folder;
};
