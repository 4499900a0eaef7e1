#include "VelloranCore/Reading/SharedCounts.h"

#include "VelloranCore/Foundation/SharedText.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QHash<QString, int> countsOf(const SharedCounts& counts)
{
    QHash<QString, int> all;
    for (const QString& name : counts.keys()) {
        all.insert(name, counts.value(name));
    }
    return all;
}

// Counts changed by many steps, copied from one to the next as readings take them over, are those a plain
// hash counts: past the bound on what stands beside the shared counts, and across steps back to a shared
// value; a copy changed later leaves the one it was copied from as it was.
TEST(SharedCountsTest, CountsAsAHashCountsThroughCopies)
{
    const struct {
        const char* what;
        int names;
        int steps;
    } cases[] = {
        { "a few changes beside many names", 2000, 20 },
        { "more changes than stand beside the shared counts", 600, 3000 },
        { "names dropped and counted again", 40, 500 },
    };
    for (const auto& c : cases) {
        QHash<QString, int> start;
        for (int i = 0; i < c.names; ++i) {
            start.insert(QStringLiteral("h%1").arg(i), i % 3 + 1);
        }
        SharedCounts counts(start);
        QHash<QString, int> expected = start;
        for (int step = 0; step < c.steps; ++step) {
            const SharedCounts before = counts;
            const QHash<QString, int> was = expected;
            // Names dropped, added and changed back and forth, some beyond those counted at first.
            const QString name = QStringLiteral("h%1").arg(step * 7 % (c.names + 10));
            const int by = step % 3 == 0 ? -expected.value(name) : step % 3 == 1 ? 2 : -1;
            counts.add(name, by);
            if (int& count = expected[name]; (count += by) == 0) {
                expected.remove(name);
            }
            ASSERT_EQ(countsOf(counts), expected) << c.what << " at step " << step;
            ASSERT_EQ(counts.size(), expected.size()) << c.what << " at step " << step;
            ASSERT_EQ(countsOf(before), was) << c.what << ": the copy before step " << step << " changed";
        }
        for (const QString& absent : { QStringLiteral("nobody"), QStringLiteral("h-1") }) {
            EXPECT_FALSE(counts.contains(absent)) << c.what;
            EXPECT_EQ(counts.value(absent), 0) << c.what;
        }
    }
}

// Counts of the names of a list (a reading's literal names, each written some times) share the list: they
// take a count and a place in a table for each name, a name listed 0 times is not counted, and they count as
// a hash does through changes past the bound on what stands beside them.
TEST(SharedCountsTest, CountsOfAListShareIt)
{
    QStringList names;
    std::vector<int> times;
    QHash<QString, int> expected;
    for (int i = 0; i < 5000; ++i) {
        names.append(QStringLiteral("h%1.example.com").arg(i));
        times.push_back(i % 4);
        if (i % 4 != 0) {
            expected.insert(names.last(), i % 4);
        }
    }
    const QList<SharedText> texts(names.cbegin(), names.cend());
    const SharedCounts some(texts, times);
    EXPECT_EQ(countsOf(some), expected);
    EXPECT_EQ(some.size(), expected.size());

    std::transform(times.begin(), times.end(), times.begin(), [](int time) { return time + 1; });
    SharedCounts counts(texts, times);
    // A hash of the names and their counts took about 40 bytes a name.
    EXPECT_LE(counts.bytes(), 12 * names.size());
    expected.clear();
    for (qsizetype i = 0; i < names.size(); ++i) {
        expected.insert(names.at(i), times[std::size_t(i)]);
    }
    for (int step = 0; step < 800; ++step) {
        const QString name = step % 5 == 4 ? QStringLiteral("new%1").arg(step) : names.at(step * 13 % names.size());
        const int by = step % 2 == 0 ? -counts.value(name) : 3;
        counts.add(name, by);
        if (int& count = expected[name]; (count += by) == 0) {
            expected.remove(name);
        }
    }
    EXPECT_EQ(countsOf(counts), expected);
    EXPECT_EQ(counts.size(), expected.size());
}

// A name whose count comes back to 0 is no longer counted, though the shared counts hold it; one added
// from nothing is counted once.
TEST(SharedCountsTest, ANameAtZeroIsNotCounted)
{
    SharedCounts counts(QHash<QString, int> { { QStringLiteral("a"), 2 }, { QStringLiteral("b"), 1 } });
    counts.add(QStringLiteral("a"), -2);
    counts.add(QStringLiteral("c"), 1);
    counts.add(QStringLiteral("c"), 1);
    QStringList keys = counts.keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QStringList { QStringLiteral("b"), QStringLiteral("c") }));
    EXPECT_FALSE(counts.contains(QStringLiteral("a")));
    EXPECT_EQ(counts.value(QStringLiteral("c")), 2);
    EXPECT_EQ(counts.size(), 2);
    EXPECT_EQ(SharedCounts().size(), 0);
    EXPECT_TRUE(SharedCounts().keys().isEmpty());
}

} // namespace
