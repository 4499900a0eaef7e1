#pragma once

#include <QList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

// The members of an owner, in order, for relationships where most owners of a large document have one
// member: that one is held in the list itself, and only a second one makes a buffer, which holds the
// count and the room before the members. Smaller than a QList (one pointer instead of three, and no
// buffer of 32 bytes for a single member); read like one.
template <class T> class MemberList {
public:
    using value_type = T*;
    using const_iterator = T* const*;
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    MemberList() = default;
    MemberList(const MemberList& other) { copy(other); }
    MemberList& operator=(const MemberList& other)
    {
        if (this != &other) {
            release();
            copy(other);
        }
        return *this;
    }
    ~MemberList() { release(); }

    qsizetype size() const { return onHeap() ? heap()->size : (m_one ? 1 : 0); }
    bool isEmpty() const { return size() == 0; }
    // The room for members without a new buffer: one, held in the list, until a second came.
    qsizetype capacity() const { return onHeap() ? heap()->capacity : 1; }

    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator crbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator crend() const { return const_reverse_iterator(begin()); }

    T* at(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < size());
        return data()[i];
    }
    T* first() const { return at(0); }

    qsizetype indexOf(const T* member) const
    {
        const auto at = std::find(begin(), end(), member);
        return at == end() ? -1 : at - begin();
    }

    void reserve(qsizetype room)
    {
        if (room > capacity()) {
            grow(room);
        }
    }
    void insert(qsizetype index, T* member)
    {
        const qsizetype count = size();
        Q_ASSERT(index >= 0 && index <= count && member);
        if (count == capacity()) {
            grow(std::max<qsizetype>(4, 2 * count));
        }
        if (!onHeap()) {
            m_one = member;
            return;
        }
        T** members = data();
        std::memmove(members + index + 1, members + index, std::size_t(count - index) * sizeof(T*));
        members[index] = member;
        ++heap()->size;
    }
    void removeAt(qsizetype index)
    {
        const qsizetype count = size();
        Q_ASSERT(index >= 0 && index < count);
        if (!onHeap()) {
            m_one = nullptr;
            return;
        }
        T** members = data();
        std::memmove(members + index, members + index + 1, std::size_t(count - index - 1) * sizeof(T*));
        --heap()->size;
    }

    QList<T*> toList() const { return QList<T*>(begin(), end()); }
    operator QList<T*>() const { return toList(); }

    friend bool operator==(const MemberList& a, const MemberList& b) { return std::ranges::equal(a, b); }
    friend bool operator==(const MemberList& a, const QList<T*>& b) { return std::ranges::equal(a, b); }

private:
    // The count and the room of a buffer, which its members follow.
    struct Heap {
        qint32 size;
        qint32 capacity;
    };
    // A buffer is marked in the lowest bit of the list's pointer, which the alignment of members leaves free.
    static constexpr std::uintptr_t heapBit = 1;

    bool onHeap() const { return reinterpret_cast<std::uintptr_t>(m_one) & heapBit; }
    Heap* heap() const { return reinterpret_cast<Heap*>(reinterpret_cast<std::uintptr_t>(m_one) & ~heapBit); }
    static T** membersOf(Heap* heap) { return reinterpret_cast<T**>(heap + 1); }
    T* const* data() const { return onHeap() ? membersOf(heap()) : &m_one; }
    T** data() { return onHeap() ? membersOf(heap()) : &m_one; }
    void release()
    {
        if (onHeap()) {
            ::operator delete(heap());
        }
        m_one = nullptr;
    }
    void copy(const MemberList& other)
    {
        if (other.size() > 1) {
            grow(other.size());
            std::copy(other.begin(), other.end(), data());
            heap()->size = qint32(other.size());
        } else {
            m_one = other.isEmpty() ? nullptr : other.first();
        }
    }
    // Moves the members to a buffer of `room`; a list that had one keeps a buffer from then on.
    void grow(qsizetype room)
    {
        static_assert(alignof(T) > heapBit, "a member's pointer leaves no bit free");
        static_assert(alignof(Heap) <= alignof(T*));
        const qsizetype count = size();
        auto* grown = static_cast<Heap*>(::operator new(sizeof(Heap) + std::size_t(room) * sizeof(T*)));
        grown->size = qint32(count);
        grown->capacity = qint32(room);
        std::copy(begin(), end(), membersOf(grown));
        release();
        m_one = reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(grown) | heapBit);
    }

    // The one member (none for an empty list), else the buffer with its mark.
    T* m_one = nullptr;
};
