/*
 * Resolves the home and XDG data folders from the environment with fallbacks, builds per-program
 * data folder paths under them, and creates such a folder with owner-only access. The agent's
 * socket and pid file paths come from that same folder.
 */
#include "Platform/Foundation/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace AppPaths {

QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home)) {
        return QDir::cleanPath(home);
    }
    // sysconf returns -1 when the system sets no limit; the first try then uses 16384 bytes.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r returns ERANGE while the buffer is too small, so the buffer doubles until the
    // entry fits. Any other result ends the loop, with found null when there is no entry.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found != nullptr && found->pw_dir != nullptr) {
        const QString folder = QFile::decodeName(found->pw_dir);
        if (QDir::isAbsolutePath(folder)) {
            return QDir::cleanPath(folder);
        }
    }
    return QDir::rootPath();
}

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
        return QDir::cleanPath(xdg);
    }
    return homeFolder() + QStringLiteral("/.local/share");
}

QString dataFolder(const QString& identifier)
{
    return dataHome() + QLatin1Char('/') + identifier;
}

bool ensureDataFolder(const QString& identifier, QString* error)
{
    const QString folder = dataFolder(identifier);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot create the folder %1.").arg(folder);
        }
        return false;
    }
    // chmod runs on every call, so a folder that already existed with wider permissions is also
    // narrowed to 0700.
    if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) != 0) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot restrict access to the folder %1.").arg(folder);
        }
        return false;
    }
    return true;
}

QString agentSocketPath()
{
    return dataFolder(QString::fromLatin1(agentId)) + QLatin1Char('/') + QString::fromLatin1(agentSocketName);
}

QString agentPidFilePath()
{
    return dataFolder(QString::fromLatin1(agentId)) + QLatin1Char('/') + QString::fromLatin1(agentPidFileName);
}

} // namespace AppPaths
