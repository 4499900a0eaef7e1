#pragma once

#include "VelloranCore/Files/ConfigSourceMap.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/TextBlocks.h"
#include "VelloranCore/Model/ConfigEntryMetaKey.h"
#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Model/KeywordGroup.h"
#include "VelloranCore/Model/KeywordsCounter.h"
#include "VelloranCore/Reading/LineContext.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>

class ConfigEntry;
class ConfigEntryGroup;
class GlobalConfigEntry;
class IncludeEntryGroup;
class IncludedFile;
class KeyValue;
class KeyValueGroup;
class StreamReader;
class Store;

// The children of one node of the sidebar tree as read, in file order; the root has no group.
struct EntryTreeLeafs {
    ConfigEntryGroup* group = nullptr;
    QList<ConfigEntry*> entries;
};

// The state of reading one config file into the model: the entry that option lines go to, pending
// markers and comments, the sidebar tree built so far and the keyword counts. Lines are handed in
// one at a time (`handleLine`), then `finish()` closes the last entry and numbers the entries.
class ConfigReaderFileContext {
public:
    // Deepest `Include` nesting ssh follows (the main file is depth 0).
    static constexpr int maxIncludeDepth = 16;

    // Bounds no real config reaches: reading stops at them with a problem instead of exhausting
    // memory on a runaway file.
    struct ReadLimits {
        qsizetype maxLineLength = qsizetype(64) << 20;
        // All files of one reading together, the main file included.
        qint64 maxTotalBytes = qint64(256) << 20;
    };
    // The bounds of every reading; tests lower them.
    static ReadLimits& readLimits();
    // The text of a file as a reading of the document reads it, for ssh's reading of a file the
    // document holds no text of: a regular file only (nothing that could block or never end), within
    // the bounds of a reading, which it is given afresh. None with the reason in `error` when it is not
    // read, and in `failure` whether ssh passes over it (missing), stops at it (it cannot be opened, or
    // it is no regular file) or it was not read past a bound.
    static std::optional<QString> fileText(const QString& path, QString& error, SshReading::ReadFailure& failure);
    // The same within `budget`, the bytes every file such a reading reads may still take together.
    static std::optional<QString> fileTextWithin(
        const QString& path, QString& error, SshReading::ReadFailure& failure, qint64& budget);
    // Why `reader` stopped before the end of its file, as the user is told; none when it read it whole.
    static std::optional<QString> unreadReason(const StreamReader& reader, const ReadLimits& limits);

    // The groups of the sidebar tree by id, shared by a file and the files it includes.
    using GroupTree = QHash<QUuid, std::shared_ptr<EntryTreeLeafs>>;

    ConfigReaderFileContext(GlobalConfigEntry* entry, ConfigSourceMap& sources, int depth = 0,
        std::shared_ptr<GroupTree> groupTree = nullptr);
    virtual ~ConfigReaderFileContext();
    ConfigReaderFileContext(const ConfigReaderFileContext&) = delete;
    ConfigReaderFileContext& operator=(const ConfigReaderFileContext&) = delete;

    // Reads the file `reader` opened, line by line up to its end or a bound, then `finish()`es. What
    // could not be read is noted as a problem, and the file as not read completely; what ssh would
    // refuse (owner, permissions) is noted as a problem only. Exceptions of the model pass through.
    void readFile(StreamReader& reader);
    // Reads one line of the file (without its line feed); a line handed over by move is not copied.
    void handleLine(QString text);
    // Ends the file: keeps comments still pending, closes the current entry and numbers the entries.
    void finish();

    // The entries of the file's root list after the global entry.
    QList<ConfigEntry*> topLevelEntries() const;
    const KeywordsCounter& keywordsCounter() const { return m_keywordsCounter; }

    // The line number of the line being read, for messages.
    void setLineNumber(qsizetype line) { m_lineNumber = line; }
    // The file this context reads; it joins the files being read, which an Include may not reach again.
    void setFilePath(const QString& path);

protected:
    virtual ConfigEntry* createEntry();
    virtual void applyGroupMembership();
    virtual ConfigEntryGroup* parseGroup(const QString& text);
    virtual void assignOrder(ConfigEntryGroup* group);
    // The included file lines of this context stand in; none for the main file.
    virtual const IncludedFile* sourceFile() const { return nullptr; }
    // Comments left when the file ends while the global entry is current.
    virtual void keepLeftoverComment(QString comment);

    Logger logger() const;
    void closeCurrentEntry();
    void beginGroup(ConfigEntryGroup* group);
    // False when the marker makes nothing in this file, so its line is kept as a comment.
    bool handleMarker(ConfigEntryMetaKey marker, const QString& value);
    void handleKeywordLine();
    void newEntry();
    // Names a new entry from its section line; one whose name the model refuses leaves the store again.
    void nameEntry(ConfigEntry* entry) const;
    void addOption(Keyword keyword, bool forceOthers = false);
    KeyValue* addKeyValue(const QString& key, const std::optional<QString>& value, bool disabled, KeyValueGroup* group);
    void applyTags();
    void include();
    void readFilesOfPattern(const QString& pattern, const QStringList& paths);
    void attachComment();
    ConfigSourceMap::Line sourceLine(const std::optional<QString>& value);
    void refreshOptionGroups();
    // The section entry's group of `kind`, made when the entry has none yet (see ConfigEntry::optionGroupsMade).
    KeyValueGroup* optionGroup(KeywordGroup kind);
    EntryTreeLeafs* treeElement(const ConfigEntryGroup* group);
    // Notes a problem for the user, followed by what to do about it when `advice` says it.
    void problem(const QString& message, const QString& advice = {});
    // The file of this context cannot be written without losing what was not read, for `reason`.
    void markIncomplete(const QString& reason);
    void checkOwnerAndMode(const StreamReader& reader);

    Store& m_store;
    GlobalConfigEntry* m_global;
    ConfigSourceMap& m_sources;
    int m_depth;
    // The entry comments and the sidebar tree refer to (a group after a group line).
    ConfigEntry* m_currentEntry;
    // The section option lines belong to, as for ssh: the last Host/Match entry, else the global one.
    // None after a section line the model refused: the lines of that section are read into no entry.
    ConfigEntry* m_sectionEntry;
    // The last section ssh obeys: lines inside a commented block that lack their "#" belong to it (none
    // when it was refused).
    ConfigEntry* m_activeSectionEntry;
    // The section opened inside the current template or disabled block; its lines are read un-commented.
    ConfigEntry* m_blockEntry = nullptr;
    // The option groups of the section entry by kind, as they are asked for.
    std::array<KeyValueGroup*, 6> m_optionGroups {};
    std::optional<LineContext> m_line;
    // The keys and values read so far: a large file repeats a few of them thousands of times, and the
    // model and the line records then share one copy of each.
    QSet<QString> m_sharedTexts;
    // The values of the Host, Match and HostName lines, laid side by side until the renderings of their
    // sections take them over (see ConfigFile::shareTexts): each in a small buffer of its own, they would
    // leave as many holes among the model's objects when they go, which the memory of ssh's reading does
    // not fill when a worker makes it.
    TextBlocks m_uniqueValues;
    QString m_comment;
    std::optional<QString> m_iconDescriptor;
    QList<std::pair<Keyword, QString>> m_oldStyleAppKeyValues;
    std::optional<int> m_shortcut;
    ConfigEntryGroup* m_lastSeparator = nullptr;
    EntryTreeLeafs m_root;
    std::shared_ptr<GroupTree> m_groupTree;
    bool m_templateMode = false;
    bool m_inactiveMode = false;
    bool m_autoSort = false;
    KeywordsCounter m_keywordsCounter;
    qsizetype m_lineNumber = 0;
    QString m_filePath;
    // Canonical paths of the files from the main file down to this one: ssh follows an Include that
    // reaches one of them again until it gives up.
    QStringList m_includeChain;
    // Bytes every file of this reading may still take, shared with the contexts of included files.
    std::shared_ptr<qint64> m_bytesLeft;
};

// Reads a file reached through `Include`: its sections become included entries of the include group,
// they join no sidebar group and are numbered by the include group.
class ConfigReaderIncludeFileContext : public ConfigReaderFileContext {
public:
    ConfigReaderIncludeFileContext(GlobalConfigEntry* entry, ConfigSourceMap& sources, int depth,
        std::shared_ptr<GroupTree> groupTree, IncludeEntryGroup* includeGroup, IncludedFile* file);

protected:
    ConfigEntry* createEntry() override;
    void applyGroupMembership() override { }
    ConfigEntryGroup* parseGroup(const QString&) override { return nullptr; }
    void assignOrder(ConfigEntryGroup* group) override;
    const IncludedFile* sourceFile() const override { return m_file; }
    void keepLeftoverComment(QString comment) override;

private:
    IncludeEntryGroup* m_includeGroup;
    IncludedFile* m_file;
};
