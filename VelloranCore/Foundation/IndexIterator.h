#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace IndexIteratorDetail {
// What `at` gives: a reference to an item the list holds, or an item made as it is read.
template <typename List, typename Index, typename Hint> struct Reading {
    using type = decltype(std::declval<const List&>().at(std::declval<Index>(), std::declval<Hint&>()));
};
template <typename List, typename Index> struct Reading<List, Index, void> {
    using type = decltype(std::declval<const List&>().at(std::declval<Index>()));
};
struct NoHint { };
} // namespace IndexIteratorDetail

// A random-access iterator over a list that gives its items by place, `list.at(index)`: the iterator is
// the list and a place, and each item is read from the list when asked. A list that finds an item faster
// from where it found the one before gives a `Hint` type: the iterator keeps one, and asks
// `list.at(index, hint)`, which leaves in it where the item was found.
template <typename List, typename Index, typename Hint = void> class IndexIterator {
    static constexpr bool hinted = !std::is_void_v<Hint>;

public:
    using iterator_category = std::random_access_iterator_tag;
    using difference_type = std::make_signed_t<Index>;
    using reference = typename IndexIteratorDetail::Reading<List, Index, Hint>::type;
    using value_type = std::remove_cvref_t<reference>;
    // An item made as it is read is held by the pointer `->` gives.
    struct Held {
        value_type item;
        const value_type* operator->() const { return &item; }
    };
    using pointer = std::conditional_t<std::is_reference_v<reference>, const value_type*, Held>;

    IndexIterator() = default;
    IndexIterator(const List* list, Index index)
        : m_list(list)
        , m_index(index)
    {
    }

    reference operator*() const
    {
        if constexpr (hinted) {
            return m_list->at(m_index, m_hint);
        } else {
            return m_list->at(m_index);
        }
    }
    pointer operator->() const
    {
        if constexpr (std::is_reference_v<reference>) {
            return &**this;
        } else {
            return { **this };
        }
    }
    // Read without the hint: a place far from this one would move it.
    reference operator[](difference_type n) const
    {
        const Index index = Index(difference_type(m_index) + n);
        if constexpr (hinted) {
            Hint hint {};
            return m_list->at(index, hint);
        } else {
            return m_list->at(index);
        }
    }
    IndexIterator& operator++()
    {
        ++m_index;
        return *this;
    }
    IndexIterator operator++(int)
    {
        const IndexIterator was = *this;
        ++m_index;
        return was;
    }
    IndexIterator& operator--()
    {
        --m_index;
        return *this;
    }
    IndexIterator operator--(int)
    {
        const IndexIterator was = *this;
        --m_index;
        return was;
    }
    IndexIterator& operator+=(difference_type n)
    {
        m_index = Index(difference_type(m_index) + n);
        return *this;
    }
    IndexIterator& operator-=(difference_type n)
    {
        m_index = Index(difference_type(m_index) - n);
        return *this;
    }
    friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
    friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
    friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const IndexIterator& a, const IndexIterator& b)
    {
        return difference_type(a.m_index) - difference_type(b.m_index);
    }
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.m_index == b.m_index; }
    friend auto operator<=>(const IndexIterator& a, const IndexIterator& b) { return a.m_index <=> b.m_index; }

private:
    const List* m_list = nullptr;
    Index m_index {};
    [[no_unique_address]] mutable std::conditional_t<hinted, Hint, IndexIteratorDetail::NoHint> m_hint {};
};
