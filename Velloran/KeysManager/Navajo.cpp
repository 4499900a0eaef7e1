/*
 * Scores passphrase strength from an entropy estimate. The text is split into grapheme clusters
 * and only the first UTF-16 unit of each is classed. The classes found are OR-ed into a bit set,
 * their weights are summed into a pool, and entropy is log2(pool) times the cluster count.
 * Example: "abc1" has lower and digit, so the pool is 26 + 10 = 36; 4 clusters give log2(36)·4 ≈
 * 20.7 bits, which is veryWeak.
 */
#include "KeysManager/Navajo.h"

#include <QTextBoundaryFinder>

#include <cmath>

namespace {

enum Class : unsigned {
    lower = 1u << 0,
    upper = 1u << 1,
    digit = 1u << 2,
    symbol = 1u << 3,
    punctuation = 1u << 4,
    whiteSpace = 1u << 5,
    nonBase = 1u << 6,
};

unsigned classesOf(QChar c)
{
    // Only a cluster's first unit is looked at, so a character outside the Basic Multilingual
    // Plane arrives as a high surrogate and is classed as a symbol.
    if (c.isSurrogate()) {
        return symbol;
    }
    const char16_t unit = c.unicode();
    // These control units, and 0x85 below, would fall to the default case by category; here they
    // count as white space instead.
    if (unit >= 0x0A && unit <= 0x0D) {
        return whiteSpace;
    }
    if (unit == 0x85) {
        return whiteSpace;
    }
    switch (c.category()) {
    case QChar::Letter_Lowercase:
        return lower;
    case QChar::Letter_Uppercase:
    case QChar::Letter_Titlecase:
        return upper;
    case QChar::Number_DecimalDigit:
        return digit;
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return symbol;
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return punctuation;
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return whiteSpace;
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return nonBase;
    // Every other category, such as other letters and controls, adds no class and no weight.
    default:
        return 0;
    }
}

// The first UTF-16 unit of each user-perceived character, and how many there are.
template <class Visit> qsizetype forEachCharacter(const QString& text, Visit visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // The guard skips zero-length spans, so the count is the number of non-empty clusters. A
        // combining mark after a base character shares that cluster and is never visited.
        if (end > start) {
            visit(text.at(start));
            ++count;
        }
        start = end;
    }
    return count;
}

} // namespace

std::optional<NJOPasswordStrength> passwordStrengthFromRawValue(int rawValue)
{
    // Accepts exactly the six raw values of the enum, 0 to 5.
    if (rawValue < 0 || rawValue > 5) {
        return std::nullopt;
    }
    return NJOPasswordStrength(rawValue);
}

int Navajo::poolSize(const QString& password)
{
    unsigned present = 0;
    forEachCharacter(password, [&](QChar c) { present |= classesOf(c); });
    int pool = 0;
    const std::pair<Class, int> weights[] = { { lower, 26 }, { upper, 26 }, { digit, 10 }, { symbol, 10 },
        { punctuation, 20 }, { whiteSpace, 1 }, { nonBase, 160 } };
    for (const auto& [kind, weight] : weights) {
        if (present & kind) {
            pool += weight;
        }
    }
    return pool;
}

float Navajo::entropy(const QString& password)
{
    const qsizetype length = forEachCharacter(password, [](QChar) {});
    return std::log2(float(poolSize(password))) * float(length);
}

NJOPasswordStrength Navajo::strength(const QString& password)
{
    if (password.isEmpty()) {
        return NJOPasswordStrength::none;
    }
    const float bits = entropy(password);
    // A pool of 1 (white space only) gives log2(1) = 0 bits at any length, which counts as none.
    if (bits == 0.0f) {
        return NJOPasswordStrength::none;
    }
    if (bits < 28.0f) {
        return NJOPasswordStrength::veryWeak;
    }
    if (bits < 36.0f) {
        return NJOPasswordStrength::weak;
    }
    if (bits < 60.0f) {
        return NJOPasswordStrength::reasonable;
    }
    if (bits < 128.0f) {
        return NJOPasswordStrength::strong;
    }
    return NJOPasswordStrength::veryStrong;
}
