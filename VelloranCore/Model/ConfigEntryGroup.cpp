/*
 * Implements the sidebar group: an entry whose members are other entries, linked through a
 * one-to-many store relationship whose inverse is each member's parent group. Members can be read
 * raw, sorted by alias or order, or filtered through the shared filter service. Option and keyword
 * edits on the group go to its direct non-group members. The collapsed flag is not stored with the
 * entry but is mirrored into a setting keyed by the group id.
 */
#include "ConfigEntryGroup.h"

#include "ConfigEntryFilterService.h"
#include "FetchConfiguration.h"
#include "ModelSupport.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Foundation/Logger.h"

namespace {
const Logger& log()
{
    // A function-local static, so the logger is created once, on the first message.
    static const Logger logger = Logger::core(QStringLiteral("ConfigEntryGroup"));
    return logger;
}
} // namespace

const Entity& ConfigEntryGroup::staticEntity()
{
    static const Entity entity("ConfigEntryGroup", &ConfigEntry::staticEntity());
    return entity;
}

const OneToMany<ConfigEntryGroup, ConfigEntry>& ConfigEntryGroup::entriesRelationship()
{
    // Pairs `m_entries` with each member's parent-group key. The lambdas read the inverse through
    // `parentGroup()` and set it through `linkParentGroup`.
    static const OneToMany<ConfigEntryGroup, ConfigEntry> relationship { nullptr, &ConfigEntryGroup::m_entries,
        ConfigEntry::parentGroupKey, entriesKey, [](const ConfigEntry& entry) { return entry.parentGroup(); },
        [](ConfigEntry& entry, ConfigEntryGroup* group) { entry.linkParentGroup(group); } };
    return relationship;
}

void ConfigEntryGroup::setId(const QUuid& id)
{
    setStoredValue(m_id, id, idKey);
}

void ConfigEntryGroup::setAutoSort(bool autoSort)
{
    setStoredValue(m_autoSort, autoSort, autoSortKey);
}

void ConfigEntryGroup::checkAlias(const QString& alias) const
{
    // The base single-line check runs first, then the group-line rule.
    checkSingleLine(alias, "A group name");
    if (alias.contains(u':')) {
        ModelSupport::refuse(ModelSupport::localized(QStringLiteral("A group name cannot contain ':'.")));
    }
}

void ConfigEntryGroup::checkIcon(const QString& icon) const
{
    ConfigEntry::checkIcon(icon);
    if (icon.contains(u'-') || icon.contains(u':')) {
        ModelSupport::refuse(ModelSupport::localized(QStringLiteral("A group's icon name cannot contain '-' or ':'.")));
    }
}

void ConfigEntryGroup::setCollapsed(bool collapsed)
{
    // The value is transient, so it never marks the entry as changed. The setting is written
    // straight away.
    setTransientValue(m_isCollapsed, collapsed, isCollapsedKey);
    saveCollapsedState();
}

QString ConfigEntryGroup::collapseKey() const
{
    // Example: an id printed as "{ab12-...}" becomes "AB12-...", with no braces and upper case.
    return m_id.toString(QUuid::WithoutBraces).toUpper();
}

QList<ConfigEntry*> ConfigEntryGroup::unorderedNonGroupEntries() const
{
    QList<ConfigEntry*> members;
    for (ConfigEntry* entry : m_entries) {
        if (!entry->isGroup()) {
            members.push_back(entry);
        }
    }
    return members;
}

QList<ConfigEntry*> ConfigEntryGroup::childEntries() const
{
    QList<ConfigEntry*> members = m_entries;
    // The sort uses a copy, so the stored member order is left unchanged.
    SortDescriptor<ConfigEntry>::sort(members,
        { m_autoSort ? ConfigEntrySortDescriptors::byAliasAscending()
                     : ConfigEntrySortDescriptors::byOrderAscending() });
    return members;
}

QList<ConfigEntry*> ConfigEntryGroup::filteredChildEntries() const
{
    // This uses the same alias/order choice as `childEntries`, but through the filter service's
    // own sorts.
    return ConfigEntryFilterService::shared().filterEntries(
        m_entries, m_autoSort ? ConfigEntryFilterService::SortKey::alias : ConfigEntryFilterService::SortKey::order);
}

void ConfigEntryGroup::setOptions(const QString& options)
{
    // Pieces are split on "-" with empty ones dropped, so `piece.at(0)` always exists. Example:
    // "-a-ifolder" gives "a", which turns on auto-sort, and "ifolder", which sets the icon
    // "folder". An unknown letter is only logged.
    for (const QString& piece : options.split(u'-', Qt::SkipEmptyParts)) {
        switch (piece.at(0).unicode()) {
        case u'a':
            setAutoSort(true);
            break;
        case u'd':
            setInactive(true);
            break;
        case u'i':
            setIcon(piece.mid(1));
            break;
        default:
            log().error(QStringLiteral("Unknown group option ") + piece);
            break;
        }
    }
}

void ConfigEntryGroup::saveCollapsedState() const
{
    QSet<QString> keys = ModelSupport::collapsedGroups();
    const QString key = collapseKey();
    const bool stored = keys.contains(key);
    // The setting is written only when the group's membership in it actually changes.
    if (m_isCollapsed && !stored) {
        keys.insert(key);
        ModelSupport::setCollapsedGroups(keys);
    } else if (!m_isCollapsed && stored) {
        keys.remove(key);
        ModelSupport::setCollapsedGroups(keys);
    }
}

void ConfigEntryGroup::reorderChildEntries()
{
    // With auto-sort on, this freezes the alias order into `order`. Example: aliases b, a, c get
    // the orders a=0, b=1, c=2.
    const QList<ConfigEntry*> members = childEntries();
    for (qsizetype position = 0; position < members.size(); ++position) {
        members.at(position)->setOrder(position);
    }
    ModelSupport::postSidebarTreeNeedRefresh();
}

void ConfigEntryGroup::setChildrenInactive(bool disableAll)
{
    // The loop runs over a local copy of the member list, not the list it modifies.
    const QList<ConfigEntry*> members = m_entries;
    for (ConfigEntry* member : members) {
        // Templates are skipped whole, including any members they hold.
        if (member->isTemplate()) {
            continue;
        }
        if (auto* group = dynamic_cast<ConfigEntryGroup*>(member)) {
            // Sub-groups pass the call on to their members; their own inactive flag is left as it
            // is.
            group->setChildrenInactive(disableAll);
        } else {
            member->setInactive(disableAll);
        }
    }
}

bool ConfigEntryGroup::hasFeature(ConfigEntryFeature feature) const
{
    switch (feature.kind()) {
    case ConfigEntryFeature::Kind::groupMode:
        // True only for the `normal` mode. `global` and `isRootEntry` fall to the default and are
        // false.
        return feature.mode() == Mode::normal;
    case ConfigEntryFeature::Kind::draggable:
    case ConfigEntryFeature::Kind::mainConfigContent:
    case ConfigEntryFeature::Kind::activeActions:
        return true;
    case ConfigEntryFeature::Kind::isRootGroup:
        return parentGroup() == nullptr;
    default:
        return false;
    }
}

KeyValue* ConfigEntryGroup::addKeyword(Keyword keyword, const QString& value)
{
    // The count of added options is dropped here, and no single key-value stands for the whole
    // group.
    addKeywordToMembers(keyword, value);
    return nullptr;
}

KeyValue* ConfigEntryGroup::addCustomKeyValue(const QString& key, const QString& value)
{
    addCustomKeyValueToMembers(key, value);
    return nullptr;
}

int ConfigEntryGroup::addKeywordToMembers(Keyword keyword, const QString& value)
{
    int added = 0;
    // Only direct members get the option; members of sub-groups do not.
    for (ConfigEntry* member : unorderedNonGroupEntries()) {
        // A non-null result counts as one option added.
        if (member->addKeyword(keyword, value)) {
            ++added;
        }
    }
    return added;
}

int ConfigEntryGroup::addCustomKeyValueToMembers(const QString& key, const QString& value)
{
    int added = 0;
    for (ConfigEntry* member : unorderedNonGroupEntries()) {
        if (member->addCustomKeyValue(key, value)) {
            ++added;
        }
    }
    return added;
}

QString ConfigEntryGroup::groupUpdateMessage(const QString& name, int added)
{
    // `%1` is the option name and `%2` the count. For example, ("User", 3) gives "The User option
    // was added to 3 host configurations.".
    return ModelSupport::localized(QStringLiteral("The %1 option was added to %2 host configurations."))
        .arg(name, QString::number(added));
}

void ConfigEntryGroup::reportGroupUpdate(const QString& name, int added) const
{
    ModelSupport::notifyGroupUpdate(groupUpdateMessage(name, added));
}

void ConfigEntryGroup::awakeFromInsert()
{
    // The base setup runs first, then the entry is marked as a group.
    ConfigEntry::awakeFromInsert();
    setIsGroup(true);
}

void ConfigEntryGroup::collectCascade(std::vector<StoreObject*>& objects) const
{
    ConfigEntry::collectCascade(objects);
    // The direct members are added after the base's objects, so they are handled together with the
    // group.
    objects.insert(objects.end(), m_entries.cbegin(), m_entries.cend());
}
