#include "VelloranCore/Foundation/IndexIterator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Items the list holds, given by reference, at signed places.
struct Held {
    std::vector<std::string> items;
    const std::string& at(long index) const { return items[std::size_t(index)]; }
    using const_iterator = IndexIterator<Held, long>;
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, long(items.size()) }; }
};

// Items made as they are read, at unsigned places, found from where the one before was: each read counts
// the steps it took from the hint.
struct Made {
    std::size_t count = 0;
    mutable std::size_t steps = 0;
    int at(std::size_t index, std::size_t& hint) const
    {
        steps += index > hint ? index - hint : hint - index;
        hint = index;
        return int(index) * 10;
    }
    using const_iterator = IndexIterator<Made, std::size_t, std::size_t>;
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, count }; }
};

static_assert(std::random_access_iterator<Held::const_iterator>);
static_assert(std::random_access_iterator<Made::const_iterator>);
static_assert(std::is_same_v<std::iter_reference_t<Held::const_iterator>, const std::string&>);
static_assert(std::is_same_v<std::iter_reference_t<Made::const_iterator>, int>);

// Walks, jumps and searches as over a vector, forwards and backwards, with signed and unsigned places:
// moving back from the end to the first item never passes below it.
TEST(IndexIterator, MovesAndComparesLikeAVectorsIterator)
{
    const Held held { { "a", "b", "c", "d", "e" } };
    EXPECT_EQ(std::vector<std::string>(held.begin(), held.end()), held.items);
    EXPECT_EQ(
        std::vector<std::string>(std::make_reverse_iterator(held.end()), std::make_reverse_iterator(held.begin())),
        (std::vector<std::string> { "e", "d", "c", "b", "a" }));
    EXPECT_EQ(held.begin()->size(), 1u);
    EXPECT_EQ(&*(held.begin() + 2), &held.items[2]) << "an item held is given, not a copy";

    const Made made { 6 };
    const auto first = made.begin();
    const auto last = made.end() - 1;
    const struct {
        const char* what;
        Made::const_iterator it;
        int item;
        std::ptrdiff_t fromFirst;
    } cases[] = {
        { "last", last, 50, 5 },
        { "back to the first", last - 5, 0, 0 },
        { "a negative step forwards", last + -3, 20, 2 },
        { "a negative step backwards", first - -4, 40, 4 },
        { "the place before", std::prev(last), 40, 4 },
        { "a step from the left", 3 + first, 30, 3 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(*c.it, c.item) << c.what;
        EXPECT_EQ(c.it - first, c.fromFirst) << c.what;
        EXPECT_EQ(first - c.it, -c.fromFirst) << c.what;
        EXPECT_EQ(c.it <=> first, c.fromFirst <=> 0) << c.what;
        EXPECT_EQ(first[c.fromFirst], c.item) << c.what;
    }
    EXPECT_EQ(*std::lower_bound(made.begin(), made.end(), 25), 30);
    EXPECT_EQ(std::upper_bound(made.begin(), made.end(), 50), made.end());
}

// Items read in order are found in a step each from the place the iterator kept; an item read by offset
// is looked for afresh and leaves that place as it was.
TEST(IndexIterator, KeepsTheHintOfTheItemReadBefore)
{
    const Made made { 100 };
    auto it = made.begin() + 40;
    EXPECT_EQ(*it, 400);
    made.steps = 0;
    int sum = 0;
    for (; it != made.end(); ++it) {
        sum += *it;
    }
    EXPECT_EQ(sum, 10 * (40 + 99) * 60 / 2);
    EXPECT_EQ(made.steps, 59u) << "each item in order is one step from the one before";

    it = made.begin() + 10;
    EXPECT_EQ(*it, 100);
    made.steps = 0;
    EXPECT_EQ(it[50], 600);
    EXPECT_EQ(*(it + 1), 110);
    EXPECT_EQ(made.steps, 60u + 1u) << "an offset read starts from no hint; a copy keeps the iterator's";
}

} // namespace
