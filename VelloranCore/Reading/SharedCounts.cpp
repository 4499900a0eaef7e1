/*
 * Builds and edits counts by name. The hash constructor keeps only the nonzero counts and hands
 * them to the list constructor, which drops any zero pairs again and hands a NamePlaces table to
 * the last constructor, which stores the shared Listed record. Reads look in `m_changed` before
 * the shared record. `add` keeps `m_size` equal to the number of nonzero counts and, once
 * `m_changed` outgrows its bound, folds the edits into a new shared record.
 */
#include "VelloranCore/Reading/SharedCounts.h"

#include <algorithm>

SharedCounts::SharedCounts(QHash<QString, int> counts)
{
    QList<SharedText> names;
    std::vector<int> listed;
    names.reserve(counts.size());
    listed.reserve(std::size_t(counts.size()));
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        if (count.value() != 0) {
            names.append(SharedText(count.key()));
            listed.push_back(count.value());
        }
    }
    *this = SharedCounts(std::move(names), std::move(listed));
}

SharedCounts::SharedCounts(QList<SharedText> names, std::vector<int> counts)
{
    // A name counted 0 times is none of them: the list is copied without it only where one is.
    if (std::find(counts.begin(), counts.end(), 0) != counts.end()) {
        QList<SharedText> kept;
        std::vector<int> keptCounts;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (counts[std::size_t(i)] != 0) {
                kept.append(names.at(i));
                keptCounts.push_back(counts[std::size_t(i)]);
            }
        }
        names = std::move(kept);
        counts = std::move(keptCounts);
    }
    *this = SharedCounts(NamePlaces(std::move(names)), std::move(counts));
}

SharedCounts::SharedCounts(NamePlaces places, std::vector<int> counts)
{
    // Each constructor above removes zeros before this point, so a listed count of 0 never occurs
    // and `listedValue` returning 0 always means the name is not listed.
    Q_ASSERT(std::find(counts.begin(), counts.end(), 0) == counts.end());
    // `bytes` counts the vector's capacity, so the shared record is trimmed to its items.
    counts.shrink_to_fit();
    m_size = places.size();
    m_listed = std::make_shared<const Listed>(Listed { std::move(places), std::move(counts) });
}

int SharedCounts::listedValue(const QString& name) const
{
    // A default-made object has no shared record, so every name reads 0 until `add` gives it a
    // count.
    const qsizetype place = m_listed ? m_listed->names.place(name) : -1;
    return place < 0 ? 0 : m_listed->counts[std::size_t(place)];
}

int SharedCounts::value(const QString& name) const
{
    const auto changed = m_changed.constFind(name);
    return changed != m_changed.cend() ? *changed : listedValue(name);
}

void SharedCounts::add(const QString& name, int by)
{
    if (by == 0) {
        return;
    }
    const int was = value(name);
    const int now = was + by;
    // The size follows the nonzero counts. From 0 by 3, m_size += 1 - 0; from 2 by -2 (now 0),
    // m_size += 0 - 1; from 2 by 1, it is unchanged.
    m_size += (now != 0) - (was != 0);
    // A count back at its shared value (an edit taken back) is no change to copy on.
    if (now == listedValue(name)) {
        m_changed.remove(name);
    } else {
        m_changed.insert(name, now);
    }
    // The bound is max(256, listed names / 16): 10000 listed names allow 625 changes, 1000 names
    // only 256.
    if (m_changed.size() <= std::max<qsizetype>(256, (m_listed ? m_listed->names.size() : 0) / 16)) {
        return;
    }
    // Rebuilds whole: the listed names first, in their order with their current counts and without
    // those now 0, then the changed names the listing lacks.
    QList<SharedText> names;
    std::vector<int> counts;
    names.reserve(m_size);
    counts.reserve(std::size_t(m_size));
    if (m_listed) {
        const QList<SharedText>& listed = m_listed->names.names();
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const auto changed = m_changed.constFind(listed.at(i).text());
            const int count = changed != m_changed.cend() ? *changed : m_listed->counts[std::size_t(i)];
            if (count != 0) {
                names.append(listed.at(i));
                counts.push_back(count);
            }
        }
    }
    for (auto count = m_changed.cbegin(); count != m_changed.cend(); ++count) {
        // A listed value of 0 means the name is absent from the listing, so this adds only names
        // the first loop did not see.
        if (count.value() != 0 && listedValue(count.key()) == 0) {
            names.append(SharedText(count.key()));
            counts.push_back(count.value());
        }
    }
    m_changed.clear();
    *this = SharedCounts(std::move(names), std::move(counts));
}

QStringList SharedCounts::keys() const
{
    QStringList names;
    names.reserve(m_size);
    if (m_listed) {
        for (const SharedText& listed : m_listed->names.names()) {
            // A changed name is left to the loop below, which lists it only while its count is
            // nonzero.
            if (QString name = listed.text(); !m_changed.contains(name)) {
                names.append(std::move(name));
            }
        }
    }
    for (auto count = m_changed.cbegin(); count != m_changed.cend(); ++count) {
        if (count.value() != 0) {
            names.append(count.key());
        }
    }
    return names;
}

qint64 SharedCounts::bytes() const
{
    // A table of Qt's takes a byte of each bucket's room and a node of each entry.
    const qint64 changed = qint64(m_changed.capacity()) + m_changed.size() * qint64(sizeof(std::pair<QString, int>));
    return changed + (m_listed ? m_listed->names.bytes() + qint64(m_listed->counts.capacity() * sizeof(int)) : 0);
}
