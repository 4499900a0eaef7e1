/*
 * Keeps a store's observer callbacks under ids that only grow from 1: store-wide entries in one
 * list, per-object entries in a hash keyed by the observed object, and a second hash from each
 * per-object id to its object so that removal knows which list to search. Each registration
 * returns a token holding a weak reference to this and the id.
 */
#include "StoreObservers.h"

#include <algorithm>

ObservationToken StoreObservers::observeAll(Callback callback)
{
    const quint64 id = m_nextId++;
    m_all.push_back({ id, std::make_shared<Callback>(std::move(callback)) });
    return ObservationToken(weak_from_this(), id);
}

ObservationToken StoreObservers::observeObject(const StoreObject* object, Callback callback)
{
    const quint64 id = m_nextId++;
    m_byObject[object].push_back({ id, std::make_shared<Callback>(std::move(callback)) });
    m_objectOfId.insert(id, object);
    return ObservationToken(weak_from_this(), id);
}

void StoreObservers::remove(quint64 id)
{
    // An id missing from m_objectOfId is treated as store-wide; erasing an unknown id from m_all
    // removes nothing, so removing twice has no effect.
    const auto byId = [id](const Entry& entry) { return entry.id == id; };
    const auto object = m_objectOfId.constFind(id);
    if (object == m_objectOfId.cend()) {
        std::erase_if(m_all, byId);
        return;
    }
    const auto list = m_byObject.find(object.value());
    if (list != m_byObject.end()) {
        std::erase_if(list.value(), byId);
        // Dropping an emptied list keeps isEmpty() true once the last observer of an object is
        // gone.
        if (list.value().empty()) {
            m_byObject.erase(list);
        }
    }
    m_objectOfId.erase(object);
}

void StoreObservers::dispatch(const StoreChange& change)
{
    // Copies of the lists: a callback may add or remove observers. A removed observer whose turn has
    // not come yet is still skipped, since its id is gone.
    const auto stillRegistered = [this](const Entry& entry, bool objectObserver) {
        if (objectObserver) {
            return m_objectOfId.contains(entry.id);
        }
        // Store-wide observers are checked by a linear scan of m_all.
        return std::any_of(m_all.cbegin(), m_all.cend(), [&](const Entry& e) { return e.id == entry.id; });
    };
    // Observers of the changed object run before the store-wide ones.
    const auto objectList = m_byObject.constFind(change.object);
    if (objectList != m_byObject.cend()) {
        // Copying an entry shares its callback through the shared_ptr rather than copying the
        // function.
        const std::vector<Entry> entries = objectList.value();
        for (const Entry& entry : entries) {
            if (stillRegistered(entry, true)) {
                (*entry.callback)(change);
            }
        }
    }
    if (!m_all.empty()) {
        const std::vector<Entry> entries = m_all;
        for (const Entry& entry : entries) {
            if (stillRegistered(entry, false)) {
                (*entry.callback)(change);
            }
        }
    }
}
