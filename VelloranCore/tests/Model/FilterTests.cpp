/*
 * Checks ConfigEntryFilterService, the shared search filter behind the sidebar.
 * createRootPredicate stores a search text in the shared service and returns a predicate over root
 * entries. matches, filterEntries and a group's filteredChildEntries then all read that same
 * stored text. Because the service outlives each test, the fixture clears the filter when it is
 * destroyed.
 */
#include "ModelFixture.h"

#include "VelloranCore/Model/ConfigEntryFilterService.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "tests/support/ModelTestAccess.h"

namespace {

class FilterTest : public ModelFixture {
protected:
    // Resets the shared filter; otherwise the next test would start with this test's search text.
    ~FilterTest() override { filter.createRootPredicate(std::nullopt); }

    // The top-level entries the sidebar shows for a search text.
    QStringList roots(const QString& search)
    {
        // Applies the same root predicate and ascending order that the sidebar list uses.
        FetchRequest<ConfigEntry> request { filter.createRootPredicate(search),
            { ConfigEntrySortDescriptors::byOrderAscending() } };
        QStringList aliases;
        for (const ConfigEntry* entry : store.fetch(request)) {
            aliases.push_back(entry->alias());
        }
        return aliases;
    }

    // A reference to the process-wide instance, so whatever search it holds is shared by every
    // test.
    ConfigEntryFilterService& filter = ConfigEntryFilterService::shared();
};

TEST_F(FilterTest, SearchTextsPickTheirField)
{
    ConfigEntry* web = host("my-web");
    ConfigEntry* prefix = host("a");
    ModelTestAccess::setHostName(prefix, QStringLiteral("Web01.example"));
    ConfigEntry* inside = host("db");
    ModelTestAccess::setHostName(inside, QStringLiteral("myweb"));
    ConfigEntry* root = host("r");
    ModelTestAccess::setUser(root, QStringLiteral("root"));
    ConfigEntry* robert = host("rb");
    ModelTestAccess::setUser(robert, QStringLiteral("Robert"));
    ConfigEntry* port = host("p");
    ModelTestAccess::setPort(port, 2222);
    ConfigEntry* tagged = host("t");
    ModelTestAccess::setTagLabels(tagged, QStringLiteral("#Red#Blue#"));

    // Each search text goes with the entries expected to match it, listed in the store's fetch
    // order.
    struct Case {
        QString search;
        QList<ConfigEntry*> matching;
    };
    // The cases show how each field is picked. Plain text is trimmed and matches "my-web" and a
    // host name starting "Web", but not "myweb", where it sits inside a word. "@" searches users
    // by prefix, ignoring case. ":" and ":abc" match every entry but the one with port 2222, while
    // ":2222" matches only that one. "#re" is a tag prefix, while "#red#" needs the whole label,
    // so "#blu#" finds nothing.
    const QList<Case> cases = {
        { "  Web  ", { web, prefix } },
        { "@ro", { root, robert } },
        { "@", { root, robert } },
        { ":", { web, prefix, inside, root, robert, tagged } },
        { ":abc", { web, prefix, inside, root, robert, tagged } },
        { ":2222", { port } },
        { "#re", { tagged } },
        { "#red#", { tagged } },
        { "#blu#", {} },
        { "#@x", {} },
    };
    for (const Case& c : cases) {
        filter.createRootPredicate(c.search);
        QList<ConfigEntry*> matching;
        for (ConfigEntry* entry : store.fetch(FetchRequest<ConfigEntry> {})) {
            if (filter.matches(*entry)) {
                matching.push_back(entry);
            }
        }
        EXPECT_EQ(matching, c.matching) << qPrintable(c.search);
    }
}

// A group shows while any member matches, even one nested two levels down, as "nested" does
// through "inner". Its filtered members are only the matching ones.
TEST_F(FilterTest, GroupsShowWhileAMemberMatches)
{
    GlobalConfigEntry::insertInto(store);
    ConfigEntryGroup* servers = group("servers");
    ConfigEntry* web = host("web", servers);
    host("db", servers);
    ConfigEntryGroup* nested = group("nested");
    ConfigEntryGroup* inner = group("inner", nested);
    host("deep-web", inner);
    group("empty");
    host("other");

    EXPECT_EQ(roots("web"), QStringList({ "servers", "nested" }));
    EXPECT_EQ(servers->filteredChildEntries(), QList<ConfigEntry*>({ web }));
    EXPECT_EQ(roots("zzz"), QStringList());
    // "empty" contains an "e" yet stays hidden because it has no members, and the global entry is
    // left out as well.
    EXPECT_EQ(roots("e"), QStringList({ "servers", "nested", "other" })) << "no global entry, no empty group";

    // Without a filter: the shared root predicate, the global entry and everything else.
    const Predicate<ConfigEntry> plain = filter.createRootPredicate(QStringLiteral("  "));
    // A search of only spaces counts as no filter. It returns the shared root predicate and shows
    // all 5 roots: the global entry, "servers", "nested", "empty" and "other".
    EXPECT_TRUE(plain.isSameAs(ConfigEntryPredicates::rootEntries()));
    EXPECT_FALSE(filter.hasFilter());
    EXPECT_EQ(roots(QString()).size(), 5);
    EXPECT_EQ(servers->filteredChildEntries().size(), 2);
}

// The predicate reads the service's current text when it is evaluated, not the text it was created
// with. So "bet", set after "alp", decides the result.
TEST_F(FilterTest, APredicateFollowsLaterChangesOfTheFilter)
{
    host("alpha");
    host("beta");
    const Predicate<ConfigEntry> predicate = filter.createRootPredicate(QStringLiteral("alp"));
    filter.createRootPredicate(QStringLiteral("bet"));
    QStringList aliases;
    for (const ConfigEntry* entry : store.fetch(FetchRequest<ConfigEntry> { predicate, {} })) {
        aliases.push_back(entry->alias());
    }
    EXPECT_EQ(aliases, QStringList({ "beta" }));
}

// Both members contain an "a". The alias sort compares case-sensitively, so "Zeta" comes before
// "alpha"; the order sort keeps the order of insertion.
TEST_F(FilterTest, MemberListsSortByPlainAliasOrByOrder)
{
    ConfigEntryGroup* folder = group("f");
    ConfigEntry* alpha = host("alpha", folder);
    ConfigEntry* zeta = host("Zeta", folder);
    filter.createRootPredicate(QStringLiteral("a"));
    EXPECT_EQ(filter.filterEntries(folder->entries(), ConfigEntryFilterService::SortKey::alias),
        QList<ConfigEntry*>({ zeta, alpha }));
    EXPECT_EQ(filter.filterEntries(folder->entries(), ConfigEntryFilterService::SortKey::order),
        QList<ConfigEntry*>({ alpha, zeta }));
}

} // namespace
