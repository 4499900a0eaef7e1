#pragma once

#include <QList>

#include <algorithm>
#include <iterator>
#include <vector>

// A list that readings made one after another share: the list as last made whole is shared, and the places
// of the items dropped since stand beside it, so that a reading after an edit that drops a few items (a
// section deleted) copies those places alone, never the whole list. Past a sixteenth of the items (and
// some hundreds) dropped, the list is made whole again.
template <typename T> class SharedList {
public:
    SharedList() = default;
    explicit SharedList(QList<T> items)
        : m_listed(std::move(items))
    {
    }
    qsizetype size() const { return m_listed.size() - qsizetype(m_dropped.size()); }
    const T& at(qsizetype place) const { return m_listed.at(listedPlace(place)); }
    // The place of the first item equal to `item`; -1 where there is none.
    qsizetype indexOf(const T& item) const
    {
        auto dropped = m_dropped.begin();
        for (qsizetype i = 0; i < m_listed.size(); ++i) {
            if (dropped != m_dropped.end() && *dropped == i) {
                ++dropped;
            } else if (m_listed.at(i) == item) {
                return i - qsizetype(dropped - m_dropped.begin());
            }
        }
        return -1;
    }
    // The place of the first item not before `item` where the items are sorted.
    qsizetype lowerBound(const T& item) const
    {
        qsizetype first = 0;
        qsizetype count = size();
        while (count > 0) {
            const qsizetype half = count / 2;
            if (at(first + half) < item) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return first;
    }
    // Drops the items at `places`: sorted places in this list, each once.
    void drop(const std::vector<int>& places)
    {
        std::vector<qsizetype> listed;
        listed.reserve(places.size());
        for (const int place : places) {
            listed.push_back(listedPlace(place));
        }
        std::vector<qsizetype> merged;
        merged.reserve(m_dropped.size() + listed.size());
        std::merge(m_dropped.begin(), m_dropped.end(), listed.begin(), listed.end(), std::back_inserter(merged));
        m_dropped = std::move(merged);
        if (qsizetype(m_dropped.size()) > std::max<qsizetype>(256, m_listed.size() / 16)) {
            m_listed = list();
            m_dropped.clear();
        }
    }
    // Whether no item was dropped since the list was made whole: `list` then hands the shared list over.
    bool whole() const { return m_dropped.empty(); }
    // The items, in order.
    QList<T> list() const
    {
        if (m_dropped.empty()) {
            return m_listed;
        }
        QList<T> items;
        items.reserve(size());
        auto dropped = m_dropped.begin();
        for (qsizetype i = 0; i < m_listed.size(); ++i) {
            if (dropped != m_dropped.end() && *dropped == i) {
                ++dropped;
            } else {
                items.append(m_listed.at(i));
            }
        }
        return items;
    }

private:
    // The place in `m_listed` of the item at `place`: past as many dropped items as stand before it there.
    // The i-th place dropped (from 0) stands before it where that place less i is at most `place`.
    qsizetype listedPlace(qsizetype place) const
    {
        qsizetype first = 0;
        qsizetype count = qsizetype(m_dropped.size());
        while (count > 0) {
            const qsizetype half = count / 2;
            if (m_dropped[std::size_t(first + half)] - (first + half) <= place) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return place + first;
    }

    QList<T> m_listed;
    // The places in `m_listed` of the items dropped since it was made whole, sorted.
    std::vector<qsizetype> m_dropped;
};
