#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

// The system clipboard as the core sees it. The core has no display; the application installs an
// implementation that writes to its QClipboard. Without one, copies are dropped (and logged).
class Clipboard {
public:
    // One clipboard entry: a MIME type and its bytes.
    using Format = std::pair<QString, QByteArray>;

    static constexpr const char* textFormat = "text/plain;charset=utf-8";
    // The hint by which clipboard managers leave an entry out of their history.
    static constexpr const char* concealedHintFormat = "x-kde-passwordManagerHint";
    static constexpr const char* concealedHintValue = "secret";

    virtual ~Clipboard();
    // Replaces the clipboard's whole content with these formats.
    virtual void setContents(const QList<Format>& formats) = 0;

    // The installed clipboard, or null.
    static std::shared_ptr<Clipboard> current();
    static void setCurrent(std::shared_ptr<Clipboard> clipboard);

    // The formats that put text on the clipboard: the text, plus the concealed hint when asked for.
    static QList<Format> formats(const QString& text, bool conceal);
    // Replaces the clipboard's content with formats(text, conceal).
    static void put(const QString& text, bool conceal);
};
