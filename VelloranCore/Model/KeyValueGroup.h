#pragma once

#include "AbstractKeyValue.h"
#include "KeywordGroup.h"

#include "Platform/Store/MemberList.h"
#include "Platform/Store/OneToMany.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>

#include <optional>

class ConfigEntry;
class KeyValue;

// The options of one keyword group of an entry, in file order (application options in the order of
// their display names).
class KeyValueGroup : public AbstractKeyValue {
public:
    static constexpr const char* nameKey = "name";
    static constexpr const char* keyValuesKey = "keyValues";
    static constexpr const char* entryKey = "entry";

    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }
    static const OneToMany<KeyValueGroup, KeyValue, MemberList<KeyValue>>& keyValuesRelationship();

    // The raw value of the group's `KeywordGroup`.
    const QString& name() const;
    void setName(const QString& name);
    const MemberList<KeyValue>& keyValues() const { return m_keyValues; }
    ConfigEntry* entry() const { return m_entry; }
    // Moves the group to the end of `entry`'s groups; none detaches it.
    void setEntry(ConfigEntry* entry);

    // The group kind of `name`; none when `name` is no group raw value.
    std::optional<KeywordGroup> keywordGroup() const;

    // Orders the options of the application-options group by their display titles; other groups
    // keep their order.
    void sortKeyValues();

    // The name translated for display (the name itself without a translation).
    QString title() const override;
    bool isDisabled() const override { return false; }
    QList<AbstractKeyValue*> childrenArray() const override;

protected:
    void collectCascade(std::vector<StoreObject*>& objects) const override;
    void nullifyRelationships() override;

private:
    friend class ConfigEntry;
    friend class GlobalConfigEntry;
    friend class KeyValue;
    // A name with the kind it names. Most entries of a large file have a group: the name of each kind is
    // made once and shared by the groups of that kind, which hold a pointer to it.
    struct Name : QSharedData {
        QString text;
        std::optional<KeywordGroup> kind;
    };
    using SharedName = QExplicitlySharedDataPointer<const Name>;
    static SharedName shared(KeywordGroup kind);
    // The shared name of a kind, else one of its own.
    static SharedName shared(const QString& text);

    SharedName m_name;
    MemberList<KeyValue> m_keyValues;
    ConfigEntry* m_entry = nullptr;
};
