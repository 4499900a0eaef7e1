#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// Writes several files so that each one ends up either wholly old or wholly new. Every file is first
// written to a temporary file in its own folder, flushed to disk and given its mode; only when all
// temporaries are complete are they renamed over their targets. A failure before the renames removes
// every temporary and leaves all targets untouched. Symbolic links are followed: the link stays and
// its target gets the new contents. A replaced file keeps its owner where this process may set it.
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

    // Writes all files; throws `Error` naming the file that failed ("Cannot write <path>: …").
    void commit();

    // The real path a write to `path` reaches: symbolic links resolved, also a link whose target
    // does not exist yet (then the target's path).
    static QString resolvedPath(const QString& path);

    // Test hook: called with each target path before its temporary is written; when it returns
    // true the write of that file fails as if the disk were full.
    static void setFailureInjection(std::function<bool(const QString& path)> hook);

private:
    struct File {
        QString target;
        QByteArray contents;
        std::optional<unsigned> mode;
        QString temporary;
    };
    void writeTemporary(File& file);
    void removeTemporaries();

    std::vector<File> m_files;
};
