/*
 * Chooses where the status folder goes. start() then watches that folder, and check() reads the
 * status once the file appears, emits it once and deletes the watcher, which removes the folder.
 */
#include "KeysManager/ExitStatusWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

QString folderTemplate()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Uses the runtime folder only when it is absolute and exists; otherwise falls back to the
    // temporary folder.
    const QString base = QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return base + QStringLiteral("/velloran-status-XXXXXX");
}

} // namespace

ExitStatusWatcher::ExitStatusWatcher(QObject* parent)
    : QObject(parent)
    , m_folder(folderTemplate())
{
    if (m_folder.isValid()) {
        m_statusFile = m_folder.filePath(QStringLiteral("status"));
    }
}

ExitStatusWatcher::~ExitStatusWatcher() = default;

void ExitStatusWatcher::start()
{
    if (!m_folder.isValid()) {
        return;
    }
    // Watches the folder rather than the file, because the file does not exist yet and its
    // creation changes the folder.
    m_watcher.addPath(m_folder.path());
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ExitStatusWatcher::check);
    // Catches a status written before watching began, and keeps the signal out of start()'s
    // caller.
    QTimer::singleShot(0, this, &ExitStatusWatcher::check);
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
    // Set before emitting so that later folder changes are ignored; "0\n" reports 0 and "done"
    // reports -1.
    m_done = true;
    // A file that is no number came from no run of ours: it is no success either.
    emit finished(ok ? status : -1);
    deleteLater();
}
