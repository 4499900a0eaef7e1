#include "VelloranCore/Reading/SharedChunkList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using List = SharedChunkList<int>;
constexpr int size = 3 * int(List::chunkSize) + 5;

List numbered(int count, int from = 0)
{
    List list;
    for (int i = 0; i < count; ++i) {
        list.push_back(from + i);
    }
    return list;
}

std::vector<int> itemsOf(const List& list)
{
    return { list.begin(), list.end() };
}

// A list made again after a change takes what the list before holds at the same places, then adds its
// own: every item reads as given, and the list it took them from is left as it was, whether the change
// falls inside a chunk, at a chunk's end, or the items taken end inside a chunk it then adds to.
TEST(SharedChunkListTest, TakingOverItemsLeavesBothListsWhole)
{
    const List before = numbered(size);
    const std::vector<int> was = itemsOf(before);
    const int chunk = int(List::chunkSize);
    const struct {
        const char* what;
        int kept;
        int added;
    } cases[] = {
        { "nothing kept", 0, 4 },
        { "part of the first chunk", 5, 3 },
        { "one chunk whole", chunk, 2 },
        { "two chunks and part of a third", 2 * chunk + 7, chunk + 1 },
        { "all of it, then more", size, chunk },
        { "all but the last", size - 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken in steps, as a reading takes run after run; two lists take the same and add others.
        const auto madeAgain = [&](int sign) {
            List list;
            for (int at = 0; at < c.kept;) {
                const int step = std::min(c.kept - at, 13);
                list.appendSame(before, std::size_t(step));
                at += step;
            }
            list.append(std::size_t(c.added), [sign](std::size_t i) { return sign * (1 + int(i)); });
            return list;
        };
        const List after = madeAgain(-1);
        const List other = madeAgain(1000);
        std::vector<int> expected(was.begin(), was.begin() + c.kept);
        for (int i = 0; i < c.added; ++i) {
            expected.push_back(-1 - i);
        }
        EXPECT_EQ(itemsOf(after), expected);
        EXPECT_EQ(itemsOf(other).size(), expected.size());
        EXPECT_EQ(itemsOf(before), was);
        // A list made from the one made after sees the same.
        List third;
        third.appendSame(after, after.size());
        third.push_back(7);
        expected.push_back(7);
        EXPECT_EQ(itemsOf(third), expected);
        EXPECT_EQ(itemsOf(before), was);
    }
}

TEST(SharedChunkListTest, IteratorsOrderAndSearchLikeAVector)
{
    const List list = numbered(size, 10);
    ASSERT_EQ(list.size(), std::size_t(size));
    EXPECT_EQ(list.end() - list.begin(), size);
    const auto found = std::upper_bound(list.begin(), list.end(), 10 + List::chunkSize);
    EXPECT_EQ(found - list.begin(), std::ptrdiff_t(List::chunkSize) + 1);
    EXPECT_EQ(*(list.end() - 1), 10 + size - 1);
    EXPECT_EQ(list.begin()[int(List::chunkSize)], 10 + int(List::chunkSize));
}

} // namespace
