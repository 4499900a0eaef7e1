/*
 * A file record holds its path, belongs to one include group and owns its entries. Inserting it
 * sets the path, then the group. Deleting it cascades to its entries, and nullifying its
 * relationships detaches it from the group.
 */
#include "IncludedFile.h"

#include "FetchConfiguration.h"
#include "IncludeEntryGroup.h"
#include "IncludedEntry.h"

#include "Platform/Store/Store.h"

const Entity& IncludedFile::staticEntity()
{
    static const Entity entity("IncludedFile");
    return entity;
}

const OneToMany<IncludedFile, IncludedEntry>& IncludedFile::entriesRelationship()
{
    static const OneToMany<IncludedFile, IncludedEntry> relationship { &IncludedEntry::m_file, &IncludedFile::m_entries,
        IncludedEntry::fileKey, entriesKey };
    return relationship;
}

IncludedFile* IncludedFile::insert(Store& store, const QString& url, IncludeEntryGroup* group)
{
    auto* file = store.insert<IncludedFile>();
    file->setUrl(url);
    // This runs after the insert because setGroup goes through the record's store().
    file->setGroup(group);
    return file;
}

void IncludedFile::setUrl(const QString& url)
{
    setStoredValue(m_url, url, urlKey);
}

void IncludedFile::setGroup(IncludeEntryGroup* group)
{
    store()->setOwner(IncludeEntryGroup::filesRelationship(), this, group);
}

void IncludedFile::collectCascade(std::vector<StoreObject*>& objects) const
{
    // Only the entries cascade; the group is detached, not deleted.
    objects.insert(objects.end(), m_entries.cbegin(), m_entries.cend());
}

void IncludedFile::nullifyRelationships()
{
    setGroup(nullptr);
}
