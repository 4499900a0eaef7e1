#pragma once

#include "AbstractKeyValue.h"
#include "KeywordGroup.h"

#include "Platform/Store/MemberList.h"
#include "Platform/Store/OneToMany.h"

#include <QList>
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

    ~KeyValueGroup() override;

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
    // The name, in the byte the store's base leaves free at its end: a large file has tens of thousands
    // of groups, nearly all named as their kind. The few named otherwise hold their name beside the
    // groups (see ownNames()).
    enum class NameCode : quint8 { none = 0, own = 7 };
    static NameCode codeOf(KeywordGroup kind) { return NameCode(kind.value() + 1); }
    // Sets the name and reports the change, without an undo step: undo and redo set it so.
    void putName(const QString& name);

    NameCode m_name = NameCode::none;
    MemberList<KeyValue> m_keyValues;
    ConfigEntry* m_entry = nullptr;
};
