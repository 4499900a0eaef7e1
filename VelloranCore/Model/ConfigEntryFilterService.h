#pragma once

#include "Platform/Store/Predicate.h"

#include <QList>
#include <QString>
#include <QStringMatcher>

#include <optional>

class ConfigEntry;

// Turns the sidebar's search text into the current filter of the process, and answers which
// top-level entries and which members of a group the sidebar shows. A group stays visible while any
// of its members, at any depth, passes the filter.
class ConfigEntryFilterService {
public:
    enum class SortKey { alias, order };

    static ConfigEntryFilterService& shared();

    // Parses the text into the current filter. Without a filter the result is the shared root
    // predicate ("parentGroup == nil") itself; otherwise a predicate that reads the current filter
    // when it runs and keeps top-level entries other than the global entry that match.
    Predicate<ConfigEntry> createRootPredicate(const std::optional<QString>& filter);
    // The entries that pass the current filter (all without one), by plain alias or by order.
    QList<ConfigEntry*> filterEntries(const QList<ConfigEntry*>& entries, SortKey sortedBy) const;
    // The test of one entry against the current filter; false without a filter.
    bool matches(const ConfigEntry& entry) const;
    bool hasFilter() const { return m_filter.kind != Filter::Kind::none; }

private:
    struct Filter {
        enum class Kind { none, text, tag, user, port };
        Kind kind = Kind::none;
        QString text;
        // Finds `text` anywhere, ignoring case (prepared once per search text).
        QStringMatcher matcher;
        int port = 22;
    };
    static Filter parseFilter(const std::optional<QString>& text);

    Filter m_filter;
};
