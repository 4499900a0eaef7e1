/*
 * Gives each test a store inside a temporary home directory, with the standard user defaults and
 * the settings manager cleared before and after the test. `host` and `group` build entries through
 * ModelTestAccess and hand out rising order values from one shared counter. The static helpers
 * read an entry's option-group names and the text the config writer emits for it as a new entry.
 */
#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigWriter.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

// gtest finds this overload, so failed expectations show QString values as quoted UTF-8 text.
inline void PrintTo(const QString& text, std::ostream* stream)
{
    *stream << '"' << text.toStdString() << '"';
}

// A store in a temporary home with fresh settings, and small builders of entries.
class ModelFixture : public ::testing::Test {
protected:
    ModelFixture()
    {
        // The body runs after the members are built, so the temporary home already exists here.
        // Passing null drops anything an earlier test installed.
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
    }
    ~ModelFixture() override
    {
        // This runs before the members are destroyed, so the settings are dropped while the
        // temporary home still exists.
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    ConfigEntry* host(const QString& alias, ConfigEntryGroup* group = nullptr)
    {
        auto* entry = store.insert<ConfigEntry>();
        ModelTestAccess::setAlias(entry, alias);
        // Hosts and groups share one counter starting at 1, so order values follow creation order
        // across both kinds.
        ModelTestAccess::setOrder(entry, nextOrder++);
        if (group) {
            ModelTestAccess::setParentGroup(entry, group);
        }
        return entry;
    }

    ConfigEntryGroup* group(const QString& name, ConfigEntryGroup* parent = nullptr)
    {
        auto* group = store.insert<ConfigEntryGroup>();
        ModelTestAccess::setAlias(group, name);
        // Each group gets a fresh random id.
        ModelTestAccess::setId(group, QUuid::createUuid());
        ModelTestAccess::setOrder(group, nextOrder++);
        if (parent) {
            ModelTestAccess::setParentGroup(group, parent);
        }
        return group;
    }

    // The option groups' names in order.
    static QStringList groupNames(const ConfigEntry* entry)
    {
        QStringList names;
        for (const KeyValueGroup* group : entry->keyValueGroups()) {
            names.push_back(group->name());
        }
        return names;
    }

    // The entry's text as the file writer writes a new entry.
    static QString text(const ConfigEntry* entry) { return ConfigWriter(ConfigSourceMap {}).entryText(*entry); }

    // Declared first, so it is built before the store and destroyed after it.
    TestSupport::TempHome home;
    std::optional<StoreOwnerRights> owner;
    // Declared after `owner` so that `owner` is built first. Tests dereference `owner` later,
    // which relies on the store having filled it.
    Store store { owner };
    qint64 nextOrder = 1;
};
