#pragma once

#include "VelloranCore/Files/SshReading.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The kinds of host names a set of patterns tells apart: two names of one kind match the same
// patterns, so ssh reads the same sections for both. Found by walking the patterns' automata together,
// one character at a time, from the empty name; the first name that reaches a new combination of
// matches stands for it. A literal name read in any letter case (a `Match host` list) is not walked
// with them: its case variants are, one name at a time.
class NameRegions {
public:
    // Past this many states of the patterns' automata taken together (or of one name's case variants)
    // the kinds are not all found.
    static constexpr int maxStates = 20'000;

    struct Result {
        // One name for each combination of matches some name has (the combination of no match
        // included), shortest first; never a name of `taken`, never empty.
        QStringList witnesses;
        // False when the walk stopped at `maxStates`: `witnesses` then misses combinations.
        bool complete = true;
    };
    // `taken`: the names the file writes literally, which stand for themselves.
    static Result of(const QList<SshReading::NamePattern>& patterns, const QSet<QString>& taken);
    // Whether `name` matches the pattern as ssh matches it.
    static bool matches(const SshReading::NamePattern& pattern, const QString& name);
};
