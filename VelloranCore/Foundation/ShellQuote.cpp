#include "ShellQuote.h"

#include <algorithm>

namespace {

bool isPlain(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || QStringView(u"@%_+:,./-").contains(c);
}

} // namespace

std::optional<QString> ShellQuote::quoted(const QString& text)
{
    if (text.contains(QChar(u'\0'))) {
        return std::nullopt;
    }
    if (!text.isEmpty() && std::all_of(text.begin(), text.end(), isPlain)) {
        return text;
    }
    // Inside single quotes every character is literal; a quote itself ends the quoted part, is
    // written escaped, and a new quoted part begins.
    QString result;
    result.reserve(text.size() + 2);
    result += u'\'';
    for (const QChar c : text) {
        if (c == u'\'') {
            result += QStringLiteral("'\\''");
        } else {
            result += c;
        }
    }
    result += u'\'';
    return result;
}

std::optional<QString> ShellQuote::joined(const QStringList& words)
{
    QStringList quotedWords;
    quotedWords.reserve(words.size());
    for (const QString& word : words) {
        const auto quotedWord = quoted(word);
        if (!quotedWord) {
            return std::nullopt;
        }
        quotedWords.append(*quotedWord);
    }
    return quotedWords.join(u' ');
}
