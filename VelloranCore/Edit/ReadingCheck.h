#pragma once

#include <QString>

#include <optional>

class ConfigEntry;
class SshReading;

// What ssh's reading of the whole configuration says of an edit: the hosts it would now refuse, and a
// value it would never use.
class ReadingCheck {
public:
    // What the edit makes worse for ssh: the hosts whose configuration ssh read before and would refuse
    // after, with the line it would stop at and the options it would refuse. None when nothing gets worse.
    static std::optional<QString> wholeFileProblem(const SshReading& before, const SshReading& after);
    // Why the entry's `key` line is one ssh never uses, naming the line it reads instead; none when ssh
    // may use it.
    static std::optional<QString> shadowProblem(const ConfigEntry& entry, const QString& key);
    // What the user is told of a copied value ssh reads from another line first; none when ssh uses it.
    static std::optional<QString> shadowNote(const ConfigEntry& entry, const QString& key);
};
