#include "VelloranCore/Files/DiskState.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <memory>

DiskState DiskState::of(const QString& path)
{
    DiskState state;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        state.exists = info.exists();
        return state;
    }
    state.exists = true;
    state.size = info.size();
    state.modified = info.lastModified();
    // The digest catches a rewrite within the clock's resolution that kept the size. OpenSSL's SHA-256
    // uses the processor's instructions for it: a save checks a large config several times.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return state;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return state;
    }
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(block.data(), block.size());
        if (count < 0) {
            return state;
        }
        if (count == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), block.constData(), static_cast<size_t>(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) == 1) {
        state.digest = QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
    }
    return state;
}
