/*
 * Commits a set of file writes in two phases. First every file's contents go to a temporary file
 * beside its target, which is given its mode, flushed and closed. Then each target's old file is
 * kept under a hidden name and the temporary is renamed over the target. A failed rename rolls
 * every file back, newest first, and adds to the error what could not be restored. The per-file
 * flags `kept`, `keptAside`, `replaced` and `temporary` record how far each file got, and
 * `rollBack` and `removeTemporaries` read only these.
 */
#include "VelloranCore/Files/AtomicFileSet.h"

#include "Platform/Foundation/ErrnoText.h"
#include "VelloranCore/Files/AtomicFileSetFaults.h"
#include "VelloranCore/Foundation/TextCodec.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativePath(const QString& path)
{
    return TextCodec::encode(path);
}

// Flushes the folder itself so that the names renamed or removed in it reach the disk; a folder
// that cannot be opened is skipped silently.
void syncFolder(const QString& folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A free-looking hidden name beside `target` for its old file; `link` refuses a name that exists.
QString keptName(const QString& target)
{
    // `sizeof` counts the terminating NUL, so `bounded` picks from the 62 letters and digits only.
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    }
    const QFileInfo info(target);
    // For /home/u/.ssh/config this gives a name such as /home/u/.ssh/.config.old-aB3xYz.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".old-") + suffix;
}

} // namespace

AtomicFileSet::Error::Error(const QString& path, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_path(path)
{
}

void AtomicFileSet::add(const QString& path, const QByteArray& contents, std::optional<unsigned> mode)
{
    // The temporary and kept names start empty and both flags start false; the same path may be
    // added twice.
    m_files.push_back(File { Utils::resolvedPath(path), contents, mode, {}, {}, false, false });
}

QStringList AtomicFileSet::targets() const
{
    QStringList paths;
    for (const File& file : m_files) {
        paths.append(file.target);
    }
    return paths;
}

QList<QByteArray> AtomicFileSet::contents() const
{
    QList<QByteArray> contents;
    for (const File& file : m_files) {
        contents.append(file.contents);
    }
    return contents;
}

void AtomicFileSet::writeTemporary(File& file)
{
    const QString folder = QFileInfo(file.target).absolutePath();
    // The temporary sits in the target's folder so that the later rename stays on one file system.
    // `mkostemp` overwrites the XXXXXX in place, which is why the path is a writable byte array
    // and is decoded back afterwards.
    QByteArray templ
        = nativePath(folder + QStringLiteral("/.") + QFileInfo(file.target).fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) {
        throw Error(file.target,
            QStringLiteral("Cannot write %1: no temporary file can be made beside it (%2)")
                .arg(file.target, errnoText(errno)));
    }
    // Recorded before anything else can fail, so that `removeTemporaries` deletes a half-written
    // file.
    file.temporary = TextCodec::decode(templ);
    auto fail = [&](int error) {
        ::close(fd);
        throw Error(file.target, QStringLiteral("Cannot write %1: %2").arg(file.target, errnoText(error)));
    };
    struct stat existing { };
    const bool exists = ::stat(nativePath(file.target).constData(), &existing) == 0;
    // `& 07777` drops the file-type bits: an existing file with st_mode 0100644 gives 0644, and a
    // new file gets 0600.
    const unsigned mode = file.mode.value_or(exists ? existing.st_mode & 07777 : 0600);
    if (::fchmod(fd, mode) != 0) {
        fail(errno);
    }
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
        // Best effort: only a privileged process can give the file back to another owner.
        [[maybe_unused]] const int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
    }
    // The hook is null in the program, so this branch is taken only where it is defined.
    if (atomicFileSetWriteFails != nullptr && atomicFileSetWriteFails(file.target)) {
        // Leave a half-written temporary behind, as a full disk would.
        [[maybe_unused]] const auto written = ::write(fd, file.contents.constData(), file.contents.size() / 2);
        fail(ENOSPC);
    }
    const char* data = file.contents.constData();
    qsizetype left = file.contents.size();
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted write is retried.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        data += written;
        left -= written;
    }
    // The contents are on disk before the rename lets the target's name point at them.
    if (::fsync(fd) != 0) {
        fail(errno);
    }
    if (::close(fd) != 0) {
        // Thrown directly rather than through `fail`, since the descriptor is already closed.
        throw Error(file.target, QStringLiteral("Cannot write %1: %2").arg(file.target, errnoText(errno)));
    }
}

void AtomicFileSet::removeTemporaries()
{
    for (File& file : m_files) {
        // A temporary that was renamed over its target has an empty name by now, so only the ones
        // not yet renamed are removed.
        if (!file.temporary.isEmpty()) {
            ::unlink(nativePath(file.temporary).constData());
            file.temporary.clear();
        }
    }
}

void AtomicFileSet::keepOld(File& file)
{
    const QByteArray target = nativePath(file.target);
    struct stat info { };
    // `lstat` looks at the name itself, so a link at the target is seen rather than followed.
    if (::lstat(target.constData(), &info) != 0) {
        if (errno == ENOENT) {
            // `kept` stays empty; if the target was replaced, `rollBack` deletes it.
            return; // a new file: a failure removes it again
        }
        throw Error(file.target, QStringLiteral("Cannot write %1: %2").arg(file.target, errnoText(errno)));
    }
    if (S_ISDIR(info.st_mode)) {
        throw Error(
            file.target, QStringLiteral("Cannot write %1: a folder of that name is in the way").arg(file.target));
    }
    if (S_ISLNK(info.st_mode)) {
        // The target was resolved through every link; one here is a loop or was put there since.
        throw Error(file.target,
            QStringLiteral("Cannot write %1: it is a symbolic link that leads to no file").arg(file.target));
    }
    // A second name keeps the old file in place until the new one replaces it.
    int linkError = EEXIST;
    // A new random name is tried only while the previous one existed; any other error leaves the
    // loop and falls through to moving the file aside.
    for (int attempt = 0; attempt < 100 && linkError == EEXIST; ++attempt) {
        const QString name = keptName(file.target);
        if (::link(target.constData(), nativePath(name).constData()) == 0) {
            file.kept = name;
            return;
        }
        linkError = errno;
    }
    // File systems without hard links (and files another user owns, with protected hard links): the
    // old file itself moves aside, over a placeholder that reserves its name.
    QByteArray placeholder = nativePath(QFileInfo(file.target).absolutePath() + QStringLiteral("/.")
        + QFileInfo(file.target).fileName() + QStringLiteral(".old-XXXXXX"));
    // The empty file reserves a unique name, and the rename then replaces it with the old file.
    // Until `replace` renames the temporary in, the target's name is absent.
    const int fd = ::mkostemp(placeholder.data(), O_CLOEXEC);
    if (fd < 0) {
        throw Error(file.target,
            QStringLiteral("Cannot write %1: its old contents cannot be kept while it is replaced (%2)")
                .arg(file.target, errnoText(linkError)));
    }
    ::close(fd);
    if (::rename(target.constData(), placeholder.constData()) != 0) {
        const int error = errno;
        ::unlink(placeholder.constData());
        throw Error(file.target,
            QStringLiteral("Cannot write %1: it cannot be replaced (%2)").arg(file.target, errnoText(error)));
    }
    // `keptAside` tells `rollBack` to rename the file back even when the target was never
    // replaced.
    file.kept = TextCodec::decode(placeholder);
    file.keptAside = true;
}

void AtomicFileSet::replace(File& file)
{
    keepOld(file);
    // If this rename fails, `kept` is already set and `replaced` is still false, and `rollBack`
    // goes by these two.
    if (::rename(nativePath(file.temporary).constData(), nativePath(file.target).constData()) != 0) {
        const int error = errno;
        throw Error(file.target,
            QStringLiteral("Cannot write %1: it cannot be replaced (%2)").arg(file.target, errnoText(error)));
    }
    file.temporary.clear();
    file.replaced = true;
}

QStringList AtomicFileSet::rollBack()
{
    QStringList problems;
    // Newest first, so that a file named twice ends with what it held before the set.
    for (auto file = m_files.rbegin(); file != m_files.rend(); ++file) {
        const QByteArray target = nativePath(file->target);
        if (!file->kept.isEmpty()) {
            const QByteArray kept = nativePath(file->kept);
            // Here the kept name is only a second link to the file still at the target, so
            // removing it is all there is to undo.
            if (!file->replaced && !file->keptAside) {
                ::unlink(kept.constData()); // the target still is the old file
            } else if (::rename(kept.constData(), target.constData()) != 0) {
                problems << QStringLiteral("%1 could not be put back (%2); its earlier contents are in %3.")
                                .arg(file->target, errnoText(errno), file->kept);
            }
        } else if (file->replaced && ::unlink(target.constData()) != 0) {
            problems << QStringLiteral("%1 was created by this save and could not be removed (%2).")
                            .arg(file->target, errnoText(errno));
        }
    }
    syncFolders();
    return problems;
}

void AtomicFileSet::syncFolders() const
{
    QSet<QString> folders;
    for (const File& file : m_files) {
        // A set means each folder is synced once, however many of its files the set wrote.
        folders.insert(QFileInfo(file.target).absolutePath());
    }
    for (const QString& folder : std::as_const(folders)) {
        syncFolder(folder);
    }
}

void AtomicFileSet::commit()
{
    // Phase one touches no target, so a failure here only needs the temporaries removed; any
    // exception type is cleaned up and rethrown.
    try {
        for (File& file : m_files) {
            writeTemporary(file);
        }
    } catch (...) {
        removeTemporaries();
        throw;
    }
    for (File& file : m_files) {
        try {
            replace(file);
        } catch (const Error& error) {
            removeTemporaries();
            // `removeTemporaries` goes first, while `temporary` still names only the files not yet
            // renamed. The message then ends with "No file was changed." or with each problem
            // `rollBack` reported.
            const QStringList problems = rollBack();
            // The set is emptied after a failure as after a success, so a later `commit` writes
            // only what was added since.
            m_files.clear();
            throw Error(error.path(),
                error.message() + QStringLiteral(". ")
                    + (problems.isEmpty() ? QStringLiteral("No file was changed.") : problems.join(QLatin1Char(' '))));
        }
    }
    // The renames are synced before the old copies go, so the old contents are not removed while
    // the new names may not yet be on disk.
    syncFolders();
    // The new files are on disk: the old ones are no longer needed.
    for (const File& file : m_files) {
        if (!file.kept.isEmpty()) {
            ::unlink(nativePath(file.kept).constData());
        }
    }
    m_files.clear();
}
