#pragma once

#include <QList>

#include <algorithm>
#include <cstring>
#include <iterator>

// The members of an owner, in order, for relationships where most owners of a large document have one
// member: that one is held in the list itself, and only a second one makes a buffer. Smaller than a
// QList (16 bytes instead of 24, and no buffer of 32 bytes for a single member); read like one.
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
            m_size = 0;
            copy(other);
        }
        return *this;
    }
    ~MemberList()
    {
        if (onHeap()) {
            delete[] m_many;
        }
    }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The room for members without a new buffer: one, held in the list, until a second came.
    qsizetype capacity() const { return onHeap() ? m_capacity : 1; }

    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator crbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator crend() const { return const_reverse_iterator(begin()); }

    T* at(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < m_size);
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
        Q_ASSERT(index >= 0 && index <= m_size);
        if (m_size == capacity()) {
            grow(std::max<qsizetype>(4, 2 * qsizetype(m_size)));
        }
        T** members = data();
        std::memmove(members + index + 1, members + index, std::size_t(m_size - index) * sizeof(T*));
        members[index] = member;
        ++m_size;
    }
    void removeAt(qsizetype index)
    {
        Q_ASSERT(index >= 0 && index < m_size);
        T** members = data();
        std::memmove(members + index, members + index + 1, std::size_t(m_size - index - 1) * sizeof(T*));
        --m_size;
    }

    QList<T*> toList() const { return QList<T*>(begin(), end()); }
    operator QList<T*>() const { return toList(); }

    friend bool operator==(const MemberList& a, const MemberList& b) { return std::ranges::equal(a, b); }
    friend bool operator==(const MemberList& a, const QList<T*>& b) { return std::ranges::equal(a, b); }

private:
    bool onHeap() const { return m_capacity > 1; }
    T* const* data() const { return onHeap() ? m_many : &m_one; }
    T** data() { return onHeap() ? m_many : &m_one; }
    void copy(const MemberList& other)
    {
        reserve(other.m_size);
        std::copy(other.begin(), other.end(), data());
        m_size = other.m_size;
    }
    // Moves the members to a buffer of `room`; a list that had one keeps a buffer from then on.
    void grow(qsizetype room)
    {
        T** members = new T*[std::size_t(room)];
        std::copy(begin(), end(), members);
        if (onHeap()) {
            delete[] m_many;
        }
        m_many = members;
        m_capacity = qint32(room);
    }

    union {
        T* m_one = nullptr;
        T** m_many;
    };
    qint32 m_size = 0;
    // Above one once the members are in a buffer.
    qint32 m_capacity = 0;
};
