#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// A coloured label attached to entries. Tags are equal when their labels are equal (case counts);
// they order by label, ignoring case.
struct ConfigEntryTag {
    QString label;
    QString color;

    static const ConfigEntryTag empty;

    // {"label": ..., "color": ...}
    QJsonObject toJson() const;
    // Both keys are required and must be texts; other keys are ignored.
    static std::optional<ConfigEntryTag> fromJson(const QJsonObject& object);

    friend bool operator==(const ConfigEntryTag& a, const ConfigEntryTag& b) { return a.label == b.label; }
    friend bool operator<(const ConfigEntryTag& a, const ConfigEntryTag& b)
    {
        return QString::compare(a.label, b.label, Qt::CaseInsensitive) < 0;
    }
    friend bool operator>(const ConfigEntryTag& a, const ConfigEntryTag& b) { return b < a; }
    friend bool operator<=(const ConfigEntryTag& a, const ConfigEntryTag& b) { return !(b < a); }
    friend bool operator>=(const ConfigEntryTag& a, const ConfigEntryTag& b) { return !(a < b); }
};

inline size_t qHash(const ConfigEntryTag& tag, size_t seed = 0)
{
    return qHash(tag.label, seed);
}
