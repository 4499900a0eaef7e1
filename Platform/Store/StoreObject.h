#pragma once

#include "Entity.h"
#include "ObjectID.h"

#include <vector>

class Store;

// Base of every object kept in a `Store`. Objects are made only by `Store::insert<T>()` in their
// store's memory, owned by their store and alive as long as it is (a deleted object stays valid, so that undo can bring
// it back and views holding it do not dangle). Subclasses keep their attributes as typed fields and change them through
// `setStoredValue` (undoable, marks the store changed, observed) or `setTransientValue` (observed only).
class StoreObject {
public:
    StoreObject() = default;
    virtual ~StoreObject() = default;
    StoreObject(const StoreObject&) = delete;
    StoreObject& operator=(const StoreObject&) = delete;

    virtual const Entity& entity() const = 0;
    bool isKindOf(const Entity& kind) const { return entity().isKindOf(kind); }

    Store* store() const;
    ObjectID objectID() const;
    // True while the object is deleted from its store (an undone deletion makes it live again).
    bool isDeleted() const { return m_deleted; }
    // True while the object has unsaved changes (inserted, updated or deleted since the last save).
    bool hasChanges() const;

    // Tells the object's observers that it is about to change (`StoreChange::Type::WillChange`).
    void announceChange(const char* key = nullptr);

protected:
    // Called once after the object entered its store; changes made here belong to the insertion.
    virtual void awakeFromInsert() { }
    // Called when the object is being deleted, before its cascade and its links are removed.
    virtual void prepareForDeletion() { }
    // Appends the objects that are deleted together with this one.
    virtual void collectCascade(std::vector<StoreObject*>& objects) const { Q_UNUSED(objects) }
    // Removes this object from its owners (clears its to-one links through the store).
    virtual void nullifyRelationships() { }
    // Called after a stored attribute changed (also by undo and redo), with its key; for what an
    // object derives from its attributes.
    virtual void storedValueChanged(const char* key) { Q_UNUSED(key) }

    // Deletes this object from its store (see Store::deleteObject), for the model's own operations
    // and whom the model lets do them.
    void deleteFromStore();
    template <class T> void setStoredValue(T& field, T value, const char* key);
    template <class T> void setTransientValue(T& field, T value, const char* key);

private:
    friend class Store;
    // Kept small: a large document has hundreds of thousands of objects. The id is made from the
    // store's identifier, the entity and the number when asked for. Numbers count the objects of one
    // store, which all stay in its memory: 32 bits, the store's own number in 16 (see Store::numbered)
    // where its pointer took 64, and the flags below in one byte, leave room at the end of the object
    // that the fields of a subclass fill.
    quint32 m_number = 0;
    // 0: in no store.
    quint16 m_storeNumber = 0;
    // The unsaved change of the object, kept by the store.
    enum class Change : quint8 { none, inserted, updated, deleted };
    Change change() const { return Change(m_change); }
    bool m_deleted : 1 = false;
    bool m_persisted : 1 = false;
    // True while the store lists the object among the live ones of its entity, which a fetch returns.
    bool m_listed : 1 = false;
    quint8 m_change : 2 = quint8(Change::none);
};
