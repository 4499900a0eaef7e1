/*
 * Checks ConfigEntryGroup behaviour: parsing of the options field, collapse state stored in
 * Settings, reordering and sorting of members, passing the inactive flag down, refusing parent
 * changes that would form a cycle, and listing members by kind. ModelTestAccess reaches the
 * setters, and a NotificationCenter observer counts sidebar refresh notices.
 */
#include "ModelFixture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/IncludeEntryGroup.h"
#include "tests/support/ModelTestAccess.h"

namespace {

using GroupTest = ModelFixture;

// "-a-ibook" turns on auto sorting and sets the icon to "book", leaving the group active. An
// unknown "-x" sets nothing, and "--d" marks the group inactive.
TEST_F(GroupTest, OptionsFieldSetsSortingStateAndIcon)
{
    ConfigEntryGroup* folder = group("f");
    ModelTestAccess::setOptions(folder, "-a-ibook");
    EXPECT_TRUE(folder->autoSort());
    EXPECT_EQ(folder->icon(), QStringLiteral("book"));
    EXPECT_FALSE(folder->isInactive());

    ConfigEntryGroup* other = group("g");
    ModelTestAccess::setOptions(other, "");
    ModelTestAccess::setOptions(other, "-x");
    EXPECT_FALSE(other->autoSort());
    EXPECT_FALSE(other->icon());
    ModelTestAccess::setOptions(other, "--d");
    EXPECT_TRUE(other->isInactive());
}

// A plain group is stored by its upper-case, braceless UUID, and an include group by "inc_" plus
// its alias. Collapsing twice leaves one entry, uncollapsing a group that was never collapsed
// changes nothing, and uncollapsing removes only that group's key.
TEST_F(GroupTest, CollapseStateIsKeptInTheSettings)
{
    ConfigEntryGroup* folder = group("f");
    auto* include = store.insert<IncludeEntryGroup>();
    ModelTestAccess::setAlias(include, "conf.d/*");
    folder->setCollapsed(true);
    folder->setCollapsed(true);
    include->setCollapsed(true);
    const QSet<QString> expected { folder->id().toString(QUuid::WithoutBraces).toUpper(), "inc_conf.d/*" };
    EXPECT_EQ(Settings::manager().collapsedGroups(), expected);
    group("other")->setCollapsed(false);
    EXPECT_EQ(Settings::manager().collapsedGroups(), expected);
    folder->setCollapsed(false);
    EXPECT_EQ(Settings::manager().collapsedGroups(), QSet<QString> { "inc_conf.d/*" });
}

// With auto sorting on, reorderChildEntries numbers members 0, 1, 2 in alias order, whatever order
// they were inserted in, and posts one sidebar refresh.
TEST_F(GroupTest, ReorderingGivesPositionsInAliasOrder)
{
    ConfigEntryGroup* folder = group("f");
    ModelTestAccess::setAutoSort(folder, true);
    ConfigEntry* b = host("b", folder);
    ConfigEntry* a = host("a", folder);
    ConfigEntry* c = host("c", folder);
    int refreshes = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::sidebarTreeNeedRefresh, nullptr, [&](const Notification&) { ++refreshes; });
    folder->reorderChildEntries();
    EXPECT_EQ(a->order(), 0);
    EXPECT_EQ(b->order(), 1);
    EXPECT_EQ(c->order(), 2);
    EXPECT_EQ(refreshes, 1);

    // With auto sorting off, members follow their order numbers, so -1 puts "c" ahead of a (0) and
    // b (1).
    ModelTestAccess::setAutoSort(folder, false);
    ModelTestAccess::setOrder(c, -1);
    EXPECT_EQ(folder->childEntries(), QList<ConfigEntry*>({ c, a, b }));
}

// With auto sorting on, members sort by alias ignoring case: alpha, Beta, Zeta.
TEST_F(GroupTest, AliasOrderOfMembersIgnoresCase)
{
    ConfigEntryGroup* folder = group("f");
    ModelTestAccess::setAutoSort(folder, true);
    ConfigEntry* zeta = host("Zeta", folder);
    ConfigEntry* alpha = host("alpha", folder);
    ConfigEntry* beta = host("Beta", folder);
    EXPECT_EQ(folder->childEntries(), QList<ConfigEntry*>({ alpha, beta, zeta }));
    // The filter's member list sorts case-sensitively.
    EXPECT_EQ(folder->filteredChildEntries(), QList<ConfigEntry*>({ beta, zeta, alpha }));
}

// Marking the children inactive skips template entries and subgroups themselves but reaches a
// subgroup's members. The group's own flag is left alone, and clearing the flag reaches the same
// members again.
TEST_F(GroupTest, DisablingChildrenSparesTemplatesAndSubgroups)
{
    ConfigEntryGroup* folder = group("f");
    ConfigEntry* plain = host("plain", folder);
    ConfigEntry* templateEntry = host("template", folder);
    ModelTestAccess::addKeyword(templateEntry, Keyword::VELLORANTemplate, "yes");
    ConfigEntryGroup* sub = group("sub", folder);
    ConfigEntry* nested = host("nested", sub);
    ModelTestAccess::setChildrenInactive(folder, true);
    EXPECT_TRUE(plain->isInactive());
    EXPECT_FALSE(templateEntry->isInactive());
    EXPECT_FALSE(sub->isInactive());
    EXPECT_TRUE(nested->isInactive());
    EXPECT_FALSE(folder->isInactive());
    ModelTestAccess::setChildrenInactive(folder, false);
    EXPECT_FALSE(nested->isInactive());
}

// Making a group its own parent, or the child of its own descendant, throws AppError and leaves
// the parent unchanged. Once "inner" is detached, the same move succeeds.
TEST_F(GroupTest, AGroupCannotBeMovedIntoItsOwnTree)
{
    ConfigEntryGroup* outer = group("outer");
    ConfigEntryGroup* inner = group("inner", outer);
    EXPECT_THROW(ModelTestAccess::setParentGroup(outer, outer), AppError);
    EXPECT_THROW(ModelTestAccess::setParentGroup(outer, inner), AppError);
    EXPECT_EQ(outer->parentGroup(), nullptr);
    ModelTestAccess::setParentGroup(inner, nullptr);
    ModelTestAccess::setParentGroup(outer, inner);
    EXPECT_EQ(outer->parentGroup(), inner);
}

// The unordered list counts the host and the subgroup; the non-group list keeps only the host.
TEST_F(GroupTest, MembersAreListedByKind)
{
    ConfigEntryGroup* folder = group("f");
    ConfigEntry* a = host("a", folder);
    group("sub", folder);
    EXPECT_EQ(folder->unorderedEntries().size(), 2);
    EXPECT_EQ(folder->unorderedNonGroupEntries(), QList<ConfigEntry*>({ a }));
    EXPECT_TRUE(a->childEntries().isEmpty());
    EXPECT_TRUE(group("empty")->childEntries().isEmpty());
}

} // namespace
