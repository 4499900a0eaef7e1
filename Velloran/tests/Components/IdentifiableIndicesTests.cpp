/*
 * Checks that IdentifiableIndices pairs each row's id with the row's position in the base, and
 * that it can be iterated, indexed and counted. It also checks that a wrapper keeps its own copy
 * of the base, and that a slice keeps base positions instead of renumbering.
 */
#include "Components/IdentifiableIndices.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Row {
    QString id;
    int value;
};
using Indices = IdentifiableIndices<std::vector<Row>>;

TEST(IdentifiableIndices, PairsPositionsWithIdentities)
{
    std::vector<Row> rows = { { "a", 1 }, { "b", 2 }, { "c", 3 } };
    Indices indices(rows);
    // Elements come out as {id, position} pairs in base order, so the range compares directly with
    // a literal list.
    const std::vector<Indices::Element> elements(indices.begin(), indices.end());
    EXPECT_EQ(elements, (std::vector<Indices::Element> { { "a", 0 }, { "b", 1 }, { "c", 2 } }));
    EXPECT_EQ(indices.count(), 3u);
    EXPECT_EQ(indices.end() - indices.begin(), 3);

    // A wrapper over the changed base keeps each identity with its element at the new position.
    std::swap(rows[0], rows[2]);
    Indices swapped(rows);
    EXPECT_EQ(swapped[0], (Indices::Element { "c", 0 }));
    EXPECT_EQ(swapped[2], (Indices::Element { "a", 2 }));
    EXPECT_EQ(indices[0].id, "a") << "the first wrapper keeps its own copy";

    const Indices empty(std::vector<Row> {});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.count(), 0u);
    EXPECT_EQ(empty.begin(), empty.end());
}

TEST(IdentifiableIndices, ASliceKeepsThePositionsOfTheBase)
{
    std::vector<Row> rows;
    for (int i = 0; i < 8; ++i) {
        rows.push_back({ QString::number(i), i });
    }
    // The slice from 5 to 7 is half-open: it holds positions 5 and 6, each keeping its number from
    // the eight-row base rather than becoming 0 and 1.
    const Indices slice = Indices(rows).slice(5, 7);
    EXPECT_EQ(slice.count(), 2u);
    EXPECT_EQ(*slice.begin(), (Indices::Element { "5", 5 }));
    EXPECT_EQ(std::vector<Indices::Element>(slice.begin(), slice.end()),
        (std::vector<Indices::Element> { { "5", 5 }, { "6", 6 } }));
    // Equal start and end give an empty slice.
    EXPECT_TRUE(Indices(rows).slice(3, 3).isEmpty());
}

} // namespace
