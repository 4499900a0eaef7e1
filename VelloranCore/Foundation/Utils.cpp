#include "VelloranCore/Foundation/Utils.h"

#include "Platform/Foundation/AppPaths.h"
#include "VelloranCore/Foundation/Clipboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <pwd.h>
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
    // Links are followed one at a time, as opening the path follows them (up to the system's 40), so
    // that a link whose target does not exist yet names that target: a save creates the file there,
    // keeping the link, and ssh then reads it through the link.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo link(current);
        if (!link.isSymLink() || link.symLinkTarget().isEmpty()) {
            break;
        }
        current = QDir::cleanPath(link.symLinkTarget());
    }
    const QFileInfo info(current);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
        return canonical;
    }
    // Not there (yet): its name in its folder as the folder really is.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? current : QDir(folder).filePath(info.fileName());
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
