#pragma once

#include "AbstractKeyValue.h"
#include "KeywordGroup.h"

#include "Platform/Store/OneToMany.h"
#include "Platform/Store/StoreObject.h"

#include <QList>
#include <QString>

#include <optional>

class ConfigEntry;
class KeyValue;

// The options of one keyword group of an entry, in file order (application options in the order of
// their display names). The outline's base comes first, so that the room the store's base leaves at its
// end takes the kept kind.
class KeyValueGroup : public AbstractKeyValue, public StoreObject {
public:
    static constexpr const char* nameKey = "name";
    static constexpr const char* keyValuesKey = "keyValues";
    static constexpr const char* entryKey = "entry";

    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }
    static const OneToMany<KeyValueGroup, KeyValue>& keyValuesRelationship();

    // The raw value of the group's `KeywordGroup`.
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QList<KeyValue*>& keyValues() const { return m_keyValues; }
    ConfigEntry* entry() const { return m_entry; }
    // Moves the group to the end of `entry`'s groups; none detaches it.
    void setEntry(ConfigEntry* entry);

    // The group kind of `name`, read once and kept (until `name` changes, also by undo); none when
    // `name` is no group raw value.
    std::optional<KeywordGroup> keywordGroup() const;
    // Replaces the kept kind only.
    void setKeywordGroup(KeywordGroup group);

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
    void storedValueChanged(const char* key) override;

private:
    friend class ConfigEntry;
    friend class GlobalConfigEntry;
    friend class KeyValue;
    // The kept kind: `unknownKind` until read, `noKind` for a name that is no group raw value, else the
    // kind's case. One byte, since most entries have a group; a change of `name` (also by undo) drops it.
    static constexpr qint8 unknownKind = -2;
    static constexpr qint8 noKind = -1;
    mutable qint8 m_keywordGroup = unknownKind;
    QString m_name;
    QList<KeyValue*> m_keyValues;
    ConfigEntry* m_entry = nullptr;
};
