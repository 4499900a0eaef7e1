/*
 * Keeps the installed clipboard behind a mutex and turns a text into clipboard formats for it.
 * When no clipboard is installed, put() drops the copy and logs an error.
 */
#include "VelloranCore/Foundation/Clipboard.h"

#include "VelloranCore/Foundation/Logger.h"

#include <mutex>

namespace {
std::mutex clipboardMutex;
std::shared_ptr<Clipboard> installed;
} // namespace

Clipboard::~Clipboard() = default;

std::shared_ptr<Clipboard> Clipboard::current()
{
    std::lock_guard lock(clipboardMutex);
    return installed;
}

void Clipboard::setCurrent(std::shared_ptr<Clipboard> clipboard)
{
    std::lock_guard lock(clipboardMutex);
    installed = std::move(clipboard);
}

QList<Clipboard::Format> Clipboard::formats(const QString& text, bool conceal)
{
    // The UTF-8 text is always the first format; the concealed hint, when asked for, follows it as
    // a second format.
    QList<Format> result { { QString::fromLatin1(textFormat), text.toUtf8() } };
    if (conceal) {
        result.append({ QString::fromLatin1(concealedHintFormat), QByteArray(concealedHintValue) });
    }
    return result;
}

void Clipboard::put(const QString& text, bool conceal)
{
    // current() hands back a shared_ptr copy, so the clipboard stays alive through setContents
    // even if setCurrent replaces it meanwhile.
    if (const std::shared_ptr<Clipboard> clipboard = current()) {
        clipboard->setContents(formats(text, conceal));
        return;
    }
    Logger::core(QStringLiteral("Clipboard")).error(QStringLiteral("No clipboard available: nothing was copied"));
}
