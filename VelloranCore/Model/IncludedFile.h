#pragma once

#include "Platform/Store/OneToMany.h"
#include "Platform/Store/StoreObject.h"

#include <QList>
#include <QString>

class IncludeEntryGroup;
class IncludedEntry;
class Store;

// One file read through an `Include` line, written back with its own entries.
class IncludedFile : public StoreObject {
public:
    static constexpr const char* urlKey = "url";
    static constexpr const char* groupKey = "group";
    static constexpr const char* entriesKey = "entries";

    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }
    static const OneToMany<IncludedFile, IncludedEntry>& entriesRelationship();

    // Inserts a file record with that path (`url`) into the include group's store.
    static IncludedFile* insert(Store& store, const QString& url, IncludeEntryGroup* group);

    // The file's path.
    const QString& url() const { return m_url; }
    void setUrl(const QString& url);
    IncludeEntryGroup* group() const { return m_group; }
    void setGroup(IncludeEntryGroup* group);
    const QList<IncludedEntry*>& entries() const { return m_entries; }

protected:
    void collectCascade(std::vector<StoreObject*>& objects) const override;
    void nullifyRelationships() override;

private:
    friend class IncludeEntryGroup;
    friend class IncludedEntry;
    QString m_url;
    IncludeEntryGroup* m_group = nullptr;
    QList<IncludedEntry*> m_entries;
};
