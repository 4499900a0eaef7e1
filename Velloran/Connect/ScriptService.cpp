/*
 * Finds the helper shell scripts that ship with the application, runs them, and reads the port
 * sshd listens on. Scripts live under m_folder: terminal/<name>.sh for the names in scriptNames,
 * and connect.sh. The path lookups throw AppError for an unknown name or a missing file, and
 * runScript() also throws when a script exits non-zero. sshPort() parses /etc/ssh/sshd_config once
 * per process, following Include lines, and falls back to 22.
 */
#include "ScriptService.h"

#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/NSTask.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <glob.h>
#include <mutex>

namespace {

constexpr int defaultSSHPort = 22;
// Include lines may name each other; sshd gives up at this depth as well.
constexpr int maxIncludeDepth = 16;

// The words of one sshd_config line: blanks separate them, double quotes group them, and "=" may
// stand between the keyword and its first argument.
QStringList words(const QString& line)
{
    // Example: `Port=2222` gives "Port" and "2222", because "=" splits only before the first word
    // is stored. `Include "a b.conf"` gives "Include" and "a b.conf". A pair of quotes alone
    // yields an empty word, since hasWord is set by the quote.
    QStringList result;
    QString current;
    bool inQuotes = false;
    bool hasWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"') {
            inQuotes = !inQuotes;
            hasWord = true;
        } else if (!inQuotes && (c.isSpace() || (c == u'=' && result.isEmpty()))) {
            if (hasWord) {
                result << current;
                current.clear();
                hasWord = false;
            }
        } else {
            current += c;
            hasWord = true;
        }
    }
    if (hasWord) {
        result << current;
    }
    return result;
}

std::optional<int> firstPort(const QString& path, const QString& baseFolder, int depth)
{
    // The depth limit ends Include loops: a file that includes itself stops at depth 17 and yields
    // none.
    if (depth > maxIncludeDepth) {
        return std::nullopt;
    }
    QFile file(path);
    // An unreadable file yields none, and readSSHPort() then returns 22.
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            continue;
        }
        const QStringList parts = words(trimmed);
        if (parts.isEmpty()) {
            continue;
        }
        const QString keyword = parts.first().toLower();
        // In an included file, a Match ends only that file's search; the lines of the including
        // file after its Include are still read.
        if (keyword == QLatin1String("match")) {
            // Port cannot be set inside a Match block, which lasts to the end of the file.
            return std::nullopt;
        }
        // The first valid Port wins. "Port 0" or "Port abc" is skipped and the search goes on.
        if (keyword == QLatin1String("port") && parts.size() >= 2) {
            bool ok = false;
            const int port = parts.at(1).toInt(&ok, 10);
            if (ok && port >= 1 && port <= 65535) {
                return port;
            }
            continue;
        }
        if (keyword == QLatin1String("include")) {
            for (qsizetype i = 1; i < parts.size(); ++i) {
                const QString pattern
                    = QDir::isAbsolutePath(parts.at(i)) ? parts.at(i) : baseFolder + u'/' + parts.at(i);
                glob_t matches = {};
                // glob() sorts the names, as sshd reads them.
                if (::glob(QFile::encodeName(pattern).constData(), 0, nullptr, &matches) == 0) {
                    for (size_t n = 0; n < matches.gl_pathc; ++n) {
                        const std::optional<int> port
                            = firstPort(QFile::decodeName(matches.gl_pathv[n]), baseFolder, depth + 1);
                        if (port) {
                            ::globfree(&matches);
                            return port;
                        }
                    }
                }
                ::globfree(&matches);
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Each terminal's desktop id, and the same id with blankWindowSuffix added, gives four names.
// scriptPath() accepts only these.
const QStringList ScriptService::scriptNames = {
    gnomeTerminalDesktopId,
    gnomeTerminalDesktopId + QLatin1String(blankWindowSuffix),
    konsoleDesktopId,
    konsoleDesktopId + QLatin1String(blankWindowSuffix),
};

ScriptService& ScriptService::shared()
{
    static ScriptService instance;
    return instance;
}

ScriptService::ScriptService(QString folder)
    : m_folder(std::move(folder))
{
}

QString ScriptService::defaultFolder()
{
    // A terminal folder beside the executable wins. Otherwise ../libexec/velloran is used, so
    // /usr/bin gives /usr/libexec/velloran.
    const QString executableFolder = QCoreApplication::applicationDirPath();
    if (QFileInfo(executableFolder + QStringLiteral("/terminal")).isDir()) {
        return executableFolder;
    }
    return QDir::cleanPath(executableFolder + QStringLiteral("/../libexec/velloran"));
}

bool ScriptService::hasScripts(const QString& terminal)
{
    // Only these two terminals have scripts; any other id gives false.
    return terminal == gnomeTerminalDesktopId || terminal == konsoleDesktopId;
}

QString ScriptService::scriptPath(const QString& name) const
{
    // The name is checked before the file, so only the four listed names can ever become a path.
    // Both failures throw the same error.
    if (!scriptNames.contains(name)) {
        throw AppError::terminalScriptNotFound(name);
    }
    const QString path = m_folder + QStringLiteral("/terminal/") + name + QStringLiteral(".sh");
    if (!QFileInfo(path).isFile()) {
        throw AppError::terminalScriptNotFound(name);
    }
    return path;
}

QString ScriptService::connectWrapperPath() const
{
    const QString path = m_folder + QStringLiteral("/connect.sh");
    if (!QFileInfo(path).isFile()) {
        throw AppError::terminalScriptNotFound(QStringLiteral("connect"));
    }
    return path;
}

void ScriptService::runScript(const QString& name, const QStringList& arguments) const
{
    const QString path = scriptPath(name);
    // Runs the script through /usr/bin/env sh, so it does not need to be executable. Each argument
    // stays one word, and a non-zero status throws with the whole result.
    const NSTask::Result result
        = NSTask::launchAndRead(QStringLiteral("/usr/bin/env"), QStringList { QStringLiteral("sh"), path } + arguments);
    if (result.status != 0) {
        throw AppError::terminalScriptFailure(result, name);
    }
}

QStringList ScriptService::shellCommand(const QString& commandLine)
{
    // The command line is a single argument of sh -c, so the shell parses it.
    return { QStringLiteral("/bin/sh"), QStringLiteral("-c"), commandLine };
}

int ScriptService::sshPort()
{
    // call_once reads the file only once. Later calls return the cached port, so a change to
    // sshd_config is not seen until the process restarts.
    static std::once_flag once;
    static int port = defaultSSHPort;
    std::call_once(once, [] { port = readSSHPort(QStringLiteral("/etc/ssh/sshd_config")); });
    return port;
}

int ScriptService::readSSHPort(const QString& path)
{
    // The given file's own folder is the base for relative Include patterns at every depth.
    return firstPort(path, QFileInfo(path).absolutePath(), 0).value_or(defaultSSHPort);
}
