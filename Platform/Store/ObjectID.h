#pragma once

#include "Entity.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

// The stable identity of one object of a store. It never changes while the store lives, also not
// across undo and redo, and its URI text finds the object again through `Store::objectWithURI`.
class ObjectID {
public:
    ObjectID() = default;
    ObjectID(const QUuid& storeIdentifier, const Entity* entity, quint64 number);

    bool isNull() const { return m_number == 0; }
    const QUuid& storeIdentifier() const { return m_storeIdentifier; }
    QString entityName() const { return m_entity ? m_entity->nameString() : QString(); }
    quint64 number() const { return m_number; }

    // "x-coredata://" + store UUID + "/" + entity name + "/p" + number; `Store::objectWithURI`
    // finds the object again.
    QString uriRepresentation() const;

    friend bool operator==(const ObjectID& a, const ObjectID& b)
    {
        return a.m_number == b.m_number && a.m_storeIdentifier == b.m_storeIdentifier;
    }

private:
    QUuid m_storeIdentifier;
    const Entity* m_entity = nullptr;
    quint64 m_number = 0;
};

inline size_t qHash(const ObjectID& id, size_t seed = 0)
{
    return qHashMulti(seed, id.storeIdentifier(), id.number());
}
