#pragma once

#include "ObservationToken.h"
#include "StoreChange.h"

#include <QHash>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The observers of one store: store-wide ones see every change, object observers only the changes
// whose `object` is theirs. Observers may register and unregister others while being called.
class StoreObservers : public std::enable_shared_from_this<StoreObservers> {
public:
    using Callback = std::function<void(const StoreChange&)>;

    ObservationToken observeAll(Callback callback);
    ObservationToken observeObject(const StoreObject* object, Callback callback);
    void remove(quint64 id);

    bool isEmpty() const { return m_all.empty() && m_byObject.isEmpty(); }
    void dispatch(const StoreChange& change);

private:
    struct Entry {
        quint64 id;
        std::shared_ptr<Callback> callback;
    };
    quint64 m_nextId = 1;
    std::vector<Entry> m_all;
    QHash<const StoreObject*, std::vector<Entry>> m_byObject;
    QHash<quint64, const StoreObject*> m_objectOfId;
};
