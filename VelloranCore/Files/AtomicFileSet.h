#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

// Writes several files so that either all of them get their new contents or none does. Every file is
// first written to a temporary file in its own folder, flushed to disk and given its mode; only when
// all temporaries are complete are they renamed over their targets. Before a target is replaced its
// old file is kept reachable under a hidden name in the same folder (a hard link, or the file itself
// renamed aside where the file system refuses the link). When a rename fails, every file already
// replaced gets its old file back and every file the set created is removed; only then is the failure
// reported. Nothing of the set stays behind: the kept old files are removed once all renames are done,
// or put back after a failure. Symbolic links are followed: the link stays and its target gets the new
// contents; a link is never replaced. A replaced file keeps its owner where this process may set it.
class AtomicFileSet {
public:
    class Error : public std::runtime_error {
    public:
        Error(const QString& path, const QString& message);
        const QString& path() const { return m_path; }
        QString message() const { return QString::fromStdString(what()); }

    private:
        QString m_path;
    };

    // `mode`: the permissions to give the file; nothing keeps the mode of an existing file and gives
    // a new one 0600.
    void add(const QString& path, const QByteArray& contents, std::optional<unsigned> mode);
    // The real paths the set writes (`Utils::resolvedPath`), in the order they were added, and the
    // contents each gets.
    QStringList targets() const;
    QList<QByteArray> contents() const;

    // Writes all files; throws `Error` naming the file that failed ("Cannot write <path>: …"), after
    // every file of the set is back as it was (the message names any file that could not be put back
    // and where its old contents are kept).
    void commit();

private:
    struct File {
        QString target;
        QByteArray contents;
        std::optional<unsigned> mode;
        QString temporary;
        // The old file while the set runs: a second name of it, or the file itself moved aside.
        QString kept;
        bool keptAside = false;
        bool replaced = false;
    };
    void writeTemporary(File& file);
    void removeTemporaries();
    static void keepOld(File& file);
    void replace(File& file);
    QStringList rollBack();
    void syncFolders() const;

    std::vector<File> m_files;
};
