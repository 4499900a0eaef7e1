#include "KeyValueGroup.h"

#include "ConfigEntry.h"
#include "KeyValue.h"
#include "ModelSupport.h"

#include "Platform/Store/Store.h"

#include <algorithm>
#include <array>

const Entity& KeyValueGroup::staticEntity()
{
    static const Entity entity("KeyValueGroup");
    return entity;
}

const OneToMany<KeyValueGroup, KeyValue, MemberList<KeyValue>>& KeyValueGroup::keyValuesRelationship()
{
    static const OneToMany<KeyValueGroup, KeyValue, MemberList<KeyValue>> relationship { &KeyValue::m_group,
        &KeyValueGroup::m_keyValues, KeyValue::groupKey, keyValuesKey };
    return relationship;
}

KeyValueGroup::SharedName KeyValueGroup::shared(KeywordGroup kind)
{
    // Held for as long as the program runs.
    static const std::array<SharedName, 6> names = [] {
        std::array<SharedName, 6> made;
        for (const KeywordGroup group : KeywordGroup::allCases()) {
            auto* name = new Name;
            name->text = group.rawValue();
            name->kind = group;
            made.at(std::size_t(group.value())) = SharedName(name);
        }
        return made;
    }();
    return names.at(std::size_t(kind.value()));
}

KeyValueGroup::SharedName KeyValueGroup::shared(const QString& text)
{
    if (const auto kind = KeywordGroup::fromRawValue(text)) {
        return shared(*kind);
    }
    auto* name = new Name;
    name->text = text;
    return SharedName(name);
}

const QString& KeyValueGroup::name() const
{
    static const QString none;
    return m_name ? m_name->text : none;
}

void KeyValueGroup::setName(const QString& name)
{
    // A name of its own is made anew: one equal to the present name is no change.
    if (name == this->name()) {
        return;
    }
    setStoredValue(m_name, shared(name), nameKey);
}

void KeyValueGroup::setEntry(ConfigEntry* entry)
{
    store()->setOwner(ConfigEntry::keyValueGroupsRelationship(), this, entry);
}

std::optional<KeywordGroup> KeyValueGroup::keywordGroup() const
{
    return m_name ? m_name->kind : std::nullopt;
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
    return ModelSupport::localized(name());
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
