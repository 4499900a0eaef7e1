/*
 * Parses public keys from a file or from base64 text and builds them from a raw EC point, always
 * keeping the whole SSH blob alongside a KeyType derived from it. The file constructor reads a
 * size-limited regular file through readTextFile, splits off the base64 part and the comment and
 * hands them to the base64 constructor. That constructor decodes strictly and reads the type
 * through OpenSSHDataReader. openSSHString turns the stored type, blob and comment back into a
 * line.
 */
#include "OpenSSHPublicKey.h"

#include "Vaultine/OpenSSHData.h"
#include "Vaultine/OpenSSHDataReader.h"
#include "Vaultine/VaultineError.h"

#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard base64 with "=" padding; anything else (blanks and line breaks included) fails.
std::optional<QByteArray> decodeStrictBase64(const QString& text)
{
    const QByteArray ascii = text.toLatin1();
    // Standard padded base64 always comes in groups of four characters, so a length such as 5
    // ("AAAAA") fails here.
    if (ascii.size() != text.size() || ascii.size() % 4 != 0) {
        return std::nullopt;
    }
    qsizetype padding = 0;
    if (ascii.endsWith("==")) {
        padding = 2;
    } else if (ascii.endsWith('=')) {
        padding = 1;
    }
    // The padding is left out of the character check, so "=" is accepted only at the end: in
    // "A=A=" the '=' at position 1 is refused.
    for (qsizetype i = 0; i < ascii.size() - padding; ++i) {
        if (!isBase64Character(ascii.at(i))) {
            return std::nullopt;
        }
    }
    const auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return *result;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // LF, VT, FF, CR, NEL and the Unicode line and paragraph separators; blanks and tabs are not
    // line breaks.
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QString trimLineBreaks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLineBreak(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isLineBreak(text.at(end - 1))) {
        --end;
    }
    // Only line breaks are cut from the ends: "\r\nwork \n" gives "work ", with the blank kept.
    return text.mid(begin, end - begin);
}

// Far above any public key ssh-keygen makes (an RSA key of 16384 bits with a long comment stays below
// 4 KiB); a larger file is no key and is not read into memory.
constexpr qint64 maximumPublicKeyFileSize = 64 * 1024;

[[noreturn]] void fail(std::errc code, const QByteArray& name, const char* what)
{
    throw std::system_error(std::make_error_code(code), name.toStdString() + what);
}

[[noreturn]] void fail(int error, const QByteArray& name)
{
    throw std::system_error(error, std::generic_category(), name.toStdString());
}

// Closes the file when reading ends, also by an exception.
struct OpenFile {
    int fd;
    ~OpenFile()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

void checkKind(const struct stat& info, const QByteArray& name)
{
    if (!S_ISREG(info.st_mode)) {
        fail(std::errc::invalid_argument, name, ": not a regular file");
    }
    if (info.st_size > maximumPublicKeyFileSize) {
        fail(std::errc::file_too_large, name, ": too large for a public key");
    }
}

// Only a regular file (links followed) is read: a FIFO or a device would block the reader or never
// end. Checked before opening, so that opening cannot wait, and again on the opened file, which may
// have been replaced in between.
QString readTextFile(const QString& path)
{
    const QByteArray name = path.toLocal8Bit();
    struct stat info { };
    if (::stat(name.constData(), &info) != 0) {
        fail(errno, name);
    }
    checkKind(info, name);
    // O_NONBLOCK keeps open from waiting on a FIFO that slipped past the first check; O_CLOEXEC
    // keeps the descriptor out of programs started later.
    const OpenFile file { ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY) };
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
        fail(errno, name);
    }
    checkKind(info, name);
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, name);
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, count);
        // The file may grow while it is read.
        if (bytes.size() > maximumPublicKeyFileSize) {
            fail(std::errc::file_too_large, name, ": too large for a public key");
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw std::system_error(EILSEQ, std::generic_category(), name.toStdString());
    }
    return text;
}

} // namespace

OpenSSHPublicKey::OpenSSHPublicKey(const std::optional<QByteArray>& keyId, KeyType keyType,
    const QByteArray& rawKeyData, const std::optional<QString>& comment)
    : m_type(keyType)
    , m_comment(comment)
    , m_keyId(keyId)
{
    // For a P-256 point the blob is 4+19 ("ecdsa-sha2-nistp256") + 4+8 ("nistp256") + 4+65 (the
    // point) = 104 bytes; curveName stops the program for any non-ECDSA type.
    appendWithLength(m_openSSHKeyData, keyType.sshCurveType().toUtf8());
    appendWithLength(m_openSSHKeyData, keyType.curveName().toUtf8());
    appendWithLength(m_openSSHKeyData, rawKeyData);
}

OpenSSHPublicKey::OpenSSHPublicKey(const QString& base64Encoded, const std::optional<QString>& comment)
{
    const std::optional<QByteArray> blob = decodeStrictBase64(base64Encoded);
    if (!blob) {
        throw VaultineError::invalidPublicKeyData();
    }
    OpenSSHDataReader reader(*blob);
    const QString typeName = reader.nextString();
    // An RSA blob holds the exponent and then the modulus, and the size is read from the modulus;
    // every other name maps through fromSshCurveType, and an unrecognised one becomes unknown
    // rather than an error.
    if (typeName == QLatin1String("ssh-rsa")) {
        reader.nextData(); // public exponent
        const QByteArray modulus = reader.nextData();
        if (modulus.isEmpty()) {
            throw VaultineError::invalidPublicKeyData();
        }
        // One byte of the modulus is taken as the leading zero of its signed encoding: a field of
        // 257 bytes gives rsa(2048).
        m_type = KeyType::rsa(8 * static_cast<int>(modulus.size() - 1));
    } else {
        m_type = KeyType::fromSshCurveType(typeName);
    }
    if (comment) {
        m_comment = trimLineBreaks(*comment);
    }
    // The whole decoded blob is kept, including any bytes after the fields read above; keyId stays
    // empty.
    m_openSSHKeyData = *blob;
}

OpenSSHPublicKey::OpenSSHPublicKey(const QUrl& contentsOf)
{
    const QString text = readTextFile(contentsOf.toLocalFile());
    QStringList parts;
    std::optional<QString> rest;
    qsizetype position = 0;
    // Takes at most two blank-separated parts: for "ecdsa-sha2-nistp256 AAAA my laptop" the parts
    // are the type and "AAAA", and rest is "my laptop"; only ' ' separates, so a tab stays inside
    // a part.
    while (parts.size() < 2) {
        while (position < text.size() && text.at(position) == QLatin1Char(' ')) {
            ++position;
        }
        if (position >= text.size()) {
            break;
        }
        const qsizetype blank = text.indexOf(QLatin1Char(' '), position);
        if (blank < 0) {
            parts.append(text.mid(position));
            position = text.size();
            break;
        }
        parts.append(text.mid(position, blank - position));
        position = blank + 1;
        // rest is set only when text follows the second part's blank, so "type AAAA " leaves the
        // comment as nullopt.
        if (parts.size() == 2 && position < text.size()) {
            rest = text.mid(position);
        }
    }
    // The first part is only counted: the type is taken from the blob, and trimmed() removes a
    // final line break from the second part, as in "type AAAA\n".
    if (parts.size() < 2) {
        throw VaultineError::invalidPublicKey(contentsOf);
    }
    *this = OpenSSHPublicKey(parts.at(1).trimmed(), rest);
}

QString OpenSSHPublicKey::base64EncodedKey() const
{
    return QString::fromLatin1(m_openSSHKeyData.toBase64());
}

QString OpenSSHPublicKey::openSSHString() const
{
    QString text = m_type.sshCurveType() + QLatin1Char(' ') + base64EncodedKey();
    if (m_comment) {
        text += QLatin1Char(' ') + *m_comment;
    }
    return text;
}
