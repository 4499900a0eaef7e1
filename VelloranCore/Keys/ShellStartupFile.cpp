#include "ShellStartupFile.h"

#include "VelloranCore/Files/AtomicFileSet.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QFile>

#include <algorithm>

namespace {

struct Line {
    QByteArray text; // without its line end
    QByteArray end; // "\n", "\r\n" or empty for a last line without one
};

QList<Line> split(const QByteArray& content)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype feed = content.indexOf('\n', start);
        if (feed < 0) {
            lines.append({ content.mid(start), {} });
            break;
        }
        qsizetype textEnd = feed;
        if (textEnd > start && content.at(textEnd - 1) == '\r') {
            --textEnd;
        }
        lines.append({ content.mid(start, textEnd - start), content.mid(textEnd, feed + 1 - textEnd) });
        start = feed + 1;
    }
    return lines;
}

// The file's own line end: CR LF when its first line ends so.
QByteArray lineEnd(const QList<Line>& lines)
{
    for (const Line& line : lines) {
        if (!line.end.isEmpty()) {
            return line.end;
        }
    }
    return "\n";
}

// A line written by addLine: exactly the text, blanks after it allowed (an editor may add them).
bool isAnyOf(const QByteArray& text, const QList<QByteArray>& lines)
{
    QByteArray trimmed = text;
    while (trimmed.endsWith(' ') || trimmed.endsWith('\t')) {
        trimmed.chop(1);
    }
    return std::any_of(
        lines.begin(), lines.end(), [&](const QByteArray& line) { return !line.isEmpty() && trimmed == line; });
}

} // namespace

ShellStartupFile::ShellStartupFile(QString path)
    : m_path(std::move(path))
{
}

QByteArray ShellStartupFile::withLine(const QByteArray& content, const QByteArray& line)
{
    const QList<Line> lines = split(content);
    for (const Line& existing : lines) {
        if (isAnyOf(existing.text, { line })) {
            return content;
        }
    }
    const QByteArray end = lineEnd(lines);
    if (content.isEmpty() || content.endsWith('\n')) {
        return content + line + end;
    }
    // The file ends without a line end: keep it that way, so removing the line restores it exactly.
    return content + end + line;
}

QByteArray ShellStartupFile::withoutLines(const QByteArray& content, const QList<QByteArray>& lines)
{
    QByteArray result;
    bool droppedUnterminatedLast = false;
    for (const Line& line : split(content)) {
        if (isAnyOf(line.text, lines)) {
            droppedUnterminatedLast = line.end.isEmpty();
            continue;
        }
        result += line.text + line.end;
    }
    if (droppedUnterminatedLast) {
        // The removed line was the last and had no line end: the one before it was added with it.
        if (result.endsWith("\r\n")) {
            result.chop(2);
        } else if (result.endsWith('\n')) {
            result.chop(1);
        }
    }
    return result;
}

bool ShellStartupFile::read(QByteArray& content, QString* error) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString());
        }
        return false;
    }
    content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) {
            *error = QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString());
        }
        return false;
    }
    return true;
}

bool ShellStartupFile::replace(const QByteArray& content, QString* error) const
{
    try {
        AtomicFileSet files;
        files.add(m_path, content, std::nullopt);
        files.commit();
        return true;
    } catch (const AtomicFileSet::Error& failure) {
        if (error) {
            *error = failure.message();
        }
        return false;
    }
}

bool ShellStartupFile::addLine(const QString& line, QString* error, bool* added) const
{
    if (added) {
        *added = false;
    }
    // One line, found and removed again as a whole: a line break would leave a piece behind.
    if (line.isEmpty() || Utils::hasLineBreakOrNul(line)) {
        if (error) {
            *error = QStringLiteral("The line for %1 holds a line break; nothing was written.").arg(m_path);
        }
        return false;
    }
    QByteArray content;
    if (!read(content, error)) {
        return false;
    }
    const QByteArray changed = withLine(content, line.toUtf8());
    if (changed == content) {
        return true;
    }
    if (!replace(changed, error)) {
        return false;
    }
    if (added) {
        *added = true;
    }
    return true;
}

bool ShellStartupFile::removeLines(const QStringList& lines, QString* error) const
{
    QByteArray content;
    if (!read(content, error)) {
        return false;
    }
    QList<QByteArray> encoded;
    for (const QString& line : lines) {
        encoded.append(line.toUtf8());
    }
    const QByteArray changed = withoutLines(content, encoded);
    if (changed == content) {
        return true;
    }
    return replace(changed, error);
}
