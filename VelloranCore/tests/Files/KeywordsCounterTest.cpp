/*
 * Checks KeywordsCounter through its public calls: increment, decrement and add change per-keyword
 * counts, and updateTopKeywords rebuilds the list that topKeywords returns. The list only changes
 * when updateTopKeywords runs, is ordered by count and then by keyword text, and a call without a
 * limit reuses the last limit given.
 */
#include "VelloranCore/Model/KeywordsCounter.h"

#include <gtest/gtest.h>

namespace {

TEST(KeywordsCounter, CountsOnlyOtherOptionsExceptInclude)
{
    KeywordsCounter counter;
    EXPECT_TRUE(counter.counts(Keyword::Compression));
    EXPECT_FALSE(counter.counts(Keyword::Include));
    EXPECT_FALSE(counter.counts(Keyword::IdentityFile));
    EXPECT_FALSE(counter.counts(Keyword::Hostname));
    EXPECT_FALSE(counter.counts(Keyword::VELLORANTerminal));
    // IdentityFile is not counted by counts(), yet it is incremented here; the empty list after
    // updating shows that an uncounted keyword never reaches the top list.
    counter.increment(Keyword::IdentityFile);
    counter.updateTopKeywords(5);
    EXPECT_TRUE(counter.topKeywords().isEmpty());
}

TEST(KeywordsCounter, TopListOrdersByCountThenKeywordText)
{
    KeywordsCounter counter;
    const QList<std::pair<Keyword, int>> uses {
        { Keyword::ServerAliveInterval, 3 },
        { Keyword::Compression, 3 },
        { Keyword::ProxyJump, 5 },
        { Keyword::ControlPath, 1 },
        { Keyword::BatchMode, 2 },
        { Keyword::TCPKeepAlive, 2 },
    };
    for (const auto& [keyword, count] : uses) {
        for (int i = 0; i < count; ++i) {
            counter.increment(keyword);
        }
    }
    counter.updateTopKeywords(5);
    // ProxyJump leads with 5. Compression and ServerAliveInterval tie at 3, and BatchMode and
    // TCPKeepAlive tie at 2, so text order breaks each tie; ControlPath with 1 falls past the
    // limit of 5.
    EXPECT_EQ(counter.topKeywords(),
        QList<Keyword>({ Keyword::ProxyJump, Keyword::Compression, Keyword::ServerAliveInterval, Keyword::BatchMode,
            Keyword::TCPKeepAlive }));

    counter.decrement(Keyword::ProxyJump);
    for (int i = 0; i < 10; ++i) {
        // ControlPath starts at 1 and is decremented ten times, yet its count stays at 0 and does
        // not go negative.
        counter.decrement(Keyword::ControlPath);
    }
    EXPECT_EQ(counter.count(Keyword::ControlPath), 0);
    counter.updateTopKeywords();
    EXPECT_EQ(counter.lastLimit(), 5);
    EXPECT_EQ(counter.topKeywords().first(), Keyword::ProxyJump);
    counter.updateTopKeywords(0);
    EXPECT_TRUE(counter.topKeywords().isEmpty());
}

TEST(KeywordsCounter, AddingCountersSumsEqualKeywords)
{
    KeywordsCounter a;
    KeywordsCounter b;
    a.increment(Keyword::Compression);
    b.increment(Keyword::Compression);
    b.increment(Keyword::BatchMode);
    a.add(b);
    EXPECT_EQ(a.count(Keyword::Compression), 2);
    EXPECT_EQ(a.count(Keyword::BatchMode), 1);
}

} // namespace
