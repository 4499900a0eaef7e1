#pragma once

#include "VelloranCore/Model/ConfigEntryTag.h"

#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <optional>

class ConfigFile;
class TagsRepository;

// The model of the tags manager window: every tag definition and the favourite slots the tags menu
// offers. Creating and removing tags goes to the repository (the definitions reach a file when its
// document is next saved, so every open configuration is marked edited); removing also takes the label
// from every entry of the open documents that carries it. Favourites are stored in the settings at
// once. Main thread only.
class TagsManager : public QObject {
    Q_OBJECT

public:
    static constexpr int slotCount = 8;
    using Documents = std::function<QList<ConfigFile*>()>;

    // documents: the open configuration documents; none: no document is open.
    explicit TagsManager(TagsRepository& repo, Documents documents = {}, QObject* parent = nullptr);

    // Every definition, by label ignoring case.
    const QList<ConfigEntryTag>& tags() const { return m_tags; }
    // Slots 0 to 7 always; ConfigEntryTag::empty marks a free slot. A stored list of more than eight
    // favourites shows the rest in slots 8 and up until they are saved away.
    const QMap<int, ConfigEntryTag>& favorites() const { return m_favorites; }
    ConfigEntryTag favorite(int slot) const { return m_favorites.value(slot, ConfigEntryTag::empty); }
    // Puts a tag into a slot of 0 to 7 (a drop); other slots are left alone. Does not store.
    void setFavorite(int slot, const ConfigEntryTag& tag);

    // Creates a definition from the label (trimmed) and colour; returns why it was refused, or
    // nothing when the tag was created.
    std::optional<QString> createTag(const QString& label, const QString& color);
    // Removes the definition and exactly that label from every entry that carries it; every other
    // label of those entries stays as written.
    void remove(const ConfigEntryTag& tag);
    // Frees a slot that holds a tag and stores the favourites; a free or missing slot changes nothing.
    void removeFavorite(int slot);
    // Stores the labels of the occupied slots in slot order.
    void saveFavorites();
    // Fills the slots from the stored favourites, packed from slot 0.
    void reloadFavorites();

signals:
    void tagsChanged();
    void favoritesChanged();

private:
    void markDocumentsEdited();

    TagsRepository& m_repo;
    Documents m_documents;
    QList<ConfigEntryTag> m_tags;
    QMap<int, ConfigEntryTag> m_favorites;
};
