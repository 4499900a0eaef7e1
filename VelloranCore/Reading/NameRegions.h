#pragma once

#include "VelloranCore/Reading/SshReading.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The kinds of host names a set of patterns tells apart: two names of one kind match the same
// patterns, so ssh reads the same sections for both. A search walks the patterns' automata together,
// one character at a time, from the empty name; the first name that reaches a new combination of
// matches stands for it. Patterns that cannot share a name (their literal starts or ends differ) are
// never walked together, and a pattern that matches every name tells nothing apart. Where names are told
// apart by what the sections read and every pattern is an infix (`*text*`), sets of infixes are walked
// instead of names: a name holds any set of them, and only the infixes it holds decide its kind.
class NameKindCache;

class NameRegions {
public:
    // One search stops past this many states of the automata it walks together.
    static constexpr int maxStates = 20'000;

    struct Result {
        // One name for each combination of matches some name has, shortest first within a search; never
        // a name of `taken`, never empty.
        QStringList witnesses;
        // False when a search passed `maxStates`: `witnesses` then misses combinations, and `searched`
        // names the patterns that search walked.
        bool complete = true;
        QStringList searched;
    };
    // The sections the patterns are taken from, in reading order, of each reading whose names are told
    // apart (SshReading::dividingSections).
    using Readings = QList<QList<SshReading::DividingSection>>;

    // The kinds of names among those `reach` matches (every name when it is none), told apart by
    // `patterns`. `taken`: the names the file writes literally, which stand for themselves. Where a
    // search for the combinations of matches passes its bound, names are told apart by what the sections
    // `readings` gives (asked then only) read for them instead: the patterns of a section whose settings
    // an earlier section that surely applies gives are then no longer walked (the names many infixes or
    // prefixes share, for example). With `changedOnly`, `readings` are those before and after an edit
    // whose changed sections `reach` names: the names of the reach whose reach's sections all decide
    // nothing in every reading are read alike by both, and their kinds may be left out; where no section
    // names the reach, `readings` is asked first and nothing is searched.
    // `readingsKey`, where given, gives the key of the sections of each reading `readings` gives, as
    // appendSectionKey makes it of each in turn (SshReading::dividingSectionsKey): `readings` is then asked only
    // where a search is made, not to find one kept.
    static Result of(const QList<SshReading::NamePattern>& patterns, const SharedNames& taken,
        const std::optional<SshReading::NamePattern>& reach = std::nullopt, NameKindCache* cache = nullptr,
        const std::function<Readings()>& readings = {}, bool changedOnly = false,
        const std::function<QList<QByteArray>()>& readingsKey = {});
    // Appends to `key` that of the section, as the kinds told apart by the sections are kept by.
    static void appendSectionKey(QByteArray& key, const SshReading::DividingSection& section);

    // Walks the names from the shortest, and calls `visit` with the first name (not one of `taken`) of
    // each combination of matches of `patterns` (`matched[i]` for pattern i), until it returns true.
    // False when the walk passed `maxStates` first.
    static bool search(const QList<SshReading::NamePattern>& patterns, const QSet<QString>& taken,
        const std::function<bool(const QString& name, const QByteArray& matched)>& visit);

    // How many states (names, or sets of infixes) the searches made on this thread have walked so far: what
    // searching costs, counted apart from the time it takes.
    static quint64 statesWalked();

    // True when every name the Host line of patterns `inner` matches ("!" negating one), the Host line
    // `outer` matches too; false also where the search for a name telling them apart passed its bound.
    static bool covers(const QStringList& inner, const QStringList& outer);

    // Whether `name` matches the pattern as ssh matches it.
    static bool matches(const SshReading::NamePattern& pattern, const QString& name);
    // False when no name can match both: their literal starts or ends differ, or their lengths can
    // never meet.
    static bool canShare(const SshReading::NamePattern& a, const SshReading::NamePattern& b);
    // True for a pattern with a "*" at each end and no text around the name: two such share a name (one
    // holding what each takes), as canShare finds at more cost.
    static bool isOpen(const SshReading::NamePattern& pattern);
    // True for a pattern that matches every name ("*").
    static bool matchesEvery(const SshReading::NamePattern& pattern);
    // A pattern over the names themselves, in lower case, that takes every name `pattern` takes in any
    // letter case with its text around (perhaps more); none where it takes no name.
    static std::optional<QString> namesTakenInAnyCase(const SshReading::NamePattern& pattern);
};
