/*
 * Makes the text and picture fingerprints of a key blob. digest hashes the blob with MD5 or
 * SHA-256, and fingerprint either encodes that digest as text or hands it to randomArt, which
 * walks a 17 by 9 counter field and draws it with a border.
 */
#include "FingerprintHashFunction.h"

#include "Vaultine/OpenSSHPublicKey.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <array>

namespace {

constexpr int fieldWidth = 17;
constexpr int fieldHeight = 9;
// Counter value -> symbol; the last two mark the walk's start and end.
constexpr char symbols[] = " .o+=*BOX@%&#/^SE";
// 17 symbols: counters 0 to 14 are plain, 15 marks the start and 16 the end.
constexpr int symbolCount = sizeof symbols - 1;
constexpr int startMark = symbolCount - 2;
constexpr int endMark = symbolCount - 1;
// A walk never raises a counter past the last plain symbol.
constexpr int maxCount = symbolCount - 3;

QByteArray digest(const QByteArray& blob, FingerprintHashFunction function)
{
    // Every value other than md5 is hashed with SHA-256.
    return QCryptographicHash::hash(
        blob, function == FingerprintHashFunction::md5 ? QCryptographicHash::Md5 : QCryptographicHash::Sha256);
}

// The drunken-bishop walk of OpenSSH's sshkey_fingerprint_randomart().
QString randomArt(const QByteArray& digest)
{
    std::array<std::array<int, fieldHeight>, fieldWidth> field {};
    int x = fieldWidth / 2;
    int y = fieldHeight / 2;
    for (char c : digest) {
        // Each byte gives four moves, two bits each, with the low bits first. Bit 0 moves x right
        // when set, and bit 1 moves y down. For 0x01 from (8,4), the moves reach (9,3), (8,2),
        // (7,1) and (6,0).
        unsigned input = static_cast<unsigned char>(c);
        for (int step = 0; step < 4; ++step) {
            x += (input & 0x1) ? 1 : -1;
            y += (input & 0x2) ? 1 : -1;
            // A move into a wall leaves that coordinate at the wall, so the walk stays inside the
            // field.
            x = std::clamp(x, 0, fieldWidth - 1);
            y = std::clamp(y, 0, fieldHeight - 1);
            if (field[x][y] < maxCount) {
                ++field[x][y];
            }
            input >>= 2;
        }
    }
    field[fieldWidth / 2][fieldHeight / 2] = startMark;
    // Set after the start mark, so a walk ending in the centre shows only the end mark.
    field[x][y] = endMark;

    const QString border = QLatin1Char('+') + QString(fieldWidth, QLatin1Char('-')) + QLatin1Char('+');
    QString text = border + QLatin1Char('\n');
    for (int row = 0; row < fieldHeight; ++row) {
        text += QLatin1Char('|');
        for (int column = 0; column < fieldWidth; ++column) {
            text += QLatin1Char(symbols[field[column][row]]);
        }
        text += QStringLiteral("|\n");
    }
    return text + border;
}

} // namespace

QString title(FingerprintHashFunction function)
{
    return function == FingerprintHashFunction::md5 ? QStringLiteral("MD5") : QStringLiteral("SHA256");
}

QString fingerprint(const QByteArray& keyBlob, FingerprintHashFunction function, bool visual)
{
    const QByteArray hash = digest(keyBlob, function);
    if (visual) {
        return randomArt(hash);
    }
    if (function == FingerprintHashFunction::sha256) {
        return QString::fromLatin1(hash.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
    }
    // ':' between the lower-case hex pairs, so 16 bytes give 47 characters.
    return QString::fromLatin1(hash.toHex(':'));
}

QString fingerprint(const OpenSSHPublicKey& key, FingerprintHashFunction function, bool visual)
{
    return fingerprint(key.openSSHKeyData(), function, visual);
}
