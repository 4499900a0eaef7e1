#include "VelloranCore/Reading/SharedCounts.h"

#include <algorithm>

SharedCounts::SharedCounts(QHash<QString, int> counts)
{
    counts.removeIf([](const QHash<QString, int>::iterator& count) { return count.value() == 0; });
    m_size = counts.size();
    m_listed = std::make_shared<const QHash<QString, int>>(std::move(counts));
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
    m_size += (now != 0) - (was != 0);
    // A count back at its shared value (an edit taken back) is no change to copy on.
    if (now == listedValue(name)) {
        m_changed.remove(name);
    } else {
        m_changed.insert(name, now);
    }
    if (m_changed.size() <= std::max<qsizetype>(256, (m_listed ? m_listed->size() : 0) / 16)) {
        return;
    }
    auto merged = m_listed ? std::make_shared<QHash<QString, int>>(*m_listed) : std::make_shared<QHash<QString, int>>();
    for (auto count = m_changed.cbegin(); count != m_changed.cend(); ++count) {
        if (count.value() == 0) {
            merged->remove(count.key());
        } else {
            merged->insert(count.key(), count.value());
        }
    }
    m_listed = std::move(merged);
    m_changed.clear();
}

QStringList SharedCounts::keys() const
{
    QStringList names;
    names.reserve(m_size);
    if (m_listed) {
        for (auto count = m_listed->cbegin(); count != m_listed->cend(); ++count) {
            if (!m_changed.contains(count.key())) {
                names.append(count.key());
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
    const auto table = [](const QHash<QString, int>& counts) {
        return qint64(counts.capacity()) + counts.size() * qint64(sizeof(std::pair<QString, int>));
    };
    return (m_listed ? table(*m_listed) : 0) + table(m_changed);
}
