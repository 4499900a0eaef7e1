#include "KeyValueGroup.h"

#include "ConfigEntry.h"
#include "KeyValue.h"
#include "ModelSupport.h"

#include "Platform/Store/Store.h"

#include <algorithm>

const Entity& KeyValueGroup::staticEntity()
{
    static const Entity entity("KeyValueGroup");
    return entity;
}

const OneToMany<KeyValueGroup, KeyValue>& KeyValueGroup::keyValuesRelationship()
{
    static const OneToMany<KeyValueGroup, KeyValue> relationship { &KeyValue::m_group, &KeyValueGroup::m_keyValues,
        KeyValue::groupKey, keyValuesKey };
    return relationship;
}

void KeyValueGroup::setName(const QString& name)
{
    setStoredValue(m_name, name, nameKey);
}

void KeyValueGroup::setEntry(ConfigEntry* entry)
{
    store()->setOwner(ConfigEntry::keyValueGroupsRelationship(), this, entry);
}

std::optional<KeywordGroup> KeyValueGroup::keywordGroup() const
{
    if (m_keywordGroup == unknownKind) {
        const auto kind = KeywordGroup::fromRawValue(m_name);
        m_keywordGroup = kind ? qint8(kind->value()) : noKind;
    }
    if (m_keywordGroup == noKind) {
        return std::nullopt;
    }
    return KeywordGroup(KeywordGroup::Case(m_keywordGroup));
}

void KeyValueGroup::setKeywordGroup(KeywordGroup group)
{
    m_keywordGroup = qint8(group.value());
}

void KeyValueGroup::storedValueChanged(const char* key)
{
    if (qstrcmp(key, nameKey) == 0) {
        m_keywordGroup = unknownKind;
    }
}

void KeyValueGroup::sortKeyValues()
{
    if (keywordGroup() != KeywordGroup::appOptions) {
        return;
    }
    QList<std::pair<QString, KeyValue*>> titled;
    titled.reserve(m_keyValues.size());
    for (KeyValue* keyValue : std::as_const(m_keyValues)) {
        titled.push_back({ ModelSupport::localized(QStringLiteral("app_option_") + keyValue->key()), keyValue });
    }
    std::stable_sort(titled.begin(), titled.end(),
        [](const auto& a, const auto& b) { return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0; });
    // Moves only what is out of place, each move undoable on its own.
    for (qsizetype i = 0; i < titled.size(); ++i) {
        if (m_keyValues.at(i) != titled.at(i).second) {
            store()->setOwner(keyValuesRelationship(), titled.at(i).second, this, i);
        }
    }
}

QString KeyValueGroup::title() const
{
    return ModelSupport::localized(m_name);
}

QList<AbstractKeyValue*> KeyValueGroup::childrenArray() const
{
    QList<AbstractKeyValue*> children;
    children.reserve(m_keyValues.size());
    for (KeyValue* keyValue : m_keyValues) {
        children.push_back(keyValue);
    }
    return children;
}

void KeyValueGroup::collectCascade(std::vector<StoreObject*>& objects) const
{
    objects.insert(objects.end(), m_keyValues.cbegin(), m_keyValues.cend());
}

void KeyValueGroup::nullifyRelationships()
{
    setEntry(nullptr);
}
