#include "VelloranCore/Reading/IncludeReader.h"

#include "VelloranCore/Foundation/GlobParser.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Reading/SshReadingData.h"

#include <QFile>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

namespace ReadingDetail {

namespace {

// What tells whether a file or folder changed: its identity, size and times of change (a folder's
// modification time changes as an entry is added to it, removed or renamed); empty where it cannot
// tell. The clock the times are taken from ticks coarsely: a file changed in the last two seconds may
// change again within the same tick, so its state is not taken.
QByteArray fileState(const QString& path)
{
    struct stat info { };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return QByteArray();
    }
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec) < 2) {
        return QByteArray();
    }
    const qint64 fields[]
        = { qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
              qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec) };
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields);
}

} // namespace

void IncludeReader::include(
    const SshReading::Source& source, const QStringList& patterns, int line, int site, const Reading& reading)
{
    bool goesOn = true;
    for (QString pattern : patterns) {
        if (pattern.startsWith(u'~')) {
            pattern = Utils::homeDir() + pattern.mid(1);
        } else if (!pattern.startsWith(u'/')) {
            pattern = Utils::homeDir() + QStringLiteral("/.ssh/") + pattern;
        }
        std::optional<QByteArray> named;
        const Globbed found = source.glob ? Globbed { source.glob(pattern), {} } : globbed(pattern, named);
        if (found.tooMany) {
            m_unread.push_back({ pattern,
                translated("the pattern reaches more than %L1 paths, and none of its files is read")
                    .arg(GlobParser::maxMatches),
                line, site });
        }
        for (const QString& path : found.paths) {
            if (const auto known = reading.given(path)) {
                goesOn = reading.read(path, *known);
                if (const auto part = source.unread.constFind(path); part != source.unread.constEnd()) {
                    m_unread.push_back({ path, *part, line, site });
                }
                continue;
            }
            const QByteArray state = named && path == pattern ? *named : stateOf(path);
            if (const auto text = includedText(source, path, state, line, site, reading)) {
                goesOn = reading.read(path, *text);
            }
            if (!goesOn) {
                return;
            }
        }
    }
}

std::optional<QList<QStringList>> IncludeReader::includedText(const SshReading::Source& source, const QString& path,
    const QByteArray& state, int line, int site, const Reading& reading)
{
    if (!state.isEmpty()) {
        const QMutexLocker lock(&m_kept->texts.mutex);
        const auto kept = m_kept->texts.byPath.constFind(path);
        if (kept != m_kept->texts.byPath.constEnd() && kept->fileState == state) {
            return kept->pieces;
        }
    }
    QString error;
    SshReading::ReadFailure failure = SshReading::ReadFailure::unopened;
    // The reading opens no file itself: whoever gives the texts reads the others, with its rules.
    std::optional<QString> text;
    if (source.read) {
        ++m_opened;
        text = source.read(path, error, failure);
    } else {
        error = translated("no text of it was given");
    }
    if (!text) {
        if (failure == SshReading::ReadFailure::notRead) {
            m_unread.push_back({ path, error, line, site });
        } else if (failure != SshReading::ReadFailure::missing) {
            reading.refuse(line, translated("Can't open user config file %1: %2").arg(path, error));
        }
        return std::nullopt;
    }
    QList<QStringList> pieces { QStringList { *text } };
    if (!state.isEmpty()) {
        const QMutexLocker lock(&m_kept->texts.mutex);
        m_kept->texts.byPath.insert(path, { pieces, state });
    }
    return pieces;
}

QByteArray IncludeReader::stateOf(const QString& path)
{
    TakenState& taken = m_states[path];
    if (!taken.taken) {
        taken = { fileState(path), true };
        ++m_statesTaken;
    }
    return taken.state;
}

IncludeReader::Globbed IncludeReader::globbed(const QString& pattern, std::optional<QByteArray>& named)
{
    if (const auto known = m_globs.constFind(pattern); known != m_globs.constEnd()) {
        return *known;
    }
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = pattern.left(slash);
    const auto wild = [](QStringView text) {
        return std::any_of(
            text.begin(), text.end(), [](QChar c) { return c == u'*' || c == u'?' || c == u'[' || c == u'\\'; });
    };
    // A pattern without wildcards (nor escapes) reaches at most the file it names, which is looked at
    // anyway to read it: that file's state tells its paths unchanged as its folder's would. Where it is
    // missing, its folder's does.
    QByteArray state;
    if (!folder.contains(u'*') && !folder.contains(u'?') && !folder.contains(u'[')) {
        if (!folder.contains(u'\\') && !wild(QStringView(pattern).mid(slash + 1))) {
            named = stateOf(pattern);
            state = *named;
        }
        if (state.isEmpty()) {
            state = stateOf(folder);
        }
    }
    if (!state.isEmpty()) {
        const QMutexLocker lock(&m_kept->globs.mutex);
        const auto before = m_kept->globs.byPattern.constFind(pattern);
        if (before != m_kept->globs.byPattern.constEnd() && before->state == state) {
            m_globs.insert(pattern, *before);
            return *before;
        }
    }
    const GlobParser parser(pattern, Utils::homeDir() + QStringLiteral("/.ssh"), true);
    const Globbed found { parser.urls(), state, parser.tooManyMatches() };
    ++m_globbed;
    m_globs.insert(pattern, found);
    if (!state.isEmpty()) {
        const QMutexLocker lock(&m_kept->globs.mutex);
        m_kept->globs.byPattern.insert(pattern, found);
    }
    return found;
}

} // namespace ReadingDetail

std::shared_ptr<SshReading::KeptFiles> SshReading::makeKeptFiles()
{
    return std::make_shared<KeptFiles>();
}
