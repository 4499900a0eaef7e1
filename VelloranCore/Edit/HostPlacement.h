#pragma once

#include "VelloranCore/Edit/EntryEdit.h"

class ConfigEntry;
class ConfigFile;

// Where a new host goes. Made after the selected entry, or at the end for a script, it keeps that place
// when ssh reads there every value it was given. Where ssh would read one of them from another
// section first (a `Host *` before it), it goes just before the first such section, when that changes
// nothing ssh reads for the other hosts the files write. Otherwise it is not made: ssh would never use
// a value the user gave, and the refusal names the line ssh reads instead.
class HostPlacement {
public:
    // Settles the place of `entry`, made (or named for the first time) since `start` was read, inside
    // the edit that made it: done, with a note for the user when it moved; refused, with the reason,
    // when no place lets ssh read its values.
    static EntryEdit::Result settle(
        ConfigFile& document, ConfigEntry& entry, const std::shared_ptr<const ConfigFile::Reading>& start);
};
