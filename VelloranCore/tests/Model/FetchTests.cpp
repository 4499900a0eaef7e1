/*
 * Checks the store's fetch configurations. Each test builds entries through the fixture's host and
 * group helpers and uses ModelTestAccess to set order, keywords, shortcuts, tags or the inactive
 * flag directly, so an entry can sit right on a rule's edge. It then runs a FetchConfiguration
 * through fetch and compares the aliases or option values that come back.
 */
#include "ModelFixture.h"

#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/IncludeEntryGroup.h"
#include "tests/support/ModelTestAccess.h"

namespace {

using FetchTest = ModelFixture;

// Keeps the fetched order, so an expectation written as a list also checks the sort; an empty
// fetch gives an empty list.
QStringList aliases(const QList<ConfigEntry*>& entries)
{
    QStringList list;
    for (const ConfigEntry* entry : entries) {
        list.push_back(entry->alias());
    }
    return list;
}

// Only aliases whose first whitespace-separated pattern is the whole word "web", in any case,
// should come back: "webserver" is a longer word, and "my web" has it only as its second pattern.
TEST_F(FetchTest, EntryByAliasMatchesWholeFirstPatterns)
{
    for (const QString alias : { "web", "WEB", "web prod", "web\tstage", "webserver", "my web" }) {
        host(alias);
    }
    QStringList found = aliases(fetch(store, FetchConfiguration<>::entry(QStringLiteral("web"))));
    // Sorting first means only which entries matched is compared, not the order fetch returned
    // them in.
    found.sort();
    EXPECT_EQ(found, QStringList({ "WEB", "web", "web\tstage", "web prod" }));
}

// The root set is the global entry, the include group, "unordered", "folder" and "top", which
// makes 5; "member" sits inside a group. The main roots drop the first three of these.
TEST_F(FetchTest, RootMainEntriesLeaveOutTheGlobalEntryIncludesAndUnorderedEntries)
{
    GlobalConfigEntry::insertInto(store);
    auto* include = store.insert<IncludeEntryGroup>();
    ModelTestAccess::setOrder(include, 5);
    ConfigEntry* unordered = host("unordered");
    ModelTestAccess::setOrder(unordered, std::nullopt);
    ConfigEntryGroup* folder = group("folder");
    host("member", folder);
    host("top");
    EXPECT_EQ(aliases(fetch(store, FetchConfiguration<>::rootMainEntries())), QStringList({ "folder", "top" }));
    const QStringList roots = aliases(fetch(store, FetchConfiguration<>::rootEntries()));
    EXPECT_EQ(roots.first(), QStringLiteral("unordered")) << "no order sorts first";
    EXPECT_EQ(roots.size(), 5);
    EXPECT_EQ(fetch(store, FetchConfiguration<>::globalConfigEntry()).size(), 1);
}

// "top3" gets order 3, the same number as "last", but it lives at the root level, so it counts
// only among root siblings.
TEST_F(FetchTest, EntriesAfterStayAmongSiblings)
{
    ConfigEntryGroup* folder = group("folder"); // order 1
    ConfigEntry* first = host("first", folder); // 2
    ConfigEntry* last = host("last", folder); // 3
    ConfigEntry* top = host("top"); // 4
    host("top2"); // 5
    ModelTestAccess::setOrder(host("top3"), 3);
    // Nothing in the folder has an order above 3, and "top3" is not a sibling of "last".
    EXPECT_TRUE(fetch(store, FetchConfiguration<>::entriesAfter(*last)).isEmpty());
    EXPECT_EQ(aliases(fetch(store, FetchConfiguration<>::entriesAfter(*first))), QStringList({ "last" }));
    // After the folder, whose order is 1, the root siblings come back in ascending order: top3
    // (3), top (4), top2 (5).
    EXPECT_EQ(
        aliases(fetch(store, FetchConfiguration<>::entriesAfter(*folder))), QStringList({ "top3", "top", "top2" }));
    EXPECT_EQ(aliases(fetch(store, FetchConfiguration<>::entriesAfter(*top))), QStringList({ "top2" }));
}

// A template needs the value "yes" exactly, so "Yes" is left out. A tag filter matches a whole
// label between '#' marks, ignoring case and the accent. Inactive "alpha" and the group "folder"
// drop out of the active lists but count among the 7 entries in all.
TEST_F(FetchTest, TemplatesShortcutsTagsAndActiveEntries)
{
    ConfigEntry* exact = host("exact");
    ModelTestAccess::addKeyword(exact, Keyword::VELLORANTemplate, "yes");
    ModelTestAccess::addKeyword(host("capital"), Keyword::VELLORANTemplate, "Yes");
    EXPECT_EQ(aliases(fetch(store, FetchConfiguration<>::templateEntries())), QStringList({ "exact" }));

    ModelTestAccess::setShortcutNumber(host("seven"), 7);
    EXPECT_EQ(aliases(fetch(store, FetchConfiguration<>::entry(7))), QStringList({ "seven" }));

    ModelTestAccess::setTagLabels(host("tagged"), QStringLiteral("#Café#Blue#"));
    EXPECT_EQ(
        aliases(fetch(store, FetchConfiguration<>::entries(QStringLiteral("#cafe#")))), QStringList({ "tagged" }));
    EXPECT_TRUE(fetch(store, FetchConfiguration<>::entries(QStringLiteral("#red#"))).isEmpty());

    host("Beta");
    ModelTestAccess::setInactive(host("alpha"), true);
    group("folder");
    EXPECT_EQ(aliases(fetch(store, FetchConfiguration<>::activeNonGroupEntriesSorted())),
        QStringList({ "Beta", "capital", "exact", "seven", "tagged" }));
    EXPECT_EQ(fetch(store, FetchConfiguration<>::activeNonGroupEntries()).size(), 5);
    EXPECT_EQ(fetch(store, FetchConfiguration<>::allEntries()).size(), 7);
}

// The key path matches "~/" expanded against the fixture's home folder and a differently cased
// spelling of the same path. It does not match another file, a folder that merely starts with the
// home path, or "~x". The custom "identityfile" key value never comes back, because only
// IdentityFile keyword options are searched.
TEST_F(FetchTest, IdentitiesMatchBothSpellingsOfTheKeyPath)
{
    const QString homeDir = home.path();
    ConfigEntry* entry = host("web");
    const QStringList values
        = { "~/.ssh/id", homeDir.toUpper() + "/.ssh/id", homeDir + "/.ssh/other", homeDir + "x/.ssh/id", "~x/.ssh/id" };
    for (const QString& value : values) {
        ModelTestAccess::addKeyword(entry, Keyword::IdentityFile, value);
    }
    ModelTestAccess::addCustomKeyValue(entry, "identityfile", "~/.ssh/id");
    QStringList found;
    for (const KeyValue* option : fetch(store, FetchConfiguration<>::identities(homeDir + "/.ssh/id"))) {
        found.push_back(*option->value());
    }
    EXPECT_EQ(found, QStringList({ "~/.ssh/id", homeDir.toUpper() + "/.ssh/id" }));

    // A folder whose name only begins like the home folder is no part of it.
    found.clear();
    for (const KeyValue* option : fetch(store, FetchConfiguration<>::identities(homeDir + "x/.ssh/id"))) {
        found.push_back(*option->value());
    }
    EXPECT_EQ(found, QStringList({ homeDir + "x/.ssh/id" }));
    // A "~/" path is expanded.
    EXPECT_EQ(fetch(store, FetchConfiguration<>::identities("~/.ssh/other")).size(), 1);
}

} // namespace
