#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <sys/types.h>

// Reads a file line by line in chunks, without loading it whole. Lines are cut at a delimiter byte
// sequence and decoded with `TextCodec`, so bytes that are not valid UTF-8 are kept (and noted)
// instead of ending the file. A search for the delimiter resumes where the previous one stopped, so
// a single line of many megabytes is read in linear time. Only regular files are read: a FIFO, a
// device or a socket could block the reader or feed it without end.
class StreamReader {
public:
    // Thrown by the constructor for a path that is no regular file once links are followed.
    class NotRegularFile : public std::runtime_error {
    public:
        NotRegularFile(const QString& path, mode_t mode);
        const QString& path() const { return m_path; }
        // What the file is instead ("a FIFO", "a device", …).
        QString kind() const { return StreamReader::kindOf(m_mode); }

    private:
        QString m_path;
        mode_t m_mode;
    };

    // Why reading stopped early at one of the bounds of `setLimits`: a line too long, a file larger than
    // what was left of the budget when it was opened (nothing of it is read), or a file that grew past
    // that while it was read.
    enum class Limit { none, lineLength, fileSize, totalSize };

    // Opens the file for reading; throws std::system_error with the errno of the failure, or
    // NotRegularFile.
    explicit StreamReader(const QString& path, const QByteArray& delimiter = "\n", qsizetype chunkSize = 4096);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Bounds that keep a runaway file from taking all memory: reading ends (as at a read error) at a
    // line longer than `maxLineLength` bytes, or once the bytes read take `budget` (shared by several
    // readers, decreased by each) below zero. The file's size as it was opened is taken from the budget
    // at once: a file larger than what is left is not read at all. `budget` may be none.
    void setLimits(qsizetype maxLineLength, qint64* budget);

    // The next line without its delimiter; none at the end of the file, after a read error or at a bound.
    std::optional<QString> nextLine();
    std::optional<QByteArray> nextLineBytes();
    // Appends the next line, decoded, to `text` without its delimiter; false at the end, after a read
    // error or at a bound.
    bool appendNextLine(QString& text);
    void rewind();
    void close();

    // The errno of a failed read (0 when none): the file was not read to its end.
    int readError() const { return m_readError; }
    // The bound that ended reading, if any: the file was not read to its end.
    Limit limitReached() const { return m_limit; }
    // True when the last line returned held bytes that are not valid UTF-8.
    bool lastLineInvalid() const { return m_invalidText; }
    // Number of lines returned so far.
    qsizetype lineNumber() const { return m_lineNumber; }
    // The size of the file when it was opened, and the bytes read of it so far.
    qint64 size() const { return m_size; }
    qint64 bytesRead() const { return m_bytesRead; }
    // The most memory the reader's buffer took at once: about a chunk, or the longest line and a chunk.
    qsizetype peakBuffer() const { return m_peakBuffer; }
    // The memory the reader's buffer takes now.
    qsizetype bufferHeld() const { return m_buffer.capacity(); }
    // Owner, group and mode of the file that was opened.
    uid_t ownerId() const { return m_owner; }
    gid_t groupId() const { return m_group; }
    mode_t mode() const { return m_mode; }

    // "a folder", "a FIFO", "a socket", "a device", "a regular file" for the file type bits of `mode`.
    static QString kindOf(mode_t mode);
    // What the user can do so that the file at `path` can be opened, for the errno an opening failed
    // with: for a loop of symbolic links it names the loop, for a refusal it tells the file's own
    // permissions (its owner's, or another account's) from a folder on its path that cannot be entered.
    static QString fixFor(const QString& path, int error);

private:
    // The next line as a view into the buffer, valid until the next read.
    std::optional<QByteArrayView> nextLineView();
    bool fill();
    bool lineTooLong(qsizetype length);
    // Lets the buffer go after a line of `length` bytes that took much of it.
    void releaseLongLine(qsizetype length);

    int m_fd = -1;
    QByteArray m_delimiter;
    qsizetype m_chunkSize;
    QByteArray m_buffer;
    qsizetype m_start = 0; // first byte not yet returned
    qsizetype m_searched = 0; // bytes from m_start known not to begin a delimiter
    bool m_atEof = false;
    int m_readError = 0;
    Limit m_limit = Limit::none;
    qsizetype m_maxLineLength = -1;
    qint64* m_budget = nullptr;
    qint64 m_size = 0;
    qint64 m_bytesRead = 0;
    // The bytes read past the size taken from the budget, already taken from it too.
    qint64 m_grown = 0;
    qsizetype m_peakBuffer = 0;
    bool m_invalidText = false;
    qsizetype m_lineNumber = 0;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    mode_t m_mode = 0;
};
