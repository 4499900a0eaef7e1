#pragma once

#include <QtGlobal>

class StoreObject;

// One change of a store's object graph, as observers see it. `key` names the attribute or
// relationship (a static text of the model class); `related` is the object added to or removed from
// a to-many relationship, or the new target of a to-one relationship.
struct StoreChange {
    enum class Type {
        Inserted, // the object entered the store (also when a deletion is undone)
        Deleted, // the object left the store (also when an insertion is undone)
        WillChange, // the object announces a change before it happens
        AttributeChanged,
        ToOneChanged,
        ToManyInserted, // `related` now stands at `index` of the to-many `key`
        ToManyRemoved, // `related` stood at `index` of the to-many `key`
    };

    Type type;
    StoreObject* object = nullptr;
    const char* key = nullptr;
    StoreObject* related = nullptr;
    qsizetype index = -1;
};
