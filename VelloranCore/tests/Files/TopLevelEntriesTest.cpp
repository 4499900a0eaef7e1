#include "VelloranCore/Files/TopLevelEntries.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "tests/support/ModelTestAccess.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The list follows the store's changes instead of looking at every entry again: after any mix of
// changes it must name the entries a fresh look at the store names, in the same order.
class TopLevelEntriesTest : public ::testing::Test {
protected:
    TopLevelEntriesTest()
        : store(rights)
    {
    }

    ConfigEntry* host(std::optional<qint64> order)
    {
        auto* entry = store.insert<ConfigEntry>();
        ModelTestAccess::setAlias(entry, QStringLiteral("h%1").arg(hosts.size()));
        ModelTestAccess::setOrder(entry, order);
        hosts.push_back(entry);
        return entry;
    }

    // The entries in no group, by order (none counting as -1) and then as they were made.
    QList<ConfigEntry*> looked() const
    {
        QList<ConfigEntry*> entries;
        for (ConfigEntry* entry : hosts) {
            if (!entry->isDeleted() && !entry->parentGroup()) {
                entries.push_back(entry);
            }
        }
        std::stable_sort(entries.begin(), entries.end(), [](const ConfigEntry* a, const ConfigEntry* b) {
            return a->order().value_or(-1) < b->order().value_or(-1);
        });
        return entries;
    }

    static std::vector<std::string> aliases(const QList<ConfigEntry*>& entries)
    {
        std::vector<std::string> names;
        for (const ConfigEntry* entry : entries) {
            names.push_back(entry->alias().toStdString());
        }
        return names;
    }

    void expectFollowed(TopLevelEntries& top) const
    {
        const QList<ConfigEntry*> expected = looked();
        EXPECT_EQ(aliases(top.all()), aliases(expected));
        EXPECT_EQ(top.last(), expected.isEmpty() ? nullptr : expected.last());
        for (const qint64 order : { qint64(-5), qint64(0), qint64(7), qint64(60), qint64(1000) }) {
            QList<ConfigEntry*> from;
            for (ConfigEntry* entry : expected) {
                if (entry->order().value_or(0) >= order) {
                    from.push_back(entry);
                }
            }
            QList<ConfigEntry*> visited;
            top.forEachFrom(order, [&visited](ConfigEntry* entry) {
                visited.append(entry);
                return true;
            });
            EXPECT_EQ(aliases(visited), aliases(from)) << "from " << order;
        }
    }

    std::optional<StoreOwnerRights> rights;
    Store store;
    std::vector<ConfigEntry*> hosts;
};

TEST_F(TopLevelEntriesTest, FollowsEveryKindOfChangeAsAFreshLookSeesIt)
{
    for (int i = 0; i < 12; ++i) {
        host(i % 5 == 4 ? std::nullopt : std::optional<qint64>(10 * i));
    }
    auto* group = store.insert<ConfigEntryGroup>();
    ModelTestAccess::setAlias(group, QStringLiteral("group"));
    ModelTestAccess::setOrder(group, 3);
    hosts.push_back(group);
    TopLevelEntries top;
    top.follow(&store);
    expectFollowed(top);

    // Moves past none of the others, down and up, each looked at on its own, then an entry placed
    // between where it stood and where it went; a member of a group and back, a deletion and its undo.
    const std::function<void()> steps[] = {
        [&] { ModelTestAccess::setOrder(hosts.at(2), 15); },
        [&] { host(17); },
        [&] { ModelTestAccess::setOrder(hosts.at(5), 58); },
        [&] { host(55); },
        [&] { ModelTestAccess::setOrder(hosts.at(6), std::nullopt); },
        [&] { ModelTestAccess::setParentGroup(hosts.at(7), group); },
        [&] { ModelTestAccess::setParentGroup(hosts.at(7), nullptr); },
        [&] { rights->deleteObject(hosts.at(8)); },
        [&] {
            store.processPendingChanges();
            store.undoStack().undo();
        },
    };
    for (const auto& step : steps) {
        step();
        expectFollowed(top);
    }

    // Changes of one kind at a time between looks, then many together: a few are settled one by one,
    // a renumbering of all is past the bound and makes the list anew.
    QRandomGenerator random(7);
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const int changes = step % 25 == 24 ? 150 : 1 + int(random.bounded(3));
        for (int change = 0; change < changes; ++change) {
            ConfigEntry* entry = hosts.at(std::size_t(random.bounded(int(hosts.size()))));
            const int kind = random.bounded(6);
            if (entry->isDeleted() && kind < 3) {
                continue;
            }
            switch (kind) {
            case 0:
                // The same order as another entry, or none: made order decides among them.
                ModelTestAccess::setOrder(
                    entry, random.bounded(4) == 0 ? std::nullopt : std::optional<qint64>(random.bounded(-2, 150)));
                break;
            case 1:
                if (entry != group) {
                    ModelTestAccess::setParentGroup(entry, entry->parentGroup() ? nullptr : group);
                }
                break;
            case 2:
                if (entry != group) {
                    rights->deleteObject(entry);
                }
                break;
            case 3:
                if (store.undoStack().canUndo()) {
                    store.processPendingChanges();
                    store.undoStack().undo();
                }
                break;
            case 4:
                if (store.undoStack().canRedo()) {
                    store.undoStack().redo();
                }
                break;
            default:
                host(random.bounded(-2, 150));
                break;
            }
        }
        expectFollowed(top);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

} // namespace
