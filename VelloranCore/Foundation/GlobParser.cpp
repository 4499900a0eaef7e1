#include "VelloranCore/Foundation/GlobParser.h"

#include "VelloranCore/Foundation/TextCodec.h"

#include <QDir>
#include <QHash>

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

// Whether `path` is a folder or a link to one.
bool isFolderOrLinkToOne(const QByteArray& path)
{
    struct stat status { };
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether an entry of the kind `kind` (a dirent's d_type) tells by its kind alone whether it is a
// folder: a link, or an entry of no known kind, is looked up.
bool kindTells(unsigned char kind)
{
    return kind != DT_LNK && kind != DT_UNKNOWN;
}

bool isDirectory(const QByteArray& folder, const dirent& entry)
{
    return kindTells(entry.d_type) ? entry.d_type == DT_DIR : isFolderOrLinkToOne(folder + '/' + entry.d_name);
}

// The kind of each entry the walk listed at its last step (a dirent's d_type), by path.
using EntryKinds = QHash<QByteArray, unsigned char>;

// Whether the pattern reaches more than `limit` paths, found by walking it one component at a time as
// glob does and stopping as soon as one step has more than `limit`. It counts generously (literal
// components are not checked for existence, "." and ".." count), so a pattern under the limit here is
// under it for glob too. The entries its last step lists go to `kinds`.
bool reachesMoreThan(const QByteArray& path, qsizetype limit, EntryKinds& kinds)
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
                    if (last) {
                        kinds.insert(next.constLast(), entry->d_type);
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
    EntryKinds kinds;
    if (reachesMoreThan(encoded, maxMatches, kinds)) {
        m_tooManyMatches = true;
        return;
    }
    glob_t result {};
    // GLOB_TILDE expands "~" and "~user". Brace expansion stays off: ssh takes "{a,b}" literally, so
    // expanding it would read other files. Folders are told here rather than marked by glob, which
    // would look up every match: the kind the folder's listing gave tells most of them.
    const int status = ::glob(encoded.constData(), GLOB_TILDE, nullptr, &result);
    if (status == 0 && result.gl_pathc > size_t(maxMatches)) {
        m_tooManyMatches = true;
    } else if (status == 0) {
        for (size_t i = 0; i < result.gl_pathc; ++i) {
            const QByteArray found(result.gl_pathv[i]);
            const unsigned char kind = kinds.value(found, DT_UNKNOWN);
            const bool isDirectory = kindTells(kind) ? kind == DT_DIR : isFolderOrLinkToOne(found);
            if (excludeDirectories && isDirectory) {
                continue;
            }
            const QString cleaned = QDir::cleanPath(TextCodec::decode(found));
            m_urls.append(isDirectory && cleaned != u"/" ? cleaned + u'/' : cleaned);
        }
    }
    globfree(&result);
}
