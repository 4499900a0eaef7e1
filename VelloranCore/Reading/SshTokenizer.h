#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// How the OpenSSH 9.2 client splits a line of its configuration into words. It has two ways:
// - the keyword, and the criteria of a `Match` line, are taken word by word: a word ends at a blank or
//   an "=", and one "=" after a word (with blanks before or after it) is skipped; a double quote
//   joins the text before it to the quoted text, and the closing quote ends the word, so what follows
//   starts a new one even with no blank between (`ex"ec"` is exec, `"exec""a b"` is exec and a b), and
//   no "=" is skipped after it (`"host"=web` is host and an empty word). Single quotes and backslashes
//   are plain characters here.
// - the arguments of every keyword are split as ssh splits an argument list: blanks and tabs separate,
//   single and double quotes group, a backslash escapes a quote, a backslash or a blank, and a word
//   starting with "#" ends the list.
// The reading of the whole configuration, the judge of values and aliases and the scripting interface
// all take their words from here.
class SshTokenizer {
public:
    explicit SshTokenizer(QStringView text);

    // The next word: none when nothing is left, or when a quote is left open (ssh then sees no more
    // words). A quoted word or an "=" that ends the text leaves one empty word after it.
    std::optional<QString> next();
    // The text after the words taken so far; none once a word took the rest of the text.
    std::optional<QStringView> rest() const { return m_rest; }

    // A line's keyword as written (its quotes dropped) and the text of its arguments (from its first
    // character that is not a blank; empty when there is none). None when the line holds no keyword:
    // ssh reads past an empty line, a comment, or a keyword whose quote is left open. Both stand over
    // the characters of `text` where they can (a keyword written without quotes), so that a line of
    // megabytes is not copied to be looked at: neither is kept past `text`, a keyword is copied to be.
    struct Line {
        QString keyword;
        QStringView arguments;
        // Where the keyword's text starts in the line.
        qsizetype keywordStart = 0;
    };
    static std::optional<Line> line(QStringView text);

    // The arguments of a keyword as ssh splits them; none when a quote is left open ("invalid quotes").
    static std::optional<QStringList> arguments(QStringView text);

    // The criteria of a `Match` line as ssh reads them from its arguments, or ssh's reason for refusing
    // the line (quotes it cannot split, a criterion without its argument, an unknown one, `all` beside
    // others, words left over). A criterion's texts written without quotes stand over the characters
    // of `arguments`, as a Line's do: a list of megabytes is not copied to be read, and one kept past
    // `arguments` must be copied (or shared with the text that holds it).
    enum class Attribute { all, exec, final, canonical, host, originalHost, user, localUser };
    // The attribute a criterion's name (any letter case) stands for; none for a name ssh does not take.
    static std::optional<Attribute> attributeNamed(QStringView name);
    // Whether a criterion of that attribute takes a pattern list or a command after it.
    static bool takesArgument(Attribute attribute);
    struct Criterion {
        Attribute kind = Attribute::all;
        // In lower case, without the "!".
        QString attribute;
        // As written, with its "!".
        QString spelled;
        bool negated = false;
        // The pattern list or command (none for `all`, `canonical` and `final`).
        QString argument;
    };
    struct Criteria {
        QList<Criterion> criteria;
        // Empty when ssh takes the line.
        QString refusal;
    };
    static Criteria matchCriteria(QStringView arguments);

private:
    // With `borrow`, a word written without quotes stands over the characters of the text.
    std::optional<QString> next(bool borrow);

    std::optional<QStringView> m_rest;
};
