#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Stand-ins first on PATH for the terminals and the programs a connection runs: `gnome-terminal` and
// `konsole` record their arguments and run the program they are given (after "--" or "-e"), `ssh`
// and `ssh-copy-id` record their arguments (gnome-terminal runs the program without a terminal when
// STANDIN_TTY is "none", and on a pseudo-terminal where STANDIN_TTY is typed otherwise), `ssh` also its environment,
// and when SSH_ASKPASS is set it asks it the password question as ssh would (the jump host's first, from an ssh below
// it, with ProxyJump) and records the answers ("jumpanswer", "answer"); `ssh -G` runs the real ssh, with
// STANDIN_SSH_CONFIG as its configuration when set. Records are files in log/. STANDIN_SSH_STATUS and
// STANDIN_COPYID_STATUS give the exit status of ssh and ssh-copy-id (0 when unset); STANDIN_TTY "enter" gives the
// program a pipe for standard input and records in "hold" whether it waited for Enter. The rest of PATH is the
// machine's programs without its own GNOME Terminal and Konsole.
class StandInTerminal {
public:
    StandInTerminal();
    ~StandInTerminal();
    StandInTerminal(const StandInTerminal&) = delete;
    StandInTerminal& operator=(const StandInTerminal&) = delete;

    // Removes a stand-in, as if the program were not installed.
    void uninstall(const QString& program);
    // Removes a stand-in so that the machine's own program runs in its place (ssh).
    void useReal(const QString& program);
    // Puts a program of its own (an sh script body) in a stand-in's place.
    void replace(const QString& program, const QByteArray& body);

    // The argument lists recorded by the program ("terminal", "ssh", "copyid"), oldest first.
    QList<QStringList> records(const QString& program) const;
    // The contents of every record file whose name begins with the prefix ("answer", "env", "ps").
    QList<QByteArray> files(const QString& prefix) const;
    // Forgets all records.
    void clear();
    // A path in the stand-in's folder for a marker file that no test run may create.
    QString markerPath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    QByteArray m_savedLog;
};
