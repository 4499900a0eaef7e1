#pragma once

#include "ConfigEntry.h"

class Store;

// The options before the first `Host`/`Match` line, the `Include` lines among them. One per document.
class GlobalConfigEntry : public ConfigEntry {
public:
    static const QString title;

    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }

    // Creates the global entry of a store: alias "Global Config Options", order 0.
    static GlobalConfigEntry* insertInto(Store& store);
    // Removes the `Include` option whose value is exactly the include group's pattern.
    void removeInclude(ConfigEntry* entry);
    bool hasFeature(ConfigEntryFeature feature) const override;

protected:
    void awakeFromInsert() override;
};
