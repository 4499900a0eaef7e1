/*
 * Turns the current selection into toolbar values. Each helper takes a possibly null entry or an
 * untyped value and falls back to a fixed answer when it is missing; an empty rule answers false.
 */
#include "Detail/EntryValueTransformers.h"

#include "VelloranCore/Model/ConfigEntry.h"

bool EntryValueTransformers::entryToBool(
    const std::function<bool(const ConfigEntry*)>& convert, const ConfigEntry* entry)
{
    return convert ? convert(entry) : false;
}

bool EntryValueTransformers::isNonGroupEntry(const ConfigEntry* entry)
{
    return entry && !entry->isGroup();
}

ImageSymbol EntryValueTransformers::openConnectionImage(const QVariant& canBeUsedForConnection)
{
    if (canBeUsedForConnection.metaType() == QMetaType::fromType<bool>() && !canBeUsedForConnection.toBool()) {
        return ImageSymbol::terminalSlash;
    }
    return ImageSymbol::terminal;
}
