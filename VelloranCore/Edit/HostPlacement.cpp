#include "VelloranCore/Edit/HostPlacement.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/ReadingCheck.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/KeywordFacts.h"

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
    for (const KeyValueGroup* group : entry.keyValueGroups()) {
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

// A line as it stays when the sections around it move: its section and its text (the lines of no
// section by their number too).
struct LineIdentity {
    const ConfigEntry* section = nullptr;
    QString file;
    QString text;
    int number = 0;
    bool operator==(const LineIdentity&) const = default;
};

std::optional<LineIdentity> identity(const ConfigFile::Reading& reading, const std::optional<SshReading::Line>& line)
{
    if (!line) {
        return std::nullopt;
    }
    const ConfigEntry* section = sectionAt(reading, line->file, line->number);
    return LineIdentity { section, line->file, line->text, section ? 0 : line->number };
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
    Placement(ConfigFile& document, ConfigEntry& entry, const ConfigFile::Reading& start)
        : m_document(document)
        , m_entry(entry)
        , m_start(start)
        , m_name(entry.alias())
        , m_keys(givenKeys(entry))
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
        const std::pair<QString, SshReading::Line> first = *std::min_element(shadowed.begin(), shadowed.end(),
            [&](const auto& a, const auto& b) { return order(a.second) < order(b.second); });
        QStringList keys;
        for (const auto& [key, line] : std::as_const(shadowed)) {
            keys.append(key);
        }
        const QString cited = ReadingCheck::citedLine(*m_start.ssh(), *made->ssh(), first.second);
        const Result never = Result::refusedWith(
            translated("ssh would never use the %1 given to %2: it reads %3 for it from %4 first, and no place a "
                       "host can take comes before that line.")
                .arg(keyList(keys), m_name, first.first, cited));
        // Before the section of the first line ssh reads instead; again while another comes before the new
        // place (a section that applies to other names of a pattern).
        for (int moves = 0; !shadowed.isEmpty(); ++moves) {
            const SshReading::Line earliest
                = std::min_element(shadowed.begin(), shadowed.end(), [&](const auto& a, const auto& b) {
                      return order(a.second) < order(b.second);
                  })->second;
            const ConfigEntry* section = earliest.file == m_mainFile
                ? sectionAt(*m_document.reading(), earliest.file, earliest.number)
                : nullptr;
            if (!section || section == &m_entry || moves == maxMoves) {
                return never;
            }
            // A group sorted by name keeps no place for it: before the group.
            auto* target = const_cast<ConfigEntry*>(section);
            while (target->parentGroup() && target->parentGroup()->autoSort()) {
                target = target->parentGroup();
            }
            moveBefore(m_entry, *target);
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
        result.note = translated("%1 was put before the section of %2: where it was made, ssh would read its %3 "
                                 "from that section first and never use the values given.")
                          .arg(m_name, cited, keyList(keys));
        return result;
    }

private:
    static constexpr int maxMoves = 8;

    // Where a line comes in ssh's reading of the main file: its number there; a line of another file
    // (before any section ssh reads, for a new host) first.
    int order(const SshReading::Line& line) const { return line.file == m_mainFile ? line.number : 0; }

    // The values ssh reads from another line first, by key, with that line; `refusal` set where that
    // cannot be told.
    QList<std::pair<QString, SshReading::Line>> shadows(std::optional<Result>& refusal) const
    {
        QList<std::pair<QString, SshReading::Line>> found;
        for (const QString& key : m_keys) {
            const ReadingCheck::Shadow shadow = ReadingCheck::shadowOf(m_entry, key);
            if (!shadow.undecided.isEmpty()) {
                refusal = Result::refusedWith(ReadingCheck::shadowProblem(m_entry, key).value_or(QString()));
                return {};
            }
            if (shadow.line) {
                found.append({ key, *shadow.line });
            }
        }
        return found;
    }

    // The patterns of the new host's line match the name, or in a second pass the host name it came to.
    bool applies(const SshReading& ssh, const QString& name) const
    {
        // The patterns as ssh reads them from the Host line.
        const QStringList patterns = ConfigValue::splitWords(m_entry.alias()).value_or(QStringList());
        const auto matches = [&](const QString& candidate) { return SshReading::hostLineMatches(patterns, candidate); };
        if (matches(name)) {
            return true;
        }
        const QStringList second = ssh.secondPassNames(name);
        return std::any_of(second.begin(), second.end(), matches);
    }

    // The hosts the files write, other than the new one's own names, for which ssh reads otherwise with
    // the new host at `moved` than at `made`: its verdict, or the line it takes a value from that the new
    // host sets (or that a Match criterion after it reads). A host the new one's patterns do not reach
    // reads the same wherever that section stands.
    QStringList otherHostsChanged(const ConfigFile::Reading& made, const ConfigFile::Reading& moved) const
    {
        const SshReading& before = *made.ssh();
        const SshReading& after = *moved.ssh();
        const QStringList own = m_entry.alias().split(u' ', Qt::SkipEmptyParts);
        const QStringList patterns = ConfigValue::splitWords(m_entry.alias()).value_or(QStringList());
        QStringList names = ReadingCheck::namesMayApply({ &before, &after }, patterns, true);
        names.removeIf([&](const QString& name) { return own.contains(name); });
        QStringList keys { QStringLiteral("hostname"), QStringLiteral("user") };
        bool addsUp = false;
        for (const QString& key : m_keys) {
            if (!keys.contains(key.toLower())) {
                keys.append(key.toLower());
            }
            addsUp = addsUp || !takesFirstValue(key);
        }
        QStringList changed;
        for (const QString& name : std::as_const(names)) {
            if (!applies(before, name) && !applies(after, name)) {
                continue;
            }
            const SshReading::Verdict was = before.verdict(name);
            const SshReading::Verdict now = after.verdict(name);
            // The lines of a list that adds up come in another order.
            bool differs
                = addsUp || was.outcome != now.outcome || identity(made, was.line) != identity(moved, now.line);
            for (qsizetype k = 0; !differs && k < keys.size(); ++k) {
                differs = identity(made, before.valueLine(name, keys.at(k)))
                        != identity(moved, after.valueLine(name, keys.at(k)))
                    || before.surelyUnset(name, keys.at(k)) != after.surelyUnset(name, keys.at(k));
            }
            if (differs) {
                changed.append(name);
            }
        }
        return changed;
    }

    ConfigFile& m_document;
    ConfigEntry& m_entry;
    const ConfigFile::Reading& m_start;
    QString m_name;
    QStringList m_keys;
    QString m_mainFile;
};

} // namespace

EntryEdit::Result HostPlacement::settle(ConfigFile& document, ConfigEntry& entry, const ConfigFile::Reading& start)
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
