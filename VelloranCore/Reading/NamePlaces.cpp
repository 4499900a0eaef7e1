/*
 * Maps each name to its index in a list by open addressing: m_places holds indices into m_names,
 * -1 for an empty slot, and a non-empty table's size is a power of two, so a hash is reduced with
 * a mask. The constructor and reserve rebuild the whole table through placeAll. add doubles the
 * table before it would pass two-thirds full, then probes linearly as place does.
 */
#include "VelloranCore/Reading/NamePlaces.h"

#include <QHash>

#include <algorithm>
#include <bit>

NamePlaces::NamePlaces(QList<SharedText> names)
    : m_names(std::move(names))
{
    if (m_names.isEmpty()) {
        return;
    }
    squeeze();
    // With 10 names: 10*3/2+1 = 16, already a power of two, leaving 6 of 16 slots empty.
    placeAll(std::bit_ceil(std::size_t(m_names.size()) * 3 / 2 + 1));
}

void NamePlaces::placeAll(std::size_t size)
{
    m_places.assign(size, -1);
    for (qint32 n = 0; n < qint32(m_names.size()); ++n) {
        std::size_t slot = qHash(m_names.at(n).view()) & (size - 1);
        while (m_places[slot] >= 0) {
            slot = (slot + 1) & (size - 1);
        }
        m_places[slot] = n;
    }
}

void NamePlaces::squeeze()
{
    // A list sized for more names than it holds keeps that room as long as the table; a shared one would be
    // copied to be made so.
    if (m_names.isDetached() && m_names.capacity() > m_names.size() + m_names.size() / 16) {
        m_names.squeeze();
    }
}

void NamePlaces::reserve(qsizetype names)
{
    m_names.reserve(names);
    if (const std::size_t size = std::bit_ceil(std::size_t(names) * 3 / 2 + 1); size > m_places.size()) {
        placeAll(size);
    }
}

qsizetype NamePlaces::add(const QString& name)
{
    // A third of the table stays empty, as a table made whole leaves it.
    if (std::size_t(m_names.size() + 1) * 3 / 2 + 1 > m_places.size()) {
        // From an empty table the check is 2 > 0, so the first add makes 64 slots.
        placeAll(std::max<std::size_t>(64, m_places.size() * 2));
    }
    const std::size_t mask = m_places.size() - 1;
    std::size_t slot = qHash(QStringView(name)) & mask;
    for (; m_places[slot] >= 0; slot = (slot + 1) & mask) {
        if (m_names.at(m_places[slot]).view() == name) {
            return m_places[slot];
        }
    }
    m_places[slot] = qint32(m_names.size());
    m_names.append(SharedText(name));
    return m_names.size() - 1;
}

qsizetype NamePlaces::place(QStringView name) const
{
    // With no slots, size() - 1 would underflow and the probe would read past the table.
    if (m_places.empty()) {
        return -1;
    }
    const std::size_t mask = m_places.size() - 1;
    for (std::size_t slot = qHash(name) & mask; m_places[slot] >= 0; slot = (slot + 1) & mask) {
        if (m_names.at(m_places[slot]).view() == name) {
            return m_places[slot];
        }
    }
    return -1;
}

qint64 NamePlaces::bytes() const
{
    // A list shared with anything else adds nothing here.
    const qint64 list = m_names.isDetached() ? m_names.capacity() * qint64(sizeof(SharedText)) : 0;
    return qint64(m_places.capacity() * sizeof(qint32)) + list;
}
