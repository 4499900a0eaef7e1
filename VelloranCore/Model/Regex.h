#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

// Small helpers over regular expressions, searching the whole text without options.
class Regex {
public:
    // Every match replaced by `replacementTemplate`, in which "$n" stands for capture group n ("$0"
    // the whole match; a group that took no part gives nothing) and a backslash makes the next
    // character literal ("\$" is a dollar sign).
    static QString replacingMatches(
        const QRegularExpression& expression, const QString& text, const QString& replacementTemplate);
    // The first match anywhere in the text, or nothing.
    static std::optional<QRegularExpressionMatch> firstMatch(const QRegularExpression& expression, const QString& text);
    // One text per group of the match, the whole match first; a group that took no part gives "".
    static QStringList captureGroups(const QRegularExpressionMatch& match);
};
