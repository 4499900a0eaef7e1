/*
 * Replaces a file's contents in one step. write() resolves the path with resolve(), writes the
 * data to a hidden temporary file in the target's folder, sets its mode and, where it can, its
 * owner, flushes it and renames it over the target. Readers see either the old contents or the
 * new, and a link on the way stays in place.
 */
#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const QString& path, int error)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // A short write continues from where it stopped, and an interrupted one is retried.
        const ssize_t count = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += count;
    }
    return true;
}

} // namespace

std::optional<QString> AtomicFile::resolve(const QString& path, QString* error)
{
    const QByteArray encoded = QFile::encodeName(path);
    char resolved[PATH_MAX];
    if (::realpath(encoded.constData(), resolved)) {
        return QFile::decodeName(resolved);
    }
    const int realpathError = errno;
    struct stat linkInfo { };
    // Only a missing last name gets its folder resolved. A dangling link passes lstat and so ends
    // in the error below.
    if (realpathError == ENOENT && ::lstat(encoded.constData(), &linkInfo) != 0) {
        // The file itself is missing: its folder must resolve.
        const QFileInfo info(path);
        if (::realpath(QFile::encodeName(info.absolutePath()).constData(), resolved)) {
            return QFile::decodeName(resolved) + QLatin1Char('/') + info.fileName();
        }
    }
    if (error) {
        *error = systemError(path, realpathError == ENOENT ? errno : realpathError);
    }
    return std::nullopt;
}

bool AtomicFile::write(const QString& path, const QByteArray& data, mode_t mode, QString* error, ModePolicy policy)
{
    const std::optional<QString> target = resolve(path, error);
    if (!target) {
        return false;
    }
    const QByteArray targetName = QFile::encodeName(*target);
    struct stat existing { };
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        if (error) {
            *error = QStringLiteral("%1: not a regular file").arg(path);
        }
        return false;
    }
    const QFileInfo info(*target);
    // For /home/u/.ssh/config this gives /home/u/.ssh/.config.XXXXXX, where mkostemp replaces the
    // Xs. Being in the same folder keeps the rename on one file system.
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) {
            *error = systemError(path, errno);
        }
        return false;
    }
    // keepExisting keeps an existing file's permission bits. A new file, or the other policy,
    // takes `mode`.
    const mode_t finalMode = exists && policy == ModePolicy::keepExisting ? (existing.st_mode & 07777) : mode;
    bool ok = writeAll(fd, data) && ::fchmod(fd, finalMode) == 0;
    if (ok && exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
        // Best effort: only a privileged process can give the file back to another owner.
        [[maybe_unused]] const int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
    }
    ok = ok && ::fsync(fd) == 0;
    // errno is captured before close() can change it.
    const int writeError = errno;
    ::close(fd);
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok || ::rename(temporary.constData(), targetName.constData()) != 0) {
        const int failure = ok ? errno : writeError;
        ::unlink(temporary.constData());
        if (error) {
            *error = systemError(path, failure);
        }
        return false;
    }
    return true;
}
