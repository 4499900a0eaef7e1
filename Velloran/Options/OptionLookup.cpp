/*
 * Turns the URI text that option commands carry back into live objects of a document, and makes
 * that text from an option.
 */
#include "Options/OptionLookup.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"

namespace {

template <class T> T* found(const ConfigFile* document, const QVariant& value)
{
    // A null document, or a value that is not a string, gives null instead of a lookup.
    return document && value.typeId() == QMetaType::QString ? document->object<T>(value.toString()) : nullptr;
}

} // namespace

KeyValue* OptionLookup::option(const ConfigFile* document, const QVariant& value)
{
    return found<KeyValue>(document, value);
}

ConfigEntry* OptionLookup::entry(const ConfigFile* document, const QVariant& value)
{
    return found<ConfigEntry>(document, value);
}

QVariant OptionLookup::value(const KeyValue& option)
{
    // This is the text that found() reads back.
    return option.objectID().uriRepresentation();
}
