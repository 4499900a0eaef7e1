#pragma once

#include <QtGlobal>

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

// A list that grows at its end, as std::vector does, in 16 bytes rather than 24: its size and room are
// 32-bit counts. Records every parsed piece holds (a piece's lines) take it, where a piece is far shorter
// than 2^31 records.
template <typename T> class CompactList {
public:
    CompactList() = default;
    CompactList(const CompactList&) = delete;
    CompactList& operator=(const CompactList&) = delete;
    CompactList(CompactList&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_room(std::exchange(other.m_room, 0))
    {
    }
    CompactList& operator=(CompactList&& other) noexcept
    {
        CompactList(std::move(other)).swap(*this);
        return *this;
    }
    ~CompactList() { release(); }

    std::size_t size() const { return std::size_t(m_size); }
    std::size_t capacity() const { return std::size_t(m_room); }
    bool empty() const { return m_size == 0; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    void reserve(std::size_t room)
    {
        if (room > std::size_t(m_room)) {
            moveTo(room);
        }
    }
    void push_back(const T& item)
    {
        if (m_size == m_room) {
            // A copy first: the item may be one of those moved.
            T copy(item);
            grow();
            new (m_data + m_size) T(std::move(copy));
        } else {
            new (m_data + m_size) T(item);
        }
        ++m_size;
    }
    void shrink_to_fit()
    {
        if (m_room > m_size) {
            moveTo(std::size_t(m_size));
        }
    }
    void swap(CompactList& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_room, other.m_room);
    }

private:
    void grow() { moveTo(m_room == 0 ? 4 : std::size_t(m_room) * 2); }
    // Moves the records into new room for `room` of them.
    void moveTo(std::size_t room)
    {
        Q_ASSERT(room >= std::size_t(m_size) && room <= std::size_t(std::numeric_limits<qint32>::max()));
        T* moved = room == 0 ? nullptr : std::allocator<T>().allocate(room);
        if (m_data) {
            std::uninitialized_move(m_data, m_data + m_size, moved);
        }
        const qint32 size = m_size;
        release();
        m_data = moved;
        m_size = size;
        m_room = qint32(room);
    }
    void release()
    {
        if (m_data) {
            std::destroy(m_data, m_data + m_size);
            std::allocator<T>().deallocate(m_data, std::size_t(m_room));
        }
        m_data = nullptr;
        m_size = m_room = 0;
    }

    T* m_data = nullptr;
    qint32 m_size = 0;
    qint32 m_room = 0;
};
