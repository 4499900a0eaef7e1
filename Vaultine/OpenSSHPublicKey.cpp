#include "OpenSSHPublicKey.h"

#include "Vaultine/OpenSSHData.h"
#include "Vaultine/OpenSSHDataReader.h"
#include "Vaultine/VaultineError.h"

#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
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
    if (ascii.size() != text.size() || ascii.size() % 4 != 0) {
        return std::nullopt;
    }
    qsizetype padding = 0;
    if (ascii.endsWith("==")) {
        padding = 2;
    } else if (ascii.endsWith('=')) {
        padding = 1;
    }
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
    return text.mid(begin, end - begin);
}

QString readTextFile(const QString& path)
{
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    }
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), name.toStdString());
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, count);
    }
    ::close(fd);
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
    if (typeName == QLatin1String("ssh-rsa")) {
        reader.nextData(); // public exponent
        const QByteArray modulus = reader.nextData();
        if (modulus.isEmpty()) {
            throw VaultineError::invalidPublicKeyData();
        }
        m_type = KeyType::rsa(8 * static_cast<int>(modulus.size() - 1));
    } else {
        m_type = KeyType::fromSshCurveType(typeName);
    }
    if (comment) {
        m_comment = trimLineBreaks(*comment);
    }
    m_openSSHKeyData = *blob;
}

OpenSSHPublicKey::OpenSSHPublicKey(const QUrl& contentsOf)
{
    const QString text = readTextFile(contentsOf.toLocalFile());
    QStringList parts;
    std::optional<QString> rest;
    qsizetype position = 0;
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
        if (parts.size() == 2 && position < text.size()) {
            rest = text.mid(position);
        }
    }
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
