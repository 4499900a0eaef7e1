#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

// Waits on the GUI thread, without a thread of its own, for the exit status that a command run in a
// terminal writes to its status file (a decimal line, put in place whole) once it has ended.
//
// The watcher makes the status file's folder itself: a new folder of a fresh name (mode 0700) in the
// session's runtime folder when there is one, else in the temporary folder, which nobody else can
// write to or have put there beforehand. It removes that folder, and nothing else, when it goes.
class ExitStatusWatcher : public QObject {
    Q_OBJECT

public:
    explicit ExitStatusWatcher(QObject* parent = nullptr);
    ~ExitStatusWatcher() override;

    // Whether the folder was made; errorString() says why not.
    bool isValid() const { return m_folder.isValid(); }
    QString errorString() const { return m_folder.errorString(); }
    // Where the command is to write its status; empty when the folder could not be made.
    const QString& statusFile() const { return m_statusFile; }

    // Starts watching once the command runs; a status already there is reported from the event loop,
    // never from here.
    void start();

signals:
    // The command's exit status; emitted once, after which the watcher deletes itself.
    void finished(int status);

private:
    void check();

    QTemporaryDir m_folder;
    QString m_statusFile;
    QFileSystemWatcher m_watcher;
    bool m_done = false;
};
