#include "OptionKeyCheck.h"

#include "ConfigEntry.h"
#include "ConfigEntryGroup.h"
#include "ConfigValue.h"
#include "FetchConfiguration.h"
#include "GlobalConfigEntry.h"
#include "IncludedEntry.h"
#include "IncludedFile.h"
#include "KeyValue.h"
#include "KeyValueGroup.h"
#include "KeywordFacts.h"
#include "ModelSupport.h"

#include "Platform/Store/Store.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// One `IgnoreUnknown` value that ssh may hold, and whether it holds it for every host.
struct IgnoreLine {
    QString value;
    bool everyHost;
};

bool isCommentedOut(const ConfigEntry& entry)
{
    return entry.isTemplate() || entry.isInactive();
}

// A host section that applies to every host: a pattern of stars only, and no negated pattern.
bool appliesToEveryHost(const ConfigEntry& entry)
{
    if (entry.hasFeature(ConfigEntryFeature::global)) {
        return true;
    }
    if (entry.matchConfigEntry()) {
        return false;
    }
    const QString& alias = entry.alias();
    const QStringList patterns = alias.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts);
    const bool negated
        = std::any_of(patterns.begin(), patterns.end(), [](const QString& p) { return p.startsWith(u'!'); });
    const bool everything = std::any_of(patterns.begin(), patterns.end(),
        [](const QString& p) { return std::all_of(p.begin(), p.end(), [](QChar c) { return c == u'*'; }); });
    return everything && !negated;
}

// Appends the entry's enabled `IgnoreUnknown` values in the order ssh reads them, up to `at`.
// Returns false when it stopped at `at`.
bool appendIgnoreLines(const ConfigEntry& entry, const KeyValue* at, QList<IgnoreLine>& lines, bool narrow = false)
{
    if (isCommentedOut(entry)) {
        return true;
    }
    const bool everyHost = !narrow && appliesToEveryHost(entry);
    for (const KeyValueGroup* group : entry.keyValueGroups()) {
        for (const KeyValue* option : group->keyValues()) {
            if (option == at) {
                return false;
            }
            if (option->disabled() || option->keyword() != Keyword::IgnoreUnknown) {
                continue;
            }
            lines.append({ option->value().value_or(QString()), everyHost });
        }
    }
    return true;
}

// The host sections of the main file in the order they are written: members of sidebar groups in
// their place, hosts of included files left out.
void appendMainEntries(const QList<ConfigEntry*>& entries, QList<const ConfigEntry*>& ordered)
{
    for (const ConfigEntry* entry : entries) {
        if (entry->hasFeature(ConfigEntryFeature::global)
            || entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include))) {
            continue;
        }
        if (entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal))) {
            appendMainEntries(entry->childEntries(), ordered);
        } else if (entry->hasFeature(ConfigEntryFeature::mainConfigContent)) {
            ordered.append(entry);
        }
    }
}

// The `IgnoreUnknown` values ssh reads before the place of `at` in `entry` (its end when none), in
// reading order: the global section's, those of the sections before the entry in its file, the
// entry's own.
QList<IgnoreLine> ignoreLines(const ConfigEntry* entry, const KeyValue* at)
{
    QList<IgnoreLine> lines;
    if (!entry) {
        return lines;
    }
    const Store* store = entry->store();
    const GlobalConfigEntry* global = nullptr;
    if (store) {
        const QList<GlobalConfigEntry*> globals
            = fetch(*store, FetchConfiguration<GlobalConfigEntry>::globalConfigEntry());
        global = globals.isEmpty() ? nullptr : globals.first();
    }
    if (store) {
        // Hosts of included files are read where their Include line stands, before or after the
        // global section's own IgnoreUnknown: taken first and as narrow sections, they can only make
        // the check stricter.
        for (const IncludedFile* file : store->fetch(FetchRequest<IncludedFile> {})) {
            for (const IncludedEntry* other : file->entries()) {
                if (other != entry) {
                    appendIgnoreLines(*other, nullptr, lines, true);
                }
            }
        }
    }
    if (global && global != entry) {
        appendIgnoreLines(*global, nullptr, lines);
    }
    QList<const ConfigEntry*> before;
    if (const auto* included = dynamic_cast<const IncludedEntry*>(entry)) {
        if (included->file()) {
            QList<IncludedEntry*> siblings = included->file()->entries();
            std::stable_sort(siblings.begin(), siblings.end(), [](const IncludedEntry* a, const IncludedEntry* b) {
                return a->order().value_or(0) < b->order().value_or(0);
            });
            for (const IncludedEntry* sibling : std::as_const(siblings)) {
                before.append(sibling);
            }
        }
    } else if (store && entry != global) {
        QList<ConfigEntry*> roots = fetch(*store, FetchConfiguration<ConfigEntry>::rootEntries());
        std::stable_sort(roots.begin(), roots.end(),
            [](const ConfigEntry* a, const ConfigEntry* b) { return a->order().value_or(0) < b->order().value_or(0); });
        appendMainEntries(roots, before);
    }
    for (const ConfigEntry* earlier : std::as_const(before)) {
        if (earlier == entry) {
            break;
        }
        appendIgnoreLines(*earlier, nullptr, lines);
    }
    appendIgnoreLines(*entry, at, lines);
    return lines;
}

// ssh keeps the first `IgnoreUnknown` value it reads in a section that applies to the host. The key
// is ignored for every host when each value read up to the first one that applies to every host
// names it: an earlier value of a narrower section would be the one kept for its hosts.
bool ignoredForEveryHost(const QString& key, const QList<IgnoreLine>& lines)
{
    for (const IgnoreLine& line : lines) {
        // ssh takes the value as one word; a line with more is refused by ssh itself.
        const QString value = ConfigValue::singleWord(line.value).value_or(QString());
        if (value.isEmpty() || OptionKeyCheck::matchPatternList(key, value) != 1) {
            return false;
        }
        if (line.everyHost) {
            return true;
        }
    }
    return false;
}

bool isOneWord(const QString& key)
{
    return std::none_of(key.begin(), key.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c == u'=' || c == u'"' || c == u'\'';
    });
}

bool isSectionKeyword(const QString& lowerKey)
{
    return lowerKey == u"host" || lowerKey == u"match" || lowerKey == u"include";
}

std::optional<QString> checkWith(const QString& key, const QList<IgnoreLine>& lines)
{
    if (key.isEmpty()) {
        return ModelSupport::localized(QStringLiteral("An option key cannot be empty."));
    }
    if (key.startsWith(u'#')) {
        return ModelSupport::localized(
            QStringLiteral("\"%1\" cannot be an option key: a line that starts with \"#\" is a comment."))
            .arg(key);
    }
    if (!isOneWord(key)) {
        return ModelSupport::localized(
            QStringLiteral("\"%1\" cannot be an option key: a key is one word, without blanks, quotes or \"=\"."))
            .arg(key);
    }
    const QString lowerKey = key.toLower();
    if (isSectionKeyword(lowerKey)) {
        return ModelSupport::localized(
            QStringLiteral(
                "\"%1\" cannot be an option key: it starts a new section or reads other files, which an option "
                "cannot do."))
            .arg(key);
    }
    if (OptionKeyCheck::isOpenSSHKeyword(lowerKey) || ignoredForEveryHost(lowerKey, lines)) {
        return std::nullopt;
    }
    return ModelSupport::localized(
        QStringLiteral("\"%1\" is not an option of the installed OpenSSH, and no IgnoreUnknown line in effect for "
                       "this entry names it: ssh would refuse the whole file. Name it in an IgnoreUnknown line "
                       "of the global section to keep it."))
        .arg(key);
}

} // namespace

std::optional<QString> OptionKeyCheck::check(const QString& key, const ConfigEntry* entry, const KeyValue* at)
{
    // A sidebar group gives a new option to each of its members.
    if (entry && entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal))) {
        for (const ConfigEntry* member : entry->childEntries()) {
            if (auto error = check(key, member)) {
                return error;
            }
        }
        return checkWith(key, {});
    }
    return checkWith(key, ignoreLines(entry, at));
}

QList<Keyword> OptionKeyCheck::offeredKeywords(const ConfigEntry* entry)
{
    const bool isGroup = entry && entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal));
    const QList<IgnoreLine> lines = isGroup ? QList<IgnoreLine>() : ignoreLines(entry, nullptr);
    QList<Keyword> offered;
    for (const Keyword keyword : Keyword::allCases()) {
        if (keyword.isApplicationKeyword() || keyword == Keyword::Unknown) {
            continue;
        }
        if (isGroup ? !check(keyword.name(), entry) : !checkWith(keyword.name(), lines)) {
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

int OptionKeyCheck::matchPatternList(QStringView word, QStringView patternList)
{
    const QString lowerWord = word.toString().toLower();
    bool positive = false;
    for (QStringView pattern : patternList.split(u',')) {
        const bool negated = pattern.startsWith(u'!');
        if (negated) {
            pattern = pattern.mid(1);
        }
        if (matchPattern(lowerWord, pattern.toString().toLower())) {
            if (negated) {
                return -1;
            }
            positive = true;
        }
    }
    return positive ? 1 : 0;
}

bool OptionKeyCheck::matchPattern(QStringView text, QStringView pattern)
{
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starPattern = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starText = t;
        } else if (starPattern >= 0) {
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}
