#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/ObjectArena.h"
#include "Platform/Store/Store.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

class Item;

// A small model for the store alone: folders own ordered items (deleted with them); a special
// folder is a subkind of folder.
class Folder : public StoreObject {
public:
    static const Entity& staticEntity()
    {
        static const Entity entity("Folder");
        return entity;
    }
    const Entity& entity() const override { return staticEntity(); }
    static const OneToMany<Folder, Item>& itemsRelationship();

    const QString& name() const { return m_name; }
    void setName(const QString& name) { setStoredValue(m_name, name, "name"); }
    const QList<Item*>& items() const { return m_items; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { setTransientValue(m_selected, selected, "selected"); }

protected:
    void collectCascade(std::vector<StoreObject*>& objects) const override;

private:
    friend class Item;
    QString m_name;
    QList<Item*> m_items;
    bool m_selected = false;
};

class SpecialFolder : public Folder {
public:
    static const Entity& staticEntity()
    {
        static const Entity entity("SpecialFolder", &Folder::staticEntity());
        return entity;
    }
    const Entity& entity() const override { return staticEntity(); }
};

class Item : public StoreObject {
public:
    static const Entity& staticEntity()
    {
        static const Entity entity("Item");
        return entity;
    }
    const Entity& entity() const override { return staticEntity(); }

    const QString& name() const { return m_name; }
    void setName(const QString& name) { setStoredValue(m_name, name, "name"); }
    std::optional<qint64> size() const { return m_size; }
    void setSize(std::optional<qint64> size) { setStoredValue(m_size, size, "size"); }
    Folder* folder() const { return m_folder; }
    void setFolder(Folder* folder, qsizetype index = -1)
    {
        store()->setOwner(Folder::itemsRelationship(), this, folder, index);
    }

    int deletions = 0;

protected:
    void prepareForDeletion() override { ++deletions; }
    void nullifyRelationships() override { setFolder(nullptr); }

private:
    friend class Folder;
    QString m_name;
    std::optional<qint64> m_size;
    Folder* m_folder = nullptr;
};

const OneToMany<Folder, Item>& Folder::itemsRelationship()
{
    static const OneToMany<Folder, Item> relationship { &Item::m_folder, &Folder::m_items, "folder", "items" };
    return relationship;
}

void Folder::collectCascade(std::vector<StoreObject*>& objects) const
{
    objects.insert(objects.end(), m_items.cbegin(), m_items.cend());
}

QStringList names(const QList<Item*>& items)
{
    QStringList list;
    for (const Item* item : items) {
        list.push_back(item->name());
    }
    return list;
}

class StoreTest : public ::testing::Test {
protected:
    Item* item(const QString& name, Folder* folder = nullptr, std::optional<qint64> size = std::nullopt)
    {
        auto* item = store.insert<Item>();
        item->setName(name);
        item->setSize(size);
        if (folder) {
            item->setFolder(folder);
        }
        return item;
    }
    Folder* folder(const QString& name)
    {
        auto* folder = store.insert<Folder>();
        folder->setName(name);
        return folder;
    }
    // Ends the current undo group, as returning to the event loop does.
    void step() { store.processPendingChanges(); }

    std::optional<StoreOwnerRights> owner;
    Store store { owner };
};

TEST_F(StoreTest, FetchFindsSubkindsFiltersSortsAndLimits)
{
    folder(QStringLiteral("plain"));
    store.insert<SpecialFolder>()->setName(QStringLiteral("special"));
    EXPECT_EQ(store.fetch(FetchRequest<Folder> {}).size(), 2);
    EXPECT_EQ(store.fetch(FetchRequest<SpecialFolder> {}).size(), 1);

    item(QStringLiteral("beta"), nullptr, 2);
    item(QStringLiteral("Alpha"), nullptr, 3);
    item(QStringLiteral("gamma"));
    item(QStringLiteral("delta"), nullptr, 1);
    const auto byName = [](SortDescriptor<Item>::Comparison comparison) {
        return SortDescriptor<Item>::text(
            QStringLiteral("name"), [](const Item& i) { return std::optional<QString>(i.name()); }, true, comparison);
    };
    const auto bySize = SortDescriptor<Item>::number(QStringLiteral("size"), [](const Item& i) { return i.size(); });

    FetchRequest<Item> request;
    request.sortDescriptors = { byName(SortDescriptor<Item>::Comparison::Plain) };
    EXPECT_EQ(names(store.fetch(request)), QStringList({ "Alpha", "beta", "delta", "gamma" }));
    request.sortDescriptors = { byName(SortDescriptor<Item>::Comparison::LocalizedCaseInsensitive) };
    EXPECT_EQ(names(store.fetch(request)), QStringList({ "Alpha", "beta", "delta", "gamma" }));
    request.sortDescriptors = { bySize };
    // Absent values sort first.
    EXPECT_EQ(names(store.fetch(request)), QStringList({ "gamma", "delta", "beta", "Alpha" }));

    request.predicate
        = Predicate<Item>(QStringLiteral("size != nil"), [](const Item& i) { return i.size().has_value(); });
    request.fetchLimit = 2;
    EXPECT_EQ(names(store.fetch(request)), QStringList({ "delta", "beta" }));
    EXPECT_EQ(store.count(request), 2);
    EXPECT_EQ(request.predicate.format(), QStringLiteral("size != nil"));
}

TEST_F(StoreTest, LocalizedCaseInsensitiveOrderIgnoresCaseWherePlainOrderDoesNot)
{
    item(QStringLiteral("b"));
    item(QStringLiteral("B2"));
    item(QStringLiteral("a"));
    item(QStringLiteral("Z"));
    FetchRequest<Item> request;
    request.sortDescriptors = { SortDescriptor<Item>::text(
        QStringLiteral("name"), [](const Item& i) { return std::optional<QString>(i.name()); }, true,
        SortDescriptor<Item>::Comparison::LocalizedCaseInsensitive) };
    EXPECT_EQ(names(store.fetch(request)), QStringList({ "a", "b", "B2", "Z" }));
    request.sortDescriptors = { SortDescriptor<Item>::text(
        QStringLiteral("name"), [](const Item& i) { return std::optional<QString>(i.name()); }, false) };
    EXPECT_EQ(names(store.fetch(request)), QStringList({ "b", "a", "Z", "B2" }));
}

TEST_F(StoreTest, RelationshipsKeepBothSidesConsistent)
{
    Folder* a = folder(QStringLiteral("a"));
    Folder* b = folder(QStringLiteral("b"));
    Item* one = item(QStringLiteral("one"), a);
    Item* two = item(QStringLiteral("two"), a);
    Item* three = item(QStringLiteral("three"), a);
    EXPECT_EQ(names(a->items()), QStringList({ "one", "two", "three" }));

    three->setFolder(a, 0);
    EXPECT_EQ(names(a->items()), QStringList({ "three", "one", "two" }));
    two->setFolder(b);
    EXPECT_EQ(two->folder(), b);
    EXPECT_EQ(names(a->items()), QStringList({ "three", "one" }));
    EXPECT_EQ(names(b->items()), QStringList({ "two" }));
    one->setFolder(nullptr);
    EXPECT_EQ(one->folder(), nullptr);
    EXPECT_EQ(names(a->items()), QStringList({ "three" }));
}

TEST_F(StoreTest, DeletionCascadesNullifiesAndHidesObjects)
{
    Folder* a = folder(QStringLiteral("a"));
    Folder* b = folder(QStringLiteral("b"));
    Item* kept = item(QStringLiteral("kept"), b);
    Item* gone = item(QStringLiteral("gone"), a);
    const QString uri = gone->objectID().uriRepresentation();
    ASSERT_EQ(store.objectWithURI(uri), gone);

    owner->deleteObject(a);
    EXPECT_TRUE(a->isDeleted());
    EXPECT_TRUE(gone->isDeleted());
    EXPECT_EQ(gone->deletions, 1);
    EXPECT_EQ(gone->folder(), nullptr);
    EXPECT_EQ(store.objectWithURI(uri), nullptr);
    EXPECT_EQ(names(store.fetch(FetchRequest<Item> {})), QStringList({ "kept" }));
    EXPECT_FALSE(kept->isDeleted());

    owner->deleteObject(a); // twice: nothing more happens
    EXPECT_EQ(gone->deletions, 1);
}

TEST_F(StoreTest, ObjectIdsHaveStableUriTexts)
{
    Item* one = item(QStringLiteral("one"));
    const QString uri = one->objectID().uriRepresentation();
    EXPECT_TRUE(uri.startsWith(QStringLiteral("x-coredata://"))) << qPrintable(uri);
    EXPECT_TRUE(uri.endsWith(QStringLiteral("/Item/p") + QString::number(one->objectID().number())));
    EXPECT_EQ(store.objectWithURI(uri), one);
    EXPECT_EQ(store.objectWithID(one->objectID()), one);
    step();

    Store other;
    EXPECT_EQ(other.objectWithURI(uri), nullptr);
    for (const QString& bad : { QString(), QStringLiteral("x-coredata://nonsense/Item/p1"),
             QStringLiteral("http://example/Item/p1"), uri + u'0', uri.left(uri.size() - 1) + u'x',
             QString(uri).replace(QStringLiteral("/Item/"), QStringLiteral("/Folder/")) }) {
        EXPECT_EQ(store.objectWithURI(bad), nullptr) << qPrintable(bad);
    }

    owner->deleteObject(one);
    store.undoStack().undo();
    EXPECT_EQ(store.objectWithURI(uri), one) << "an undone deletion keeps the id";
}

// Views and commands hold ids and find the object again as the kind they expect: a subkind answers
// for its base kind, another kind or a deleted object for none.
TEST_F(StoreTest, TypedLookupsFindOnlyLiveObjectsOfTheirKind)
{
    Folder* plain = folder(QStringLiteral("plain"));
    auto* special = store.insert<SpecialFolder>();
    Item* one = item(QStringLiteral("one"));
    const ObjectID oneId = one->objectID();
    const QString oneUri = oneId.uriRepresentation();
    EXPECT_EQ(store.objectWithID<Folder>(plain->objectID()), plain);
    EXPECT_EQ(store.objectWithID<Folder>(special->objectID()), special);
    EXPECT_EQ(store.objectWithID<SpecialFolder>(special->objectID()), special);
    EXPECT_EQ(store.objectWithID<SpecialFolder>(plain->objectID()), nullptr);
    EXPECT_EQ(store.objectWithID<Folder>(oneId), nullptr);
    EXPECT_EQ(store.objectWithURI<Item>(oneUri), one);
    EXPECT_EQ(store.objectWithURI<Folder>(oneUri), nullptr);
    owner->deleteObject(one);
    EXPECT_EQ(store.objectWithID<Item>(oneId), nullptr);
    EXPECT_EQ(store.objectWithURI<Item>(oneUri), nullptr);
}

// Objects of several kinds made in turn, some deleted: each live one is found by its id as itself, a
// deleted one and numbers the store never gave are not, and the list of inserted objects keeps the order
// they were made in across kinds.
TEST_F(StoreTest, ObjectsOfInterleavedKindsAreFoundByIdAndListedInTheOrderMade)
{
    std::vector<StoreObject*> made;
    std::vector<StoreObject*> live;
    qsizetype deleted = 0;
    for (int i = 0; i < 300; ++i) {
        StoreObject* object = nullptr;
        switch ((i * 7 + i / 11) % 4) {
        case 0:
            object = store.insert<SpecialFolder>();
            break;
        case 1:
            object = folder(QString::number(i));
            break;
        default:
            object = item(QString::number(i));
        }
        made.push_back(object);
        if (i % 5 == 3) {
            owner->deleteObject(object);
            ++deleted;
        } else {
            live.push_back(object);
        }
    }
    ASSERT_EQ(deleted, 60);
    const qsizetype special = store.count(FetchRequest<SpecialFolder> {});
    const qsizetype folders = store.count(FetchRequest<Folder> {});
    const qsizetype items = store.count(FetchRequest<Item> {});
    ASSERT_TRUE(special > 0 && folders > special && items > 0) << "every kind was made";
    ASSERT_EQ(folders + items, qsizetype(live.size()));
    for (const StoreObject* object : made) {
        const ObjectID id = object->objectID();
        EXPECT_EQ(store.objectWithID(id), object->isDeleted() ? nullptr : object) << id.number();
        EXPECT_EQ(store.objectWithURI(id.uriRepresentation()), object->isDeleted() ? nullptr : object);
    }
    const ObjectID last = made.back()->objectID();
    EXPECT_EQ(store.objectWithID(ObjectID(last.storeIdentifier(), nullptr, last.number() + 1)), nullptr);
    EXPECT_EQ(store.objectWithID(ObjectID(last.storeIdentifier(), nullptr, 0)), nullptr);
    EXPECT_EQ(store.insertedObjects(), QList<StoreObject*>(live.begin(), live.end()));
}

// A text form of the whole store, to compare states before and after undo.
QString snapshot(const Store& store)
{
    QStringList lines;
    for (const Folder* folder : store.fetch(FetchRequest<Folder> {})) {
        lines.push_back(folder->name() + u':' + names(folder->items()).join(u','));
    }
    for (const Item* item : store.fetch(FetchRequest<Item> {})) {
        lines.push_back(item->name() + u'/' + (item->folder() ? item->folder()->name() : QStringLiteral("-")) + u'/'
            + (item->size() ? QString::number(*item->size()) : QStringLiteral("nil")));
    }
    lines.sort();
    return lines.join(u'\n');
}

TEST_F(StoreTest, UndoRevertsEachStepAndRedoRepeatsIt)
{
    Folder* a = folder(QStringLiteral("a"));
    Folder* b = folder(QStringLiteral("b"));
    item(QStringLiteral("one"), a, 1);
    Item* two = item(QStringLiteral("two"), a);
    item(QStringLiteral("three"), a);
    step();

    QStringList states { snapshot(store) };
    two->setName(QStringLiteral("TWO"));
    two->setSize(7);
    step();
    states.push_back(snapshot(store));
    two->setFolder(b);
    step();
    states.push_back(snapshot(store));
    item(QStringLiteral("four"), a);
    step();
    states.push_back(snapshot(store));
    owner->deleteObject(a);
    step();
    states.push_back(snapshot(store));

    for (qsizetype i = states.size() - 2; i >= 0; --i) {
        ASSERT_TRUE(store.undoStack().canUndo());
        store.undoStack().undo();
        EXPECT_EQ(snapshot(store), states.at(i)) << "after undoing to state " << i;
    }
    // The items of `a` are back in their order.
    EXPECT_EQ(names(a->items()), QStringList({ "one", "two", "three" }));
    for (qsizetype i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(store.undoStack().canRedo());
        store.undoStack().redo();
        EXPECT_EQ(snapshot(store), states.at(i)) << "after redoing to state " << i;
    }
    EXPECT_FALSE(store.undoStack().canRedo());
}

TEST_F(StoreTest, GroupsCollectChangesAndANewChangeDropsTheRedoSteps)
{
    Item* one = item(QStringLiteral("one"));
    step();
    store.undoStack().beginGroup(QStringLiteral("Rename"));
    one->setName(QStringLiteral("uno"));
    one->setName(QStringLiteral("eins"));
    store.undoStack().endGroup();
    EXPECT_EQ(store.undoStack().undoActionName(), QStringLiteral("Rename"));
    store.undoStack().undo();
    EXPECT_EQ(one->name(), QStringLiteral("one"));
    EXPECT_TRUE(store.undoStack().canRedo());
    one->setSize(3);
    EXPECT_FALSE(store.undoStack().canRedo());

    // Without a group, changes up to the return to the event loop are one step.
    step();
    one->setName(QStringLiteral("a"));
    one->setName(QStringLiteral("b"));
    QCoreApplication::processEvents();
    one->setName(QStringLiteral("c"));
    store.undoStack().undo();
    EXPECT_EQ(one->name(), QStringLiteral("b"));
    store.undoStack().undo();
    EXPECT_EQ(one->name(), QStringLiteral("one"));
}

// A transaction rolled back leaves the store as it found it: values, objects, relationships, the
// marks of unsaved changes, and no undo or redo step. One committed is one undo step; a change made
// while registration was disabled is kept but is no part of it (and a transaction of such changes only
// leaves none); an inner rollback takes back only its own changes.
TEST_F(StoreTest, TransactionsCommitAsOneStepOrLeaveNothing)
{
    Folder* a = folder(QStringLiteral("a"));
    Folder* b = folder(QStringLiteral("b"));
    Item* one = item(QStringLiteral("one"), a);
    item(QStringLiteral("two"), a);
    step();
    store.save();
    UndoStack& undo = store.undoStack();
    undo.removeAllActions();
    undo.setClean();
    const QString saved = snapshot(store);

    undo.beginTransaction();
    one->setName(QStringLiteral("uno"));
    one->setFolder(b);
    item(QStringLiteral("three"), b);
    owner->deleteObject(a);
    undo.rollBackTransaction();
    EXPECT_EQ(snapshot(store), saved);
    EXPECT_FALSE(store.hasChanges());
    EXPECT_TRUE(undo.isClean());
    EXPECT_FALSE(undo.canUndo() || undo.canRedo());

    const std::optional<qint64> size = one->size();
    undo.beginTransaction();
    one->setName(QStringLiteral("uno"));
    undo.beginTransaction();
    one->setSize(9);
    undo.rollBackTransaction();
    undo.disableRegistration();
    one->setFolder(b);
    undo.enableRegistration();
    undo.commitTransaction();
    EXPECT_EQ(one->size(), size);
    step();
    undo.undo();
    EXPECT_EQ(one->name(), QStringLiteral("one"));
    EXPECT_EQ(one->folder(), b);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());

    undo.beginTransaction();
    undo.disableRegistration();
    one->setFolder(a);
    undo.enableRegistration();
    undo.commitTransaction();
    step();
    EXPECT_EQ(one->folder(), a);
    EXPECT_TRUE(undo.canRedo()) << "a transaction of unregistered changes is no step and leaves the redo list";
    EXPECT_FALSE(undo.canUndo());
}

// A group held open (the keystrokes of a field, from focus-in to editing-finished) tells that the stack
// is no longer clean once the change that began it is done, not only when the group closes: the
// window's mark of unsaved changes follows it. The change is told once, after it, never during it.
TEST_F(StoreTest, AGroupHeldOpenTellsItsFirstChangeOnceTheChangeIsDone)
{
    UndoStack& undo = store.undoStack();
    Item* one = item(QStringLiteral("one"));
    step();
    QCoreApplication::processEvents();
    undo.setClean();
    int told = 0;
    bool cleanWhenTold = true;
    QObject::connect(&undo, &UndoStack::changed, [&] {
        ++told;
        cleanWhenTold = undo.isClean();
    });
    undo.beginGroup(QStringLiteral("Typing"));
    one->setName(QStringLiteral("o"));
    EXPECT_EQ(told, 0) << "not in the middle of the change";
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(cleanWhenTold);
    one->setName(QStringLiteral("on"));
    undo.beginTransaction();
    one->setName(QStringLiteral("one!"));
    undo.commitTransaction();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1) << "later changes of the group are told when it closes";
    undo.endGroup();
    EXPECT_EQ(told, 2);
    undo.undo();
    EXPECT_EQ(one->name(), QStringLiteral("one"));
    EXPECT_TRUE(undo.isClean());
}

TEST_F(StoreTest, DisabledRegistrationLeavesNothingToUndo)
{
    store.undoStack().disableRegistration();
    item(QStringLiteral("one"));
    store.undoStack().enableRegistration();
    EXPECT_FALSE(store.undoStack().canUndo());
    item(QStringLiteral("two"));
    store.undoStack().removeAllActions();
    EXPECT_FALSE(store.undoStack().canUndo());
}

TEST_F(StoreTest, SaveReportsWhatChangedAndClearsTheChanges)
{
    EXPECT_FALSE(store.hasChanges());
    Folder* a = folder(QStringLiteral("a"));
    Item* one = item(QStringLiteral("one"), a);
    Item* two = item(QStringLiteral("two"), a);
    Item* temporary = item(QStringLiteral("temporary"));
    owner->deleteObject(temporary); // inserted and deleted before a save: in no list
    EXPECT_TRUE(store.hasChanges());

    QList<StoreObject*> inserted;
    QList<StoreObject*> updated;
    QList<StoreObject*> deleted;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        Store::didSaveNotification, &store, [&](const Notification& notification) {
            inserted = notification.userInfo.value(Store::insertedObjectsKey).value<QList<StoreObject*>>();
            updated = notification.userInfo.value(Store::updatedObjectsKey).value<QList<StoreObject*>>();
            deleted = notification.userInfo.value(Store::deletedObjectsKey).value<QList<StoreObject*>>();
        });
    store.save();
    EXPECT_FALSE(store.hasChanges());
    EXPECT_EQ(inserted, (QList<StoreObject*> { a, one, two }));
    EXPECT_TRUE(updated.isEmpty());
    EXPECT_TRUE(deleted.isEmpty());

    a->setSelected(true);
    EXPECT_FALSE(store.hasChanges()) << "a transient attribute changes nothing";
    EXPECT_FALSE(store.undoStack().canUndo() && store.undoStack().undoActionName() == u"selected");

    step();
    one->setName(QStringLiteral("uno"));
    owner->deleteObject(two);
    EXPECT_TRUE(one->hasChanges());
    store.save();
    EXPECT_EQ(updated, (QList<StoreObject*> { a, one }));
    EXPECT_EQ(deleted, (QList<StoreObject*> { two }));

    // Undoing the deletion after the save brings the object back as a new one.
    step();
    store.undoStack().undo();
    EXPECT_FALSE(two->isDeleted());
    EXPECT_TRUE(store.insertedObjects().contains(two));
    EXPECT_TRUE(store.hasChanges());
}

// A part made only when first asked for stands as if it had been inserted with its whole: saved with a
// saved whole, inserted with an unsaved one, and nobody hears of it nor can undo it.
TEST_F(StoreTest, APartIsMadeAsIfInsertedWithItsWhole)
{
    for (const bool wholeSaved : { true, false }) {
        SCOPED_TRACE(wholeSaved ? "saved whole" : "unsaved whole");
        Folder* whole = folder(QStringLiteral("whole"));
        if (wholeSaved) {
            store.save();
        }
        step();
        const bool undoBefore = store.undoStack().canUndo();
        int changes = 0;
        const auto token = store.observe([&](const StoreChange&) { ++changes; });
        QList<bool> reports;
        const auto connection
            = QObject::connect(&store, &Store::hasChangesChanged, [&](bool changed) { reports.push_back(changed); });

        auto* part = store.insertPart<Item>(*whole);

        QObject::disconnect(connection);
        EXPECT_EQ(changes, 0);
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_EQ(store.undoStack().canUndo(), undoBefore);
        EXPECT_FALSE(part->isDeleted());
        EXPECT_TRUE(store.fetch(FetchRequest<Item> {}).contains(part));
        EXPECT_EQ(store.objectWithID<Item>(part->objectID()), part);
        EXPECT_EQ(part->hasChanges(), !wholeSaved);
        EXPECT_EQ(store.hasChanges(), !wholeSaved);
        EXPECT_EQ(store.insertedObjects().contains(part), !wholeSaved);
        // Once saved it is an object like any other: its deletion is reported and undone as any.
        store.save();
        step();
        owner->deleteObject(part);
        EXPECT_TRUE(store.deletedObjects().contains(part));
        store.undoStack().undo();
        EXPECT_FALSE(part->isDeleted());
        EXPECT_FALSE(store.hasChanges());
    }
}

TEST_F(StoreTest, HasChangesSignalFollowsTheState)
{
    QList<bool> reports;
    QObject::connect(&store, &Store::hasChangesChanged, [&](bool changes) { reports.push_back(changes); });
    Item* one = item(QStringLiteral("one"));
    store.save();
    one->setName(QStringLiteral("two"));
    EXPECT_EQ(reports, (QList<bool> { true, false, true }));
}

TEST_F(StoreTest, ObserversSeeEachChangeOfTheirObjectOrStore)
{
    Folder* a = folder(QStringLiteral("a"));
    Item* one = item(QStringLiteral("one"));
    QList<StoreChange> ofOne;
    QList<StoreChange> ofStore;
    QList<StoreChange> ofFolder;
    auto oneToken = store.observe(one, [&](const StoreChange& change) { ofOne.push_back(change); });
    auto storeToken = store.observe([&](const StoreChange& change) { ofStore.push_back(change); });
    auto folderToken = store.observe(a, [&](const StoreChange& change) { ofFolder.push_back(change); });

    one->setName(QStringLiteral("uno"));
    ASSERT_EQ(ofOne.size(), 1);
    EXPECT_EQ(ofOne[0].type, StoreChange::Type::AttributeChanged);
    EXPECT_STREQ(ofOne[0].key, "name");

    one->setFolder(a);
    ASSERT_EQ(ofFolder.size(), 1);
    EXPECT_EQ(ofFolder[0].type, StoreChange::Type::ToManyInserted);
    EXPECT_EQ(ofFolder[0].related, one);
    EXPECT_EQ(ofFolder[0].index, 0);
    EXPECT_EQ(ofOne.last().type, StoreChange::Type::ToOneChanged);

    a->setSelected(true);
    EXPECT_EQ(ofFolder.last().type, StoreChange::Type::AttributeChanged) << "transient changes are observed too";

    oneToken.cancel();
    const qsizetype seen = ofOne.size();
    one->setName(QStringLiteral("eins"));
    EXPECT_EQ(ofOne.size(), seen);
    EXPECT_EQ(ofStore.last().object, one);

    owner->deleteObject(one);
    EXPECT_EQ(ofStore.last().type, StoreChange::Type::Deleted);
    EXPECT_EQ(ofFolder.last().type, StoreChange::Type::ToManyRemoved);
}

TEST_F(StoreTest, AnObserverMayCancelObserversWhileBeingCalled)
{
    Item* one = item(QStringLiteral("one"));
    int calls = 0;
    ObservationToken second;
    ObservationToken first = store.observe(one, [&](const StoreChange&) {
        ++calls;
        second.cancel();
    });
    second = store.observe(one, [&](const StoreChange&) { ++calls; });
    one->setName(QStringLiteral("two"));
    EXPECT_EQ(calls, 1);
}

TEST_F(StoreTest, TokensOutliveTheirStore)
{
    ObservationToken token;
    {
        Store temporary;
        token = temporary.observe([](const StoreChange&) {});
        EXPECT_TRUE(token.isActive());
    }
    EXPECT_FALSE(token.isActive());
    token.cancel();
}

// Objects know their store by a number it holds while it lives. Stores are made and go on several threads
// at once: each object names its own store, also one made while others went, and one made long before.
// Made one after another, more stores than their objects could tell apart at once each get a number: those
// of the stores that went serve again.
TEST(StoreNumbersTest, EachObjectNamesItsOwnStoreWhileStoresComeAndGoOnSeveralThreads)
{
    Store kept;
    const Item* keptItem = kept.insert<Item>();
    const auto churn = [](int rounds) {
        int named = 0;
        for (int round = 0; round < rounds; ++round) {
            Store first;
            first.undoStack().disableRegistration();
            const Item* item = first.insert<Item>();
            auto second = std::make_unique<Store>();
            second->undoStack().disableRegistration();
            const Folder* folder = second->insert<Folder>();
            named += int(item->store() == &first) + int(folder->store() == second.get());
            second.reset();
            Store third;
            third.undoStack().disableRegistration();
            const Item* later = third.insert<Item>();
            named += int(later->store() == &third) + int(item->store() == &first);
        }
        return named;
    };
    std::vector<std::future<int>> others;
    for (int i = 0; i < 4; ++i) {
        others.push_back(std::async(std::launch::async, churn, 300));
    }
    int named = churn(300);
    for (std::future<int>& other : others) {
        named += other.get();
    }
    EXPECT_EQ(named, 5 * 300 * 4);
    EXPECT_EQ(keptItem->store(), &kept);

    const int beyond = int(std::numeric_limits<quint16>::max()) + 10;
    int sequential = 0;
    for (int i = 0; i < beyond; ++i) {
        Store store;
        store.undoStack().disableRegistration();
        sequential += int(store.insert<Item>()->store() == &store);
    }
    EXPECT_EQ(sequential, beyond);
    EXPECT_EQ(keptItem->store(), &kept);
}

// The arena's blocks grow to 2 MiB, which the kernel may back with one huge page as the first object
// takes room there. What no object took yet is given back: the objects keep what they hold, the pages
// beyond them are not resident, and objects placed there afterwards are as any other.
TEST(ObjectArenaTest, GivesBackTheRoomAheadOfItsObjects)
{
    ObjectArena arena;
    using Object = std::array<std::uint64_t, 8>;
    std::vector<Object*> placed;
    const auto place = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto* object = static_cast<Object*>(arena.allocate(sizeof(Object), alignof(Object)));
            object->fill(placed.size());
            placed.push_back(object);
        }
    };
    // The small blocks take 2 MiB less 4 KiB; these fill a quarter of the first block of 2 MiB.
    place(40000);
    arena.releaseRoomAhead();
    arena.releaseRoomAhead();

    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const auto end = reinterpret_cast<std::uintptr_t>(placed.back() + 1);
    auto* ahead = reinterpret_cast<void*>((end + page - 1) / page * page);
    std::vector<unsigned char> resident(64);
    ASSERT_EQ(mincore(ahead, resident.size() * page, resident.data()), 0);
    EXPECT_TRUE(std::none_of(resident.cbegin(), resident.cend(), [](unsigned char state) { return state & 1; }));

    place(40000);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        Object expected;
        expected.fill(i);
        ASSERT_EQ(*placed[i], expected) << "object " << i;
    }
}

// A store lists its objects by their places in its arena, 32 bits each: every object placed, in blocks
// small and of 2 MiB, is found again from its place. An object larger than a block is refused.
TEST(ObjectArenaTest, FindsEachObjectAgainFromItsPlace)
{
    ObjectArena arena;
    using Object = std::array<std::uint64_t, 4>;
    // 3.2 MB: the small blocks and two of 2 MiB.
    constexpr int count = 100000;
    std::vector<std::pair<Object*, ObjectArena::Place>> placed;
    placed.reserve(count);
    for (int i = 0; i < count; ++i) {
        void* memory = arena.allocate(sizeof(Object), alignof(Object));
        auto* object = new (memory) Object;
        object->fill(std::uint64_t(i));
        placed.emplace_back(object, arena.placeOf(memory));
    }
    int found = 0;
    for (const auto& [object, place] : placed) {
        found += int(arena.at(place) == object);
    }
    EXPECT_EQ(found, count);
    EXPECT_EQ((*static_cast<Object*>(arena.at(placed.back().second)))[0], std::uint64_t(count - 1));
    EXPECT_THROW(arena.allocate(3 * 1024 * 1024, 8), std::bad_alloc);
}

// A reading ends with the last block part empty: no block of normal pages holds more than a quarter of a
// MiB, so that no more than that waits unused, while the blocks still reach huge pages once the arena
// holds 2 MiB. Counted by what the objects of each block take: a block starts where an object does not
// follow the one before.
TEST(ObjectArenaTest, LeavesAtMostAQuarterMiBUnusedBeforeItsHugePages)
{
    ObjectArena arena;
    constexpr std::size_t size = 96;
    constexpr std::size_t quarter = 256 * 1024;
    std::vector<std::size_t> taken;
    const std::byte* next = nullptr;
    for (std::size_t placed = 0; placed < 3 * 1024 * 1024; placed += size) {
        const auto* memory = static_cast<const std::byte*>(arena.allocate(size, 8));
        if (memory != next) {
            taken.push_back(0);
        }
        taken.back() += size;
        next = memory + size;
    }
    ASSERT_GE(taken.size(), std::size_t(3));
    std::size_t beforeHuge = 0;
    std::size_t blocks = 0;
    while (blocks < taken.size() && taken[blocks] <= quarter) {
        beforeHuge += taken[blocks];
        ++blocks;
    }
    ASSERT_LT(blocks, taken.size()) << "no block of a huge page";
    EXPECT_GT(taken[blocks], 2 * quarter) << "the first large block is a huge page's";
    EXPECT_GT(beforeHuge, 2 * 1024 * 1024 - 16 * 1024);
    EXPECT_LE(beforeHuge, 2 * 1024 * 1024);
}

} // namespace
