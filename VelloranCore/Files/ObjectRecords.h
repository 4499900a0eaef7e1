#pragma once

#include "Platform/Store/StoreObject.h"

#include <algorithm>
#include <deque>
#include <utility>

// Records of a store's objects, found by their object. They stand in the order their objects were made
// (by the objects' numbers), which is the order a reading makes them in: a record comes at the end, in
// chunks that hold a few records each, without a table of buckets beside them nor a node of its own. A
// record made at the end or at the start stays where it is (a pointer to it stays valid); one made
// between moves those after it. A lookup reads the numbers of objects it holds records of, which live as
// long as their store: the records go before the store does, or with it.
template <class Object, class Record> class ObjectRecords {
public:
    const Record* find(const Object* object) const
    {
        const auto at = lowerBound(object);
        return at != m_records.end() && at->first == object ? &at->second : nullptr;
    }
    Record* find(const Object* object) { return const_cast<Record*>(std::as_const(*this).find(object)); }
    // The record of `object`, made empty when it has none.
    Record& operator[](const Object* object)
    {
        auto at = lowerBound(object);
        if (at == m_records.end() || at->first != object) {
            at = m_records.emplace(at, object, Record());
        }
        return at->second;
    }
    void insert(const Object* object, Record record) { (*this)[object] = std::move(record); }

    std::size_t size() const { return m_records.size(); }
    auto begin() const { return m_records.begin(); }
    auto end() const { return m_records.end(); }

private:
    using Item = std::pair<const Object*, Record>;

    static quint64 numberOf(const Object* object)
    {
        return static_cast<const StoreObject*>(object)->objectID().number();
    }
    typename std::deque<Item>::const_iterator lowerBound(const Object* object) const
    {
        // Most lookups are of the record made last, as the reader adds to it.
        if (!m_records.empty() && m_records.back().first == object) {
            return std::prev(m_records.end());
        }
        return std::lower_bound(m_records.begin(), m_records.end(), numberOf(object),
            [](const Item& item, quint64 wanted) { return numberOf(item.first) < wanted; });
    }
    typename std::deque<Item>::iterator lowerBound(const Object* object)
    {
        return m_records.begin() + (std::as_const(*this).lowerBound(object) - m_records.cbegin());
    }

    std::deque<Item> m_records;
};
