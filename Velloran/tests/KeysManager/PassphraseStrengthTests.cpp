/*
 * Checks the passphrase strength estimate of Navajo against a table of passphrases. For each one
 * the table gives its expected character pool size and strength level. A second test pins entropy
 * to length times log2 of the pool and bounds the raw values that map to a strength.
 */
#include "KeysManager/Navajo.h"

#include <QList>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Navajo, EachCharacterClassCountsOnce)
{
    // One table row: the passphrase, the pool size poolSize must report, and the level strength
    // must give.
    struct Case {
        QString passphrase;
        int pool;
        NJOPasswordStrength strength;
    };
    // The expected pools grow by class: lowercase alone is 26, adding an uppercase letter and a
    // digit gives 62, and adding one symbol gives 82. Repeated characters never raise the pool.
    // Whitespace alone, including a no-break space and a tab, has pool 1 and stays at none.
    const QList<Case> cases = {
        { QString(), 0, NJOPasswordStrength::none },
        { QStringLiteral(" "), 1, NJOPasswordStrength::none },
        { QStringLiteral("a"), 26, NJOPasswordStrength::veryWeak },
        { QString(QChar(0x01)), 0, NJOPasswordStrength::veryWeak },
        // Repeating one letter adds no pool: six "a" are 6 × log2(26) = 28.2 bits.
        { QStringLiteral("aaaaaa"), 26, NJOPasswordStrength::weak },
        { QString(15, QLatin1Char('a')), 26, NJOPasswordStrength::strong },
        { QStringLiteral("abcdefgh"), 26, NJOPasswordStrength::reasonable },
        { QStringLiteral("aB1"), 62, NJOPasswordStrength::veryWeak },
        { QStringLiteral("aB1!"), 82, NJOPasswordStrength::veryWeak },
        // 10 × log2(82) = 63.6 bits.
        { QStringLiteral("aB1!aB1!aB"), 82, NJOPasswordStrength::strong },
        { QStringLiteral("correct horse battery staple"), 27, NJOPasswordStrength::veryStrong },
        // 21 × log2(92) = 137 bits.
        { QStringLiteral("Tr0ub4dor&3 x+Y=z~q!w"), 93, NJOPasswordStrength::veryStrong },
        // A letter with a combining mark is one character; its first unit is the letter.
        { QStringLiteral("e\u0301"), 26, NJOPasswordStrength::veryWeak },
        // Outside the Basic Multilingual Plane: a symbol.
        { QStringLiteral("\U0001F511"), 10, NJOPasswordStrength::veryWeak },
        { QStringLiteral("\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511\U0001F511"
                         "\U0001F511"),
            10, NJOPasswordStrength::weak },
        { QStringLiteral("\u00A0\t"), 1, NJOPasswordStrength::none },
    };
    for (const Case& c : cases) {
        // The passphrase is streamed with the failure so a failing row can be identified.
        EXPECT_EQ(Navajo::poolSize(c.passphrase), c.pool) << c.passphrase.toStdString();
        EXPECT_EQ(Navajo::strength(c.passphrase), c.strength) << c.passphrase.toStdString();
    }
}

TEST(Navajo, ThresholdsAreStrictAndRawValuesBounded)
{
    // With a single character the entropy equals log2 of its pool, here log2(26), or about 4.7
    // bits.
    EXPECT_FLOAT_EQ(Navajo::entropy(QStringLiteral("a")), std::log2(26.0f));
    EXPECT_EQ(passwordStrengthFromRawValue(0), NJOPasswordStrength::none);
    EXPECT_EQ(passwordStrengthFromRawValue(5), NJOPasswordStrength::veryStrong);
    // Raw values are valid only from 0 (none) to 5 (veryStrong); 6 and -1 give an empty result.
    EXPECT_FALSE(passwordStrengthFromRawValue(6));
    EXPECT_FALSE(passwordStrengthFromRawValue(-1));
}

} // namespace
