#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a file line by line in chunks, without loading it whole. Lines are cut at a delimiter byte
// sequence and decoded with `TextCodec`, so bytes that are not valid UTF-8 are kept (and noted)
// instead of ending the file. A search for the delimiter resumes where the previous one stopped, so
// a single line of many megabytes is read in linear time.
class StreamReader {
public:
    // Opens the file for reading; throws std::system_error with the errno of the failure.
    explicit StreamReader(const QString& path, const QByteArray& delimiter = "\n", qsizetype chunkSize = 4096);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // The next line without its delimiter; none at the end of the file or after a read error.
    std::optional<QString> nextLine();
    std::optional<QByteArray> nextLineBytes();
    void rewind();
    void close();

    // The errno of a failed read (0 when none): the file was not read to its end.
    int readError() const { return m_readError; }
    // True when the last line returned held bytes that are not valid UTF-8.
    bool lastLineInvalid() const { return m_invalidText; }
    // Number of lines returned so far.
    qsizetype lineNumber() const { return m_lineNumber; }

private:
    // The next line as a view into the buffer, valid until the next read.
    std::optional<QByteArrayView> nextLineView();
    bool fill();

    int m_fd = -1;
    QByteArray m_delimiter;
    qsizetype m_chunkSize;
    QByteArray m_buffer;
    qsizetype m_start = 0; // first byte not yet returned
    qsizetype m_searched = 0; // bytes from m_start known not to begin a delimiter
    bool m_atEof = false;
    int m_readError = 0;
    bool m_invalidText = false;
    qsizetype m_lineNumber = 0;
};
