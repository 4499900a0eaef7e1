/*
 * Builds and edits a union of shared name sets. Each Part pairs a shared NamePlaces table with the
 * names dropped from it since; an empty input makes no Part. `remove` rebuilds a Part's table once
 * its drops pass max(256, a sixteenth of its names), and drops any Part with no names left.
 */
#include "VelloranCore/Reading/SharedNames.h"

#include <algorithm>

SharedNames::SharedNames(const QSet<QString>& names)
    : SharedNames(QList<SharedText>(names.cbegin(), names.cend()))
{
}

SharedNames::SharedNames(QList<SharedText> names)
{
    if (!names.isEmpty()) {
        m_parts.append({ std::make_shared<const NamePlaces>(std::move(names)), {} });
    }
}

SharedNames::SharedNames(std::shared_ptr<const NamePlaces> names)
{
    // `names` is dereferenced, so it must not be null.
    if (names->size() > 0) {
        m_parts.append({ std::move(names), {} });
    }
}

bool SharedNames::contains(const QString& name) const
{
    return std::any_of(m_parts.cbegin(), m_parts.cend(), [&](const Part& part) { return part.holds(name); });
}

void SharedNames::remove(const QString& name)
{
    for (Part& part : m_parts) {
        if (!part.holds(name)) {
            continue;
        }
        // Only names the table holds are inserted, so the drops never outnumber the names and the
        // check below means every name is gone.
        part.dropped.insert(name);
        if (part.dropped.size() <= std::max<qsizetype>(256, part.names->size() / 16)) {
            continue;
        }
        QList<SharedText> kept;
        kept.reserve(part.names->size() - part.dropped.size());
        for (const SharedText& held : part.names->names()) {
            if (!part.dropped.contains(held.text())) {
                kept.append(held);
            }
        }
        part.names = std::make_shared<const NamePlaces>(std::move(kept));
        part.dropped.clear();
    }
    m_parts.removeIf([](const Part& part) { return part.names->size() == part.dropped.size(); });
}

void SharedNames::unite(const SharedNames& other)
{
    for (const Part& part : other.m_parts) {
        // Parts count as the same only with the same table pointer and equal drops; equal names in
        // another table are appended, and `forEach` still visits each name once.
        const bool kept = std::any_of(m_parts.cbegin(), m_parts.cend(),
            [&](const Part& own) { return own.names == part.names && own.dropped == part.dropped; });
        if (!kept) {
            m_parts.append(part);
        }
    }
}

bool SharedNames::heldBefore(qsizetype part, const QString& name) const
{
    return std::any_of(
        m_parts.cbegin(), m_parts.cbegin() + part, [&](const Part& earlier) { return earlier.holds(name); });
}

qint64 SharedNames::bytes() const
{
    // A table of Qt's takes a byte of each bucket's room and a node of each entry.
    qint64 total = qint64(m_parts.capacity() * sizeof(Part));
    for (const Part& part : m_parts) {
        total += part.names->bytes() + qint64(part.dropped.capacity()) + part.dropped.size() * qint64(sizeof(QString));
    }
    return total;
}
