#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

// A list only ever added to at its end, kept in chunks of a fixed size that lists holding the same items at
// the same places share: a list made again after a small change takes over the chunks the change left
// alone instead of copying their items. A list never writes to a chunk it shares: items are added past the
// end of a list's own last chunk, and a shared last chunk is copied first.
template <typename T> class SharedChunkList {
public:
    static constexpr std::size_t chunkBits = 6;
    static constexpr std::size_t chunkSize = std::size_t(1) << chunkBits;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const SharedChunkList* list, difference_type index)
            : m_list(list)
            , m_index(index)
        {
        }
        reference operator*() const { return (*m_list)[std::size_t(m_index)]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return (*m_list)[std::size_t(m_index + n)]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator was = *this;
            ++m_index;
            return was;
        }
        const_iterator& operator--()
        {
            --m_index;
            return *this;
        }
        const_iterator operator--(int)
        {
            const const_iterator was = *this;
            --m_index;
            return was;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_index += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n)
        {
            m_index -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return a.m_index - b.m_index;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_index <=> b.m_index; }

    private:
        const SharedChunkList* m_list = nullptr;
        difference_type m_index = 0;
    };
    using iterator = const_iterator;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T& operator[](std::size_t index) const
    {
        return m_chunks[index >> chunkBits]->items[index & (chunkSize - 1)];
    }
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, std::ptrdiff_t(m_size) }; }

    void push_back(const T& item)
    {
        append(1, [&](std::size_t) { return item; });
    }
    // Adds `count` items, `make(i)` giving the i-th, written straight into the chunks.
    template <typename Make> void append(std::size_t count, Make make)
    {
        for (std::size_t i = 0; i < count;) {
            const std::size_t at = m_size & (chunkSize - 1);
            if (at == 0) {
                m_chunks.push_back(std::make_shared<Chunk>());
            } else if (m_lastShared) {
                m_chunks.back() = std::make_shared<Chunk>(*m_chunks.back());
            }
            m_lastShared = false;
            T* items = m_chunks.back()->items;
            const std::size_t taken = std::min(count - i, chunkSize - at);
            for (std::size_t k = 0; k < taken; ++k) {
                std::construct_at(items + at + k, make(i + k));
            }
            m_size += taken;
            i += taken;
        }
    }
    // Adds the `count` items `from` holds from this list's end on, which must be the ones this list would be
    // given there: the chunks they fill, or begin, are shared with `from` instead of copied.
    void appendSame(const SharedChunkList& from, std::size_t count)
    {
        while (count > 0) {
            const std::size_t at = m_size & (chunkSize - 1);
            const std::shared_ptr<Chunk>& theirs = from.m_chunks[m_size >> chunkBits];
            if (at == 0 || (m_lastShared && m_chunks.back() == theirs)) {
                if (at == 0) {
                    m_chunks.push_back(theirs);
                    m_lastShared = true;
                }
                const std::size_t taken = std::min(count, chunkSize - at);
                m_size += taken;
                count -= taken;
            } else {
                push_back(from[m_size]);
                --count;
            }
        }
    }

private:
    // Its items are made as they are added: a chunk is not filled with defaults first. Items must be
    // trivially copyable and destructible, as a chunk is copied and freed whole.
    struct Chunk {
        Chunk() { }
        union {
            T items[chunkSize];
        };
    };
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    std::vector<std::shared_ptr<Chunk>> m_chunks;
    std::size_t m_size = 0;
    // The last chunk, not full, is another list's: its items past this list's end are that list's, and it
    // is copied before this list adds one.
    bool m_lastShared = false;
};
