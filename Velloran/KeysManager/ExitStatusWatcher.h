#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Waits on the GUI thread, without a thread of its own, for the exit status that a command run in a
// terminal writes to its status file (a decimal line, put in place whole) once it has ended. The file
// sits alone in a private folder, which is removed when the status has been read.
class ExitStatusWatcher : public QObject {
    Q_OBJECT

public:
    // Starts watching; a status already there is reported from the event loop, never from here.
    ExitStatusWatcher(const QString& statusFile, QObject* parent = nullptr);
    ~ExitStatusWatcher() override;

signals:
    // The command's exit status; emitted once, after which the watcher deletes itself.
    void finished(int status);

private:
    void check();

    QString m_statusFile;
    QFileSystemWatcher m_watcher;
    bool m_done = false;
};
