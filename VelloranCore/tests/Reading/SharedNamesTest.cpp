#include "VelloranCore/Reading/SharedNames.h"

#include "VelloranCore/Foundation/SharedText.h"

#include <QList>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

namespace {

QSet<QString> namesOf(const SharedNames& names)
{
    QSet<QString> all;
    names.forEach([&](const QString& name) {
        EXPECT_FALSE(all.contains(name)) << qPrintable(name) << " visited twice";
        all.insert(name);
    });
    return all;
}

QSet<QString> numbered(int from, int to)
{
    QSet<QString> names;
    for (int i = from; i < to; ++i) {
        names.insert(QStringLiteral("h%1").arg(i));
    }
    return names;
}

// Names dropped step by step from a union of sets, as readings take it over one from the next, are those
// a plain set holds: past the bound on the names dropped beside a shared set, with a name held by only one
// set of the union or by both, and down to nothing; a copy taken before a step keeps its names.
TEST(SharedNamesTest, HoldsWhatAPlainSetHoldsThroughDropsAndCopies)
{
    const struct {
        const char* what;
        QSet<QString> first;
        QSet<QString> second;
        int steps;
    } cases[] = {
        { "a few names dropped from many", numbered(0, 3000), {}, 40 },
        { "more dropped than stand beside a shared set", numbered(0, 700), {}, 700 },
        { "two sets that share some names", numbered(0, 400), numbered(300, 600), 650 },
    };
    for (const auto& c : cases) {
        SharedNames names(c.first);
        names.unite(c.second);
        QSet<QString> expected = c.first + c.second;
        for (int step = 0; step < c.steps; ++step) {
            const SharedNames before = names;
            const QSet<QString> was = expected;
            // Every name once in a scattered order, some names never written among them.
            const QString name = QStringLiteral("h%1").arg(step * 7 % (c.steps + 3));
            names.remove(name);
            expected.remove(name);
            ASSERT_FALSE(names.contains(name)) << c.what << " at step " << step;
            // The whole sets now and then: each is a walk of every name.
            if (step % 8 == 0 || step + 1 == c.steps) {
                ASSERT_EQ(namesOf(names), expected) << c.what << " at step " << step;
                ASSERT_EQ(namesOf(before), was) << c.what << ": the copy before step " << step << " changed";
            }
        }
        for (const QString& name : expected) {
            ASSERT_TRUE(names.contains(name)) << c.what << ": " << qPrintable(name);
        }
    }
}

// A union with a set it holds already (the same shared set, the same names dropped) adds nothing; with the
// same set where other names were dropped, it holds the names either holds.
TEST(SharedNamesTest, AUnionOfSharedSetsHoldsTheNamesOfEither)
{
    const SharedNames all(numbered(0, 10));
    SharedNames lessOne = all;
    lessOne.remove(QStringLiteral("h1"));
    SharedNames lessTwo = all;
    lessTwo.remove(QStringLiteral("h2"));

    SharedNames same = lessOne;
    same.unite(lessOne);
    EXPECT_EQ(namesOf(same), numbered(0, 10) - QSet<QString> { QStringLiteral("h1") });

    SharedNames either = lessOne;
    either.unite(lessTwo);
    EXPECT_EQ(namesOf(either), numbered(0, 10));
    either.remove(QStringLiteral("h2"));
    EXPECT_FALSE(either.contains(QStringLiteral("h2")));
    EXPECT_TRUE(either.contains(QStringLiteral("h1")));

    SharedNames fromNothing;
    fromNothing.unite(QSet<QString> { QStringLiteral("a") });
    EXPECT_EQ(namesOf(fromNothing), QSet<QString> { QStringLiteral("a") });
    EXPECT_TRUE(namesOf(SharedNames()).isEmpty());
}

// A set of the names of a list (a reading's literal names) shares the list, taking a place in a table for
// each name, and holds what a plain set of them holds through drops past the bound on the names dropped
// beside it.
TEST(SharedNamesTest, ASetOfAListSharesIt)
{
    QList<SharedText> listed;
    for (int i = 0; i < 5000; ++i) {
        listed.append(SharedText(QStringLiteral("h%1").arg(i)));
    }
    SharedNames names(listed);
    // A set of Qt's took about 35 bytes a name.
    EXPECT_LE(names.bytes(), 8 * listed.size());
    QSet<QString> expected = numbered(0, 5000);
    EXPECT_EQ(namesOf(names), expected);
    for (int step = 0; step < 600; ++step) {
        const QString name = QStringLiteral("h%1").arg(step * 7 % 5003);
        names.remove(name);
        expected.remove(name);
    }
    EXPECT_EQ(namesOf(names), expected);
    EXPECT_FALSE(names.contains(QStringLiteral("h7")));
    EXPECT_TRUE(names.contains(QStringLiteral("h1")));
    EXPECT_TRUE(namesOf(SharedNames(QList<SharedText>())).isEmpty());
}

} // namespace
