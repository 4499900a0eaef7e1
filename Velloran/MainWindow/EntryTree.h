#pragma once

#include <QList>

class ConfigEntry;

// What the panes beside the sidebar read of its entry tree. The sidebar's tree controller is one; the
// window's context hands it over as a QObject, so a pane finds this face of it by a cast and needs
// nothing of the sidebar.
class EntryTree {
public:
    virtual ~EntryTree() = default;

    // The members of a group as this window's tree shows them (its order, its filter).
    virtual QList<ConfigEntry*> filteredChildEntries(const ConfigEntry* group) const = 0;
};
