#include "Platform/Store/MemberList.h"

#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

// Inserts and removals at the front, the middle and the end, across the change from the member held in
// the list to a buffer and back to one member, each checked against a QList that makes the same steps.
TEST(MemberListTest, KeepsTheOrderOfAQListThroughInsertsAndRemovals)
{
    std::array<int, 8> members {};
    struct Step {
        bool insert;
        // Where, counted from the front (>= 0) or from the end (< 0: -1 is the end).
        int where;
    };
    const Step steps[] = { { true, 0 }, { false, 0 }, { true, -1 }, { true, 0 }, { true, -1 }, { true, 1 },
        { true, -1 }, { true, 2 }, { false, 0 }, { false, -2 }, { false, 1 }, { true, 0 }, { false, 0 }, { false, 0 },
        { false, 0 }, { true, -1 }, { false, 0 }, { false, 0 } };
    MemberList<int> list;
    QList<int*> expected;
    // Assigned the list after every step, while either of them holds its members in a buffer or not.
    MemberList<int> assigned;
    int next = 0;
    bool sawOne = false;
    bool sawBuffer = false;
    for (const Step& step : steps) {
        const qsizetype size = expected.size();
        if (step.insert) {
            const qsizetype at = step.where >= 0 ? step.where : size + 1 + step.where;
            int* member = &members[std::size_t(next++ % int(members.size()))];
            list.insert(at, member);
            expected.insert(at, member);
        } else if (size > 0) {
            const qsizetype at = step.where >= 0 ? step.where : size + step.where;
            list.removeAt(at);
            expected.removeAt(at);
        }
        ASSERT_TRUE(list == expected) << "after " << next << " inserts";
        ASSERT_EQ(list.size(), expected.size());
        ASSERT_TRUE(std::ranges::equal(list.toList(), expected));
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(list.at(i), expected.at(i));
            EXPECT_EQ(list.indexOf(expected.at(i)), expected.indexOf(expected.at(i)));
        }
        const MemberList<int> copy = list;
        EXPECT_TRUE(copy == list);
        assigned = list;
        EXPECT_TRUE(assigned == expected);
        sawOne = sawOne || (list.size() == 1 && list.capacity() == 1);
        sawBuffer = sawBuffer || list.size() > 2;
    }
    EXPECT_TRUE(sawOne);
    EXPECT_TRUE(sawBuffer);
    EXPECT_TRUE(list.isEmpty());
    int absent = 0;
    EXPECT_EQ(list.indexOf(&absent), -1);
}

// Most owners have one member: it takes no buffer, and the list is no larger than a pointer.
TEST(MemberListTest, HoldsOneMemberWithoutABuffer)
{
    static_assert(sizeof(MemberList<int>) == sizeof(int*));
    int member = 0;
    MemberList<int> list;
    list.reserve(1);
    list.insert(0, &member);
    EXPECT_EQ(list.capacity(), 1);
    EXPECT_EQ(*list.begin(), &member);
    MemberList<int> other;
    other = list;
    EXPECT_EQ(other.capacity(), 1);
    EXPECT_TRUE(other == list);
}

} // namespace
