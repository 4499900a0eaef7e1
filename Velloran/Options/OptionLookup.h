#pragma once

#include "VelloranCore/Files/ConfigFile.h"

#include <QString>
#include <QVariant>

class ConfigEntry;
class KeyValue;

// Commands that act on one option carry the option's URI text as their value; these find the live
// object again (none when it was deleted or belongs to a store a revert replaced).
namespace OptionLookup {

KeyValue* option(const ConfigFile* document, const QVariant& value);
ConfigEntry* entry(const ConfigFile* document, const QVariant& value);
QVariant value(const KeyValue& option);

} // namespace OptionLookup
