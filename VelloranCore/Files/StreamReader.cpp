#include "VelloranCore/Files/StreamReader.h"

#include "VelloranCore/Foundation/ShellQuote.h"
#include "VelloranCore/Foundation/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

StreamReader::NotRegularFile::NotRegularFile(const QString& path, mode_t mode)
    : std::runtime_error(
        (path + QStringLiteral(" is not a regular file but ") + StreamReader::kindOf(mode)).toStdString())
    , m_path(path)
    , m_mode(mode)
{
}

QString StreamReader::kindOf(mode_t mode)
{
    if (S_ISREG(mode)) {
        return QStringLiteral("a regular file");
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("a folder");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a FIFO");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("a device");
    }
    return QStringLiteral("a special file");
}

QString StreamReader::fixFor(const QString& path, int error)
{
    const QString shown = ShellQuote::quoted(path).value_or(path);
    switch (error) {
    case ELOOP:
        return QStringLiteral("Its symbolic links lead round in a loop and never reach a file: see where each one "
                              "points (ls -l %1), then point the link at the file or put the file itself there.")
            .arg(shown);
    case ENOTDIR:
        return QStringLiteral("A part of its path that should be a folder is a file: move that file out of the way.");
    case EACCES:
    case EPERM: {
        struct stat status { };
        if (::stat(TextCodec::encode(path).constData(), &status) != 0) {
            return QStringLiteral("A folder on its path cannot be entered: give yourself access to it (for example: "
                                  "chmod 700 on that folder).");
        }
        if (status.st_uid != ::geteuid()) {
            return QStringLiteral("It belongs to another account: make it yours (for example: sudo chown \"$USER\" "
                                  "%1), then readable by you (chmod 600 %1).")
                .arg(shown);
        }
        return QStringLiteral("Make it readable (for example: chmod 600 %1).").arg(shown);
    }
    default:
        return QStringLiteral("Fix what keeps it from being opened.");
    }
}

StreamReader::StreamReader(const QString& path, const QByteArray& delimiter, qsizetype chunkSize)
    : m_delimiter(delimiter)
    , m_chunkSize(chunkSize > 0 ? chunkSize : 4096)
{
    const QByteArray file = TextCodec::encode(path);
    struct stat status { };
    // Looked at before opening: opening a FIFO for reading waits for a writer, and opening a device
    // may do something of its own.
    if (::stat(file.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw NotRegularFile(path, status.st_mode);
    }
    // Without blocking, so that a FIFO put in place since the look cannot hang the open either.
    m_fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        throw std::system_error(errno, std::generic_category(), path.toStdString());
    }
    if (::fstat(m_fd, &status) != 0) {
        const int error = errno;
        close();
        throw std::system_error(error, std::generic_category(), path.toStdString());
    }
    if (!S_ISREG(status.st_mode)) {
        close();
        throw NotRegularFile(path, status.st_mode);
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    m_owner = status.st_uid;
    m_group = status.st_gid;
    m_mode = status.st_mode;
    m_size = status.st_size;
    m_buffer.reserve(m_chunkSize);
    m_peakBuffer = m_buffer.capacity();
}

StreamReader::~StreamReader()
{
    close();
}

void StreamReader::setLimits(qsizetype maxLineLength, qint64* budget)
{
    m_maxLineLength = maxLineLength;
    m_budget = budget;
    if (!budget) {
        return;
    }
    if (m_size > *budget) {
        m_limit = Limit::fileSize;
        m_atEof = true;
        return;
    }
    *budget -= m_size;
}

void StreamReader::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void StreamReader::rewind()
{
    if (m_fd >= 0) {
        ::lseek(m_fd, 0, SEEK_SET);
    }
    m_buffer.clear();
    m_bytesRead = 0;
    m_start = 0;
    m_searched = 0;
    m_atEof = m_limit == Limit::fileSize;
    m_readError = 0;
    // A file found too large when it was opened stays unread.
    m_limit = m_limit == Limit::fileSize ? m_limit : Limit::none;
    m_lineNumber = 0;
}

bool StreamReader::fill()
{
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        // Drop consumed bytes only when they are at least half the buffer, so each byte moves O(1) times.
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    const qsizetype old = m_buffer.size();
    if (m_buffer.capacity() < old + m_chunkSize) {
        // Doubling keeps a long line's growth linear; room past what the file holds is never needed
        // while it keeps its size.
        const qint64 left = std::max<qint64>(m_size - m_bytesRead, 0);
        m_buffer.reserve(std::max(
            old + m_chunkSize, qsizetype(std::min<qint64>(2 * (old + m_chunkSize), old + left + m_chunkSize))));
        m_peakBuffer = std::max(m_peakBuffer, m_buffer.capacity());
    }
    m_buffer.resize(old + m_chunkSize);
    for (;;) {
        const ssize_t got = m_fd >= 0 ? ::read(m_fd, m_buffer.data() + old, size_t(m_chunkSize)) : 0;
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            m_readError = errno;
        }
        m_buffer.resize(old + std::max<qsizetype>(got, 0));
        m_bytesRead += std::max<qsizetype>(got, 0);
        // Bytes past the size the file was opened with: it grows while it is read.
        if (const qint64 grown = m_bytesRead - m_size; m_budget && grown > m_grown) {
            *m_budget -= grown - m_grown;
            m_grown = grown;
            if (*m_budget < 0) {
                m_limit = Limit::totalSize;
                return false;
            }
        }
        return got > 0;
    }
}

bool StreamReader::lineTooLong(qsizetype length)
{
    if (m_maxLineLength < 0 || length <= m_maxLineLength) {
        return false;
    }
    m_limit = Limit::lineLength;
    m_atEof = true;
    return true;
}

std::optional<QByteArrayView> StreamReader::nextLineView()
{
    if (m_atEof) {
        return std::nullopt;
    }
    for (;;) {
        const qsizetype found = m_buffer.indexOf(m_delimiter, m_start + m_searched);
        if (found >= 0) {
            if (lineTooLong(found - m_start)) {
                return std::nullopt;
            }
            const QByteArrayView line(m_buffer.constData() + m_start, found - m_start);
            m_start = found + m_delimiter.size();
            m_searched = 0;
            ++m_lineNumber;
            return line;
        }
        // A delimiter may begin in the last few bytes and end in the next chunk.
        m_searched = std::max<qsizetype>(0, m_buffer.size() - m_start - m_delimiter.size() + 1);
        if (lineTooLong(m_searched)) {
            return std::nullopt;
        }
        if (!fill()) {
            m_atEof = true;
            // After a failed read or at a bound the bytes left are no whole line: none is made of them.
            if (m_start >= m_buffer.size() || m_readError != 0 || m_limit != Limit::none
                || lineTooLong(m_buffer.size() - m_start)) {
                return std::nullopt;
            }
            const QByteArrayView line(m_buffer.constData() + m_start, m_buffer.size() - m_start);
            m_start = m_buffer.size();
            ++m_lineNumber;
            return line;
        }
    }
}

void StreamReader::releaseLongLine(qsizetype length)
{
    // A line of megabytes leaves a buffer as large, which would otherwise stay until the next read while
    // the line's text is worked on: the bytes after it are kept in one of their own size.
    constexpr qsizetype longLine = qsizetype(1) << 20;
    if (length < longLine) {
        return;
    }
    m_buffer.remove(0, m_start);
    m_start = 0;
    m_buffer.squeeze();
}

std::optional<QByteArray> StreamReader::nextLineBytes()
{
    const auto line = nextLineView();
    if (!line) {
        return std::nullopt;
    }
    QByteArray bytes = line->toByteArray();
    releaseLongLine(bytes.size());
    return bytes;
}

std::optional<QString> StreamReader::nextLine()
{
    const auto line = nextLineView();
    if (!line) {
        return std::nullopt;
    }
    QString text = TextCodec::decode(*line, &m_invalidText);
    releaseLongLine(line->size());
    return text;
}

bool StreamReader::appendNextLine(QString& text)
{
    const auto line = nextLineView();
    if (!line) {
        return false;
    }
    TextCodec::appendDecoded(text, *line, &m_invalidText);
    releaseLongLine(line->size());
    return true;
}
