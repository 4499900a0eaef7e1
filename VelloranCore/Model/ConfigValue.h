#pragma once

#include "Keyword.h"

#include <QString>
#include <QStringList>

#include <optional>

// An option's value as its line spells it in the file, and what ssh reads from it. The model holds
// every value as the file spells it: views show that text and editors take it back in the same
// syntax. Whatever hands a value to a program (`ssh user@host`, ssh-copy-id, a key's path, the
// availability check) takes the words ssh reads, from here.
class ConfigValue {
public:
    ConfigValue(Keyword keyword, QString spelling);
    // The same for a key as written ("User", "#VELLORANIcon", a key an IgnoreUnknown lets through).
    ConfigValue(const QString& key, QString spelling);

    // The spelling that makes ssh read `literal` as exactly one word: the word itself when nothing in
    // it would be split or dropped, else in double quotes with its quotes and backslashes escaped.
    static QString spelled(const QString& literal);

    const QString& spelling() const { return m_spelling; }
    // The words ssh reads: a command and the application's own markers are the whole text, a jump-host
    // list the text up to its first blank; other values split as ssh splits arguments. None when the text does not
    // split (a quote left open), which ssh refuses.
    std::optional<QStringList> words() const;
    // The one word ssh reads from a one-word value; a value of several words joined by a blank, and
    // one that does not split as it stands. In a host name or path, where ssh expands "%" tokens, "%%"
    // reads as "%".
    QString word() const;

    // The words of a value as ssh splits the arguments of an option: blanks and tabs separate words,
    // single and double quotes group (and are dropped), a backslash escapes a quote, a backslash or,
    // outside quotes, a blank; a word that begins with "#" ends the value. Quoted nothing ('') is an
    // empty word. None when a quote is left open, which makes ssh refuse the line.
    static std::optional<QStringList> splitWords(QStringView value);
    // The same words, those whose characters stand together in `value` (written without quotes, or in
    // quotes without escapes) over those characters rather than copied: for a look at the words while `value`'s text
    // stays, which a value of megabytes does not take twice. A word kept past that must be copied.
    static std::optional<QStringList> splitWordsOver(QStringView value);
    // True when `value` splits into words (no quote is left open), told without making them.
    static bool splits(QStringView value);
    // The one word of a value that splits into exactly one non-empty word; none otherwise.
    static std::optional<QString> singleWord(QStringView value);
    // True for the blanks ssh separates words with.
    static bool isBlank(QChar c)
    {
        return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
    }
    // True for keywords whose rest of line is taken whole (a command for the shell).
    static bool takesRestOfLine(const QString& lowerKey);

    // A stored field or option value as ssh reads it; none for none.
    static std::optional<QString> word(Keyword keyword, const std::optional<QString>& spelling);

private:
    bool m_whole;
    bool m_cut;
    bool m_tokens;
    QString m_spelling;
};
