#include "VelloranCore/Edit/HostPlacement.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/DeferredVerdict.h"
#include "VelloranCore/Edit/ReadingCheck.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/SshTokenizer.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("EntryEdit", text);
}

using Result = EntryEdit::Result;

// The keys of the values a new host was given: its fields and its options ssh reads.
QStringList givenKeys(const ConfigEntry& entry)
{
    QStringList keys;
    if (entry.hostName()) {
        keys.append(QStringLiteral("HostName"));
    }
    if (entry.user()) {
        keys.append(QStringLiteral("User"));
    }
    if (entry.port()) {
        keys.append(QStringLiteral("Port"));
    }
    for (const KeyValueGroup* group : entry.optionGroupsMade()) {
        for (const KeyValue* option : group->keyValues()) {
            if (!option->disabled() && !option->key().startsWith(u'#') && !keys.contains(option->key())) {
                keys.append(option->key());
            }
        }
    }
    return keys;
}

// The section whose lines hold line `number` of `file` in the reading; none for lines of no section (the
// lines before the first section, a group's line).
const ConfigEntry* sectionAt(const ConfigFile::Reading& reading, const QString& file, int number)
{
    for (const auto& [path, text] : reading.files) {
        if (path != file) {
            continue;
        }
        // Counted as the spans are: the first piece by the lines of `first`.
        if (text.pieces.isEmpty()) {
            return nullptr;
        }
        const int firstLines = int(text.first.count(u'\n'));
        const qsizetype at = number <= firstLines
            ? 0
            : text.pieces.indexAtLine(number - 1 - firstLines + text.pieces.constFirst().lines);
        if (at < 0) {
            return nullptr;
        }
        const EntryRenderings::Piece& piece = text.pieces.at(at);
        return piece.spanned ? piece.entry : nullptr;
    }
    return nullptr;
}

// What ssh reads from a line: its arguments as it splits them (the same for the same name wherever the
// line stands); none for no line.
std::optional<QStringList> valueOf(const std::optional<SshReading::Line>& line)
{
    if (!line) {
        return std::nullopt;
    }
    const auto parsed = SshTokenizer::line(line->text);
    return parsed ? SshTokenizer::arguments(parsed->arguments).value_or(QStringList { line->text })
                  : QStringList { line->text };
}

// The names of a new host, each judged on its own: every pattern not negated, with the line's negated
// patterns beside it (they still exclude names from it).
QList<QStringList> namesOf(const ConfigEntry& entry)
{
    const QStringList patterns = ConfigValue::splitWords(entry.alias()).value_or(QStringList());
    QStringList negated;
    for (const QString& pattern : patterns) {
        if (pattern.startsWith(u'!')) {
            negated.append(pattern);
        }
    }
    QList<QStringList> names;
    for (const QString& pattern : patterns) {
        if (!pattern.startsWith(u'!')) {
            names.append(QStringList { pattern } + negated);
        }
    }
    return names;
}

bool takesFirstValue(const QString& key)
{
    const KeywordFacts* facts = KeywordFacts::of(key);
    return facts && facts->reading == KeywordFacts::Reading::firstValue;
}

// "User", "User and Port", "HostName, User and Port".
QString keyList(const QStringList& keys)
{
    if (keys.size() < 2) {
        return keys.value(0);
    }
    return translated("%1 and %2").arg(keys.mid(0, keys.size() - 1).join(QStringLiteral(", ")), keys.last());
}

class Placement {
public:
    Placement(ConfigFile& document, ConfigEntry& entry, const std::shared_ptr<const ConfigFile::Reading>& start)
        : m_document(document)
        , m_entry(entry)
        , m_start(start)
        , m_name(entry.alias())
        , m_keys(givenKeys(entry))
        , m_names(namesOf(entry))
    {
    }

    // Done (with a note when the host moved), or refused.
    Result settle(const std::function<void(ConfigEntry& entry, ConfigEntry& before)>& moveBefore)
    {
        if (m_keys.isEmpty()) {
            return {};
        }
        const std::shared_ptr<const ConfigFile::Reading> made = m_document.reading();
        const auto place = made->place(&m_entry);
        if (!place) {
            return {};
        }
        m_mainFile = place->first;
        // Made again once the verdict its first try awaited is in, the edit comes to the same texts: the host
        // goes where that try put it.
        if (const auto placed = DeferredVerdict::placed(m_start, *made, *place);
            placed && movedAgain(*placed, moveBefore)) {
            Result result;
            result.note = placed->note;
            return result;
        }
        // A section ssh applies to no host uses none of its values, wherever it stands.
        if (made->ssh()->neverApplies(place->first, place->second.first, place->second.last)) {
            return Result::refusedWith(ReadingCheck::shadowProblem(m_entry, m_keys.first()).value_or(QString()));
        }
        std::optional<Result> refusal;
        QList<std::pair<QString, SshReading::Line>> shadowed = shadows(refusal);
        if (refusal) {
            return *refusal;
        }
        if (shadowed.isEmpty()) {
            return {};
        }
        // The lines named are those of the place the host was made at.
        const SshReading& madeSsh = *made->ssh();
        const std::pair<QString, SshReading::Line> first = *std::min_element(shadowed.begin(), shadowed.end(),
            [&](const auto& a, const auto& b) { return order(madeSsh, a.second) < order(madeSsh, b.second); });
        QStringList keys;
        for (const auto& [key, line] : std::as_const(shadowed)) {
            if (!keys.contains(key)) {
                keys.append(key);
            }
        }
        const QString cited = ReadingCheck::citedLine(*m_start->ssh(), madeSsh, first.second);
        const bool included = first.second.file != m_mainFile;
        const Result never = Result::refusedWith(
            translated("ssh would never use the %1 given to %2: it reads %3 for it from %4 first, and no place a "
                       "host can take comes before that line.")
                .arg(keyList(keys), m_name, first.first, cited));
        // Before the section of the first line ssh reads instead (of the section whose Include reads it,
        // for a line of an included file); again while another comes before the new place (a section that
        // applies to other names of a pattern, or to another of the host's names).
        std::vector<ObjectID> targets;
        for (int moves = 0; !shadowed.isEmpty(); ++moves) {
            const std::shared_ptr<const ConfigFile::Reading> now = m_document.reading();
            const SshReading& ssh = *now->ssh();
            const SshReading::Line earliest
                = std::min_element(shadowed.begin(), shadowed.end(), [&](const auto& a, const auto& b) {
                      return order(ssh, a.second) < order(ssh, b.second);
                  })->second;
            const std::optional<SshReading::Line> at = anchor(ssh, earliest);
            const ConfigEntry* section = at ? sectionAt(*now, at->file, at->number) : nullptr;
            if (!section || section == &m_entry || moves == maxMoves) {
                return never;
            }
            // A group sorted by name keeps no place for it: before the group.
            auto* target = const_cast<ConfigEntry*>(section);
            while (target->parentGroup() && target->parentGroup()->autoSort()) {
                target = target->parentGroup();
            }
            moveBefore(m_entry, *target);
            targets.push_back(target->objectID());
            shadowed = shadows(refusal);
            if (refusal) {
                return *refusal;
            }
        }
        const std::shared_ptr<const ConfigFile::Reading> moved = m_document.reading();
        const QStringList changed = otherHostsChanged(*made, *moved);
        if (!changed.isEmpty()) {
            QStringList hosts = changed.mid(0, 5);
            if (changed.size() > hosts.size()) {
                hosts.append(translated("%1 more").arg(changed.size() - hosts.size()));
            }
            return Result::refusedWith(
                translated("ssh would never use the %1 given to %2 where it stands: it reads %3 for it from %4 "
                           "first, and putting %2 before that section would change what ssh reads for %5.")
                    .arg(keyList(keys), m_name, first.first, cited, hosts.join(QStringLiteral(", "))));
        }
        Result result;
        result.note = included
            ? translated("%1 was put before the section whose Include reads %2: where it was made, ssh would read "
                         "its %3 from that line first and never use the values given.")
                  .arg(m_name, cited, keyList(keys))
            : translated("%1 was put before the section of %2: where it was made, ssh would read its %3 from that "
                         "section first and never use the values given.")
                  .arg(m_name, cited, keyList(keys));
        // Kept with the verdict the edit may await for the texts the move came to.
        if (DeferredVerdict* deferred = DeferredVerdict::open()) {
            deferred->notePlaced({ m_start, made->files, *place, std::move(targets), result.note });
        }
        return result;
    }

private:
    static constexpr int maxMoves = 8;

    // Puts the host before the sections `placed` names, in turn; false, moving nothing, where one is gone.
    bool movedAgain(const DeferredVerdict::Placed& placed,
        const std::function<void(ConfigEntry& entry, ConfigEntry& before)>& moveBefore) const
    {
        std::vector<ConfigEntry*> targets;
        for (const ObjectID& id : placed.before) {
            ConfigEntry* target = m_document.configEntry(id);
            if (!target) {
                return false;
            }
            targets.push_back(target);
        }
        for (ConfigEntry* target : targets) {
            moveBefore(m_entry, *target);
        }
        return true;
    }

    // The line of the main file that stands for `line` where sections move: the line itself, or for a line
    // of an included file the header of the main file's section whose Include reads it; none for a line
    // read before any section (an Include there, or another file's lines).
    std::optional<SshReading::Line> anchor(const SshReading& ssh, const SshReading::Line& line) const
    {
        if (line.file == m_mainFile) {
            return line;
        }
        return ssh.sectionIncluding(line, m_mainFile);
    }

    // Where a line comes in ssh's reading of the main file: its number there, or that of the section
    // whose Include reads it; a line read before any section, first.
    int order(const SshReading& ssh, const SshReading::Line& line) const
    {
        const std::optional<SshReading::Line> at = anchor(ssh, line);
        return at ? at->number : 0;
    }

    // The values ssh reads from another line first for one of the host's names, by key, with that line;
    // `refusal` set where that cannot be told.
    QList<std::pair<QString, SshReading::Line>> shadows(std::optional<Result>& refusal)
    {
        QList<std::pair<QString, SshReading::Line>> found;
        for (const QString& key : m_keys) {
            for (const QStringList& name : m_names) {
                const ReadingCheck::Shadow shadow = ReadingCheck::shadowOf(m_entry, key, name, m_reaches);
                if (!shadow.undecided.isEmpty()) {
                    refusal = Result::refusedWith(ReadingCheck::shadowProblem(m_entry, key).value_or(QString()));
                    return {};
                }
                if (shadow.line) {
                    found.append({ key, *shadow.line });
                }
            }
        }
        return found;
    }

    // The hosts other than the new one's own names for which ssh reads otherwise with the new host at
    // `moved` than at `made`: it accepts one and refuses the other, or reads another value for a setting
    // the new host gives (or that a Match criterion after it reads). A name ssh refuses both ways reads
    // the same. The names asked are those the files write, and one of the kind of each pattern of the
    // sections that give those settings (named by the pattern): a HostName of a section of patterns can
    // bring names the files do not write to the new host in a second pass. A host the new one's patterns
    // do not reach reads the same wherever that section stands.
    QStringList otherHostsChanged(const ConfigFile::Reading& made, const ConfigFile::Reading& moved)
    {
        const SshReading& before = *made.ssh();
        const SshReading& after = *moved.ssh();
        const QStringList own = m_entry.alias().split(u' ', Qt::SkipEmptyParts);
        const QStringList patterns = ConfigValue::splitWords(m_entry.alias()).value_or(QStringList());
        QStringList keys { QStringLiteral("hostname"), QStringLiteral("user") };
        bool addsUp = false;
        for (const QString& key : m_keys) {
            if (!keys.contains(key.toLower())) {
                keys.append(key.toLower());
            }
            addsUp = addsUp || !takesFirstValue(key);
        }
        // Each name asked, with the pattern it stands for (none for a name the files write). The names the
        // new host's line can apply to in either pass are looked up by the ends of its patterns, once for
        // the names the files write and for those of the kinds of the sections' patterns. Both readings
        // hold the same HostName and CanonicalDomains lines: one that may read the files twice tells the
        // reach of both.
        std::vector<std::pair<QString, QString>> names;
        const std::optional<SshReading::Reach> reach
            = m_reaches.of({ before.secondPassPossible() ? &before : &after }, patterns);
        const QStringList mayApply = ReadingCheck::namesNear({ &before, &after }, patterns, true, reach);
        QSet<QString> seen(own.cbegin(), own.cend());
        seen.reserve(own.size() + mayApply.size());
        for (const QString& name : mayApply) {
            if (!seen.contains(name)) {
                seen.insert(name);
                names.emplace_back(name, QString());
            }
        }
        if (before.secondPassPossible() || after.secondPassPossible()) {
            // The new host's own section gives its names the values given, and brings no other name. Both
            // readings hold the same sections, in another order: where the new host's place is found in
            // the first, the second has the same patterns to give.
            const bool madePlaced = made.place(&m_entry).has_value();
            for (const ConfigFile::Reading* reading : { &made, &moved }) {
                if (reading == &moved && madePlaced && moved.place(&m_entry)) {
                    break;
                }
                const auto place = reading->place(&m_entry);
                const QString file = place ? place->first : QString();
                const int first = place ? place->second.first : 0;
                const int last = place ? place->second.last : -1;
                for (const QString& key : std::as_const(keys)) {
                    for (const SshReading::NamePattern& pattern : reach
                            ? reading->ssh()->patternsFillingNear(key, file, first, last, *reach)
                            : reading->ssh()->patternsFilling(key, file, first, last)) {
                        const QString name = SshReading::nameOfKind(pattern.pattern);
                        if (!name.isEmpty() && !seen.contains(name)) {
                            seen.insert(name);
                            names.emplace_back(name, pattern.pattern);
                        }
                    }
                }
            }
        }
        // The new host's line applies to the name, or in a second pass to the host name it came to. Both
        // readings hold the same lines: their HostName lines tell the names apart once for both. A name
        // outside the reach of the second pass (most names of the kinds of the sections' patterns) is not
        // read for it.
        const auto second = before.secondPassMatcher(patterns, after);
        QStringList changed;
        for (const auto& [name, kind] : names) {
            if (!SshReading::hostLineMatches(patterns, name) && ((reach && !reach->covers(name)) || !second(name))) {
                continue;
            }
            const SshReading::Verdict was = before.verdict(name);
            const SshReading::Verdict now = after.verdict(name);
            if (was.outcome == SshReading::Outcome::refused && now.outcome == SshReading::Outcome::refused) {
                continue;
            }
            // The lines of a list that adds up come in another order.
            bool differs = addsUp || was.outcome != now.outcome || valueOf(was.line) != valueOf(now.line);
            for (qsizetype k = 0; !differs && k < keys.size(); ++k) {
                differs = valueOf(before.valueLine(name, keys.at(k))) != valueOf(after.valueLine(name, keys.at(k)))
                    || before.surelyUnset(name, keys.at(k)) != after.surelyUnset(name, keys.at(k));
            }
            if (differs) {
                changed.append(kind.isEmpty() ? name : translated("the hosts of %1").arg(kind));
            }
        }
        return changed;
    }

    ConfigFile& m_document;
    ConfigEntry& m_entry;
    const std::shared_ptr<const ConfigFile::Reading>& m_start;
    QString m_name;
    QStringList m_keys;
    QList<QStringList> m_names;
    QString m_mainFile;
    // The reach of each Host line the checks ask of the readings the host's moves come to.
    ReadingCheck::Reaches m_reaches;
};

} // namespace

EntryEdit::Result HostPlacement::settle(
    ConfigFile& document, ConfigEntry& entry, const std::shared_ptr<const ConfigFile::Reading>& start)
{
    // Only a host ssh reads as a section of its own has values it may not use.
    if (entry.isGroup() || entry.matchConfigEntry() || entry.isTemplate() || entry.isInactive()
        || entry.hasFeature(ConfigEntryFeature::global)) {
        return {};
    }
    return Placement(document, entry, start).settle([&document](ConfigEntry& moving, ConfigEntry& before) {
        document.placeEntryBefore(&moving, &before);
    });
}
