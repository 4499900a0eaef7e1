#pragma once

#include "VelloranCore/Files/ConfigFile.h"

#include <QString>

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
    static std::optional<QString> editProblem(const ConfigFile::Reading& before, const ConfigFile::Reading& after);
    // What the edit makes worse for ssh: the hosts whose configuration ssh read before and would refuse
    // after, with the line it would stop at and the options it would refuse. None when nothing gets worse.
    static std::optional<QString> wholeFileProblem(const SshReading& before, const SshReading& after);
    // Why the entry's `key` line is one ssh never uses, naming the line it reads instead; none when ssh
    // may use it.
    static std::optional<QString> shadowProblem(const ConfigEntry& entry, const QString& key);
    // What the user is told of a copied value ssh reads from another line first; none when ssh uses it.
    static std::optional<QString> shadowNote(const ConfigEntry& entry, const QString& key);
};
