#pragma once

#include "VelloranCore/Files/ConfigSourceMap.h"
#include "VelloranCore/Model/Keyword.h"

#include <QHash>
#include <QList>
#include <QString>

#include <tuple>
#include <vector>

class ConfigEntry;
class ConfigEntryGroup;
class GlobalConfigEntry;
class IncludedFile;

// Renders the model as config text. Entries are written as the file format describes (empty line,
// section line, tab-indented options, markers for disabled and template entries); for lines read
// from a file it keeps what the model cannot hold: their order inside the section (ssh takes the
// first value and reads includes where they stand), their spelling while the option is unchanged,
// end-of-line comments, and the file each line belongs to.
class ConfigWriter {
public:
    explicit ConfigWriter(const ConfigSourceMap& sources);

    // Where an entry stands in the text written: from its first line (its markers or section line)
    // to its last, counted from 1.
    struct Span {
        int first = 0;
        int last = 0;
    };
    // For the text ssh will read: a host without a name yet is written under a name of its own, as a
    // save waits for its name.
    void nameUnnamedHosts(bool name) { m_nameUnnamed = name; }

    // The main file: the tag definitions, the global options that stand in it, then the top-level
    // entries and groups in order.
    QString mainText(
        const QString& tagDefinitions, const GlobalConfigEntry* global, const QList<ConfigEntry*>& rootEntries) const;
    // An included file: its comment without section, its lines before the first section, then its
    // entries in order.
    QString includedFileText(const IncludedFile& file, const GlobalConfigEntry* global) const;

    // One entry as it stands in its file, after the empty line before it: a sidebar group with its
    // line and members, an include group with its members, the global section with its lines of the
    // main file.
    QString entryText(const ConfigEntry& entry) const;

    void appendEntry(QString& content, const ConfigEntry& entry, const IncludedFile* file) const;
    void appendGroup(QString& content, const ConfigEntryGroup& group) const;
    // A sidebar group's own line, after the empty line before it, without its members.
    void appendGroupLine(QString& content, const ConfigEntryGroup& group) const;
    // The lines of the global section that stand in an included file.
    void appendGlobalLines(QString& content, const GlobalConfigEntry& global, const IncludedFile& file) const;
    // Comment lines ("# " and the text) for a text of lines, made in the text's own buffer: a comment of
    // many megabytes is not copied.
    static QString commentLines(QString comment);

    // One option line without indentation: key, a blank, the value as the file spells it.
    static QString formatOption(const QString& key, const QString& value);

private:
    struct Item {
        // The line's text, or none when `line` is set: a line written as read is appended straight
        // from its record instead of through a copy.
        QString text;
        const ConfigSourceMap::Line* line = nullptr;
        bool disabled = false;
        std::optional<qint64> position;
    };
    // The records of the entry's lines, made from their records for the items to point to.
    using Lines = std::vector<ConfigSourceMap::Line>;
    QList<Item> items(const ConfigEntry& entry, const IncludedFile* file, Lines& lines) const;
    void appendItems(QString& content, const ConfigEntry& entry, const IncludedFile* file) const;

    const ConfigSourceMap& m_sources;
    bool m_nameUnnamed = false;
};
