#include "IncludedFile.h"

#include "FetchConfiguration.h"
#include "IncludeEntryGroup.h"
#include "IncludedEntry.h"
#include "ModelSupport.h"

#include "Platform/Store/Store.h"

#include <QFileInfo>
#include <QSaveFile>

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

QString IncludedFile::content() const
{
    QList<ConfigEntry*> entries(m_entries.cbegin(), m_entries.cend());
    SortDescriptor<ConfigEntry>::sort(entries, { ConfigEntrySortDescriptors::byOrderAscending() });
    QString text;
    for (const ConfigEntry* entry : entries) {
        entry->appendToContent(text);
    }
    return text;
}

void IncludedFile::write() const
{
    const QFileInfo info(m_url);
    const QString target = info.exists() ? info.canonicalFilePath() : m_url;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content().toUtf8()) < 0 || !file.commit()) {
        ModelSupport::refuse(
            ModelSupport::localized(QStringLiteral("Cannot write file at %1: %2")).arg(target, file.errorString()));
    }
}

void IncludedFile::collectCascade(std::vector<StoreObject*>& objects) const
{
    objects.insert(objects.end(), m_entries.cbegin(), m_entries.cend());
}

void IncludedFile::nullifyRelationships()
{
    setGroup(nullptr);
}
