/*
 * Splits a template text into literal string parts and placeholder parts with empty prefix and
 * suffix, in order: "ssh {user}@{hostname}" gives "ssh ", user, "@", hostname.
 */
#include "TemplateParts.h"

#include <QRegularExpression>

std::vector<ConnectionCommand::Part> templateOf(const QString& text)
{
    using Part = ConnectionCommand::Part;
    std::vector<Part> parts;
    // Only these five names match, so any other braced text stays literal.
    static const QRegularExpression placeholder(QStringLiteral("\\{(alias|user|hostname|port|passwordID)\\}"));
    qsizetype at = 0;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
        // Literal text between two matches is pushed only when it is not empty.
        if (match.capturedStart() > at) {
            parts.push_back(Part::string(text.mid(at, match.capturedStart() - at)));
        }
        parts.emplace_back(*Part::optionFromRawValue(match.captured(1)), QString(), QString());
        at = match.capturedEnd();
    }
    if (at < text.size()) {
        parts.push_back(Part::string(text.mid(at)));
    }
    return parts;
}
