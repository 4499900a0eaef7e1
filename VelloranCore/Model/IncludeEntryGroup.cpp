/*
 * Links an include group to its files through a one-to-many relationship, and deletes the files
 * with the group. Before the base cleanup on deletion, the group removes its `Include` line from
 * the global entry.
 */
#include "IncludeEntryGroup.h"

#include "GlobalConfigEntry.h"
#include "IncludedFile.h"

#include "Platform/Store/Store.h"

const Entity& IncludeEntryGroup::staticEntity()
{
    static const Entity entity("IncludeEntryGroup", &ConfigEntryGroup::staticEntity());
    return entity;
}

const OneToMany<IncludeEntryGroup, IncludedFile>& IncludeEntryGroup::filesRelationship()
{
    // Pairs the file's back-pointer and the group's list with their keys, so setOwner keeps both
    // sides in step.
    static const OneToMany<IncludeEntryGroup, IncludedFile> relationship { &IncludedFile::m_group,
        &IncludeEntryGroup::m_files, IncludedFile::groupKey, filesKey };
    return relationship;
}

QString IncludeEntryGroup::collapseKey() const
{
    return QStringLiteral("inc_") + alias();
}

bool IncludeEntryGroup::hasFeature(ConfigEntryFeature feature) const
{
    switch (feature.kind()) {
    case ConfigEntryFeature::Kind::groupMode:
        return feature.mode() == Mode::include;
    case ConfigEntryFeature::Kind::activeActions:
    case ConfigEntryFeature::Kind::isRootGroup:
        return true;
    default:
        return false;
    }
}

void IncludeEntryGroup::prepareForDeletion()
{
    // Every global entry is fetched, but only the first is told. When there is none, no line is
    // removed.
    const QList<GlobalConfigEntry*> globals = store()->fetch(FetchRequest<GlobalConfigEntry> {});
    if (!globals.isEmpty()) {
        globals.first()->removeInclude(this);
    }
    ConfigEntryGroup::prepareForDeletion();
}

void IncludeEntryGroup::collectCascade(std::vector<StoreObject*>& objects) const
{
    ConfigEntryGroup::collectCascade(objects);
    // The files are added after the base's objects, so they are deleted with the group, and their
    // entries are deleted through them.
    objects.insert(objects.end(), m_files.cbegin(), m_files.cend());
}

void IncludeEntryGroup::checkAlias(const QString& alias) const
{
    checkSingleLine(alias, "The include pattern");
}
