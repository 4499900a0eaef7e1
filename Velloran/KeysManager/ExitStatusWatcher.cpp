#include "KeysManager/ExitStatusWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

ExitStatusWatcher::ExitStatusWatcher(const QString& statusFile, QObject* parent)
    : QObject(parent)
    , m_statusFile(statusFile)
{
    m_watcher.addPath(QFileInfo(statusFile).absolutePath());
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ExitStatusWatcher::check);
    QTimer::singleShot(0, this, &ExitStatusWatcher::check);
}

ExitStatusWatcher::~ExitStatusWatcher()
{
    QDir(QFileInfo(m_statusFile).absolutePath()).removeRecursively();
}

void ExitStatusWatcher::check()
{
    if (m_done) {
        return;
    }
    QFile file(m_statusFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    bool ok = false;
    const int status = QString::fromUtf8(file.readAll()).trimmed().toInt(&ok);
    m_done = true;
    // A file that is no number came from no run of ours: it is no success either.
    emit finished(ok ? status : -1);
    deleteLater();
}
