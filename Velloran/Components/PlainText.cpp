#include "Components/PlainText.h"

namespace PlainText {

QString toolTip(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    // Marked as rich text so the escaped text is decoded once, not guessed at.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

QString actionText(const QString& text)
{
    QString doubled = text;
    return doubled.replace(u'&', QStringLiteral("&&"));
}

} // namespace PlainText
