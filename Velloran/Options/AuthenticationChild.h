#pragma once

#include "VelloranCore/Edit/EntryEdit.h"

#include <QList>

class ConfigEntry;
class KeychainItem;
class QWidget;

// A pane of the authentication sheet. The sheet drives every pane in a fixed order: load() for each,
// then attach() for each (so a pane may read a sibling's loaded state), store() when the user
// confirms, clear() when the sheet has gone.
class AuthenticationChild {
public:
    virtual ~AuthenticationChild() = default;
    virtual void clear() = 0;
    virtual void load(const ConfigEntry& entry, const KeychainItem& item) = 0;
    virtual void attach(const QList<QWidget*>& siblings) = 0;
    // Writes the pane's values into the entry through EntryEdit.
    virtual EntryEdit::Result store(ConfigEntry& entry) = 0;
};
