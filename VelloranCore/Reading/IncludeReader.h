#pragma once

#include "VelloranCore/Reading/SshReading.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ReadingDetail {

// The files a reading's Include lines reach: the paths each pattern reaches on disk, the texts of the
// files the source does not hold, and the files left unread, in reading order.
//
// What readings share: the paths of the patterns (`GlobCache`) and the texts of the files (`KeptTexts`),
// in SshReading::KeptFiles, which a reading is given by its source or takes from the one it is made
// after; each cache is guarded by its own mutex, as readings made on two threads at once fill them. The
// rest (the paths this reading looked up, the states of the files and folders it looked at, the files it
// left unread, its counts) is this reading's alone, filled while it is made and only read after, without
// a lock.
class IncludeReader {
public:
    // What the reading does with the files an Include line reaches: `given` gives the source's pieces of
    // one (none where the source holds no text of it); `read` reads one, and gives false once the reading
    // stopped (past its bound of lines); `refuse` refuses the Include line.
    struct Reading {
        std::function<std::optional<QList<QStringList>>(const QString& path)> given;
        std::function<bool(const QString& path, const QList<QStringList>& pieces)> read;
        std::function<void(int line, const QString& reason)> refuse;
    };
    // A file left unread, with the Include line that reaches it and the section that line stands in.
    struct Unread {
        QString file;
        QString reason;
        int line = 0;
        int site = -1;
    };

    // Keeps what it reads in `kept`, which other readings share.
    void keepIn(std::shared_ptr<SshReading::KeptFiles> kept) { m_kept = std::move(kept); }
    const std::shared_ptr<SshReading::KeptFiles>& kept() const { return m_kept; }
    // Reads the files the Include line `line` (standing in section `site`) reaches through `patterns`, in
    // ssh's order: each pattern's paths, sorted, each file given by the source or read with `source.read`.
    void include(
        const SshReading::Source& source, const QStringList& patterns, int line, int site, const Reading& reading);
    const std::vector<Unread>& unread() const { return m_unread; }
    // How many patterns this reading looked up on disk, how many files it had read (`Source::read`), and
    // how many files and folders it took the state of.
    int globbed() const { return m_globbed; }
    int opened() const { return m_opened; }
    int statesTaken() const { return m_statesTaken; }
    // Lets go of what only the making of the reading needs: the states it took.
    void finish() { m_states = {}; }

    // The paths an Include pattern reaches on disk. Each pattern's are kept with the state of the folder
    // its wildcards stand in (where they stand in the last part of the path only), or of the file a
    // pattern without wildcards names, in a cache readings share (KeptFiles): an earlier one is taken back
    // on Undo, and the next reading made after it must still find the paths a later reading globbed. They
    // are taken while that folder or file is as it was.
    struct Globbed {
        QStringList paths;
        QByteArray state;
        // The pattern reaches more paths than are looked at: `paths` is empty.
        bool tooMany = false;
    };
    struct GlobCache {
        QMutex mutex;
        QHash<QString, Globbed> byPattern;
    };
    // The text of a file an Include reaches that the source does not hold, read with `source.read` and
    // kept by path with the state of the file (as a folder's above) in a cache readings share (KeptFiles):
    // handed on as the same string while the file is as it was, it is neither opened nor parsed again.
    struct KeptText {
        QList<QStringList> pieces;
        QByteArray fileState;
    };
    struct KeptTexts {
        QMutex mutex;
        QHash<QString, KeptText> byPath;
    };

private:
    // The state of the file or folder at `path`, taken once in a reading: a folder many patterns stand
    // in, or a file several Include lines reach, is looked at once.
    QByteArray stateOf(const QString& path);
    // The paths of `pattern` and, where it has no wildcards, in `named` the state of the file it names
    // (none where this reading looked the pattern up before).
    Globbed globbed(const QString& pattern, std::optional<QByteArray>& named);
    // The file's text, none where ssh could not open it (refused unless it is missing) or it was not read
    // (past a bound of the reader: noted unread with the Include line's section `site`). `state` is the
    // file's, taken before it is read: a change while it is read then shows in the next reading.
    std::optional<QList<QStringList>> includedText(const SshReading::Source& source, const QString& path,
        const QByteArray& state, int line, int site, const Reading& reading);

    // The paths of the patterns this reading looked up, or took from the cache.
    QHash<QString, Globbed> m_globs;
    // The states this reading took while it is made, by path (an empty state is one that tells nothing).
    struct TakenState {
        QByteArray state;
        bool taken = false;
    };
    QHash<QString, TakenState> m_states;
    std::shared_ptr<SshReading::KeptFiles> m_kept = SshReading::makeKeptFiles();
    std::vector<Unread> m_unread;
    int m_globbed = 0;
    int m_opened = 0;
    int m_statesTaken = 0;
};

} // namespace ReadingDetail

struct SshReading::KeptFiles {
    ReadingDetail::IncludeReader::GlobCache globs;
    ReadingDetail::IncludeReader::KeptTexts texts;
};
