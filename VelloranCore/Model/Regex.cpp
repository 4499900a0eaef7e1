/*
 * Implements the regex helpers. replacingMatches walks the global matches, appending the text
 * between them and each match's expanded template. firstMatch and captureGroups wrap a single
 * QRegularExpressionMatch.
 */
#include "Regex.h"

namespace {

// Expands one replacement template for one match. Group numbers take as many digits as still name
// a group of the expression, as the "$n" templates of the original tooling do.
QString expand(const QString& replacementTemplate, const QRegularExpressionMatch& match, int groupCount)
{
    QString result;
    for (qsizetype i = 0; i < replacementTemplate.size(); ++i) {
        const QChar c = replacementTemplate.at(i);
        // A backslash as the last character has nothing to escape, so it falls through and is kept
        // as it stands.
        if (c == u'\\' && i + 1 < replacementTemplate.size()) {
            result += replacementTemplate.at(++i);
            continue;
        }
        if (c == u'$' && i + 1 < replacementTemplate.size() && replacementTemplate.at(i + 1).isDigit()) {
            int group = replacementTemplate.at(i + 1).digitValue();
            qsizetype end = i + 2;
            while (end < replacementTemplate.size() && replacementTemplate.at(end).isDigit()) {
                // With 12 groups, "$123" takes "$12", and "3" is copied as text; with 5 groups,
                // "$12" gives group 1 followed by "2".
                const int longer = group * 10 + replacementTemplate.at(end).digitValue();
                if (longer > groupCount) {
                    break;
                }
                group = longer;
                ++end;
            }
            // A lone digit above the count, such as "$7" with 5 groups, adds nothing, and the
            // digit is dropped as well.
            if (group <= groupCount) {
                result += match.captured(group);
            }
            // The loop's own increment moves past the last digit.
            i = end - 1;
            continue;
        }
        result += c;
    }
    return result;
}

} // namespace

QString Regex::replacingMatches(
    const QRegularExpression& expression, const QString& text, const QString& replacementTemplate)
{
    QString result;
    qsizetype last = 0;
    auto matches = expression.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // Copies the unmatched text between the previous match's end and this match's start.
        result += QStringView(text).mid(last, match.capturedStart(0) - last);
        result += expand(replacementTemplate, match, expression.captureCount());
        last = match.capturedEnd(0);
    }
    // Copies the tail after the last match; with no match at all the text comes back unchanged.
    result += QStringView(text).mid(last);
    return result;
}

std::optional<QRegularExpressionMatch> Regex::firstMatch(const QRegularExpression& expression, const QString& text)
{
    auto match = expression.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match;
}

QStringList Regex::captureGroups(const QRegularExpressionMatch& match)
{
    QStringList groups;
    // The count is one more than captureCount() because group 0, the whole match, is not counted
    // there.
    const int count = match.regularExpression().captureCount() + 1;
    for (int i = 0; i < count; ++i) {
        groups.push_back(match.captured(i));
    }
    return groups;
}
