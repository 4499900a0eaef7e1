/*
 * Checks the store's undo stack and its change reports. `snapshot` turns every live entry into one
 * sorted text line, so a test can record the model after each grouped edit, undo back through
 * every recorded state, and redo forward again. EntryTreeModel builds its own copy of the group
 * tree once and afterwards follows only StoreChange reports. The second test runs inserts, moves,
 * deletes and full undo and redo under QAbstractItemModelTester, and compares the model's shape
 * with the store's after every step.
 */
#include "ModelFixture.h"

#include "VelloranCore/Model/FetchConfiguration.h"
#include "tests/support/ModelTestAccess.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>

#include <algorithm>
#include <cstring>

namespace {

// A text form of every live entry with its fields, place and options, to compare model states.
QString snapshot(const Store& store)
{
    QStringList lines;
    for (const ConfigEntry* entry : store.fetch(FetchRequest<ConfigEntry> {})) {
        // Missing values print as `-` or `nil`, so an absent field cannot look like an empty one.
        QStringList parts = { entry->entity().nameString(), entry->alias(), entry->hostName().value_or("-"),
            entry->user().value_or("-"), entry->port() ? QString::number(*entry->port()) : "-",
            entry->order() ? QString::number(*entry->order()) : "nil", entry->isInactive() ? "off" : "on",
            entry->parentGroup() ? entry->parentGroup()->alias() : "top", entry->tagLabels() };
        for (const KeyValueGroup* group : entry->keyValueGroups()) {
            QStringList options;
            for (const KeyValue* option : group->keyValues()) {
                options.push_back(
                    option->key() + u'=' + option->value().value_or("nil") + (option->disabled() ? "(off)" : ""));
            }
            parts.push_back(group->name() + u'[' + options.join(u',') + u']');
        }
        // Groups also list their members in order, so a change in membership order shows up.
        if (const auto* group = dynamic_cast<const ConfigEntryGroup*>(entry)) {
            QStringList members;
            for (const ConfigEntry* member : group->entries()) {
                members.push_back(member->alias());
            }
            parts.push_back(u'{' + members.join(u',') + u'}');
        }
        lines.push_back(parts.join(u'|'));
    }
    // Sorted, so the fetch order cannot make two equal states differ.
    lines.sort();
    return lines.join(u'\n');
}

using UndoTest = ModelFixture;

TEST_F(UndoTest, UndoingASequenceOfEditsRestoresTheModelAndRedoRepeatsThem)
{
    ConfigEntryGroup* folder = group("folder");
    ConfigEntry* web = host("web", folder);
    ModelTestAccess::setHostName(web, QStringLiteral("web.example"));
    ModelTestAccess::addKeyword(web, Keyword::IdentityFile, "~/.ssh/web");
    ConfigEntry* db = host("db");
    ModelTestAccess::addKeyword(db, Keyword::Compression, "yes");
    ModelTestAccess::addKeyword(db, Keyword::VELLORANPassword, "DB");
    ConfigEntry* cache = host("cache");
    // As after reading a file: saved, nothing to undo.
    store.undoStack().removeAllActions();
    store.save();

    QStringList states { snapshot(store) };
    const QList<std::function<void()>> edits = {
        [&] { ModelTestAccess::addKeyword(db, Keyword::ServerAliveInterval, "30"); },
        [&] { ModelTestAccess::setAlias(db, QStringLiteral("database")); },
        [&] { ModelTestAccess::setParentGroup(db, folder); },
        [&] { owner->deleteObject(web); },
        [&] { owner->deleteObject(folder); },
        [&] { ModelTestAccess::addKeyword(cache, Keyword::VELLORANTerminal, "org.kde.konsole"); },
    };
    // Each edit is its own undo group, so one undo reverts exactly one edit and lines up with one
    // recorded state.
    for (const auto& edit : edits) {
        store.undoStack().beginGroup();
        edit();
        store.undoStack().endGroup();
        states.push_back(snapshot(store));
    }
    // db was moved into folder before folder was deleted, so deleting folder took db with it. Only
    // cache is left.
    EXPECT_EQ(store.fetch(FetchRequest<ConfigEntry> {}), QList<ConfigEntry*>({ cache }));

    // The last state is the current one, so undo starts by comparing with the state before it.
    for (qsizetype i = states.size() - 2; i >= 0; --i) {
        store.undoStack().undo();
        ASSERT_EQ(snapshot(store), states.at(i)) << "undo to step " << i;
    }
    EXPECT_FALSE(store.undoStack().canUndo());
    // Undo brings back the same web object, with its group and its identity option.
    EXPECT_EQ(web->parentGroup(), folder);
    EXPECT_EQ(web->optionGroups().value(KeywordGroup::identities)->keyValues().first()->value(), "~/.ssh/web");
    for (qsizetype i = 1; i < states.size(); ++i) {
        store.undoStack().redo();
        ASSERT_EQ(snapshot(store), states.at(i)) << "redo to step " << i;
    }
    // After redoing every edit the store again differs from what was saved.
    EXPECT_TRUE(store.hasChanges());
}

// A tree of entries as a sidebar shows it (top-level entries, then group members), following the
// store only through its change reports. It keeps its own copy of the tree so that it can announce
// each change before its rows change, as item views require.
class EntryTreeModel : public QAbstractItemModel {
public:
    // Group members are copied in the group's order. Top-level entries are appended in fetch order
    // with a null parent.
    explicit EntryTreeModel(Store& store)
    {
        for (ConfigEntry* entry : store.fetch(FetchRequest<ConfigEntry> {})) {
            if (auto* group = dynamic_cast<ConfigEntryGroup*>(entry)) {
                m_children[group] = group->entries();
                for (ConfigEntry* member : group->entries()) {
                    m_parentOf[member] = group;
                }
            }
            if (!entry->parentGroup()) {
                m_children[nullptr].push_back(entry);
                m_parentOf[entry] = nullptr;
            }
        }
        // Reports arrive only while `m_token` lives, which is as long as the model.
        m_token = store.observe([this](const StoreChange& change) { follow(change); });
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        const QList<ConfigEntry*> list = m_children.value(entryAt(parent));
        if (column != 0 || row < 0 || row >= list.size()) {
            return {};
        }
        // The internal pointer is the entry itself, and the row is its place in its parent's list.
        return createIndex(row, 0, list.at(row));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        return child.isValid() ? indexOf(m_parentOf.value(entryAt(child))) : QModelIndex();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Only column 0 has children, as item views expect.
        return parent.column() > 0 ? 0 : int(m_children.value(entryAt(parent)).size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return index.isValid() && role == Qt::DisplayRole ? QVariant(entryAt(index)->alias()) : QVariant();
    }

    // The tree as "parent > member" lines, for comparison with the store.
    QStringList shape() const
    {
        QStringList lines;
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
            for (const ConfigEntry* member : it.value()) {
                lines.push_back((it.key() ? it.key()->alias() : QStringLiteral("top")) + " > " + member->alias());
            }
        }
        lines.sort();
        return lines;
    }

private:
    static ConfigEntry* entryAt(const QModelIndex& index)
    {
        return index.isValid() ? static_cast<ConfigEntry*>(index.internalPointer()) : nullptr;
    }
    QModelIndex indexOf(ConfigEntry* entry) const
    {
        if (!entry) {
            return {};
        }
        // The row is the entry's position in its parent's list, taken from the model's copy.
        return createIndex(int(m_children.value(m_parentOf.value(entry)).indexOf(entry)), 0, entry);
    }
    void insert(ConfigEntry* parent, qsizetype row, ConfigEntry* entry)
    {
        // The view is told before the copy changes and again after it, as QAbstractItemModel
        // requires.
        beginInsertRows(indexOf(parent), int(row), int(row));
        m_children[parent].insert(row, entry);
        m_parentOf[entry] = parent;
        endInsertRows();
    }
    void remove(ConfigEntry* entry)
    {
        ConfigEntry* parent = m_parentOf.value(entry);
        const auto row = int(m_children.value(parent).indexOf(entry));
        beginRemoveRows(indexOf(parent), row, row);
        m_children[parent].removeAt(row);
        m_parentOf.remove(entry);
        endRemoveRows();
    }

    void follow(const StoreChange& change)
    {
        auto* entry = dynamic_cast<ConfigEntry*>(change.object);
        if (!entry) {
            return;
        }
        // An entry is shown exactly when it has a key in `m_parentOf`; top-level entries map to
        // null.
        const bool shown = m_parentOf.contains(entry);
        switch (change.type) {
        case StoreChange::Type::Inserted:
            if (!shown) {
                // A new entry goes to the end of the top level unless a group insertion has
                // already placed it.
                insert(nullptr, m_children.value(nullptr).size(), entry);
            }
            break;
        case StoreChange::Type::Deleted:
            if (shown) {
                remove(entry);
            }
            break;
        case StoreChange::Type::ToOneChanged:
            // Other to-one changes do not move the entry.
            if (std::strcmp(change.key, ConfigEntry::parentGroupKey) != 0) {
                break;
            }
            // An entry given a group while listed at top level leaves the top.
            if (change.related && shown && !m_parentOf.value(entry)) {
                remove(entry);
            } else if (!change.related && !shown && !entry->isDeleted()) {
                insert(nullptr, m_children.value(nullptr).size(), entry);
            }
            break;
        case StoreChange::Type::ToManyInserted:
        case StoreChange::Type::ToManyRemoved: {
            auto* group = dynamic_cast<ConfigEntryGroup*>(entry);
            auto* member = dynamic_cast<ConfigEntry*>(change.related);
            if (!group || !member || std::strcmp(change.key, ConfigEntryGroup::entriesKey) != 0) {
                break;
            }
            if (change.type == StoreChange::Type::ToManyInserted) {
                // The member goes in at the index the report gives, so the copy keeps the group's
                // order.
                insert(group, change.index, member);
            } else if (m_parentOf.contains(member)) {
                remove(member);
            }
            break;
        }
        default:
            break;
        }
    }

    // Maps each group to its members; the null key holds the top level.
    QHash<ConfigEntry*, QList<ConfigEntry*>> m_children;
    QHash<ConfigEntry*, ConfigEntry*> m_parentOf;
    ObservationToken m_token;
};

QStringList storeShape(const Store& store)
{
    QStringList lines;
    for (const ConfigEntry* entry : store.fetch(FetchRequest<ConfigEntry> {})) {
        lines.push_back(
            (entry->parentGroup() ? entry->parentGroup()->alias() : QStringLiteral("top")) + " > " + entry->alias());
    }
    lines.sort();
    return lines;
}

TEST_F(UndoTest, ATreeModelFollowsTheStoreThroughInsertsMovesDeletesAndUndo)
{
    // The global entry stays at top level throughout.
    GlobalConfigEntry::insertInto(store);
    ConfigEntryGroup* servers = group("servers");
    host("web", servers);
    host("top");
    EntryTreeModel model(store);
    // Fatal mode aborts the test on the first breach of the item-model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.shape(), storeShape(store));

    QList<std::function<void()>> edits;
    ConfigEntry* db = nullptr;
    ConfigEntryGroup* inner = nullptr;
    edits.push_back([&] { db = host("db"); });
    edits.push_back([&] { inner = group("inner", servers); });
    edits.push_back([&] { ModelTestAccess::setParentGroup(db, servers); });
    edits.push_back([&] { ModelTestAccess::setParentGroup(db, inner); });
    // The host is built inside `inner` and given an option within the same undo group.
    edits.push_back([&] { ModelTestAccess::addKeyword(host("deep", inner), Keyword::Compression, "yes"); });
    edits.push_back([&] { ModelTestAccess::setParentGroup(inner, nullptr); });
    edits.push_back([&] { owner->deleteObject(db); });
    // Deleting servers also deletes web, its remaining member, since inner was moved out just
    // before.
    edits.push_back([&] { owner->deleteObject(servers); });
    edits.push_back([&] { owner->deleteObject(inner); });
    for (qsizetype i = 0; i < edits.size(); ++i) {
        store.undoStack().beginGroup();
        edits[i]();
        store.undoStack().endGroup();
        ASSERT_EQ(model.shape(), storeShape(store)) << "after edit " << i;
    }
    while (store.undoStack().canUndo()) {
        store.undoStack().undo();
        ASSERT_EQ(model.shape(), storeShape(store));
    }
    while (store.undoStack().canRedo()) {
        store.undoStack().redo();
        ASSERT_EQ(model.shape(), storeShape(store));
    }
    EXPECT_EQ(model.rowCount(), 2) << "the global entry and the top host remain";
}

} // namespace
