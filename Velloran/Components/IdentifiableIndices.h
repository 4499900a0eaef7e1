#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

// The positions of a random-access collection of identifiable elements, each paired with the identity
// of the element stored there, so that a list can key its rows by identity and still reach each element
// by position. The collection is held by value; nothing is cached, every access reads it again. A slice
// keeps the positions of the base: its first element is at the slice's start, not at 0.
//
// `Base` is any random-access container whose elements have an `id` member (or a function `idOf` given
// at construction turns an element into its identity).
template <typename Base, typename IdOf = void> class IdentifiableIndices;

template <typename Base> struct DefaultIdOf {
    auto operator()(const typename Base::value_type& element) const { return element.id; }
};

template <typename Base, typename IdOf> class IdentifiableIndices {
public:
    using Index = std::size_t;
    using IdOfFunction = std::conditional_t<std::is_void_v<IdOf>, DefaultIdOf<Base>, IdOf>;
    using Id = std::invoke_result_t<IdOfFunction, const typename Base::value_type&>;

    struct Element {
        Id id;
        Index rawValue;

        friend bool operator==(const Element&, const Element&) = default;
    };

    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Element;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Element;

        Iterator() = default;
        Iterator(const IdentifiableIndices* owner, Index index)
            : m_owner(owner)
            , m_index(index)
        {
        }
        Element operator*() const { return (*m_owner)[m_index]; }
        Element operator[](difference_type n) const { return (*m_owner)[m_index + n]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++m_index;
            return old;
        }
        Iterator& operator--()
        {
            --m_index;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator old = *this;
            --m_index;
            return old;
        }
        Iterator& operator+=(difference_type n)
        {
            m_index += n;
            return *this;
        }
        Iterator& operator-=(difference_type n)
        {
            m_index -= n;
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b)
        {
            return static_cast<difference_type>(a.m_index) - static_cast<difference_type>(b.m_index);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.m_index <=> b.m_index; }

    private:
        const IdentifiableIndices* m_owner = nullptr;
        Index m_index = 0;
    };

    explicit IdentifiableIndices(Base base, IdOfFunction idOf = {})
        : m_base(std::move(base))
        , m_idOf(std::move(idOf))
        , m_end(static_cast<Index>(std::size(m_base)))
    {
    }

    const Base& base() const { return m_base; }
    Index startIndex() const { return m_start; }
    Index endIndex() const { return m_end; }
    Index count() const { return endIndex() - startIndex(); }
    bool isEmpty() const { return startIndex() == endIndex(); }
    Element operator[](Index index) const { return Element { m_idOf(m_base[index]), index }; }
    Iterator begin() const { return Iterator(this, startIndex()); }
    Iterator end() const { return Iterator(this, endIndex()); }

    // The positions from `from` up to `to` (not included), with the base's own positions.
    IdentifiableIndices slice(Index from, Index to) const
    {
        IdentifiableIndices part = *this;
        part.m_start = from;
        part.m_end = to;
        return part;
    }

private:
    Base m_base;
    IdOfFunction m_idOf;
    Index m_start = 0;
    Index m_end;
};
