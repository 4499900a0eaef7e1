#include "VelloranCore/Reading/SharedList.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A list dropped from in many steps, copied from one to the next as readings take it over, is the plain
// list the same drops leave: item by item, looked up sorted and by value, past the bound on the places
// kept beside the shared list; a copy dropped from later leaves the one it was copied from as it was.
TEST(SharedListTest, DropsAsAPlainListThroughCopies)
{
    const struct {
        const char* what;
        int items;
        // Items dropped at each step, from places spread over the list.
        int perStep;
        int steps;
    } cases[] = {
        { "a few drops from many items", 3000, 1, 12 },
        { "more drops than stand beside the shared list", 700, 3, 150 },
        { "the list dropped to nothing", 40, 2, 20 },
    };
    for (const auto& c : cases) {
        QStringList start;
        for (int i = 0; i < c.items; ++i) {
            start.append(QStringLiteral("h%1").arg(i, 5, 10, QChar(u'0')));
        }
        SharedList<QString> list(start);
        QStringList expected = start;
        for (int step = 0; step < c.steps && !expected.isEmpty(); ++step) {
            const SharedList<QString> before = list;
            const QStringList was = expected;
            std::vector<int> places;
            for (int k = 0; k < c.perStep; ++k) {
                places.push_back(int((step * 37 + k * 11) % expected.size()));
            }
            std::sort(places.begin(), places.end());
            places.erase(std::unique(places.begin(), places.end()), places.end());
            list.drop(places);
            QStringList gone;
            for (auto place = places.rbegin(); place != places.rend(); ++place) {
                gone.append(expected.takeAt(*place));
            }
            ASSERT_EQ(list.list(), expected) << c.what << " at step " << step;
            ASSERT_EQ(list.size(), expected.size()) << c.what << " at step " << step;
            for (qsizetype i = 0; i < expected.size(); i += std::max<qsizetype>(1, expected.size() / 50)) {
                ASSERT_EQ(list.at(i), expected.at(i)) << c.what << " at step " << step << ", place " << i;
                ASSERT_EQ(list.indexOf(expected.at(i)), i) << c.what << " at step " << step;
                ASSERT_EQ(list.lowerBound(expected.at(i)), i) << c.what << " at step " << step;
            }
            for (const QString& name : std::as_const(gone)) {
                EXPECT_EQ(list.indexOf(name), -1) << c.what << ": " << qPrintable(name) << " at step " << step;
                EXPECT_EQ(
                    list.lowerBound(name), std::lower_bound(expected.begin(), expected.end(), name) - expected.begin())
                    << c.what << ": " << qPrintable(name) << " at step " << step;
            }
            ASSERT_EQ(before.list(), was) << c.what << ": the copy before step " << step << " changed";
        }
        EXPECT_EQ(list.lowerBound(QStringLiteral("z")), expected.size()) << c.what;
    }
}

// A list made whole hands over the list it was made of; one dropped from, a list of its own.
TEST(SharedListTest, AWholeListIsTheOneItWasMadeOf)
{
    const QStringList names { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
    SharedList<QString> list(names);
    EXPECT_TRUE(list.whole());
    EXPECT_TRUE(list.list().isSharedWith(names));
    list.drop({ 0, 2 });
    EXPECT_FALSE(list.whole());
    EXPECT_EQ(list.list(), QStringList { QStringLiteral("b") });
    EXPECT_EQ(SharedList<QString>().size(), 0);
    EXPECT_TRUE(SharedList<QString>().list().isEmpty());
}

} // namespace
