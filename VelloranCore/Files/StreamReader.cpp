#include "VelloranCore/Files/StreamReader.h"

#include "VelloranCore/Files/TextCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

StreamReader::StreamReader(const QString& path, const QByteArray& delimiter, qsizetype chunkSize)
    : m_delimiter(delimiter)
    , m_chunkSize(chunkSize > 0 ? chunkSize : 4096)
{
    m_fd = ::open(TextCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        throw std::system_error(errno, std::generic_category(), path.toStdString());
    }
    m_buffer.reserve(m_chunkSize);
}

StreamReader::~StreamReader()
{
    close();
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
    m_start = 0;
    m_searched = 0;
    m_atEof = false;
    m_readError = 0;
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
        m_buffer.reserve(2 * (old + m_chunkSize));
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
        return got > 0;
    }
}

std::optional<QByteArrayView> StreamReader::nextLineView()
{
    if (m_atEof) {
        return std::nullopt;
    }
    for (;;) {
        const qsizetype found = m_buffer.indexOf(m_delimiter, m_start + m_searched);
        if (found >= 0) {
            const QByteArrayView line(m_buffer.constData() + m_start, found - m_start);
            m_start = found + m_delimiter.size();
            m_searched = 0;
            ++m_lineNumber;
            return line;
        }
        // A delimiter may begin in the last few bytes and end in the next chunk.
        m_searched = std::max<qsizetype>(0, m_buffer.size() - m_start - m_delimiter.size() + 1);
        if (!fill()) {
            m_atEof = true;
            if (m_start >= m_buffer.size()) {
                return std::nullopt;
            }
            const QByteArrayView line(m_buffer.constData() + m_start, m_buffer.size() - m_start);
            m_start = m_buffer.size();
            ++m_lineNumber;
            return line;
        }
    }
}

std::optional<QByteArray> StreamReader::nextLineBytes()
{
    const auto line = nextLineView();
    return line ? std::optional(line->toByteArray()) : std::nullopt;
}

std::optional<QString> StreamReader::nextLine()
{
    const auto line = nextLineView();
    if (!line) {
        return std::nullopt;
    }
    return TextCodec::decode(*line, &m_invalidText);
}
