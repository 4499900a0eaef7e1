#pragma once

#include "FetchRequest.h"
#include "ObjectArena.h"
#include "ObservationToken.h"
#include "OneToMany.h"
#include "StoreChange.h"
#include "StoreObject.h"
#include "UndoStack.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>
#include <QVariantMap>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Store;
class StoreObservers;

// What only the maker of a store may do with it: set the user info that tells observers what the
// store belongs to, and delete any of its objects. Nobody else can make one, so a view that is handed
// the store can do neither. Objects delete what belongs to them through StoreObject::deleteFromStore.
class StoreOwnerRights {
public:
    void setUserInfoValue(const QString& key, const QVariant& value) const;
    // See Store::deleteObject.
    void deleteObject(StoreObject* object) const;

private:
    friend class Store;
    explicit StoreOwnerRights(Store& store)
        : m_store(&store)
    {
    }

    Store* m_store;
};

// An in-memory object store: one per document. It owns its objects, fetches them by entity with a
// predicate and sort descriptors, tracks what changed since the last save, records every change of a
// stored attribute or relationship on its undo stack, and tells observers of each change as it
// happens. Used on one thread (the main thread).
class Store : public QObject {
    Q_OBJECT

public:
    // Name of the notification posted on the default notification centre after each save, with the
    // store as sender and the saved objects (QList<StoreObject*>) under the three keys below.
    static const QString didSaveNotification;
    static const QString insertedObjectsKey;
    static const QString updatedObjectsKey;
    static const QString deletedObjectsKey;

    explicit Store(QObject* parent = nullptr);
    // A store whose maker receives the rights over it in `ownerRights`.
    explicit Store(std::optional<StoreOwnerRights>& ownerRights, QObject* parent = nullptr);
    ~Store() override;

    const QUuid& identifier() const { return m_identifier; }
    // The live store with the number its objects know it by; none for 0. A number is given back as its
    // store goes and may then be given to a later store: no object of the one that went is left.
    static Store* numbered(quint16 number);

    // Values its owner attaches to the store (the kind of document it belongs to), so that observers
    // of `didSaveNotification`, which get the store as sender, can tell stores apart. Set through
    // StoreOwnerRights.
    const QVariantMap& userInfo() const { return m_userInfo; }

    // Creates an object of type T in the store and runs its insertion hook.
    template <class T> T* insert();
    // Creates an object of type T as a part of `whole` that is made only when first asked for, as if it
    // had been inserted together with `whole`: it takes the saved or unsaved state `whole` had, records
    // no undo step, reports nothing and leaves hasChanges() as it was. Its insertion hook does not run:
    // the caller fills it and links it to `whole` directly.
    template <class T> T* insertPart(const StoreObject& whole);
    template <class T> QList<T*> fetch(const FetchRequest<T>& request) const;
    template <class T> qsizetype count(const FetchRequest<T>& request) const;

    // The live object with that id or URI text; none when it is unknown or deleted.
    StoreObject* objectWithID(const ObjectID& id) const;
    StoreObject* objectWithURI(const QString& uri) const;
    // The same when the object is a T (or of a kind derived from it); none when it is of another kind.
    template <class T> T* objectWithID(const ObjectID& id) const { return kindOf<T>(objectWithID(id)); }
    template <class T> T* objectWithURI(const QString& uri) const { return kindOf<T>(objectWithURI(uri)); }

    bool hasChanges() const;
    QList<StoreObject*> insertedObjects() const;
    QList<StoreObject*> updatedObjects() const;
    QList<StoreObject*> deletedObjects() const;
    // Makes the current state the saved one: emits `didSave` and posts `didSaveNotification` with the
    // objects inserted, updated and deleted since the last save. Never fails (nothing is written).
    void save();
    // Ends the undo group of the changes made so far (as returning to the event loop does).
    void processPendingChanges();

    UndoStack& undoStack() { return m_undoStack; }

    // Gives back the memory made ready for objects that were not made yet, as a large reading ends: the
    // memory of objects is handed out from blocks of up to 2 MiB, which the kernel may hold whole.
    void releaseRoomAhead() { m_arena.releaseRoomAhead(); }

    // Observers of every change of the store, or of the changes of one object.
    ObservationToken observe(std::function<void(const StoreChange&)> callback);
    ObservationToken observe(const StoreObject* object, std::function<void(const StoreChange&)> callback);

    // Links `member` to `owner` (none to unlink), at `index` of the owner's list (the end when -1).
    // Keeps both sides consistent, records the change for undo and tells observers.
    template <class P, class C, class L>
    void setOwner(const OneToMany<P, C, L>& relationship, C* member, P* owner, qsizetype index = -1);

    // For store objects: records an undoable change, reports a change, marks an object changed.
    void registerUndo(std::function<void()> undo, std::function<void()> redo);
    void notify(const StoreChange& change);
    void markUpdated(StoreObject* object);
    template <class T> void applyValue(StoreObject* object, T& field, const T& value, const char* key);

signals:
    void didSave(
        const QList<StoreObject*>& inserted, const QList<StoreObject*>& updated, const QList<StoreObject*>& deleted);
    void hasChangesChanged(bool hasChanges);

private:
    friend class StoreObject;
    friend class StoreOwnerRights;

    void setUserInfoValue(const QString& key, const QVariant& value) { m_userInfo.insert(key, value); }
    // Deletes the object: runs its deletion hook, deletes what cascades from it and detaches it from
    // its owners. Nothing happens for a deleted object or one of another store.
    void deleteObject(StoreObject* object);

    // The object lists grow in chunks: a large document's lists are never copied to grow, nor kept
    // with up to twice the room they need. They hold the objects' places in the arena.
    using ObjectList = std::deque<ObjectArena::Place>;

    // Every object of one entity the store made, live or deleted, in the order of their numbers: an
    // object keeps its place for the store's life, so that no second list of all objects is needed.
    struct Bucket {
        const Entity* entity;
        ObjectList members;
    };

    template <class T> static T* kindOf(StoreObject* object)
    {
        return object && object->isKindOf(T::staticEntity()) ? static_cast<T*>(object) : nullptr;
    }
    StoreObject* adopt(StoreObject* object);
    StoreObject* objectAt(ObjectArena::Place place) const { return static_cast<StoreObject*>(m_arena.at(place)); }
    void enter(StoreObject* object);
    void enterAsPartOf(StoreObject* object, const StoreObject& whole);
    void leave(StoreObject* object);
    Bucket& bucketOf(const Entity& entity);
    // Calls `visit` with every object made, in the order of their numbers.
    template <class Visit> void forEachObject(const Visit& visit) const;
    void reportHasChanges();
    template <class P, class C, class L>
    qsizetype move(const OneToMany<P, C, L>& relationship, C* member, P* from, P* to, qsizetype toIndex);
    template <class T, class Visit> void forEachLive(const Visit& visit) const;

    QUuid m_identifier;
    quint16 m_number;
    QVariantMap m_userInfo;
    // Every object made lives in the arena until the store goes.
    ObjectArena m_arena;
    quint32 m_made = 0;
    std::vector<Bucket> m_buckets;
    void setChange(StoreObject* object, StoreObject::Change change);
    QList<StoreObject*> objectsWith(StoreObject::Change change) const;

    // How many objects have each kind of unsaved change (by `StoreObject::Change`; none is not counted).
    std::array<qsizetype, 4> m_changeCounts {};
    bool m_reportedChanges = false;
    UndoStack m_undoStack;
    std::shared_ptr<StoreObservers> m_observers;
};

template <class T> T* Store::insert()
{
    T* object = static_cast<T*>(adopt(new (m_arena.allocate(sizeof(T), alignof(T))) T()));
    enter(object);
    if (m_undoStack.isRecording()) {
        registerUndo([this, object] { leave(object); }, [this, object] { enter(object); });
    }
    static_cast<StoreObject*>(object)->awakeFromInsert();
    return object;
}

template <class T> T* Store::insertPart(const StoreObject& whole)
{
    T* object = static_cast<T*>(adopt(new (m_arena.allocate(sizeof(T), alignof(T))) T()));
    enterAsPartOf(object, whole);
    return object;
}

template <class T, class Visit> void Store::forEachLive(const Visit& visit) const
{
    const Entity& kind = T::staticEntity();
    for (const Bucket& bucket : m_buckets) {
        if (!bucket.entity->isKindOf(kind)) {
            continue;
        }
        for (const ObjectArena::Place place : bucket.members) {
            StoreObject* object = objectAt(place);
            if (object->m_listed) {
                visit(static_cast<T*>(object));
            }
        }
    }
}

template <class T> QList<T*> Store::fetch(const FetchRequest<T>& request) const
{
    QList<T*> result;
    forEachLive<T>([&](T* object) {
        if (!request.predicate || request.predicate(*object)) {
            result.push_back(object);
        }
    });
    SortDescriptor<T>::sort(result, request.sortDescriptors);
    if (request.fetchLimit > 0 && result.size() > request.fetchLimit) {
        result.resize(request.fetchLimit);
    }
    return result;
}

template <class T> qsizetype Store::count(const FetchRequest<T>& request) const
{
    qsizetype count = 0;
    forEachLive<T>([&](T* object) {
        if (!request.predicate || request.predicate(*object)) {
            ++count;
        }
    });
    return request.fetchLimit > 0 ? std::min(count, request.fetchLimit) : count;
}

template <class P, class C, class L>
qsizetype Store::move(const OneToMany<P, C, L>& relationship, C* member, P* from, P* to, qsizetype toIndex)
{
    if (from) {
        auto& list = from->*relationship.members;
        const qsizetype at = list.indexOf(member);
        if (at >= 0) {
            list.removeAt(at);
            markUpdated(from);
            notify({ StoreChange::Type::ToManyRemoved, from, relationship.membersKey, member, at });
        }
    }
    if (relationship.ownerOfMember(*member) != to) {
        relationship.link(*member, to);
        markUpdated(member);
        notify({ StoreChange::Type::ToOneChanged, member, relationship.ownerKey, to, -1 });
    }
    if (!to) {
        return -1;
    }
    auto& list = to->*relationship.members;
    const qsizetype index = (toIndex < 0 || toIndex > list.size()) ? list.size() : toIndex;
    if (list.capacity() == 0) {
        // Most owners of a large document have one member: the first gets room for itself, not for more.
        list.reserve(1);
    }
    list.insert(index, member);
    markUpdated(to);
    notify({ StoreChange::Type::ToManyInserted, to, relationship.membersKey, member, index });
    return index;
}

template <class P, class C, class L>
void Store::setOwner(const OneToMany<P, C, L>& relationship, C* member, P* owner, qsizetype index)
{
    P* previous = relationship.ownerOfMember(*member);
    const qsizetype previousIndex = previous ? (previous->*relationship.members).indexOf(member) : -1;
    if (previous == owner && (!owner || index < 0 || index == previousIndex)) {
        return;
    }
    const qsizetype newIndex = move(relationship, member, previous, owner, index);
    if (!m_undoStack.isRecording()) {
        return;
    }
    registerUndo([this, relationship, member, previous, previousIndex,
                     owner] { move(relationship, member, owner, previous, previousIndex); },
        [this, relationship, member, previous, owner, newIndex] {
            move(relationship, member, previous, owner, newIndex);
        });
}

template <class T> void Store::applyValue(StoreObject* object, T& field, const T& value, const char* key)
{
    field = value;
    object->storedValueChanged(key);
    markUpdated(object);
    notify({ StoreChange::Type::AttributeChanged, object, key, nullptr, -1 });
}

template <class T> void StoreObject::setStoredValue(T& field, T value, const char* key)
{
    if (field == value) {
        return;
    }
    Store* store = this->store();
    if (!store) {
        field = std::move(value);
        storedValueChanged(key);
        return;
    }
    if (!store->undoStack().isRecording()) {
        store->applyValue(this, field, value, key);
        return;
    }
    T previous = field;
    store->applyValue(this, field, value, key);
    store->registerUndo([store, this, &field, previous, key] { store->applyValue(this, field, previous, key); },
        [store, this, &field, value, key] { store->applyValue(this, field, value, key); });
}

template <class T> void StoreObject::setTransientValue(T& field, T value, const char* key)
{
    if (field == value) {
        return;
    }
    field = std::move(value);
    if (Store* store = this->store()) {
        store->notify({ StoreChange::Type::AttributeChanged, this, key, nullptr, -1 });
    }
}
