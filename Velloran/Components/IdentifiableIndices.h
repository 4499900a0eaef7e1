#pragma once

#include "VelloranCore/Foundation/IndexIterator.h"

#include <cstddef>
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

    using Iterator = IndexIterator<IdentifiableIndices, Index>;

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
    Element at(Index index) const { return Element { m_idOf(m_base[index]), index }; }
    Element operator[](Index index) const { return at(index); }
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
