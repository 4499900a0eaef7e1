#pragma once

#include "VelloranCore/Foundation/IndexIterator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// A list only ever added to at its end, of items of its own and of stretches of items held elsewhere,
// each stretch with where it stands in this list: `place(held)` gives an item of a stretch as this list
// holds it. Adding a stretch costs the same however long it is, and however many lists hold it at other
// places: an item is placed as it is read, never copied in. The items of a stretch must outlive the list.
// A stretch may hold its items narrower (`Held`), without what their place gives them.
template <typename T, typename Place, typename Held = T> class PlacedList {
public:
    // Items are given by value: one of a stretch is made as it is read. The block of the item read before
    // is kept: reading items in order finds each in one step.
    using const_iterator = IndexIterator<PlacedList, std::size_t, std::size_t>;
    using iterator = const_iterator;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T operator[](std::size_t index) const
    {
        std::size_t block = 0;
        return at(index, block);
    }
    // The item at `index`, looked for first in block `b`, where it is left: items read in order, or near
    // each other, are found in a step.
    T at(std::size_t index, std::size_t& b) const
    {
        return key(index, b, [](const auto& item, const Place* place) -> T {
            if constexpr (std::is_same_v<Held, T>) {
                return place ? (*place)(item) : item;
            } else if constexpr (std::is_same_v<std::decay_t<decltype(item)>, T>) {
                return item;
            } else {
                return (*place)(item);
            }
        });
    }
    // What `read(item, place)` gives of the item at `index` as it is held, with the place of its stretch (none
    // for an item of the list's own): a part of an item is read without placing all of it. The block is
    // looked for as `at` looks for it. An item of a stretch is given as a `Held`, one of the list's own as a `T`.
    template <typename Read> auto key(std::size_t index, std::size_t& b, Read read) const
    {
        if (b >= m_blocks.size() || index - m_blocks[b].begin >= m_blocks[b].count) {
            b = blockOf(index);
        }
        return readIn(b, index, read);
    }
    // The first index from `from` to `to` whose item is not `before(item, place)`, given as `key` reads them,
    // where every item before it is and none after it is: a binary search over the stretches, then within one.
    template <typename Before> std::size_t partitionPoint(std::size_t from, std::size_t to, Before before) const
    {
        if (from >= to) {
            return to;
        }
        const auto holds = [&](std::size_t b, std::size_t index) { return readIn(b, index, before); };
        // The blocks whose first item in the range is before the point come first.
        const std::size_t first = from == 0 ? 0 : blockOf(from);
        std::size_t low = first;
        std::size_t high = to == m_size ? m_blocks.size() : blockOf(to - 1) + 1;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (holds(middle, std::max(from, m_blocks[middle].begin))) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        if (low == first) {
            return from;
        }
        const std::size_t b = low - 1;
        std::size_t below = std::max(from, m_blocks[b].begin) + 1;
        std::size_t above = std::min(to, m_blocks[b].begin + m_blocks[b].count);
        while (below < above) {
            const std::size_t middle = below + (above - below) / 2;
            if (holds(b, middle)) {
                below = middle + 1;
            } else {
                above = middle;
            }
        }
        return below;
    }
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, m_size }; }

    // Makes room for as many blocks and items as `other` holds, and a few more.
    void reserveLike(const PlacedList& other)
    {
        m_blocks.reserve(other.m_blocks.size() + 4);
        m_firstBlock.reserve(other.m_firstBlock.size() + 4);
        m_own.reserve(other.m_own.size() + 4);
    }
    // Adds an item of the list's own, as it is.
    void push_back(const T& item)
    {
        if (m_blocks.empty() || m_blocks.back().items) {
            m_blocks.push_back({ m_size, 0, nullptr, m_own.size(), {} });
        }
        m_own.push_back(item);
        ++m_blocks.back().count;
        ++m_size;
        noteWindows();
    }
    // Adds the `count` items from `items` on, each read as `place` gives it.
    void append(const Held* items, std::size_t count, const Place& place)
    {
        if (count == 0) {
            return;
        }
        m_blocks.push_back({ m_size, count, items, 0, place });
        m_size += count;
        noteWindows();
    }

private:
    template <typename Read> auto readIn(std::size_t b, std::size_t index, Read& read) const
    {
        const Block& block = m_blocks[b];
        const std::size_t k = index - block.begin;
        return block.items ? read(block.items[k], &block.place) : read(m_own[block.own + k], nullptr);
    }
    // The block of `index`, among those its window's items stand in: a binary search, for a window may hold
    // many short stretches.
    std::size_t blockOf(std::size_t index) const
    {
        const std::size_t window = index >> windowBits;
        const auto from = m_blocks.begin() + std::ptrdiff_t(m_firstBlock[window]);
        const auto to = window + 1 < m_firstBlock.size()
            ? m_blocks.begin() + std::ptrdiff_t(m_firstBlock[window + 1]) + 1
            : m_blocks.end();
        return std::size_t(std::upper_bound(from, to, index, [](std::size_t i, const Block& b) { return i < b.begin; })
                   - m_blocks.begin())
            - 1;
    }
    // The block of `index`, looked for from block `b` on.
    std::size_t blockFrom(std::size_t b, std::size_t index) const
    {
        while (m_blocks[b].begin + m_blocks[b].count <= index) {
            ++b;
        }
        return b;
    }
    // Each window of this many items knows the block its first item is in: an item is found in few steps.
    static constexpr std::size_t windowBits = 6;
    struct Block {
        std::size_t begin;
        std::size_t count;
        // None for the list's own items, which stand in `m_own` from `own` on.
        const Held* items;
        std::size_t own;
        Place place;
    };
    void noteWindows()
    {
        while ((m_firstBlock.size() << windowBits) < m_size) {
            const std::size_t from = m_firstBlock.empty() ? 0 : m_firstBlock.back();
            m_firstBlock.push_back(std::uint32_t(blockFrom(from, m_firstBlock.size() << windowBits)));
        }
    }
    std::vector<Block> m_blocks;
    std::vector<std::uint32_t> m_firstBlock;
    std::vector<T> m_own;
    std::size_t m_size = 0;
};
