#pragma once

#include "ConfigEntry.h"
#include "GlobalConfigEntry.h"
#include "KeyValue.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Store.h"

// The shared predicate and orders of entries: the sidebar's root predicate, its order, and the
// alias order of lists shown to the user.
struct ConfigEntryPredicates {
    // "parentGroup == nil"
    static const Predicate<ConfigEntry>& rootEntries();
};

struct ConfigEntrySortDescriptors {
    // Key "order", ascending; entries without an order come first.
    static const SortDescriptor<ConfigEntry>& byOrderAscending();
    // Key "alias", ascending, localized and case-insensitive.
    static const SortDescriptor<ConfigEntry>& byAliasAscending();
};

// A named, typed fetch request. The presets are the same for every T; they are instantiated for
// ConfigEntry, GlobalConfigEntry and KeyValue.
template <class T = ConfigEntry> struct FetchConfiguration {
    FetchRequest<T> fetchRequest;

    static FetchConfiguration<GlobalConfigEntry> globalConfigEntry();
    static FetchConfiguration<ConfigEntry> allEntries();
    static FetchConfiguration<ConfigEntry> activeNonGroupEntries();
    static FetchConfiguration<ConfigEntry> activeNonGroupEntriesSorted();
    static FetchConfiguration<ConfigEntry> templateEntries();
    static FetchConfiguration<ConfigEntry> rootEntries();
    static FetchConfiguration<ConfigEntry> rootMainEntries();
    static FetchConfiguration<ConfigEntry> entry(int withShortcut);
    // Entries whose alias is the text, or begins with it and a blank or tab (case-insensitive).
    static FetchConfiguration<ConfigEntry> entry(const QString& withAlias);
    // The entries after `entry` among its siblings, in order.
    static FetchConfiguration<ConfigEntry> entriesAfter(const ConfigEntry& entry);
    // Entries whose tag text contains the label, ignoring case and diacritics.
    static FetchConfiguration<ConfigEntry> entries(const QString& withTagLabel);
    // "IdentityFile" options naming the key file at `path`, written with "~" or with the home folder.
    static FetchConfiguration<KeyValue> identities(const QString& withURL);
};

extern template struct FetchConfiguration<ConfigEntry>;
extern template struct FetchConfiguration<GlobalConfigEntry>;
extern template struct FetchConfiguration<KeyValue>;

// Runs a fetch configuration in a store.
template <class T> QList<T*> fetch(const Store& store, const FetchConfiguration<T>& configuration)
{
    return store.fetch(configuration.fetchRequest);
}
