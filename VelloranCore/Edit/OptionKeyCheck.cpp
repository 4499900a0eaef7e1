#include "VelloranCore/Edit/OptionKeyCheck.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "VelloranCore/Reading/LineContext.h"
#include "VelloranCore/Reading/SshReading.h"

namespace {

bool isNormalGroup(const ConfigEntry* entry)
{
    return entry && entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal));
}

// The file and lines of the entry as the reading has them: a host's section, or the global lines of
// the main file.
std::optional<std::pair<QString, ConfigWriter::Span>> placeOf(
    const ConfigFile::Reading& reading, const ConfigEntry& entry)
{
    if (!entry.hasFeature(ConfigEntryFeature::global)) {
        return reading.place(&entry);
    }
    for (const auto& [path, file] : reading.files) {
        int line = 1;
        for (qsizetype i = 0; i < file.pieces.size(); ++i) {
            const EntryRenderings::Piece& piece = file.pieces.at(i);
            const int lines = i == 0 ? int(file.first.count(u'\n')) : piece.lines;
            if (piece.entry == &entry && !piece.file) {
                return std::pair(path, ConfigWriter::Span { line, line + lines - 1 });
            }
            line += lines;
        }
    }
    return std::nullopt;
}

// The line of `at` among the entry's lines: the one of its key that comes as often after the entry's
// first line as options of that key come before it in the entry. None when it is not written there.
std::optional<int> lineOf(
    const QString& text, const ConfigWriter::Span& span, const ConfigEntry& entry, const KeyValue& at)
{
    const QString key = at.key().toLower();
    int before = 0;
    for (const KeyValueGroup* group : entry.optionGroupsMade()) {
        for (const KeyValue* option : group->keyValues()) {
            if (option == &at) {
                const QStringList lines = text.split(u'\n');
                const bool commentedOut = entry.isTemplate() || entry.isInactive();
                for (int number = span.first; number <= span.last && number <= lines.size(); ++number) {
                    const LineContext line(lines.at(number - 1), commentedOut);
                    if (line.key == key && before-- == 0) {
                        return number;
                    }
                }
                return std::nullopt;
            }
            before += option->key().compare(at.key(), Qt::CaseInsensitive) == 0 ? 1 : 0;
        }
    }
    return std::nullopt;
}

// Whether ssh's reading lets `key` through at the line of `at` in `entry`, or after the entry's lines.
bool letsThrough(const QString& key, const ConfigEntry& entry, const KeyValue* at)
{
    const ConfigFile* document = ConfigFile::of(entry.store());
    if (!document) {
        return false;
    }
    const auto reading = document->reading();
    const auto place = placeOf(*reading, entry);
    if (!place) {
        return false;
    }
    const auto& [path, span] = *place;
    const std::optional<int> line = at ? lineOf(reading->ssh()->textOf(path), span, entry, *at) : span.last + 1;
    return line && reading->ssh()->letsThrough(key, path, *line);
}

} // namespace

std::optional<QString> OptionKeyCheck::check(const QString& key, const ConfigEntry* entry, const KeyValue* at)
{
    // A sidebar group gives a new option to each of its members.
    if (isNormalGroup(entry)) {
        const QList<ConfigEntry*> members = entry->childEntries();
        if (members.isEmpty()) {
            return ConfigValueCheck::keyProblem(key);
        }
        for (const ConfigEntry* member : members) {
            if (auto error = check(key, member)) {
                return error;
            }
        }
        return std::nullopt;
    }
    return ConfigValueCheck::keyProblem(key, [&] { return entry && letsThrough(key, *entry, at); });
}

QList<Keyword> OptionKeyCheck::offeredKeywords(const ConfigEntry* entry)
{
    QList<Keyword> offered;
    for (const Keyword keyword : Keyword::allCases()) {
        if (keyword.isApplicationKeyword() || keyword == Keyword::Unknown) {
            continue;
        }
        if (!check(keyword.name(), entry)) {
            offered.append(keyword);
        }
    }
    return offered;
}

bool OptionKeyCheck::isOpenSSHKeyword(QStringView word)
{
    return KeywordFacts::of(word) != nullptr;
}

QStringList OptionKeyCheck::openSSHKeywords()
{
    return KeywordFacts::names();
}
