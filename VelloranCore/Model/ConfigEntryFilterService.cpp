/*
 * Holds one filter for the whole process, parsed from the sidebar search text, and tests entries
 * against it. `createRootPredicate` replaces the stored filter, and the predicate it returns reads
 * that filter each time it runs. `matches` and `filterEntries` also read whatever was stored last,
 * so a new search changes how earlier predicates behave. Groups match through their members.
 */
#include "ConfigEntryFilterService.h"

#include "ConfigEntry.h"
#include "ConfigEntryGroup.h"
#include "FetchConfiguration.h"
#include "GlobalConfigEntry.h"

#include <algorithm>

ConfigEntryFilterService& ConfigEntryFilterService::shared()
{
    // A function-local static, built on first use, so every caller shares the same filter state.
    static ConfigEntryFilterService service;
    return service;
}

ConfigEntryFilterService::Filter ConfigEntryFilterService::parseFilter(const std::optional<QString>& text)
{
    // A missing text and whitespace-only text both end up empty and yield the `none` filter.
    // Lower-casing here lets all later comparisons use lower-case search text.
    const QString search = text.value_or(QString()).trimmed().toLower();
    Filter filter;
    if (search.isEmpty()) {
        return filter;
    }
    // Examples: "#Prod" becomes a tag filter with text "#prod", keeping the "#". "@root" becomes a
    // user filter with "root". ":2222" becomes port 2222. ":" or ":ssh" fail to parse and fall
    // back to 22.
    if (search.startsWith(u'#')) {
        filter.kind = Filter::Kind::tag;
        filter.text = search;
    } else if (search.startsWith(u'@')) {
        filter.kind = Filter::Kind::user;
        filter.text = search.mid(1);
    } else if (search.startsWith(u':')) {
        filter.kind = Filter::Kind::port;
        const QString digits = search.mid(1);
        bool ok = false;
        const int port = digits.toInt(&ok, 10);
        filter.port = ok ? port : 22;
    } else {
        filter.kind = Filter::Kind::text;
        filter.text = search;
    }
    // The matcher is built for every kind except `none`. A port filter leaves `text` empty, so its
    // matcher goes unused.
    filter.matcher = QStringMatcher(filter.text, Qt::CaseInsensitive);
    return filter;
}

Predicate<ConfigEntry> ConfigEntryFilterService::createRootPredicate(const std::optional<QString>& filter)
{
    m_filter = parseFilter(filter);
    // Without a filter, the result is the plain root predicate, because `matches` would reject
    // every entry.
    if (m_filter.kind == Filter::Kind::none) {
        return ConfigEntryPredicates::rootEntries();
    }
    return Predicate<ConfigEntry>(QStringLiteral("parentGroup == nil AND entity.name != 'GlobalConfigEntry' AND "
                                                 "<matches the sidebar filter>"),
        [this](const ConfigEntry& entry) {
            // The global entry is recognised by the identity of its entity, not by its name.
            return entry.parentGroup() == nullptr && &entry.entity() != &GlobalConfigEntry::staticEntity()
                && matches(entry);
        });
}

bool ConfigEntryFilterService::matches(const ConfigEntry& entry) const
{
    // A group passes if any member passes, checked recursively, so an empty group never passes. A
    // group object that is not a `ConfigEntryGroup` also fails.
    if (entry.isGroup()) {
        const auto* group = dynamic_cast<const ConfigEntryGroup*>(&entry);
        if (!group) {
            return false;
        }
        const auto& members = group->entries();
        return std::any_of(
            members.cbegin(), members.cend(), [this](const ConfigEntry* member) { return matches(*member); });
    }
    // The search text is lower case already; entry values are compared ignoring case.
    switch (m_filter.kind) {
    case Filter::Kind::text:
        // Text matches a host-name prefix or any part of the alias. For example, "web" matches
        // host "web01" and alias "my-web".
        return (entry.hostName() && entry.hostName()->startsWith(m_filter.text, Qt::CaseInsensitive))
            || m_filter.matcher.indexIn(entry.alias()) >= 0;
    case Filter::Kind::tag:
        return m_filter.matcher.indexIn(entry.tagLabels()) >= 0;
    case Filter::Kind::user:
        return entry.user() && entry.user()->startsWith(m_filter.text, Qt::CaseInsensitive);
    case Filter::Kind::port:
        // An entry with no port counts as port 22, so ":22" also keeps entries that leave the port
        // unset.
        return entry.port() ? *entry.port() == m_filter.port : m_filter.port == 22;
    case Filter::Kind::none:
        return false;
    }
    return false;
}

QList<ConfigEntry*> ConfigEntryFilterService::filterEntries(const QList<ConfigEntry*>& entries, SortKey sortedBy) const
{
    QList<ConfigEntry*> kept;
    if (m_filter.kind == Filter::Kind::none) {
        kept = entries;
    } else {
        for (ConfigEntry* entry : entries) {
            if (matches(*entry)) {
                kept.push_back(entry);
            }
        }
    }
    // A stable sort keeps the input order among ties. An entry without an order sorts as 0.
    if (sortedBy == SortKey::order) {
        std::stable_sort(kept.begin(), kept.end(),
            [](const ConfigEntry* a, const ConfigEntry* b) { return a->order().value_or(0) < b->order().value_or(0); });
    } else {
        std::stable_sort(kept.begin(), kept.end(), [](const ConfigEntry* a, const ConfigEntry* b) {
            // This compares UTF-16 code units with case, so "Zeta" sorts before "alpha".
            return QString::compare(a->alias(), b->alias(), Qt::CaseSensitive) < 0;
        });
    }
    return kept;
}
