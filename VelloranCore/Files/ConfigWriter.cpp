#include "VelloranCore/Files/ConfigWriter.h"

#include "VelloranCore/Files/EntryRenderings.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Model/IncludedFile.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "VelloranCore/Reading/LineContext.h"

#include <algorithm>
#include <cstring>

namespace {

const QString templateMarker = QStringLiteral("#VELLORAN_TEMPLATE");
const QString disabledMarker = QStringLiteral("#VELLORAN_DISABLED");
const QString disabledOptionMarker = QStringLiteral("#VELLORAN_DISABLED:");

bool isCommentedOut(const ConfigEntry& entry)
{
    return entry.isTemplate() || entry.isInactive();
}

QString withComment(const QString& line, const QString& comment)
{
    return comment.isEmpty() ? line : line + u' ' + comment;
}

void appendMarkers(QString& content, const ConfigEntry& entry)
{
    if (entry.isTemplate()) {
        content += templateMarker + u'\n';
    }
    if (entry.isInactive()) {
        content += disabledMarker + u'\n';
    }
}

void appendCommentLines(QString& content, const std::optional<QString>& comment, bool commentedOut)
{
    if (!comment || comment->isEmpty()) {
        return;
    }
    const QStringView text(*comment);
    const QStringView prefix = commentedOut ? QStringView(u"## ") : QStringView(u"# ");
    // Room made once for a comment larger than what is left, at least doubling: a comment of many
    // megabytes is written in place, and many small ones keep the growth of the text linear.
    const qsizetype needed = content.size() + text.size() + (text.count(u'\n') + 1) * (prefix.size() + 1);
    if (needed > content.capacity()) {
        content.reserve(std::max(needed, 2 * content.capacity()));
    }
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        content += prefix;
        content += text.sliced(start, (end < 0 ? text.size() : end) - start);
        content += u'\n';
        if (end < 0) {
            return;
        }
        start = end + 1;
    }
}

// A value of nothing but the blanks ssh splits words at: written alone after its key, ssh would find
// no argument and refuse the whole file. (Other white space, such as a no-break space, is a word to ssh.)
bool isBlank(const QString& value)
{
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace

ConfigWriter::ConfigWriter(const ConfigSourceMap& sources)
    : m_sources(sources)
{
}

QString ConfigWriter::formatOption(const QString& key, const QString& value)
{
    return key + u' ' + value;
}

QList<ConfigWriter::Item> ConfigWriter::items(const ConfigEntry& entry, const IncludedFile* file, Lines& lines) const
{
    const ConfigSourceMap::Entry* source = m_sources.entries.find(&entry);
    const bool global = entry.hasFeature(ConfigEntryFeature::global);

    QList<Item> list;
    qsizetype optionCount = 3;
    for (const KeyValueGroup* group : entry.optionGroupsMade()) {
        optionCount += group->keyValues().size();
    }
    list.reserve(optionCount);
    // Items point to the lines: they are made in room that holds them all.
    lines.clear();
    lines.reserve(std::size_t(optionCount));
    // A line belongs to `file` (none: the main file); lines without source are new and go to the
    // main file, or to the entry's own file for an included entry.
    auto belongs = [&](const ConfigSourceMap::Line* line) {
        if (!global) {
            return true;
        }
        return (line ? line->file() : nullptr) == file;
    };
    using Field = ConfigSourceMap::Entry::Field;
    auto field = [&](const std::optional<QString>& value, Field kind, const QString& key) {
        const ConfigSourceMap::Line* line = nullptr;
        if (source && source->isRead(kind)) {
            line = &lines.emplace_back(source->line(kind, value));
        }
        if (!value || !belongs(line) || (!line && isBlank(*value))) {
            return;
        }
        // A port line is kept while ssh reads the same number from it, however it is spelled.
        const bool same = line
            && (line->valueEquals(value)
                || (key == u"Port" && ConfigValue(Keyword::Port, line->value()).word() == *value));
        if (same) {
            list.append({ QString(), line, false, line->position });
        } else {
            list.append({ withComment(formatOption(key, *value), line ? line->trailingComment() : QString()), nullptr,
                false, line ? std::optional(line->position) : std::nullopt });
        }
    };
    const std::optional<QString> port = entry.port() ? std::optional(QString::number(*entry.port())) : std::nullopt;
    field(entry.user(), Field::user, QStringLiteral("User"));
    field(entry.hostName(), Field::hostName, QStringLiteral("HostName"));
    field(port, Field::port, QStringLiteral("Port"));

    for (const KeyValueGroup* group : entry.optionGroupsMade()) {
        for (const KeyValue* option : group->keyValues()) {
            // Template and tags are written from the entry's state; in the global section such lines are
            // kept as they were read. (Only application keys begin with "#": the keyword lookup, which
            // copies the key, is left for them and for edited lines.)
            if (!option->value()
                || (!global && option->key().startsWith(u'#')
                    && (option->keyword() == Keyword::VELLORANTemplate
                        || option->keyword() == Keyword::VELLORANTags))) {
                continue;
            }
            const ConfigSourceMap::OptionLine* record = m_sources.options.find(option);
            const ConfigSourceMap::Line* line = record ? &lines.emplace_back(record->line(option->value())) : nullptr;
            if (!belongs(line)) {
                continue;
            }
            if (line && line->key() == option->key() && line->valueEquals(option->value())) {
                list.append({ QString(), line, option->disabled(), line->position });
            } else if (!line && isBlank(*option->value()) && !option->keyword().isApplicationKeyword()) {
                continue;
            } else {
                list.append({ withComment(formatOption(option->key(), *option->value()),
                                  line ? line->trailingComment() : QString()),
                    nullptr, option->disabled(), line ? std::optional(line->position) : std::nullopt });
            }
        }
    }

    // Lines read from the file keep their order; a new line follows the line before it in the
    // writing order (fields first, then the option groups), or leads when nothing is before it.
    struct Keyed {
        qint64 major;
        int minor;
        Item item;
    };
    // Lines of an entry nobody edited stand in reading order already: they need no sorting.
    qint64 last = -1;
    const bool ordered = std::all_of(list.cbegin(), list.cend(), [&](const Item& item) {
        if (!item.position || *item.position <= last) {
            return false;
        }
        last = *item.position;
        return true;
    });
    if (ordered) {
        return list;
    }
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(list.size()));
    qint64 major = -1;
    int minor = 0;
    for (const Item& item : std::as_const(list)) {
        if (item.position) {
            major = *item.position;
            minor = 0;
        } else {
            ++minor;
        }
        keyed.push_back({ major, minor, item });
    }
    std::stable_sort(keyed.begin(), keyed.end(),
        [](const Keyed& a, const Keyed& b) { return a.major != b.major ? a.major < b.major : a.minor < b.minor; });
    QList<Item> sorted;
    sorted.reserve(list.size());
    for (const Keyed& k : keyed) {
        sorted.append(k.item);
    }
    return sorted;
}

void ConfigWriter::appendItems(QString& content, const ConfigEntry& entry, const IncludedFile* file) const
{
    const bool global = entry.hasFeature(ConfigEntryFeature::global);
    const QString commentPrefix = isCommentedOut(entry) ? QStringLiteral("#") : QString();
    const QString indent = global ? QString() : QStringLiteral("\t");
    Lines lines;
    for (const Item& item : items(entry, file, lines)) {
        content += commentPrefix;
        content += indent;
        if (item.disabled) {
            content += disabledOptionMarker;
        }
        if (item.line) {
            item.line->appendText(content);
        } else {
            content += item.text;
        }
        content += u'\n';
    }
    if (global && file) {
        return;
    }
    auto appField = [&](const std::optional<QString>& value, Keyword keyword) {
        if (value) {
            content += commentPrefix + indent + keyword.name() + u' ' + *value + u'\n';
        }
    };
    appField(entry.icon(), Keyword::VELLORANIcon);
    appField(entry.shortcutNumber() ? std::optional(QString::number(*entry.shortcutNumber())) : std::nullopt,
        Keyword::VELLORANShortcut);
    const ConfigEntryGroup* parent = entry.parentGroup();
    if (parent && parent->groupMode() == ConfigEntryGroupMode::normal) {
        appField(parent->id().toString(QUuid::WithoutBraces).toUpper(), Keyword::VELLORANGroup);
    }
    const QStringList labels = TagsRepository::labels(&entry);
    if (!labels.isEmpty()) {
        appField(labels.join(u','), Keyword::VELLORANTags);
    }
}

void ConfigWriter::appendEntry(QString& content, const ConfigEntry& entry, const IncludedFile* file) const
{
    if (entry.hasFeature(ConfigEntryFeature::global)) {
        appendCommentLines(content, entry.comment(), false);
        appendItems(content, entry, file);
        return;
    }
    const bool commentedOut = isCommentedOut(entry);
    content += u'\n';
    appendMarkers(content, entry);
    appendCommentLines(content, entry.comment(), commentedOut);
    if (commentedOut) {
        content += u'#';
    }
    const ConfigSourceMap::Entry* source = m_sources.entries.find(&entry);
    if (source && !source->sectionRaw().isEmpty() && source->sectionReadAs(entry.alias(), entry.matchConfigEntry())) {
        content += source->sectionRaw();
    } else {
        // A host without a name yet is read under a name of its own: its options count for ssh, the
        // section line that a save waits to be named does not.
        const QString alias = m_nameUnnamed && entry.alias().trimmed().isEmpty() && !entry.matchConfigEntry()
            ? QStringLiteral("velloran-host-without-a-name")
            : entry.alias();
        // Appended part by part: a line of megabytes is not built once more on its way.
        content += entry.matchConfigEntry() ? QStringView(u"Match ") : QStringView(u"Host ");
        content += alias;
        if (const QString comment = source ? source->trailingComment() : QString(); !comment.isEmpty()) {
            content += u' ';
            content += comment;
        }
    }
    content += u'\n';
    appendItems(content, entry, file);
    appendMarkers(content, entry);
}

void ConfigWriter::appendGroupLine(QString& content, const ConfigEntryGroup& group) const
{
    const QString parentId
        = group.parentGroup() ? group.parentGroup()->id().toString(QUuid::WithoutBraces).toUpper() : QString();
    QString options;
    if (group.autoSort()) {
        options += QStringLiteral("-a");
    }
    if (group.isInactive()) {
        options += QStringLiteral("-d");
    }
    if (group.icon()) {
        options += QStringLiteral("-i") + *group.icon();
    }
    content += QStringLiteral("\n#VELLORAN_GROUP:") + group.id().toString(QUuid::WithoutBraces).toUpper() + u':'
        + parentId + u':' + options + u':' + group.alias() + u'\n';
}

void ConfigWriter::appendGroup(QString& content, const ConfigEntryGroup& group) const
{
    appendGroupLine(content, group);
    for (const ConfigEntry* member : group.childEntries()) {
        if (member->isGroup()) {
            appendGroup(content, static_cast<const ConfigEntryGroup&>(*member));
        } else {
            appendEntry(content, *member, nullptr);
        }
    }
}

QString ConfigWriter::entryText(const ConfigEntry& entry) const
{
    QString content;
    if (entry.hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal))) {
        appendGroup(content, static_cast<const ConfigEntryGroup&>(entry));
    } else if (entry.isGroup()) {
        for (const ConfigEntry* member : entry.childEntries()) {
            content += entryText(*member);
        }
    } else {
        appendEntry(content, entry, nullptr);
    }
    return content;
}

QString ConfigWriter::mainText(
    const QString& tagDefinitions, const GlobalConfigEntry* global, const QList<ConfigEntry*>& rootEntries) const
{
    return EntryRenderings(m_sources)
        .mainFile(
            tagDefinitions, global, [&] { return rootEntries; }, m_nameUnnamed)
        .text();
}

QString ConfigWriter::includedFileText(const IncludedFile& file, const GlobalConfigEntry* global) const
{
    return EntryRenderings(m_sources).includedFile(file, global, m_nameUnnamed).text();
}

void ConfigWriter::appendGlobalLines(QString& content, const GlobalConfigEntry& global, const IncludedFile& file) const
{
    appendItems(content, global, &file);
}

QString ConfigWriter::commentLines(QString comment)
{
    if (comment.isEmpty()) {
        return comment;
    }
    // Each line moves back by the "# " and line feed of the lines before it, and takes its own: the
    // lines are moved from the last, each to a place at or past where it stood.
    const qsizetype size = comment.size();
    const qsizetype lines = QStringView(comment).count(u'\n') + 1;
    // Appended rather than resized to: a buffer with room before its text (a line's own, after its "#")
    // would be copied to resize it.
    comment += QString(2 * lines + 1, u' ');
    QChar* text = comment.data();
    qsizetype end = size;
    qsizetype to = comment.size();
    while (end >= 0) {
        qsizetype begin = end;
        while (begin > 0 && text[begin - 1] != u'\n') {
            --begin;
        }
        to -= end - begin + 3;
        std::memmove(text + to + 2, text + begin, std::size_t(end - begin) * sizeof(QChar));
        text[to] = u'#';
        text[to + 1] = u' ';
        text[to + 2 + end - begin] = u'\n';
        end = begin - 1;
    }
    return comment;
}
