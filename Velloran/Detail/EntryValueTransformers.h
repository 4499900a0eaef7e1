#pragma once

#include "Components/ImageSymbol.h"

#include <QVariant>

#include <functional>

class ConfigEntry;

// The selected entry turned into values of toolbar items.
namespace EntryValueTransformers {

// The rule's answer for the entry (none for no selection).
bool entryToBool(const std::function<bool(const ConfigEntry*)>& convert, const ConfigEntry* entry);
// The "More Actions" rule: an entry is selected and it is not a group.
bool isNonGroupEntry(const ConfigEntry* entry);
// The open-connection image of the selected entry's connection check: the terminal for true, the
// struck-out terminal for false, the terminal for anything that is not a Bool (no selection).
ImageSymbol openConnectionImage(const QVariant& canBeUsedForConnection);

} // namespace EntryValueTransformers
