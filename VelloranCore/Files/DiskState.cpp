#include "VelloranCore/Files/DiskState.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <memory>

namespace {

// SHA-256 of what `feed` hands over block by block; OpenSSL's uses the processor's instructions for
// it. Empty when the hash cannot be made or `feed` fails.
template <class Feed> QByteArray sha256(Feed&& feed)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return {};
    }
    if (!feed([&](const char* data, qint64 count) {
            EVP_DigestUpdate(context.get(), data, static_cast<size_t>(count));
        })) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

// Existence, size and modification time; `regular` tells whether the path names a regular file.
DiskState statOf(const QString& path, bool& regular)
{
    DiskState state;
    const QFileInfo info(path);
    state.exists = info.exists();
    regular = state.exists && info.isFile();
    if (regular) {
        state.size = info.size();
        state.modified = info.lastModified();
    }
    return state;
}

} // namespace

DiskState DiskState::of(const QString& path)
{
    bool regular = false;
    DiskState state = statOf(path, regular);
    if (!regular) {
        return state;
    }
    // The digest catches a rewrite within the clock's resolution that kept the size.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return state;
    }
    state.digest = sha256([&file](const auto& update) {
        QByteArray block(1 << 16, Qt::Uninitialized);
        for (;;) {
            const qint64 count = file.read(block.data(), block.size());
            if (count <= 0) {
                return count == 0;
            }
            update(block.constData(), count);
        }
    });
    return state;
}

DiskState DiskState::written(const QString& path, const QByteArray& contents)
{
    bool regular = false;
    DiskState state = statOf(path, regular);
    if (regular) {
        state.digest = sha256([&contents](const auto& update) {
            update(contents.constData(), contents.size());
            return true;
        });
    }
    return state;
}

bool DiskState::isCurrent(const QString& path) const
{
    bool regular = false;
    const DiskState now = statOf(path, regular);
    if (now.exists != exists || now.size != size || now.modified != modified) {
        return false;
    }
    return !regular || of(path).digest == digest;
}
