#include "VelloranCore/Reading/PlacedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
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

// A list in ascending order, of stretches and items of its own as in the cases above, searched by parts of
// its items without placing them whole: every search from any place to any other finds what a search of
// the same items in a vector finds, and a part read by key is that of the item.
TEST(PlacedListTest, SearchesAcrossStretchesLikeAVector)
{
    std::vector<int> held(200);
    for (int i = 0; i < int(held.size()); ++i) {
        held[std::size_t(i)] = 2 * i;
    }
    const std::vector<std::vector<int>> layouts = {
        { 1 },
        { -5 },
        { 64, 64, 64 },
        { 63, 2, 64, 65, 1 },
        { -3, 64, -1, 30, -70, 100, -2 },
        { 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 120 },
    };
    int searches = 0;
    for (const std::vector<int>& parts : layouts) {
        List list;
        std::vector<int> expected;
        for (const int part : parts) {
            const int begin = int(expected.size());
            for (int k = 0; k < std::abs(part); ++k) {
                if (part < 0) {
                    list.push_back(1000 * (begin + k));
                    expected.push_back(1000 * (begin + k));
                } else {
                    expected.push_back(held[std::size_t(k)] + 1000 * begin);
                }
            }
            if (part > 0) {
                list.append(held.data(), std::size_t(part), { 1000 * begin });
            }
        }
        ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end()));
        const auto valueOf = [](int item, const Shift* place) { return item + (place ? place->by : 0); };
        std::size_t block = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(list.key(i, block, valueOf), expected[i]) << i;
        }
        const int size = int(expected.size());
        for (int from = 0; from <= size; from += 7) {
            for (int to = from; to <= size; to += 11) {
                for (int probe = 0; probe < size; probe += 3) {
                    // Below an item, at it, and just above it.
                    for (const int threshold : { expected[std::size_t(probe)] - 1, expected[std::size_t(probe)],
                             expected[std::size_t(probe)] + 1 }) {
                        const auto found = std::partition_point(
                            expected.begin() + from, expected.begin() + to, [&](int item) { return item < threshold; });
                        EXPECT_EQ(list.partitionPoint(std::size_t(from), std::size_t(to),
                                      [&](int item, const Shift* place) { return valueOf(item, place) < threshold; }),
                            std::size_t(found - expected.begin()))
                            << from << ".." << to << " below " << threshold;
                        ++searches;
                    }
                }
            }
        }
    }
    EXPECT_GT(searches, 5000);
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

// Stretches that hold their items narrower than the list gives them: an item of a stretch is given what
// its stretch's place adds, an item of the list's own keeps all it was given, and a part read by key is
// read from either as it is held.
TEST(PlacedListTest, GivesNarrowHeldItemsWhatTheirPlaceAdds)
{
    struct Narrow {
        int value = 0;
    };
    struct Wide : Narrow {
        int tag = 0;
    };
    struct Tag {
        int by = 0;
        int tag = 0;
        Wide operator()(const Narrow& held) const
        {
            Wide item;
            item.value = held.value + by;
            item.tag = tag;
            return item;
        }
    };
    const std::vector<Narrow> held { { 0 }, { 1 }, { 2 }, { 3 }, { 4 } };
    PlacedList<Wide, Tag, Narrow> list;
    std::vector<std::pair<int, int>> expected;
    for (int k = 0; k < 30; ++k) {
        const int count = 1 + k % int(held.size());
        list.append(held.data(), std::size_t(count), { 100 * k, k });
        for (int i = 0; i < count; ++i) {
            expected.emplace_back(100 * k + i, k);
        }
        Wide own;
        own.value = 100 * k + 50;
        own.tag = -1 - k;
        list.push_back(own);
        expected.emplace_back(own.value, own.tag);
    }
    ASSERT_EQ(list.size(), expected.size());
    std::size_t block = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Wide item = list.at(i, block);
        EXPECT_EQ(std::pair(item.value, item.tag), expected[i]) << i;
        EXPECT_EQ(list.key(i, block,
                      [](const Narrow& part, const Tag* place) { return part.value + (place ? place->by : 0); }),
            expected[i].first)
            << i;
    }
}

} // namespace
