#include "Velloran/Options/OptionLookup.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"

namespace {

StoreObject* object(const ConfigFile* document, const QVariant& value)
{
    if (!document || !document->managedObjectContext() || value.typeId() != QMetaType::QString) {
        return nullptr;
    }
    return document->managedObjectContext()->objectWithURI(value.toString());
}

} // namespace

KeyValue* OptionLookup::option(const ConfigFile* document, const QVariant& value)
{
    StoreObject* found = object(document, value);
    return found && found->isKindOf(KeyValue::staticEntity()) ? static_cast<KeyValue*>(found) : nullptr;
}

ConfigEntry* OptionLookup::entry(const ConfigFile* document, const QVariant& value)
{
    StoreObject* found = object(document, value);
    return found && found->isKindOf(ConfigEntry::staticEntity()) ? static_cast<ConfigEntry*>(found) : nullptr;
}

QVariant OptionLookup::value(const KeyValue& option)
{
    return option.objectID().uriRepresentation();
}
