#include "VelloranCore/Foundation/TextBlocks.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Copies read back as given, each a string of its own, wherever they fell in their blocks: short ones are
// laid side by side until a block is full and the next begins a block, a long one or the empty text has a
// buffer alone (none), and a change of one copy reaches no other. The first block is small, so that a few
// texts take little, and the later ones grow to the full size. A block stays as long as a copy in it does,
// after the copies beside it and the blocks themselves were let go of.
TEST(TextBlocksTest, CopiesReadBackAsGivenSideBySide)
{
    struct Case {
        const char* what;
        QString given;
        bool shared;
    };
    const std::vector<Case> cases = {
        { "an entry's lines", QStringLiteral("\nHost web-01\n    HostName 10.0.0.1\n    User deploy\n"), true },
        { "one character", QStringLiteral("x"), true },
        { "empty", QString(), false },
        { "the longest shared", QString(TextBlocks::largestShared, u'a'), true },
        { "one past it", QString(TextBlocks::largestShared + 1, u'b'), false },
        { "non-ASCII", QString::fromUtf8("Host é\n\tUser ü\n"), true },
    };

    std::optional<TextBlocks> blocks(std::in_place);
    std::vector<QString> copies;
    // The block of the last copy laid in one, its size, and where that copy ended there.
    const void* block = nullptr;
    qsizetype room = 0;
    qsizetype end = 0;
    std::vector<qsizetype> rooms;
    int besideLast = 0;
    int blocksBegun = 0;
    // Enough rounds to fill several blocks.
    for (int round = 0; round < 40; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QString copy = blocks->copy(c.given);
            EXPECT_EQ(copy, c.given);
            const QString::DataPointer& data = copy.data_ptr();
            if (!c.shared) {
                EXPECT_TRUE(c.given.isEmpty() ? data.d == nullptr : copy.isDetached()) << "a buffer alone";
            } else if (data.d == block) {
                EXPECT_EQ(data.freeSpaceAtBegin(), end) << "beside the copy before";
                ++besideLast;
            } else {
                EXPECT_EQ(data.freeSpaceAtBegin(), 0) << "at a new block's start";
                EXPECT_TRUE(!block || end + c.given.size() > room) << "only once one is full";
                rooms.push_back(data.constAllocatedCapacity());
                ++blocksBegun;
            }
            if (c.shared) {
                block = data.d;
                room = data.constAllocatedCapacity();
                end = data.freeSpaceAtBegin() + data.size;
            }
            copies.push_back(std::move(copy));
        }
    }
    EXPECT_GT(besideLast, 100);
    EXPECT_GT(blocksBegun, 2);
    ASSERT_FALSE(rooms.empty());
    EXPECT_LE(rooms.front(), TextBlocks::blockSize / 4) << "a small first block";
    EXPECT_EQ(rooms.back(), TextBlocks::blockSize) << "grown to the full size";

    for (std::size_t i = 0; i < copies.size(); i += 2) {
        copies[i].append(u'!');
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const QString& given = cases[i % cases.size()].given;
        EXPECT_EQ(copies[i], i % 2 == 0 ? given + u'!' : given) << "copy " << i;
    }

    blocks.reset();
    const QString last = copies.back();
    copies.clear();
    EXPECT_EQ(last, cases.back().given);
    EXPECT_TRUE(last.isDetached()) << "the block is the last copy's alone";
}

} // namespace
