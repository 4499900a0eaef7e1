/*
 * Maintains the single global entry. It is created with a fixed alias and order 0, and it drops an
 * application-options group when inserted. When an include group is deleted, it removes that
 * group's `Include` line from its other options.
 */
#include "GlobalConfigEntry.h"

#include "ConfigValue.h"
#include "IncludeEntryGroup.h"
#include "KeyValue.h"
#include "KeyValueGroup.h"

#include "Platform/Store/Store.h"

const QString GlobalConfigEntry::title = QStringLiteral("Global Config Options");

const Entity& GlobalConfigEntry::staticEntity()
{
    static const Entity entity("GlobalConfigEntry", &ConfigEntry::staticEntity());
    return entity;
}

GlobalConfigEntry* GlobalConfigEntry::insertInto(Store& store)
{
    auto* entry = store.insert<GlobalConfigEntry>();
    entry->setAlias(title);
    entry->setOrder(0);
    return entry;
}

void GlobalConfigEntry::removeInclude(ConfigEntry* entry)
{
    // Only include groups have a line here; any other entry leaves the options untouched.
    if (!dynamic_cast<IncludeEntryGroup*>(entry)) {
        return;
    }
    const KeyValueGroup* others = optionGroups().value(KeywordGroup::others);
    if (!others) {
        return;
    }
    for (KeyValue* option : others->keyValues()) {
        // The line that names the pattern alone, whichever way it spells it; a line of several patterns
        // stays, as its other patterns still read files.
        if (option->keyword() == Keyword::Include && option->value()
            && ConfigValue(Keyword::Include, *option->value()).words() == QStringList { entry->alias() }) {
            removeKeyValue(option);
            return;
        }
    }
}

bool GlobalConfigEntry::hasFeature(ConfigEntryFeature feature) const
{
    return feature == ConfigEntryFeature::mainConfigContent || feature == ConfigEntryFeature::global;
}

void GlobalConfigEntry::awakeFromInsert()
{
    // The base runs first. Then the first application-options group found, if any, is deleted from
    // the store.
    ConfigEntry::awakeFromInsert();
    for (KeyValueGroup* group : keyValueGroups()) {
        if (group->keywordGroup() == KeywordGroup::appOptions) {
            group->deleteFromStore();
            return;
        }
    }
}
