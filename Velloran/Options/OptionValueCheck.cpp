/*
 * Checks an option value before it is written. A line break, carriage return or NUL is refused at
 * once. Otherwise the value is formatted the way the writer will write it, and the written text is
 * scanned with the same quoting, escaping and word rules ssh uses. The scan refuses a word that
 * starts with "#" and a quote that is never closed.
 */
#include "Velloran/Options/OptionValueCheck.h"

#include "VelloranCore/Files/ConfigWriter.h"

#include <QCoreApplication>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("OptionValueCheck", text);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

std::optional<QString> OptionValueCheck::check(const QString& key, const QString& value, Keyword keyword)
{
    if (value.contains(u'\n') || value.contains(u'\r') || value.contains(QChar(0))) {
        return translated("A value cannot hold line breaks or NUL characters.");
    }
    const QString line = ConfigWriter::formatOption(key, value, keyword);
    // The line is split after the key's length plus one character, which leaves the value as the
    // writer quoted it.
    const QString written = line.mid(key.size() + 1);
    // Splits the value the way ssh splits the words of a line.
    QChar quote;
    bool wordStart = true;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QChar c = written[i];
        const QChar next = i + 1 < written.size() ? written[i + 1] : QChar();
        if (!quote.isNull()) {
            // Inside quotes, a backslash escapes only the same quote character or another
            // backslash; the escaped character is skipped.
            if (c == u'\\' && (next == quote || next == u'\\')) {
                ++i;
            } else if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        if (isBlank(c)) {
            wordStart = true;
            continue;
        }
        // Only a "#" at the start of a word is refused. For example, "a #b" is refused, while
        // "a#b" and "a \#b" are not.
        if (wordStart && c == u'#') {
            return translated("ssh reads a word that starts with \"#\" as the start of a comment.");
        }
        wordStart = false;
        // Outside quotes, a backslash before a quote, a backslash or a blank skips that character,
        // so "\"" does not open a quote.
        if (c == u'\\' && (next == u'\'' || next == u'"' || next == u'\\' || isBlank(next))) {
            ++i;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        }
    }
    // For example, "abc"def leaves no quote open, but "abc leaves the quote open at the end and is
    // refused.
    if (!quote.isNull()) {
        return translated("The value has a quote without its closing quote; ssh would refuse the file.");
    }
    return std::nullopt;
}
