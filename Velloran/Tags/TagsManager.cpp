#include "Tags/TagsManager.h"

#include "App/UserEdit.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QCoreApplication>

TagsManager::TagsManager(TagsRepository& repo, Documents documents, QObject* parent)
    : QObject(parent)
    , m_repo(repo)
    , m_documents(std::move(documents))
{
    if (!m_documents) {
        m_documents = [] { return QList<ConfigFile*>(); };
    }
    m_tags = m_repo.allTags();
    reloadFavorites();
}

void TagsManager::setFavorite(int slot, const ConfigEntryTag& tag)
{
    if (slot < 0 || slot >= slotCount) {
        return;
    }
    m_favorites.insert(slot, tag);
    emit favoritesChanged();
}

std::optional<QString> TagsManager::createTag(const QString& label, const QString& color)
{
    const QString trimmed = label.trimmed();
    if (m_repo.tag(trimmed)) {
        return QCoreApplication::translate("TagsManager", "Tag label is already taken");
    }
    if (trimmed.isEmpty()) {
        return QCoreApplication::translate("TagsManager", "Tag label is empty");
    }
    try {
        m_repo.createTag(trimmed, color);
    } catch (const AppError& error) {
        // Labels the file's tag lines could not carry (":", "#", ",", line breaks).
        return error.localizedDescription();
    }
    m_tags = m_repo.allTags();
    markDocumentsEdited();
    emit tagsChanged();
    return std::nullopt;
}

void TagsManager::markDocumentsEdited()
{
    // The definitions are written into every configuration: each has a change to save, one that no
    // undo step takes back.
    for (ConfigFile* document : m_documents()) {
        if (document) {
            document->updateChangeCount(InMemoryDocument::ChangeType::done);
        }
    }
}

void TagsManager::remove(const ConfigEntryTag& tag)
{
    m_repo.remove(tag);
    for (ConfigFile* document : m_documents()) {
        if (!document || document->isReadOnly()) {
            continue; // a read-only configuration takes no change; its lines stay as they are
        }
        // One edit of each document, made in its turn among the application's edits; a document that takes
        // no edits says so once.
        UserEdit::submitReported(document, document, [label = tag.label](ConfigFile& current) {
            // The fetch also finds longer labels that contain this one; removeLabel leaves those alone.
            EntryEdit::Result result;
            for (ConfigEntry* entry : current.fetch(FetchConfiguration<ConfigEntry>::entries(label).fetchRequest)) {
                if (result.done()) {
                    result = EntryEdit::removeTag(*entry, label);
                }
            }
            return result;
        });
    }
    markDocumentsEdited();
    m_tags = m_repo.allTags();
    emit tagsChanged();
    reloadFavorites();
}

void TagsManager::removeFavorite(int slot)
{
    const auto found = m_favorites.constFind(slot);
    if (found == m_favorites.cend() || found.value() == ConfigEntryTag::empty) {
        return;
    }
    m_favorites.insert(slot, ConfigEntryTag::empty);
    emit favoritesChanged();
    saveFavorites();
}

void TagsManager::saveFavorites()
{
    QStringList labels;
    for (auto slot = m_favorites.cbegin(); slot != m_favorites.cend(); ++slot) {
        if (!(slot.value() == ConfigEntryTag::empty)) {
            labels.append(slot.value().label);
        }
    }
    Settings::manager().setFavoriteTags(labels);
}

void TagsManager::reloadFavorites()
{
    m_favorites.clear();
    for (int slot = 0; slot < slotCount; ++slot) {
        m_favorites.insert(slot, ConfigEntryTag::empty);
    }
    int slot = 0;
    for (const ConfigEntryTag& tag : m_repo.favouriteTags()) {
        m_favorites.insert(slot++, tag);
    }
    emit favoritesChanged();
}
