#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Quoting for POSIX sh: the one way text of ours becomes a word of a shell command line or script.
// Every place that builds shell text passes each value through here.
class ShellQuote {
public:
    // The text as one sh word that expands to exactly the text, in any position of a command line:
    // unchanged when it is not empty and made only of characters no shell treats specially (ASCII
    // letters, digits and "@%_+:,./-"), else in single quotes with each "'" written as '\''. None for
    // text holding NUL, which no shell word can carry.
    static std::optional<QString> quoted(const QString& text);
    // Each word quoted, joined with blanks; none when a word holds NUL.
    static std::optional<QString> joined(const QStringList& words);
};
