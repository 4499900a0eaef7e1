#pragma once

#include "VelloranCore/Files/ConfigFile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

class ConfigEntry;
class SshReading;

// What ssh's reading of the whole configuration says of an edit: the hosts it would now refuse, and a
// value it would never use.
class ReadingCheck {
public:
    // What the edit from the texts of `before` to those of `after` makes worse for ssh, as
    // wholeFileProblem tells. An edit that leaves every line ssh reads as it was, in the same order
    // (only comments, the notes among them, or blank lines changed), changes no verdict: it is judged
    // from the texts, and neither of ssh's readings is made for it.
    // A host ssh would canonicalize after the edit where it did not before, and stop for where no name it
    // tries resolves (CanonicalizeFallbackLocal no), makes the edit a problem too when every name tried
    // lies under .invalid, which never resolves.
    static std::optional<QString> editProblem(const ConfigFile::Reading& before, const ConfigFile::Reading& after);
    // What the user should know of an edit made: the hosts ssh now canonicalizes and stops for where none
    // of the names it tries resolves, with those names (whether one does depends on the resolver).
    static std::optional<QString> editNote(const ConfigFile::Reading& before, const ConfigFile::Reading& after);
    // True when editProblem judges the edit from the texts alone, without ssh's readings.
    static bool judgedByTexts(const ConfigFile::Reading& before, const ConfigFile::Reading& after);
    // What editProblem finds where a file ssh reads was not read here and the lines the edit changed may
    // be read with it; looked at before readingsProblem.
    static std::optional<QString> unreadProblem(const ConfigFile::Reading& before, const ConfigFile::Reading& after);
    // What editProblem finds from ssh's readings of the texts before and after the edit, past unreadProblem.
    static std::optional<QString> readingsProblem(const SshReading& before, const SshReading& after);
    // What the edit makes worse for ssh: the hosts whose configuration ssh read before and would refuse
    // after, with the line it would stop at and the options it would refuse. None when nothing gets worse.
    static std::optional<QString> wholeFileProblem(const SshReading& before, const SshReading& after);
    // Why the entry's `key` line is one ssh never uses, naming the line it reads instead; none when ssh
    // may use it.
    static std::optional<QString> shadowProblem(const ConfigEntry& entry, const QString& key);
    // What the user is told of a copied value ssh reads from another line first; none when ssh uses it.
    static std::optional<QString> shadowNote(const ConfigEntry& entry, const QString& key);
    // The line ssh reads `key` from instead of the entry's own for every name the entry's patterns
    // match, as shadowProblem finds it: none when ssh may use the entry's line. `undecided` names the
    // patterns of a search for such a name that passed its bound (and then there is no line).
    struct Shadow {
        std::optional<SshReading::Line> line;
        QStringList undecided;
    };
    static Shadow shadowOf(const ConfigEntry& entry, const QString& key);
    // The same for the names the Host line `patterns` takes, as if they were the entry's own: one name of
    // a new host with several is judged on its own.
    static Shadow shadowOf(const ConfigEntry& entry, const QString& key, const QStringList& patterns);
    // reachInEitherPass of Host lines, each made on first use and kept for the readings one edit checks:
    // these hold the same lines, in another order where sections moved, and a reach is told from the
    // HostName and CanonicalDomains lines held, whatever their order.
    class Reaches {
    public:
        std::optional<SshReading::Reach> of(
            std::initializer_list<const SshReading*> readings, const QStringList& patterns);

    private:
        QHash<QStringList, std::optional<SshReading::Reach>> m_made;
    };
    // shadowOf of the Host line `patterns`, the reach its search may need taken from `reaches`.
    static Shadow shadowOf(const ConfigEntry& entry, const QString& key, const QStringList& patterns, Reaches& reaches);
    // A line of `after` as the user finds it on disk, where the text of `before` is what was last read or
    // saved: "line 7 of ~/.ssh/config (“User star”)", or where a new line goes.
    static QString citedLine(const SshReading& before, const SshReading& after, const SshReading::Line& line);
    // The names the files of the readings write that the section of the Host line `patterns` can apply to
    // in any of them, told without reading the names: the line matches the name as written or in lower case
    // (a second pass tests a name without a HostName so), or its HostName comes to one of the patterns;
    // every name where a HostName read for any name may come to them. Each once, in the order of the
    // readings and of their literalNames (with their jumpHosts after those, where `jumpHosts`). Only the
    // names the literal text the patterns begin and end with lets through (or, for a pattern with none at
    // either end, the longest text between its wildcards) are visited, where each has some
    // (SshReading::literalNamesByEnds).
    static QStringList namesMayApply(
        std::initializer_list<const SshReading*> readings, const QStringList& patterns, bool jumpHosts = false);
    // The names of namesMayApply, in its order, or fewer where a HostName read for any name may come to the
    // patterns (where it gives every name): those the patterns match as written or in lower case, or that
    // a second pass may bring to them as secondPassMatcher tells by their ends. Every name the Host line
    // applies to in either pass is among them; the line is to be asked of each.
    static QStringList namesNear(
        std::initializer_list<const SshReading*> readings, const QStringList& patterns, bool jumpHosts = false);
    // The same, the reach, where it is needed, taken from `reaches`.
    static QStringList namesNear(std::initializer_list<const SshReading*> readings, const QStringList& patterns,
        bool jumpHosts, Reaches& reaches);
    // The same, where `reach` is reachInEitherPass of the readings and patterns, made already.
    static QStringList namesNear(std::initializer_list<const SshReading*> readings, const QStringList& patterns,
        bool jumpHosts, const std::optional<SshReading::Reach>& reach);
    // The patterns of each reading's reachInEitherPass of the Host line `patterns`, together: a reach that
    // holds every name the line applies to in either pass in any of them. None where one tells no name
    // apart.
    static std::optional<SshReading::Reach> reachInEitherPass(
        std::initializer_list<const SshReading*> readings, const QStringList& patterns);
};
