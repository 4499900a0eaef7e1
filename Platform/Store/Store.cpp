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

namespace {
QList<StoreObject*> sortedById(const QSet<StoreObject*>& objects)
{
    QList<StoreObject*> list(objects.cbegin(), objects.cend());
    std::sort(list.begin(), list.end(),
        [](const StoreObject* a, const StoreObject* b) { return a->objectID().number() < b->objectID().number(); });
    return list;
}
} // namespace

bool StoreObject::hasChanges() const
{
    auto* self = const_cast<StoreObject*>(this);
    return m_store
        && (m_store->m_inserted.contains(self) || m_store->m_updated.contains(self)
            || m_store->m_deleted.contains(self));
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

Store::~Store() = default;

StoreObject* Store::adopt(std::unique_ptr<StoreObject> object)
{
    StoreObject* raw = object.get();
    raw->m_store = this;
    raw->m_id = ObjectID(m_identifier, &raw->entity(), ++m_lastNumber);
    m_owned.push_back(std::move(object));
    return raw;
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
        bucket.members[i]->m_slot = i;
    }
    bucket.holes = 0;
}

void Store::enter(StoreObject* object)
{
    object->m_deleted = false;
    Bucket& bucket = bucketOf(object->entity());
    object->m_slot = qsizetype(bucket.members.size());
    bucket.members.push_back(object);
    if (object->m_persisted) {
        if (!m_deleted.remove(object)) {
            m_updated.insert(object);
        }
    } else {
        m_inserted.insert(object);
    }
    reportHasChanges();
    notify({ StoreChange::Type::Inserted, object, nullptr, nullptr, -1 });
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
    m_updated.remove(object);
    if (object->m_persisted) {
        m_deleted.insert(object);
    } else {
        m_inserted.remove(object);
    }
    reportHasChanges();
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
    registerUndo([this, object] { enter(object); }, [this, object] { leave(object); });
}

StoreObject* Store::objectWithID(const ObjectID& id) const
{
    if (id.storeIdentifier() != m_identifier) {
        return nullptr;
    }
    if (id.number() == 0 || id.number() > m_owned.size()) {
        return nullptr;
    }
    StoreObject* object = m_owned[id.number() - 1].get();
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
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

QList<StoreObject*> Store::insertedObjects() const
{
    return sortedById(m_inserted);
}

QList<StoreObject*> Store::updatedObjects() const
{
    return sortedById(m_updated);
}

QList<StoreObject*> Store::deletedObjects() const
{
    return sortedById(m_deleted);
}

void Store::save()
{
    const QList<StoreObject*> inserted = insertedObjects();
    const QList<StoreObject*> updated = updatedObjects();
    const QList<StoreObject*> deleted = deletedObjects();
    for (StoreObject* object : inserted) {
        object->m_persisted = true;
    }
    // A deleted object is gone from the saved state; undoing its deletion inserts it anew.
    for (StoreObject* object : deleted) {
        object->m_persisted = false;
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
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
    if (object->m_deleted || !object->m_persisted) {
        return;
    }
    m_updated.insert(object);
    reportHasChanges();
}

void Store::reportHasChanges()
{
    const bool changes = hasChanges();
    if (changes != m_reportedChanges) {
        m_reportedChanges = changes;
        emit hasChangesChanged(changes);
    }
}
