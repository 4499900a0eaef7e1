#pragma once

#include "ConfigEntryTag.h"
#include "ModelTestGate.h"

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
    // The entry's labels in its order as they stand, those without a definition included: what the
    // entry's tag line holds.
    static QStringList labels(const ConfigEntry* on);
    // Reads the value of a "#VELLORAN_TAG:" line ("colour:label"); other shapes are ignored.
    void addTagDefinition(const QString& fromLine);
    // Appends the definition lines and an empty line, once the definitions were customised.
    void appendToContent(QString& content) const;

    bool tagsAreCustomized() const { return m_tagsAreCustomized; }

private:
    // What changes an entry's tags, for EntryEdit and the reader (see ConfigEntry).
    friend class EntryEdit;
    friend class ConfigReaderFileContext;
    friend class ModelTestGate;

    // Attaches the tag's label at the front, or detaches it when the entry carries that label (in
    // any case). Every other label stays as it is.
    void toggle(const ConfigEntryTag& tag, ConfigEntry* on);
    // Detaches the label (compared ignoring case, as definitions are) from the entry and leaves every
    // other label exactly as it was. An entry that does not carry the label is not touched at all.
    // Returns whether the entry carried it. After remove(tag), call this on each entry that may carry
    // the label (a tag-label fetch also finds entries with longer labels: they stay unchanged).
    static bool removeLabel(const QString& label, ConfigEntry* from);
    void detachAll(ConfigEntry* from);
    // Stores the entry's labels again with the definitions' spelling; labels without a definition
    // stay as they are.
    void updateTags(ConfigEntry* forEntry);

    void loadBuiltInTags();
    static void setLabels(const QStringList& labels, ConfigEntry* entry);

    QHash<QString, ConfigEntryTag> m_storage;
    bool m_tagsAreCustomized = false;
};
