#include "VelloranCore/Foundation/Utils.h"

#include "Platform/Foundation/AppPaths.h"
#include "VelloranCore/Foundation/Clipboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The password database's entry of the current user, read with the reentrant call.
std::optional<passwd> passwordEntry(std::vector<char>& buffer)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    return entry;
}

QString below(const QString& folder, const QString& relative)
{
    return folder == QLatin1String("/") ? folder + relative : folder + '/' + relative;
}

// Folds "//" and "/./", resolves ".." where the path is absolute, and drops a trailing "/".
QString standardized(const QString& path)
{
    if (path.isEmpty()) {
        return path;
    }
    const bool absolute = path.startsWith('/');
    QStringList parts;
    for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..") && absolute) {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
            continue;
        }
        parts.append(part);
    }
    const QString joined = parts.join('/');
    if (absolute) {
        return '/' + joined;
    }
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}
} // namespace

QString Utils::homeDir()
{
    return AppPaths::homeFolder();
}

QString Utils::sshDir()
{
    return below(homeDir(), QStringLiteral(".ssh"));
}

QString Utils::sshConfigFile()
{
    return below(homeDir(), QStringLiteral(".ssh/config"));
}

QString Utils::knownHostsFile()
{
    return below(homeDir(), QStringLiteral(".ssh/known_hosts"));
}

QString Utils::userShell()
{
    std::vector<char> buffer;
    const std::optional<passwd> entry = passwordEntry(buffer);
    if (!entry || entry->pw_shell == nullptr) {
        return QString();
    }
    return QFile::decodeName(entry->pw_shell);
}

QString Utils::normalizePath(const QString& path, const std::optional<QString>& append)
{
    QString result = path;
    if (result == QLatin1String("~")) {
        result = homeDir();
    } else if (result.startsWith(QLatin1String("~/"))) {
        result = below(homeDir(), result.mid(2));
    }
    if (append && !result.endsWith(*append)) {
        result += *append;
    }
    return standardized(result);
}

QString Utils::resolvedPath(const QString& path)
{
    // Walked name by name as the kernel walks it: a link's target takes the link's place and is read
    // from the folder the link stands in, so a ".." after a link leaves the link's target, not the
    // folder the path named. A last link whose target does not exist yet names that target: a save
    // creates the file there, keeping the link, and ssh then reads it through the link.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    // The names still to walk, the next one last.
    QStringList pending = absolute.split(u'/', Qt::SkipEmptyParts);
    std::reverse(pending.begin(), pending.end());
    // The real folder reached so far: every name in it exists and none is a link ("" is the root).
    QString reached;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeLast();
        if (name == u".") {
            continue;
        }
        if (name == u"..") {
            reached.truncate(std::max<qsizetype>(0, reached.lastIndexOf(u'/')));
            continue;
        }
        const QString candidate = reached + u'/' + name;
        const QByteArray encoded = QFile::encodeName(candidate);
        struct stat status { };
        if (::lstat(encoded.constData(), &status) != 0) {
            // Not there (yet): the rest names it below the real folder reached.
            std::reverse(pending.begin(), pending.end());
            return QDir::cleanPath(pending.isEmpty() ? candidate : candidate + u'/' + pending.join(u'/'));
        }
        if (!S_ISLNK(status.st_mode)) {
            reached = candidate;
            continue;
        }
        // The system's limit; past it a loop of links leads to no file and the path stays at a link,
        // which no save replaces.
        if (++links > 40) {
            return QDir::cleanPath(absolute);
        }
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(encoded.constData(), target.data(), target.size() - 1);
        if (length <= 0) {
            reached = candidate;
            continue;
        }
        const QString text = QFile::decodeName(QByteArray(target.data(), length));
        if (text.startsWith(u'/')) {
            reached.clear();
        }
        QStringList names = text.split(u'/', Qt::SkipEmptyParts);
        std::reverse(names.begin(), names.end());
        pending += names;
    }
    return reached.isEmpty() ? QStringLiteral("/") : reached;
}

QString Utils::normalizeAlias(const QString& alias)
{
    const qsizetype space = alias.indexOf(' ');
    return space < 0 ? alias : alias.left(space);
}

bool Utils::hasLineBreakOrNul(QStringView text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0));
}

QString Utils::sharedPart(const QString& text, QStringView part)
{
    QString::DataPointer shared = text.data_ptr();
    shared.ptr += part.data() - text.constData();
    shared.size = part.size();
    return QString(std::move(shared));
}

void Utils::shareWithin(QString& value, const QString& text)
{
    const QString::DataPointer& data = value.data_ptr();
    if (value.isEmpty() || data.d == text.data_ptr().d) {
        return;
    }
    if (const qsizetype at = text.indexOf(value); at >= 0) {
        value = sharedPart(text, QStringView(text).sliced(at, value.size()));
    } else if (data.d && (data.freeSpaceAtBegin() != 0 || data.freeSpaceAtEnd() != 0)) {
        value = QString(value.constData(), value.size());
    }
}

QString Utils::path(const QUrl& from)
{
    const QString path = from.path();
    const QString home = homeDir();
    if (path == home) {
        return QStringLiteral("~");
    }
    const QString prefix = home.endsWith('/') ? home : home + '/';
    if (path.startsWith(prefix)) {
        return QStringLiteral("~/") + path.mid(prefix.size());
    }
    return path;
}

void Utils::copyToClipboard(const QString& text, bool conceal)
{
    Clipboard::put(text, conceal);
}
