#include "VelloranCore/Reading/CompactList.h"

#include <QString>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<QString> itemsOf(const CompactList<QString>& list)
{
    return { list.begin(), list.end() };
}

// Items that own their buffers, added past the room reserved and moved between lists: every one is
// kept in order through each growth, shrink and move, and none is left behind or given back twice.
TEST(CompactListTest, KeepsItemsThroughGrowthShrinkAndMoves)
{
    const struct {
        const char* what;
        std::size_t reserved;
        int count;
    } cases[] = {
        { "nothing", 0, 0 },
        { "grown from none", 0, 37 },
        { "within the room reserved", 64, 40 },
        { "past the room reserved", 3, 100 },
        { "exactly the room reserved", 16, 16 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CompactList<QString> list;
        list.reserve(c.reserved);
        std::vector<QString> expected;
        for (int i = 0; i < c.count; ++i) {
            QString item = QString::number(i).repeated(i % 5 + 1);
            expected.push_back(item);
            list.push_back(std::move(item));
            ASSERT_EQ(list.back(), expected.back());
        }
        EXPECT_EQ(itemsOf(list), expected);
        EXPECT_GE(list.capacity(), list.size());

        list.shrink_to_fit();
        EXPECT_EQ(list.capacity(), list.size());
        EXPECT_EQ(itemsOf(list), expected);

        CompactList<QString> moved(std::move(list));
        EXPECT_TRUE(list.empty());
        EXPECT_EQ(itemsOf(moved), expected);
        list.push_back(QStringLiteral("again"));
        list = std::move(moved);
        EXPECT_EQ(itemsOf(list), expected);
        EXPECT_EQ(list.empty(), expected.empty());
    }
}

} // namespace
