#include "VelloranCore/Edit/ReadingCheck.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/SshReading.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeywordFacts.h"

#include <QCoreApplication>
#include <QSet>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("ReadingCheck", text);
}

QString namedList(const QStringList& names)
{
    const QStringList named = names.mid(0, 5);
    QString list = named.join(QStringLiteral(", "));
    if (names.size() > named.size()) {
        list += translated(" and %1 more").arg(names.size() - named.size());
    }
    return list;
}

QString tildePath(const QString& path)
{
    const QString home = Utils::homeDir();
    return path.startsWith(home + u'/') ? u'~' + path.mid(home.size()) : path;
}

QString placeOf(const SshReading::Line& line)
{
    return translated("line %1 of %2 (“%3”)").arg(line.number).arg(tildePath(line.file), line.text);
}

// The names ssh may be asked for that the entry's patterns match: its plain aliases, and a name for
// each pattern with wildcards. None for a section ssh never reads as a host section of its own.
QStringList namesOf(const ConfigEntry& entry)
{
    if (entry.isGroup() || entry.matchConfigEntry() || entry.isTemplate() || entry.isInactive()
        || entry.hasFeature(ConfigEntryFeature::global)) {
        return {};
    }
    QStringList names;
    for (const QString& pattern : entry.alias().split(u' ', Qt::SkipEmptyParts)) {
        if (!pattern.startsWith(u'!')) {
            names.append(SshReading::nameMatching(pattern));
        }
    }
    return names;
}

// The line ssh reads `key` from instead of the entry's own, when for every name the entry's patterns
// match another line that surely applies gives the value first.
std::optional<SshReading::Line> shadowingLine(const ConfigEntry& entry, const QString& key)
{
    const KeywordFacts* facts = KeywordFacts::of(key);
    if (!facts || facts->reading != KeywordFacts::Reading::firstValue) {
        return std::nullopt;
    }
    const ConfigFile* document = ConfigFile::of(entry.store());
    const QStringList names = namesOf(entry);
    if (!document || names.isEmpty()) {
        return std::nullopt;
    }
    const auto reading = document->reading();
    const auto place = reading->place(&entry);
    if (!place) {
        return std::nullopt;
    }
    std::optional<SshReading::Line> shadowing;
    for (const QString& name : names) {
        const auto line = reading->ssh->valueLine(name, key);
        if (!line) {
            return std::nullopt;
        }
        // The entry's own first line of the keyword is the edited one; another line of the entry that
        // fills the same setting (ProxyCommand before a ProxyJump) shadows it as any other line does.
        const bool own
            = line->file == place->first && line->number >= place->second.first && line->number <= place->second.last;
        if (own && line->text.startsWith(key, Qt::CaseInsensitive)
            && (line->text.size() == key.size() || !line->text.at(key.size()).isLetterOrNumber())) {
            return std::nullopt;
        }
        if (!shadowing) {
            shadowing = line;
        }
    }
    return shadowing;
}

} // namespace

std::optional<QString> ReadingCheck::wholeFileProblem(const SshReading& before, const SshReading& after)
{
    QStringList names = before.probeNames();
    const QSet<QString> known(names.cbegin(), names.cend());
    for (const QString& name : after.probeNames()) {
        if (!known.contains(name)) {
            names.append(name);
        }
    }
    QStringList hosts;
    std::optional<SshReading::Verdict> first;
    for (const QString& name : std::as_const(names)) {
        if (!before.verdict(name).accepted()) {
            continue;
        }
        const SshReading::Verdict verdict = after.verdict(name);
        if (verdict.accepted()) {
            continue;
        }
        if (!first) {
            first = verdict;
        }
        hosts.append(name == after.probeNames().constLast() ? translated("any host no section names") : name);
    }
    if (!first) {
        return std::nullopt;
    }
    QString message = translated("ssh would refuse the configuration for %1: it would stop at %2: %3.")
                          .arg(namedList(hosts), first->line ? placeOf(*first->line) : QString(), first->reason);
    if (!first->unknownKeys.isEmpty()) {
        message += u' '
            + translated("No IgnoreUnknown line in effect there lets ssh accept %1.")
                  .arg(first->unknownKeys.join(QStringLiteral(", ")));
    }
    return message;
}

std::optional<QString> ReadingCheck::shadowProblem(const ConfigEntry& entry, const QString& key)
{
    const auto line = shadowingLine(entry, key);
    if (!line) {
        return std::nullopt;
    }
    return translated("ssh reads %1 for %2 from %3, which it reads first and which applies: this value would never "
                      "be used. Change that line instead.")
        .arg(key, entry.alias(), placeOf(*line));
}

std::optional<QString> ReadingCheck::shadowNote(const ConfigEntry& entry, const QString& key)
{
    const auto line = shadowingLine(entry, key);
    if (!line) {
        return std::nullopt;
    }
    return translated("ssh reads %1 for %2 from %3.").arg(key, entry.alias(), placeOf(*line));
}
