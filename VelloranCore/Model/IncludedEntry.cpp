/*
 * Defines entries read from included files. Each is tied to its file through the store's owner
 * relationship, and only active actions are offered for it.
 */
#include "IncludedEntry.h"

#include "IncludedFile.h"

#include "Platform/Store/Store.h"

const Entity& IncludedEntry::staticEntity()
{
    static const Entity entity("IncludedEntry", &ConfigEntry::staticEntity());
    return entity;
}

void IncludedEntry::setFile(IncludedFile* file)
{
    store()->setOwner(IncludedFile::entriesRelationship(), this, file);
}

bool IncludedEntry::hasFeature(ConfigEntryFeature feature) const
{
    return feature == ConfigEntryFeature::activeActions;
}

void IncludedEntry::nullifyRelationships()
{
    ConfigEntry::nullifyRelationships();
    // Setting no file makes the store take this entry out of the old file's list.
    setFile(nullptr);
}
