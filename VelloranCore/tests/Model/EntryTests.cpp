#include "ModelFixture.h"

#include "VelloranCore/Model/IncludeEntryGroup.h"
#include "VelloranCore/Model/IncludedEntry.h"

namespace {

using EntryTest = ModelFixture;

TEST_F(EntryTest, NewEntriesGetTheirOptionGroupsInOrder)
{
    const QStringList four = { "identities", "forwarding", "others", "keyword-group-app-options" };
    EXPECT_EQ(groupNames(store.insert<ConfigEntry>()), four);
    auto* group = store.insert<ConfigEntryGroup>();
    EXPECT_EQ(groupNames(group), four);
    EXPECT_TRUE(group->isGroup());
    EXPECT_EQ(groupNames(GlobalConfigEntry::insertInto(store)), QStringList({ "identities", "forwarding", "others" }));
}

} // namespace
