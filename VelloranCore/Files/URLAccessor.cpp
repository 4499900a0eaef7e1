/*
 * Finds, creates or lets the user choose the file behind a setting, either the configuration file
 * or the known hosts file, and records the choice in the settings. Each accessor holds an
 * AccessorConfig with the file's name, its standard path, and getters and setters for its stored
 * bookmark and path. requestAccess tries the stored bookmark first, which here is just the file's
 * encoded absolute path. Otherwise askForAccess takes the file as it is, creates it at its
 * standard path, or shows open and save panels through the shared prompter.
 * CheckConfigFileOpenSavePanelDelegate checks what is chosen in those panels, and each accepted
 * path is saved by storeBookmark.
 */
#include "VelloranCore/Files/URLAccessor.h"

#include "Platform/Foundation/ErrnoText.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Localization.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/TextCodec.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Logger logger()
{
    return Logger::core(QStringLiteral("URLAccessor"));
}

std::shared_ptr<URLAccessPrompter>& prompter()
{
    // One prompter is shared by all accessors. It stays empty until setPrompter is called, and
    // every call site then gives up and returns no path.
    static std::shared_ptr<URLAccessPrompter> instance;
    return instance;
}

bool isSandboxed()
{
    const auto type = AppType::current();
    // When there is no current app type, the app counts as not sandboxed.
    return type && type->isSandboxed();
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// Creates the folders of `path` that are missing with mode 0700.
bool makeFolders(const QString& folder, QString* error)
{
    // Recurses upward until a folder that exists is found; the parent != folder check stops the
    // recursion where absolutePath returns the folder itself.
    if (QFileInfo(folder).isDir()) {
        return true;
    }
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makeFolders(parent, error)) {
        return false;
    }
    // EEXIST is accepted because the folder may have been made elsewhere after the isDir check.
    if (::mkdir(TextCodec::encode(folder).constData(), 0700) != 0 && errno != EEXIST) {
        *error = errnoText(errno);
        return false;
    }
    return true;
}

} // namespace

CheckConfigFileOpenSavePanelDelegate::CheckConfigFileOpenSavePanelDelegate(AccessorConfig config)
    : m_config(std::move(config))
{
}

bool CheckConfigFileOpenSavePanelDelegate::shouldEnable(const QString& path) const
{
    // Only the last path component is compared, so a file of the right name in any folder is
    // enabled.
    return QFileInfo(path).fileName() == m_config.fileName;
}

void CheckConfigFileOpenSavePanelDelegate::validate(const QString& path)
{
    if (QFileInfo(path).fileName() != m_config.fileName) {
        throw AppError::genericError(localizedWithArguments(
            QStringLiteral("create_file_bad_name"), QString(), { m_config.type, m_config.fileName }));
    }
    // A file of the right name outside the standard place is kept only if the prompter confirms
    // it; with no prompter, or when the prompter declines, tryAgain asks for another choice.
    if (QDir::cleanPath(path) != QDir::cleanPath(m_config.rightPath())) {
        const auto& panels = prompter();
        tryAgain = !(panels && panels->confirmNonStandardFile(m_config, path));
    }
}

URLAccessor::URLAccessor(AccessorConfig config)
    : m_config(std::move(config))
{
}

const URLAccessor& URLAccessor::configFile()
{
    // Built on the first call and then kept for the rest of the run.
    static const URLAccessor accessor(AccessorConfig {
        QStringLiteral("configuration"),
        [] { return Settings::manager().bookmarkData(); },
        [](const std::optional<QByteArray>& data) { Settings::manager().setBookmarkData(data); },
        [] { return Settings::manager().configFilePath(); },
        [](const QString& path) { Settings::manager().setConfigFilePath(path); },
        QStringLiteral("config"),
        [] { return Utils::homeDir() + QStringLiteral("/.ssh/config"); },
    });
    return accessor;
}

const URLAccessor& URLAccessor::knownHosts()
{
    static const URLAccessor accessor(AccessorConfig {
        QStringLiteral("known hosts"),
        [] { return Settings::manager().knownHostsBookmarkData(); },
        [](const std::optional<QByteArray>& data) { Settings::manager().setKnownHostsBookmarkData(data); },
        [] { return Settings::manager().knownHostsFilePath(); },
        [](const QString& path) { Settings::manager().setKnownHostsFilePath(path); },
        QStringLiteral("known_hosts"),
        [] { return Utils::homeDir() + QStringLiteral("/.ssh/known_hosts"); },
    });
    return accessor;
}

void URLAccessor::setPrompter(std::shared_ptr<URLAccessPrompter> instance)
{
    prompter() = std::move(instance);
}

QByteArray URLAccessor::bookmarkData(const QString& path)
{
    // The bookmark is just the absolute path, encoded, and resolveBookmark reverses it; for
    // example, "config" given while the working folder is /home/u is stored as "/home/u/config".
    return TextCodec::encode(QFileInfo(path).absoluteFilePath());
}

std::optional<QString> URLAccessor::resolveBookmark(const QByteArray& bookmark)
{
    // Anything that does not begin with a slash, such as a relative path, counts as an unreadable
    // bookmark.
    if (bookmark.isEmpty() || !bookmark.startsWith('/')) {
        return std::nullopt;
    }
    return TextCodec::decode(bookmark);
}

void URLAccessor::storeBookmark(const QString& path) const
{
    m_config.setBookmark(bookmarkData(path));
    m_config.setFilePath(QFileInfo(path).absoluteFilePath());
    Settings::manager().synchronize();
}

std::optional<QString> URLAccessor::requestAccess(const std::optional<QString>& path) const
{
    if (const auto bookmark = m_config.bookmark()) {
        if (const auto resolved = resolveBookmark(*bookmark)) {
            if (exists(*resolved)) {
                return resolved;
            }
            // The file the user chose earlier is gone. Opening the standard file instead and
            // overwriting the setting would hide that: the user is told and decides.
            logger().error(QStringLiteral("Bookmark data url restore faild to error=%1 does not exist").arg(*resolved));
            // A missing standard file can simply be created again by askForAccess, but a missing
            // file elsewhere is reported and no path is returned.
            if (*resolved != QDir::cleanPath(m_config.rightPath())) {
                if (prompter()) {
                    prompter()->reportMissingFile(m_config, *resolved);
                }
                return std::nullopt;
            }
            return askForAccess(*resolved, 0);
        }
        logger().error(QStringLiteral("Bookmark data url restore faild to error=unreadable bookmark"));
    }
    // Without a usable bookmark the caller's path is used, and with neither of them nothing is
    // returned.
    return path ? askForAccess(*path, 0) : std::nullopt;
}

std::optional<QString> URLAccessor::createStandardFile(const QString& path) const
{
    QString error;
    if (makeFolders(QFileInfo(path).absolutePath(), &error)) {
        // O_EXCL: when another program creates the file at the same moment, its file is kept.
        const int fd = ::open(TextCodec::encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // EEXIST counts as success: the file exists either way, and it is not truncated.
        if (fd >= 0 || errno == EEXIST) {
            if (fd >= 0) {
                ::close(fd);
            }
            storeBookmark(path);
            return path;
        }
        error = errnoText(errno);
    }
    logger().error(QStringLiteral("Cannot create config file at path=%1, error=%2").arg(path, error));
    return std::nullopt;
}

std::optional<QString> URLAccessor::askForAccess(const QString& path, int depth) const
{
    // Each "choose again" answer shows the panel once more; a bound keeps a confused prompter from
    // looping for ever.
    if (depth > 20) {
        // Calls with depth 0 through 20 go ahead, so a single request shows at most 21 panels.
        return std::nullopt;
    }
    CheckConfigFileOpenSavePanelDelegate delegate(m_config);
    std::optional<QString> chosen;
    const bool fileExists = exists(path);
    if (fileExists) {
        // Outside a sandbox, an existing file is accepted as it is, with no panel shown.
        if (!isSandboxed()) {
            storeBookmark(path);
            return path;
        }
        if (!prompter()) {
            return std::nullopt;
        }
        chosen = prompter()->runOpenPanel(path, delegate);
    } else {
        // Only the standard file is ever created here; a missing file anywhere else is reported
        // instead.
        if (QDir::cleanPath(path) != QDir::cleanPath(m_config.rightPath())) {
            if (prompter()) {
                prompter()->reportMissingFile(m_config, path);
            }
            return std::nullopt;
        }
        if (auto created = createStandardFile(path)) {
            return created;
        }
        if (!prompter()) {
            return std::nullopt;
        }
        // Reached only when the standard file cannot be created; the save panel then opens in that
        // file's folder.
        chosen = prompter()->runSavePanel(QFileInfo(path).absolutePath(), delegate);
    }
    // tryAgain is set by the delegate's validate. The next round starts from the chosen path, or
    // from the original path when nothing was chosen.
    if (delegate.tryAgain) {
        return askForAccess(chosen.value_or(path), depth + 1);
    }
    if (!chosen) {
        return std::nullopt;
    }
    // A path chosen in the save panel for a missing file is created empty with mode 0600 before it
    // is stored; a file that already exists there is kept.
    if (!fileExists && !exists(*chosen)) {
        const int fd = ::open(TextCodec::encode(*chosen).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return std::nullopt;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    storeBookmark(*chosen);
    return chosen;
}
