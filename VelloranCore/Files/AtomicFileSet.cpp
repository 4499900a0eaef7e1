#include "VelloranCore/Files/AtomicFileSet.h"

#include "VelloranCore/Files/TextCodec.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<bool(const QString&)>& failureInjection()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nativePath(const QString& path)
{
    return TextCodec::encode(path);
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

AtomicFileSet::Error::Error(const QString& path, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_path(path)
{
}

void AtomicFileSet::setFailureInjection(std::function<bool(const QString&)> hook)
{
    failureInjection() = std::move(hook);
}

QString AtomicFileSet::resolvedPath(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // A chain of links is followed link by link so that a dangling last link still names its target.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink()) {
            break;
        }
        QString target = info.symLinkTarget();
        if (target.isEmpty()) {
            break;
        }
        current = target;
    }
    const QString canonical = QFileInfo(current).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(current).absoluteFilePath() : canonical;
}

void AtomicFileSet::add(const QString& path, const QByteArray& contents, std::optional<unsigned> mode)
{
    m_files.push_back(File { resolvedPath(path), contents, mode, {} });
}

void AtomicFileSet::writeTemporary(File& file)
{
    const QString folder = QFileInfo(file.target).absolutePath();
    QByteArray templ
        = nativePath(folder + QStringLiteral("/.") + QFileInfo(file.target).fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) {
        throw Error(file.target,
            QStringLiteral("Cannot write %1: no temporary file can be made beside it (%2)")
                .arg(file.target, errnoText(errno)));
    }
    file.temporary = TextCodec::decode(templ);
    auto fail = [&](int error) {
        ::close(fd);
        throw Error(file.target, QStringLiteral("Cannot write %1: %2").arg(file.target, errnoText(error)));
    };
    struct stat existing { };
    const bool exists = ::stat(nativePath(file.target).constData(), &existing) == 0;
    const unsigned mode = file.mode.value_or(exists ? existing.st_mode & 07777 : 0600);
    if (::fchmod(fd, mode) != 0) {
        fail(errno);
    }
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
        // Best effort: only a privileged process can give the file back to another owner.
        [[maybe_unused]] const int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
    }
    if (failureInjection() && failureInjection()(file.target)) {
        // Leave a half-written temporary behind, as a full disk would.
        [[maybe_unused]] const auto written = ::write(fd, file.contents.constData(), file.contents.size() / 2);
        fail(ENOSPC);
    }
    const char* data = file.contents.constData();
    qsizetype left = file.contents.size();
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
    if (::fsync(fd) != 0) {
        fail(errno);
    }
    if (::close(fd) != 0) {
        throw Error(file.target, QStringLiteral("Cannot write %1: %2").arg(file.target, errnoText(errno)));
    }
}

void AtomicFileSet::removeTemporaries()
{
    for (File& file : m_files) {
        if (!file.temporary.isEmpty()) {
            ::unlink(nativePath(file.temporary).constData());
            file.temporary.clear();
        }
    }
}

void AtomicFileSet::commit()
{
    try {
        for (File& file : m_files) {
            writeTemporary(file);
        }
    } catch (...) {
        removeTemporaries();
        throw;
    }
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        File& file = m_files[i];
        if (::rename(nativePath(file.temporary).constData(), nativePath(file.target).constData()) != 0) {
            const int error = errno;
            removeTemporaries();
            throw Error(file.target,
                QStringLiteral("Cannot write %1: it cannot be replaced (%2)").arg(file.target, errnoText(error)));
        }
        file.temporary.clear();
        syncFolder(QFileInfo(file.target).absolutePath());
    }
    m_files.clear();
}
