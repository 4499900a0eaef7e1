#pragma once

#include "Platform/Store/StoreObject.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <utility>

// Records of a store's objects, found by their object. They stand in the order their objects were made
// (by the objects' numbers), which is the order a reading makes them in: a record comes at the end, in
// chunks that hold a few records each, without a table of buckets beside them nor a node of its own. A
// record made at the end or at the start stays where it is (a pointer to it stays valid); one made
// between moves those after it. The objects are known by their numbers, in a list beside the records: 4
// bytes a record where a pointer took 8 (with the record's alignment). The records are of the objects of
// one store, the one of the first object recorded: an object of another store has none.
template <class Object, class Record> class ObjectRecords {
public:
    const Record* find(const Object* object) const
    {
        const std::size_t at = lowerBound(object);
        return at < m_numbers.size() && m_numbers[at] == numberOf(object) && storeOf(object) == m_store ? &m_records[at]
                                                                                                        : nullptr;
    }
    Record* find(const Object* object) { return const_cast<Record*>(std::as_const(*this).find(object)); }
    // The record of `object`, made empty when it has none.
    Record& operator[](const Object* object)
    {
        if (!m_store) {
            m_store = storeOf(object);
        }
        Q_ASSERT(storeOf(object) == m_store);
        const std::size_t at = lowerBound(object);
        const quint32 number = numberOf(object);
        if (at == m_numbers.size() || m_numbers[at] != number) {
            m_records.emplace(m_records.begin() + std::ptrdiff_t(at));
            try {
                m_numbers.insert(m_numbers.begin() + std::ptrdiff_t(at), number);
            } catch (...) {
                m_records.erase(m_records.begin() + std::ptrdiff_t(at));
                throw;
            }
        }
        return m_records[at];
    }
    void insert(const Object* object, Record record) { (*this)[object] = std::move(record); }

    std::size_t size() const { return m_records.size(); }
    // Calls `act` with each record, in their order.
    template <typename Act> void forEachRecord(Act act)
    {
        for (Record& record : m_records) {
            act(record);
        }
    }

    // Goes through the records in their order, each with the number of its object.
    class const_iterator {
    public:
        using difference_type = std::ptrdiff_t;
        using value_type = std::pair<quint32, const Record&>;

        const_iterator() = default;
        value_type operator*() const { return { m_of->m_numbers[m_at], m_of->m_records[m_at] }; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_at;
            return was;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        friend class ObjectRecords;
        const_iterator(const ObjectRecords* of, std::size_t at)
            : m_of(of)
            , m_at(at)
        {
        }
        const ObjectRecords* m_of = nullptr;
        std::size_t m_at = 0;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, m_records.size() }; }

private:
    static quint32 numberOf(const Object* object)
    {
        return quint32(static_cast<const StoreObject*>(object)->objectID().number());
    }
    static const Store* storeOf(const Object* object) { return static_cast<const StoreObject*>(object)->store(); }
    // Where the record of `object` stands or would stand.
    std::size_t lowerBound(const Object* object) const
    {
        const quint32 number = numberOf(object);
        // Most lookups are of the record made last, as the reader adds to it, or make one after it.
        if (!m_numbers.empty() && m_numbers.back() <= number) {
            return m_numbers.back() == number ? m_numbers.size() - 1 : m_numbers.size();
        }
        return std::size_t(std::lower_bound(m_numbers.begin(), m_numbers.end(), number) - m_numbers.begin());
    }

    const Store* m_store = nullptr;
    std::deque<quint32> m_numbers;
    std::deque<Record> m_records;
};
