#include "VelloranCore/Foundation/GlobParser.h"

#include "VelloranCore/Foundation/TextCodec.h"

#include <QDir>

#include <dirent.h>
#include <fnmatch.h>
#include <glob.h>
#include <memory>
#include <sys/stat.h>

namespace {

bool hasWildcard(const QByteArray& component)
{
    for (qsizetype i = 0; i < component.size(); ++i) {
        const char c = component.at(i);
        if (c == '\\') {
            ++i;
        } else if (c == '*' || c == '?' || c == '[') {
            return true;
        }
    }
    return false;
}

QByteArray unescaped(const QByteArray& component)
{
    QByteArray text;
    for (qsizetype i = 0; i < component.size(); ++i) {
        if (component.at(i) == '\\' && i + 1 < component.size()) {
            ++i;
        }
        text += component.at(i);
    }
    return text;
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

bool isDirectory(const QByteArray& folder, const dirent& entry)
{
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat status { };
    return ::stat((folder + '/' + entry.d_name).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether the pattern reaches more than `limit` paths, found by walking it one component at a time as
// glob does and stopping as soon as one step has more than `limit`. It counts generously (literal
// components are not checked for existence, "." and ".." count), so a pattern under the limit here is
// under it for glob too.
bool reachesMoreThan(const QByteArray& path, qsizetype limit)
{
    QList<QByteArray> components = path.split('/');
    QList<QByteArray> reached { QByteArray() };
    if (path.startsWith('~')) {
        // The home folder the tilde names, as glob expands it.
        glob_t home {};
        const bool found = ::glob(components.first().constData(), GLOB_TILDE | GLOB_NOCHECK, nullptr, &home) == 0
            && home.gl_pathc == 1 && home.gl_pathv[0][0] == '/';
        if (found) {
            reached = { QByteArray(home.gl_pathv[0]) };
        }
        globfree(&home);
        if (!found) {
            return false;
        }
    } else if (!path.startsWith('/')) {
        return false;
    }
    components.removeFirst();
    for (qsizetype index = 0; index < components.size(); ++index) {
        const QByteArray& component = components.at(index);
        if (component.isEmpty()) {
            continue;
        }
        const bool last = index == components.size() - 1;
        QList<QByteArray> next;
        if (!hasWildcard(component)) {
            const QByteArray name = unescaped(component);
            for (const QByteArray& folder : reached) {
                next.append(folder + '/' + name);
            }
        } else {
            for (const QByteArray& folder : reached) {
                const std::unique_ptr<DIR, FolderCloser> directory(
                    ::opendir(folder.isEmpty() ? "/" : folder.constData()));
                if (!directory) {
                    continue;
                }
                while (const dirent* entry = ::readdir(directory.get())) {
                    if (::fnmatch(component.constData(), entry->d_name, FNM_PERIOD) != 0
                        || (!last && !isDirectory(folder, *entry))) {
                        continue;
                    }
                    next.append(folder + '/' + entry->d_name);
                    if (next.size() > limit) {
                        return true;
                    }
                }
            }
        }
        reached = std::move(next);
    }
    return reached.size() > limit;
}

} // namespace

GlobParser::GlobParser(const QString& pattern, const QString& workingDirectory, bool excludeDirectories)
    : m_glob(pattern)
{
    const QString path
        = pattern.startsWith(u'/') || pattern.startsWith(u'~') ? pattern : workingDirectory + u'/' + pattern;
    const QByteArray encoded = TextCodec::encode(path);
    if (reachesMoreThan(encoded, maxMatches)) {
        m_tooManyMatches = true;
        return;
    }
    glob_t result {};
    // GLOB_MARK marks folders with a trailing "/", GLOB_TILDE expands "~" and "~user". Brace
    // expansion stays off: ssh takes "{a,b}" literally, so expanding it would read other files.
    const int status = ::glob(encoded.constData(), GLOB_MARK | GLOB_TILDE, nullptr, &result);
    if (status == 0 && result.gl_pathc > size_t(maxMatches)) {
        m_tooManyMatches = true;
    } else if (status == 0) {
        for (size_t i = 0; i < result.gl_pathc; ++i) {
            const QString match = TextCodec::decode(QByteArray(result.gl_pathv[i]));
            const bool isDirectory = match.endsWith(u'/');
            if (excludeDirectories && isDirectory) {
                continue;
            }
            const QString cleaned = QDir::cleanPath(match);
            m_urls.append(isDirectory && cleaned != u"/" ? cleaned + u'/' : cleaned);
        }
    }
    globfree(&result);
}
