#pragma once

#include "AbstractKeyValue.h"
#include "KeyText.h"
#include "Keyword.h"
#include "ModelTestGate.h"
#include "OptionalText.h"

#include <QString>

#include <optional>

class KeyValueGroup;

// One option line of an entry: the key as written in the file, its value, and whether the line is
// disabled (commented out). A large file has tens of thousands of them: `disabled` comes first, where it
// fills the room the store's base leaves at its end.
class KeyValue : public AbstractKeyValue {
public:
    static constexpr const char* keyKey = "key";
    static constexpr const char* valueKey = "value";
    static constexpr const char* disabledKey = "disabled";
    static constexpr const char* groupKey = "group";

    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }

    const QString& key() const { return m_key.text(); }
    std::optional<QString> value() const { return m_value.value(); }
    bool disabled() const { return m_disabled; }

    KeyValueGroup* group() const { return m_group; }

    // The keyword of the key: its lower-case form, else `Unknown`.
    Keyword keyword() const { return Keyword::forKey(m_key.text()); }

    QString title() const override { return m_key.text(); }
    bool isDisabled() const override { return m_disabled; }
    QList<AbstractKeyValue*> childrenArray() const override { return {}; }

protected:
    void nullifyRelationships() override;

private:
    // The raw setters, for the reader, EntryEdit and the model's own classes (see ConfigEntry).
    friend class EntryEdit;
    friend class ConfigReaderFileContext;
    friend class ConfigFile;
    friend class ConfigEntry;
    friend class ConfigEntryGroup;
    friend class KeyValueGroup;
    friend class ModelTestGate;

    // Refuses (throws AppError) a key with a line break or a NUL character.
    void setKey(const QString& key);
    // Refuses (throws AppError) a value with a line break or a NUL character.
    void setValue(const std::optional<QString>& value);
    void setDisabled(bool disabled);
    // Moves the option to the end of `group` (or to `index` of it); none removes it from its group.
    void setGroup(KeyValueGroup* group, qsizetype index = -1);

    bool m_disabled = false;
    KeyText m_key;
    OptionalText m_value;
    KeyValueGroup* m_group = nullptr;
};
