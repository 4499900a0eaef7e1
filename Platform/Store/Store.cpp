#include "Store.h"

#include "StoreObservers.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <QRegularExpression>
#include <QVariant>

#include <algorithm>

const QString Store::didSaveNotification = QStringLiteral("NSManagedObjectContextDidSaveNotification");
const QString Store::insertedObjectsKey = QStringLiteral("inserted");
const QString Store::updatedObjectsKey = QStringLiteral("updated");
const QString Store::deletedObjectsKey = QStringLiteral("deleted");

bool StoreObject::hasChanges() const
{
    return m_change != Change::none;
}

void StoreObject::announceChange(const char* key)
{
    if (m_store) {
        m_store->notify({ StoreChange::Type::WillChange, this, key, nullptr, -1 });
    }
}

Store::Store(QObject* parent)
    : QObject(parent)
    , m_identifier(QUuid::createUuid())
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
    if (m_store) {
        m_store->deleteObject(this);
    }
}

// Each object releases what it holds; their memory goes with the arena, all at once. Nothing is
// reported: observers of a store that goes away have nothing left to observe.
Store::~Store()
{
    for (StoreObject* object : m_owned) {
        object->~StoreObject();
    }
}

ObjectID StoreObject::objectID() const
{
    return m_store ? ObjectID(m_store->identifier(), &entity(), m_number) : ObjectID();
}

StoreObject* Store::adopt(StoreObject* object)
{
    try {
        m_owned.push_back(object);
    } catch (...) {
        object->~StoreObject();
        throw;
    }
    object->m_store = this;
    object->m_number = quint32(m_owned.size());
    return object;
}

Store::Bucket& Store::bucketOf(const Entity& entity)
{
    for (Bucket& bucket : m_buckets) {
        if (bucket.entity == &entity) {
            return bucket;
        }
    }
    m_buckets.push_back({ &entity, {}, 0 });
    return m_buckets.back();
}

void Store::compact(Bucket& bucket)
{
    std::erase(bucket.members, nullptr);
    for (qsizetype i = 0; i < qsizetype(bucket.members.size()); ++i) {
        bucket.members[i]->m_slot = qint32(i);
    }
    bucket.holes = 0;
}

void Store::enter(StoreObject* object)
{
    object->m_deleted = false;
    Bucket& bucket = bucketOf(object->entity());
    object->m_slot = qint32(bucket.members.size());
    bucket.members.push_back(object);
    if (object->m_persisted) {
        // Back to its saved state when its deletion is undone, else changed.
        setChange(object,
            object->m_change == StoreObject::Change::deleted ? StoreObject::Change::none
                                                             : StoreObject::Change::updated);
    } else {
        setChange(object, StoreObject::Change::inserted);
    }
    notify({ StoreChange::Type::Inserted, object, nullptr, nullptr, -1 });
}

void Store::enterAsPartOf(StoreObject* object, const StoreObject& whole)
{
    Bucket& bucket = bucketOf(object->entity());
    object->m_slot = qint32(bucket.members.size());
    bucket.members.push_back(object);
    // Saved when `whole` was, and inserted since the last save when it was: either way hasChanges()
    // stays as it was, as an inserted `whole` already counts.
    object->m_persisted = whole.m_persisted;
    if (whole.m_change == StoreObject::Change::inserted) {
        object->m_change = StoreObject::Change::inserted;
        ++m_changeCounts[std::size_t(StoreObject::Change::inserted)];
    }
}

void Store::leave(StoreObject* object)
{
    object->m_deleted = true;
    Bucket& bucket = bucketOf(object->entity());
    if (object->m_slot >= 0 && object->m_slot < qsizetype(bucket.members.size())
        && bucket.members[object->m_slot] == object) {
        bucket.members[object->m_slot] = nullptr;
        ++bucket.holes;
        if (bucket.holes > 64 && bucket.holes * 2 > qsizetype(bucket.members.size())) {
            compact(bucket);
        }
    }
    object->m_slot = -1;
    setChange(object, object->m_persisted ? StoreObject::Change::deleted : StoreObject::Change::none);
    notify({ StoreChange::Type::Deleted, object, nullptr, nullptr, -1 });
}

void Store::deleteObject(StoreObject* object)
{
    if (!object || object->m_store != this || object->m_deleted) {
        return;
    }
    // Marked first so that hooks and cascades that reach this object again leave it alone; the
    // undoable step that makes the deletion visible comes last.
    object->m_deleted = true;
    object->prepareForDeletion();
    std::vector<StoreObject*> cascade;
    object->collectCascade(cascade);
    for (StoreObject* member : cascade) {
        deleteObject(member);
    }
    object->nullifyRelationships();
    leave(object);
    if (m_undoStack.isRecording()) {
        registerUndo([this, object] { enter(object); }, [this, object] { leave(object); });
    }
}

StoreObject* Store::objectWithID(const ObjectID& id) const
{
    if (id.storeIdentifier() != m_identifier) {
        return nullptr;
    }
    if (id.number() == 0 || id.number() > m_owned.size()) {
        return nullptr;
    }
    StoreObject* object = m_owned[id.number() - 1];
    return object->m_deleted ? nullptr : object;
}

StoreObject* Store::objectWithURI(const QString& uri) const
{
    static const QRegularExpression pattern(
        QStringLiteral("^x-coredata://([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})/"
                       "([A-Za-z_][A-Za-z0-9_]*)/p([1-9][0-9]{0,18})$"));
    const auto match = pattern.match(uri);
    if (!match.hasMatch() || QUuid::fromString(match.captured(1)) != m_identifier) {
        return nullptr;
    }
    StoreObject* object = objectWithID(ObjectID(m_identifier, nullptr, match.captured(3).toULongLong()));
    return object && object->entity().nameString() == match.captured(2) ? object : nullptr;
}

bool Store::hasChanges() const
{
    return m_changeCounts[1] + m_changeCounts[2] + m_changeCounts[3] > 0;
}

QList<StoreObject*> Store::objectsWith(StoreObject::Change change) const
{
    QList<StoreObject*> objects;
    if (m_changeCounts[std::size_t(change)] == 0) {
        return objects;
    }
    objects.reserve(m_changeCounts[std::size_t(change)]);
    for (StoreObject* object : m_owned) {
        if (object->m_change == change) {
            objects.push_back(object);
        }
    }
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
    if (object->m_change != change && m_undoStack.inTransaction()) {
        // A transaction taken back leaves the objects as unchanged as it found them.
        m_undoStack.registerAction([this, object, previous = object->m_change] { setChange(object, previous); }, {});
    }
    if (object->m_change != StoreObject::Change::none) {
        --m_changeCounts[std::size_t(object->m_change)];
    }
    if (change != StoreObject::Change::none) {
        ++m_changeCounts[std::size_t(change)];
    }
    object->m_change = change;
    reportHasChanges();
}

void Store::save()
{
    // One pass over every object (a large document has hundreds of thousands) for the three lists.
    std::array<QList<StoreObject*>, 4> changed;
    for (std::size_t change = 1; change < changed.size(); ++change) {
        changed[change].reserve(m_changeCounts[change]);
    }
    if (hasChanges()) {
        for (StoreObject* object : m_owned) {
            if (object->m_change != StoreObject::Change::none) {
                changed[std::size_t(object->m_change)].push_back(object);
                // A deleted object is gone from the saved state; undoing its deletion inserts it anew.
                object->m_persisted = object->m_change != StoreObject::Change::deleted;
                object->m_change = StoreObject::Change::none;
            }
        }
    }
    const QList<StoreObject*>& inserted = changed[std::size_t(StoreObject::Change::inserted)];
    const QList<StoreObject*>& updated = changed[std::size_t(StoreObject::Change::updated)];
    const QList<StoreObject*>& deleted = changed[std::size_t(StoreObject::Change::deleted)];
    m_changeCounts = {};
    reportHasChanges();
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
    if (!m_observers->isEmpty()) {
        m_observers->dispatch(change);
    }
}

void Store::markUpdated(StoreObject* object)
{
    if (object->m_deleted || !object->m_persisted || object->m_change != StoreObject::Change::none) {
        return;
    }
    setChange(object, StoreObject::Change::updated);
}

void Store::reportHasChanges()
{
    const bool changes = hasChanges();
    if (changes != m_reportedChanges) {
        m_reportedChanges = changes;
        emit hasChangesChanged(changes);
    }
}
