#pragma once

#include "ConfigEntryTag.h"

#include <QHash>
#include <QList>
#include <QString>

class ConfigEntry;

// The tag definitions of the process (keyed by lower-case label) and the tags of entries. Until a
// definition is created, removed or read from a file, reads see the seven built-in tags and nothing
// is written into the file. Used on one thread.
class TagsRepository {
public:
    TagsRepository() = default;

    // The shared repository.
    static TagsRepository& defaultRepository();

    // Every definition, by label ignoring case.
    QList<ConfigEntryTag> allTags();
    // The definitions of the favourite-tags setting, in its order; unknown labels are skipped.
    QList<ConfigEntryTag> favouriteTags();
    std::optional<ConfigEntryTag> tag(const QString& byLabel);
    // Stores a definition (replacing one with the same label in any case) and returns it. Refuses
    // (throws AppError) an empty label, and labels or colours with characters that the file's tag
    // lines split on (":" in both; "#" and "," in labels) or line breaks.
    ConfigEntryTag createTag(const QString& label, const QString& color);
    void remove(const ConfigEntryTag& tag);

    // The entry's tags in its order; labels without a definition are skipped.
    QList<ConfigEntryTag> tags(const ConfigEntry* on);
    // Attaches the tag at the front, or detaches it when the entry carries that label.
    void toggle(const ConfigEntryTag& tag, ConfigEntry* on);
    void detachAll(ConfigEntry* from);
    // Stores the entry's tags again as read, dropping labels without a definition.
    void updateTags(ConfigEntry* forEntry);

    // Reads the value of a "#VELLORAN_TAG:" line ("colour:label"); other shapes are ignored.
    void addTagDefinition(const QString& fromLine);
    // Appends the definition lines and an empty line, once the definitions were customised.
    void appendToContent(QString& content) const;

    bool tagsAreCustomized() const { return m_tagsAreCustomized; }

private:
    void loadBuiltInTags();
    void setTags(const QList<ConfigEntryTag>& tags, ConfigEntry* entry);

    QHash<QString, ConfigEntryTag> m_storage;
    bool m_tagsAreCustomized = false;
};
