#pragma once

#include "ConfigEntry.h"

#include <QUuid>

// A sidebar group of entries, written into the file as a group line followed by its members.
class ConfigEntryGroup : public ConfigEntry {
public:
    using Mode = ConfigEntryGroupMode;
    static constexpr const char* idKey = "id";
    static constexpr const char* autoSortKey = "autoSort";
    static constexpr const char* entriesKey = "entries";
    static constexpr const char* isCollapsedKey = "isCollapsed";

    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }
    static const OneToMany<ConfigEntryGroup, ConfigEntry>& entriesRelationship();

    const QUuid& id() const { return m_id; }
    bool autoSort() const { return m_autoSort; }
    // The members, in set order.
    const QList<ConfigEntry*>& entries() const { return m_entries; }

    virtual Mode groupMode() const { return Mode::normal; }
    // Not stored in the file; setting it keeps the collapse setting in step.
    bool isCollapsed() const { return m_isCollapsed; }
    void setCollapsed(bool collapsed);
    // The key of the group in the collapsed-groups setting: the id's text.
    virtual QString collapseKey() const;
    const QList<ConfigEntry*>& unorderedEntries() const { return m_entries; }
    // The members that are not groups, in set order.
    QList<ConfigEntry*> unorderedNonGroupEntries() const;
    // By alias (localized, case-insensitive) when `autoSort`, else by `order`.
    QList<ConfigEntry*> childEntries() const override;
    QList<ConfigEntry*> filteredChildEntries() const override;

    void saveCollapsedState() const;
    // Gives the members the orders 0, 1, 2, ... in `childEntries` order.
    void reorderChildEntries();

    bool hasFeature(ConfigEntryFeature feature) const override;

    // "The <name> option was added to <n> host configurations.", counting the options really added.
    static QString groupUpdateMessage(const QString& name, int added);

protected:
    void awakeFromInsert() override;
    void collectCascade(std::vector<StoreObject*>& objects) const override;
    // Group names stand in group lines, which ":" splits: refused.
    void checkAlias(const QString& alias) const override;
    // A group's icon stands in its group line after "-i", where "-" and ":" would split it: refused.
    void checkIcon(const QString& icon) const override;

private:
    // The raw setters, for the reader, EntryEdit and the model's own classes (see ConfigEntry).
    friend class ConfigEntry;
    friend class EntryEdit;
    friend class ConfigReaderFileContext;
    friend class ConfigFile;
    friend class ModelTestGate;

    void setId(const QUuid& id);
    void setAutoSort(bool autoSort);
    // Applies the options field of a group line ("-a", "-d", "-i<icon>").
    void setOptions(const QString& options);
    // Sets `isInactive` of every member that is no template and no group, also in sub-groups.
    void setChildrenInactive(bool disableAll);
    // Adds the option to every member that is no group, and returns none.
    KeyValue* addKeyword(Keyword keyword, const QString& value) override;
    KeyValue* addCustomKeyValue(const QString& key, const QString& value) override;
    // The member part of the two above: the number of options added.
    int addKeywordToMembers(Keyword keyword, const QString& value);
    int addCustomKeyValueToMembers(const QString& key, const QString& value);

    // Tells the user in a "Group update" notification how many options an edit that was kept added.
    void reportGroupUpdate(const QString& name, int added) const;

    QUuid m_id;
    bool m_autoSort = false;
    QList<ConfigEntry*> m_entries;
    bool m_isCollapsed = false;
};
