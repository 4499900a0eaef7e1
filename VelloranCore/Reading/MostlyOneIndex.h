#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace ReadingDetail {

// Values by text keys, for an index where nearly every key has one value (a name written once, a section
// of one name): that value stands in the table's node, and only the keys of several hold a list apart. A
// table of keys to lists would take a list and the room it allocates for every key.
template <typename Value> class MostlyOneIndex {
public:
    // Adds `value` to the values of `key`, unless it is the last added there.
    void insert(const QString& key, Value value)
    {
        const auto found = m_table.find(key);
        if (found == m_table.end()) {
            m_table.insert(key, { value, -1 });
            return;
        }
        Entry& entry = *found;
        if (entry.several < 0) {
            if (entry.one != value) {
                entry.several = qint32(m_several.size());
                m_several.push_back({ entry.one, value });
            }
            return;
        }
        std::vector<Value>& values = m_several[std::size_t(entry.several)];
        if (values.back() != value) {
            values.push_back(value);
        }
    }
    // Calls `take` with each value of `key`, in the order they were added.
    template <typename Take> void forEach(const QString& key, Take&& take) const
    {
        const auto found = m_table.constFind(key);
        if (found == m_table.constEnd()) {
            return;
        }
        if (found->several < 0) {
            take(found->one);
            return;
        }
        for (const Value& value : m_several[std::size_t(found->several)]) {
            take(value);
        }
    }
    bool isEmpty() const { return m_table.isEmpty(); }

private:
    struct Entry {
        Value one;
        // The place of the key's values in `m_several`; -1 for a key of one.
        qint32 several;
    };
    QHash<QString, Entry> m_table;
    std::vector<std::vector<Value>> m_several;
};

} // namespace ReadingDetail
