#pragma once

#include "ConfigFixture.h"

#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

// Tests of edits of an open document: its entries and options found by name, and whether the
// installed ssh reads a name from a file below the temporary home.
class DocumentFixture : public ConfigFixture {
protected:
    // The entry of `document` named `alias` that is not deleted, or null.
    static ConfigEntry* entry(const ConfigFile& document, const QString& alias)
    {
        for (ConfigEntry* candidate : document.fetch(FetchRequest<ConfigEntry> {})) {
            if (!candidate->isDeleted() && candidate->alias() == alias) {
                return candidate;
            }
        }
        return nullptr;
    }
    // The first option line of `entry` with `key`, or null.
    static KeyValue* option(const ConfigEntry& entry, const QString& key)
    {
        for (const KeyValueGroup* group : entry.keyValueGroups()) {
            for (KeyValue* candidate : group->keyValues()) {
                if (candidate->key() == key) {
                    return candidate;
                }
            }
        }
        return nullptr;
    }
    bool sshAccepts(const QString& name, const QString& file = QStringLiteral("config")) const
    {
        return oracle(name, file).contains(QStringLiteral("\nstatus 0\n"));
    }
};
