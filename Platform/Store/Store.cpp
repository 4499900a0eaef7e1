/*
 * Keeps every object of a store in an arena, filed by entity in buckets of places, each bucket in
 * the order its objects were numbered. It also tracks how each object changed since the last save.
 * A process-wide table maps a 16-bit store number to its live store, so an object finds its store
 * from that number alone. Deletion, its undoing and save go through enter, leave and setChange,
 * which keep per-change counts in step with the objects, record undo steps and tell observers.
 * save clears the changes and reports the three lists through a signal and the notification
 * center.
 */
#include "Store.h"

#include "StoreObservers.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <type_traits>

namespace {

// The live stores by the numbers their objects know them by. Stores are made and go on several threads:
// a number is given and given back under a lock, and read without one, written before any object of its
// store was made. Nothing here needs destroying, so a store that goes after the others at the program's
// end still gives its number back.
class StoreNumbers {
public:
    // Reuses the number given back last before handing out a fresh one; once all 65,535 are in use
    // it throws.
    quint16 take(Store* store)
    {
        const std::lock_guard lock(m_mutex);
        quint16 number = 0;
        if (m_freeCount > 0) {
            number = m_free[--m_freeCount];
        } else if (m_next < m_stores.size()) {
            number = quint16(m_next++);
        } else {
            throw std::length_error("more stores at once than their objects can tell apart");
        }
        // Release pairs with the acquire in at(), so a thread that reads this number from an
        // object also sees the store's pointer.
        m_stores[number].store(store, std::memory_order_release);
        return number;
    }
    void giveBack(quint16 number)
    {
        const std::lock_guard lock(m_mutex);
        m_stores[number].store(nullptr, std::memory_order_relaxed);
        m_free[m_freeCount++] = number;
    }
    Store* at(quint16 number) const { return m_stores[number].load(std::memory_order_acquire); }

private:
    static constexpr std::size_t count = std::size_t(std::numeric_limits<quint16>::max()) + 1;
    // Number 0 stands for no store.
    std::array<std::atomic<Store*>, count> m_stores {};
    std::array<quint16, count> m_free {};
    std::size_t m_freeCount = 0;
    std::size_t m_next = 1;
    std::mutex m_mutex;
};

static_assert(std::is_trivially_destructible_v<StoreNumbers>);
constinit StoreNumbers storeNumbers;

} // namespace

const QString Store::didSaveNotification = QStringLiteral("NSManagedObjectContextDidSaveNotification");
const QString Store::insertedObjectsKey = QStringLiteral("inserted");
const QString Store::updatedObjectsKey = QStringLiteral("updated");
const QString Store::deletedObjectsKey = QStringLiteral("deleted");

bool StoreObject::hasChanges() const
{
    return change() != Change::none;
}

void StoreObject::announceChange(const char* key)
{
    // Sent before the value changes, with the key being changed; an object without a store sends
    // nothing.
    if (Store* store = this->store()) {
        store->notify({ StoreChange::Type::WillChange, this, key, nullptr, -1 });
    }
}

Store::Store(QObject* parent)
    : QObject(parent)
    , m_identifier(QUuid::createUuid())
    , m_number(storeNumbers.take(this))
    , m_observers(std::make_shared<StoreObservers>())
{
}

Store::Store(std::optional<StoreOwnerRights>& ownerRights, QObject* parent)
    : Store(parent)
{
    ownerRights.emplace(StoreOwnerRights(*this));
}

void StoreOwnerRights::setUserInfoValue(const QString& key, const QVariant& value) const
{
    m_store->setUserInfoValue(key, value);
}

void StoreOwnerRights::deleteObject(StoreObject* object) const
{
    m_store->deleteObject(object);
}

void StoreObject::deleteFromStore()
{
    if (Store* store = this->store()) {
        store->deleteObject(this);
    }
}

// Each object releases what it holds; their memory goes with the arena, all at once. Nothing is
// reported: observers of a store that goes away have nothing left to observe.
Store::~Store()
{
    for (const Bucket& bucket : m_buckets) {
        for (const ObjectArena::Place place : bucket.members) {
            // Only destructors run here; the memory goes later, when m_arena is destroyed with the
            // store's other members.
            objectAt(place)->~StoreObject();
        }
    }
    // Given back after every object is destroyed, so store() still finds this store while its
    // objects are torn down.
    storeNumbers.giveBack(m_number);
}

Store* Store::numbered(quint16 number)
{
    // 0 is never handed out, so an object no store adopted reports none.
    return number == 0 ? nullptr : storeNumbers.at(number);
}

Store* StoreObject::store() const
{
    return Store::numbered(m_storeNumber);
}

ObjectID StoreObject::objectID() const
{
    const Store* store = this->store();
    // An object without a store gets a null ID, whose number is 0.
    return store ? ObjectID(store->identifier(), &entity(), m_number) : ObjectID();
}

StoreObject* Store::adopt(StoreObject* object)
{
    // placeOf asserts that the memory lies in the arena's last block, so an object must be adopted
    // right after its memory was allocated. If filing fails, the object is destroyed here and the
    // exception passes on.
    try {
        bucketOf(object->entity()).members.push_back(m_arena.placeOf(object));
    } catch (...) {
        object->~StoreObject();
        throw;
    }
    object->m_storeNumber = m_number;
    // Numbers start at 1 and only grow, and the place was appended just before, so each bucket
    // stays sorted by number; objectWithID and forEachObject rely on that.
    object->m_number = ++m_made;
    return object;
}

Store::Bucket& Store::bucketOf(const Entity& entity)
{
    for (Bucket& bucket : m_buckets) {
        if (bucket.entity == &entity) {
            return bucket;
        }
    }
    // The first object of an entity opens its bucket.
    m_buckets.push_back({ &entity, {} });
    return m_buckets.back();
}

template <class Visit> void Store::forEachObject(const Visit& visit) const
{
    // Merges the buckets, each in the order of its numbers; a store has a few entities.
    std::vector<ObjectList::const_iterator> next;
    next.reserve(m_buckets.size());
    for (const Bucket& bucket : m_buckets) {
        next.push_back(bucket.members.cbegin());
    }
    // Each round takes the smallest number among the bucket heads, so objects come in the order
    // they were adopted. With 3 buckets and n objects that is about 3n head reads.
    for (;;) {
        StoreObject* first = nullptr;
        std::size_t from = 0;
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (next[i] == m_buckets[i].members.cend()) {
                continue;
            }
            StoreObject* object = objectAt(*next[i]);
            if (!first || object->m_number < first->m_number) {
                first = object;
                from = i;
            }
        }
        if (!first) {
            return;
        }
        ++next[from];
        visit(first);
    }
}

void Store::enter(StoreObject* object)
{
    object->m_deleted = false;
    object->m_listed = true;
    if (object->m_persisted) {
        // Back to its saved state when its deletion is undone, else changed.
        setChange(object,
            object->change() == StoreObject::Change::deleted ? StoreObject::Change::none
                                                             : StoreObject::Change::updated);
    } else {
        setChange(object, StoreObject::Change::inserted);
    }
    notify({ StoreChange::Type::Inserted, object, nullptr, nullptr, -1 });
}

void Store::enterAsPartOf(StoreObject* object, const StoreObject& whole)
{
    object->m_listed = true;
    // Saved when `whole` was, and inserted since the last save when it was: either way hasChanges()
    // stays as it was, as an inserted `whole` already counts.
    object->m_persisted = whole.m_persisted;
    // Counted directly rather than through setChange, so no undo step is recorded and hasChanges
    // is not reported again.
    if (whole.change() == StoreObject::Change::inserted) {
        object->m_change = quint8(StoreObject::Change::inserted);
        ++m_changeCounts[std::size_t(StoreObject::Change::inserted)];
    }
}

void Store::leave(StoreObject* object)
{
    object->m_deleted = true;
    object->m_listed = false;
    // An object inserted since the last save and then deleted leaves no change behind: its count
    // drops, and save does not list it.
    setChange(object, object->m_persisted ? StoreObject::Change::deleted : StoreObject::Change::none);
    notify({ StoreChange::Type::Deleted, object, nullptr, nullptr, -1 });
}

void Store::deleteObject(StoreObject* object)
{
    // Objects of another store, and ones already deleted (including those a cascade reaches
    // again), are ignored.
    if (!object || object->m_storeNumber != m_number || object->m_deleted) {
        return;
    }
    // Marked first so that hooks and cascades that reach this object again leave it alone; the
    // undoable step that makes the deletion visible comes last.
    object->m_deleted = true;
    object->prepareForDeletion();
    std::vector<StoreObject*> cascade;
    object->collectCascade(cascade);
    for (StoreObject* member : cascade) {
        // Members are deleted before this object's own relationships are nullified.
        deleteObject(member);
    }
    object->nullifyRelationships();
    leave(object);
    if (m_undoStack.isRecording()) {
        // Recorded once the deletion is complete. Undo re-enters the object and redo leaves it
        // again, each with its notification.
        registerUndo([this, object] { enter(object); }, [this, object] { leave(object); });
    }
}

StoreObject* Store::objectWithID(const ObjectID& id) const
{
    if (id.storeIdentifier() != m_identifier) {
        return nullptr;
    }
    // Numbers run from 1 to m_made, so number 9 in a store that made 5 objects is rejected without
    // a search.
    if (id.number() == 0 || id.number() > m_made) {
        return nullptr;
    }
    for (const Bucket& bucket : m_buckets) {
        // Each bucket is sorted by number, so a binary search per bucket finds the one candidate.
        const auto at = std::lower_bound(bucket.members.cbegin(), bucket.members.cend(), id.number(),
            [this](ObjectArena::Place place, quint64 number) { return objectAt(place)->m_number < number; });
        if (at == bucket.members.cend()) {
            continue;
        }
        StoreObject* object = objectAt(*at);
        if (object->m_number == id.number()) {
            // A deleted object stays allocated for undo but is not found.
            return object->m_deleted ? nullptr : object;
        }
    }
    return nullptr;
}

StoreObject* Store::objectWithURI(const QString& uri) const
{
    static const QRegularExpression pattern(
        QStringLiteral("^x-coredata://([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})/"
                       "([A-Za-z_][A-Za-z0-9_]*)/p([1-9][0-9]{0,18})$"));
    const auto match = pattern.match(uri);
    // The UUID is parsed and compared as a value, so the case of its hex digits does not matter.
    if (!match.hasMatch() || QUuid::fromString(match.captured(1)) != m_identifier) {
        return nullptr;
    }
    // At most 19 digits with no leading zero keeps the number below 10^19, under 2^64, so
    // toULongLong cannot overflow. objectWithID ignores the entity, so the name is checked on the
    // object found.
    StoreObject* object = objectWithID(ObjectID(m_identifier, nullptr, match.captured(3).toULongLong()));
    return object && object->entity().nameString() == match.captured(2) ? object : nullptr;
}

bool Store::hasChanges() const
{
    // The counts of the three kinds of change sit at indices 1 to 3, as in save.
    return m_changeCounts[1] + m_changeCounts[2] + m_changeCounts[3] > 0;
}

QList<StoreObject*> Store::objectsWith(StoreObject::Change change) const
{
    QList<StoreObject*> objects;
    // Skips the walk over every object when no object has this change.
    if (m_changeCounts[std::size_t(change)] == 0) {
        return objects;
    }
    objects.reserve(m_changeCounts[std::size_t(change)]);
    forEachObject([&](StoreObject* object) {
        if (object->change() == change) {
            objects.push_back(object);
        }
    });
    return objects;
}

QList<StoreObject*> Store::insertedObjects() const
{
    return objectsWith(StoreObject::Change::inserted);
}

QList<StoreObject*> Store::updatedObjects() const
{
    return objectsWith(StoreObject::Change::updated);
}

QList<StoreObject*> Store::deletedObjects() const
{
    return objectsWith(StoreObject::Change::deleted);
}

void Store::setChange(StoreObject* object, StoreObject::Change change)
{
    // Only a real change records a step, which restores the previous change and has no redo.
    if (object->change() != change && m_undoStack.inTransaction()) {
        // A transaction taken back leaves the objects as unchanged as it found them.
        m_undoStack.registerAction([this, object, previous = object->change()] { setChange(object, previous); }, {});
    }
    // The counts follow each object: moving from updated to deleted takes one from the updated
    // count and adds one to the deleted count.
    if (object->change() != StoreObject::Change::none) {
        --m_changeCounts[std::size_t(object->change())];
    }
    if (change != StoreObject::Change::none) {
        ++m_changeCounts[std::size_t(change)];
    }
    object->m_change = quint8(change);
    reportHasChanges();
}

void Store::save()
{
    // One pass over every object (a large document has hundreds of thousands) for the three lists.
    std::array<QList<StoreObject*>, 4> changed;
    for (std::size_t change = 1; change < changed.size(); ++change) {
        changed[change].reserve(m_changeCounts[change]);
    }
    // Without changes the walk is skipped, but empty lists are still reported.
    if (hasChanges()) {
        forEachObject([&](StoreObject* object) {
            if (object->change() != StoreObject::Change::none) {
                changed[std::size_t(object->change())].push_back(object);
                // A deleted object is gone from the saved state; undoing its deletion inserts it anew.
                object->m_persisted = object->change() != StoreObject::Change::deleted;
                // Set directly rather than through setChange, so no undo step is recorded per
                // object; the counts are cleared all at once below.
                object->m_change = quint8(StoreObject::Change::none);
            }
        });
    }
    const QList<StoreObject*>& inserted = changed[std::size_t(StoreObject::Change::inserted)];
    const QList<StoreObject*>& updated = changed[std::size_t(StoreObject::Change::updated)];
    const QList<StoreObject*>& deleted = changed[std::size_t(StoreObject::Change::deleted)];
    m_changeCounts = {};
    reportHasChanges();
    // The signal and the notification carry the same three lists, each in creation order.
    emit didSave(inserted, updated, deleted);
    NotificationCenter::defaultCenter().post(didSaveNotification, this,
        { { insertedObjectsKey, QVariant::fromValue(inserted) }, { updatedObjectsKey, QVariant::fromValue(updated) },
            { deletedObjectsKey, QVariant::fromValue(deleted) } });
}

void Store::processPendingChanges()
{
    m_undoStack.endImplicitGroup();
}

ObservationToken Store::observe(std::function<void(const StoreChange&)> callback)
{
    return m_observers->observeAll(std::move(callback));
}

ObservationToken Store::observe(const StoreObject* object, std::function<void(const StoreChange&)> callback)
{
    return m_observers->observeObject(object, std::move(callback));
}

void Store::registerUndo(std::function<void()> undo, std::function<void()> redo)
{
    m_undoStack.registerAction(std::move(undo), std::move(redo));
}

void Store::notify(const StoreChange& change)
{
    // Dispatch is skipped when nobody observes.
    if (!m_observers->isEmpty()) {
        m_observers->dispatch(change);
    }
}

void Store::markUpdated(StoreObject* object)
{
    // Only a saved, undeleted object with no change becomes updated. An inserted object stays
    // inserted, and a further edit of an updated one records nothing.
    if (object->m_deleted || !object->m_persisted || object->change() != StoreObject::Change::none) {
        return;
    }
    setChange(object, StoreObject::Change::updated);
}

void Store::reportHasChanges()
{
    const bool changes = hasChanges();
    // Emits only when the answer flips, so further edits to a store that already has changes emit
    // nothing.
    if (changes != m_reportedChanges) {
        m_reportedChanges = changes;
        emit hasChangesChanged(changes);
    }
}
