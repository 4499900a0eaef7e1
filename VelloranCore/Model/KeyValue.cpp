/*
 * Setters for one option line: the key and the value are refused if they hold a line break or a
 * NUL, and then stored through setStoredValue under their key names. The group link goes through
 * the group's one-to-many relationship in the store.
 */
#include "KeyValue.h"

#include "ConfigEntry.h"
#include "KeyValueGroup.h"

#include "Platform/Store/Store.h"

const Entity& KeyValue::staticEntity()
{
    static const Entity entity("KeyValue");
    return entity;
}

void KeyValue::setKey(const QString& key)
{
    ConfigEntry::checkSingleLine(key, "An option key");
    // KeyText shares a keyword's own spelling when the key matches one, so most keys take no copy.
    setStoredValue(m_key, KeyText(key), keyKey);
}

void KeyValue::setValue(const std::optional<QString>& value)
{
    ConfigEntry::checkSingleLine(value, "An option value");
    setStoredValue(m_value, OptionalText(value), valueKey);
}

void KeyValue::setDisabled(bool disabled)
{
    setStoredValue(m_disabled, disabled, disabledKey);
}

void KeyValue::setGroup(KeyValueGroup* group, qsizetype index)
{
    store()->setOwner(KeyValueGroup::keyValuesRelationship(), this, group, index);
}

void KeyValue::nullifyRelationships()
{
    // Leaves no group listing this option once it is removed.
    setGroup(nullptr);
}
