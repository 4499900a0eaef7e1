#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A shell's start-up file (~/.bashrc, ~/.zshrc, ~/.config/fish/config.fish) into which one line is
// added and from which it is removed again.
//
// Only that line changes: every other byte (comments, blank lines, CR LF line ends, a missing final
// line feed) is kept, and adding then removing gives back the original bytes. The file is replaced
// atomically, keeps its mode, and a symbolic link is written through to its target. A file that does
// not exist is never created.
class ShellStartupFile final {
public:
    explicit ShellStartupFile(QString path);

    const QString& path() const { return m_path; }

    // Appends line unless it is already there; `added` tells whether it was appended (false when the
    // file held it already). Returns false and fills error when the file cannot be read or written, or
    // when line is empty or holds a line break; the file is then left as it was.
    bool addLine(const QString& line, QString* error = nullptr, bool* added = nullptr) const;

    // Removes every line that is exactly one of the given lines (blanks after it allowed), so only
    // what addLine wrote goes: a line with other text before or after it stays. Returns false and
    // fills error when the file cannot be read or written.
    bool removeLines(const QStringList& lines, QString* error = nullptr) const;

    // The same two edits on the bytes of a file.
    static QByteArray withLine(const QByteArray& content, const QByteArray& line);
    static QByteArray withoutLines(const QByteArray& content, const QList<QByteArray>& lines);

private:
    bool read(QByteArray& content, QString* error) const;
    // Replaces the file's content atomically; the file keeps its mode, a link stays a link.
    bool replace(const QByteArray& content, QString* error) const;

    QString m_path;
};
