#include "VelloranCore/Reading/PlacedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// An item of a stretch is read with the stretch's offset added.
struct Shift {
    int by = 0;
    int operator()(int item) const { return item + by; }
};
using List = PlacedList<int, Shift>;

std::vector<int> itemsOf(const List& list)
{
    return { list.begin(), list.end() };
}

// Stretches of one list of items placed in several lists at once, between items of each list's own: every
// list reads its items as placed, in order, by index, by iterator and from a block found before, across
// the windows in which items are looked up, and the items held elsewhere are never written.
TEST(PlacedListTest, ReadsEachItemAsPlacedWhereverItStands)
{
    std::vector<int> held(200);
    for (int i = 0; i < int(held.size()); ++i) {
        held[std::size_t(i)] = i;
    }
    const std::vector<int> was = held;
    const struct {
        const char* what;
        // Lengths of stretches of `held` (positive) and counts of own items (negative), in order.
        std::vector<int> parts;
    } cases[] = {
        { "nothing", {} },
        { "own items only", { -150 } },
        { "one stretch", { 200 } },
        { "stretches of one item", { 1, 1, 1, 1 } },
        { "stretches across windows", { 63, 2, 64, 65, 1 } },
        { "own items between stretches", { -3, 64, -1, 30, -70, 100, -2 } },
        { "a window of many small blocks", { 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 120 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        List list;
        List other;
        std::vector<int> expected;
        std::vector<int> otherExpected;
        int own = 10'000;
        int at = 0;
        for (const int part : c.parts) {
            if (part < 0) {
                for (int k = 0; k < -part; ++k, ++own) {
                    list.push_back(own);
                    expected.push_back(own);
                }
                continue;
            }
            const int by = 1000 * int(expected.size());
            list.append(held.data() + at, std::size_t(part), { by });
            other.append(held.data() + at, std::size_t(part), { -1 });
            for (int k = 0; k < part; ++k) {
                expected.push_back(held[std::size_t(at + k)] + by);
                otherExpected.push_back(held[std::size_t(at + k)] - 1);
            }
            at = (at + part) % 100;
        }
        ASSERT_EQ(list.size(), expected.size());
        EXPECT_EQ(list.empty(), expected.empty());
        EXPECT_EQ(itemsOf(list), expected);
        EXPECT_EQ(itemsOf(other), otherExpected);
        std::size_t block = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(list[i], expected[i]) << i;
        }
        // From the end back, and jumping about, with one block carried from read to read.
        for (std::size_t i = expected.size(); i-- > 0;) {
            EXPECT_EQ(list.at(i, block), expected[i]) << i;
        }
        for (std::size_t i = 0; i < expected.size(); i += 37) {
            const std::size_t j = expected.size() - 1 - i;
            EXPECT_EQ(list.at(j, block), expected[j]) << j;
            EXPECT_EQ(list.at(i, block), expected[i]) << i;
        }
        EXPECT_EQ(held, was);
    }
}

TEST(PlacedListTest, IteratorsOrderAndSearchLikeAVector)
{
    std::vector<int> held { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    List list;
    for (int k = 0; k < 20; ++k) {
        list.append(held.data(), held.size(), { 10 * k });
        list.push_back(10 * k + 9);
    }
    ASSERT_EQ(list.size(), std::size_t(220));
    EXPECT_EQ(list.end() - list.begin(), 220);
    const auto found = std::upper_bound(list.begin(), list.end(), 105);
    EXPECT_EQ(*found, 106);
    EXPECT_EQ(found - list.begin(), 116);
    EXPECT_EQ(*(list.end() - 1), 199);
    EXPECT_EQ(list.begin()[11], 10);
}

} // namespace
