#pragma once

#include "Keyword.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class ConfigEntry;
class KeyValue;

// The one check of an option key, for every editor and for scripting. A key may stand in the file
// when it is one word that the OpenSSH client knows as a keyword, or one that the `IgnoreUnknown`
// list ssh holds when it reads the line names, whatever host ssh is asked for: any other word makes
// ssh refuse the whole file ("Bad configuration option"). `Host`, `Match` and `Include` and words
// starting with "#" are never option keys.
//
// The keywords known are those of the OpenSSH 9.2 client as Debian builds it (its tests compare the
// table with the installed ssh). Options already in a file keep their keys: check a key only when it
// is set or changed.
class OptionKeyCheck {
public:
    // Why `key` cannot be the key of an option of `entry`; none when it can. `at` is the option
    // whose key is being changed (only `IgnoreUnknown` lines that ssh reads before it count); none
    // for a new option, which is written after the entry's other options.
    static std::optional<QString> check(const QString& key, const ConfigEntry* entry, const KeyValue* at = nullptr);

    // The vocabulary's ssh keywords that may be offered for a new option of the entry, in vocabulary
    // order: every one that passes `check` (so a keyword OpenSSH on Linux refuses, such as
    // `UseKeychain`, only when an `IgnoreUnknown` in effect names it); never `Host` or `Include`.
    static QList<Keyword> offeredKeywords(const ConfigEntry* entry);

    // True when the OpenSSH client takes the word as a keyword, in any letter case (`Host`, `Match`
    // and `Include` too).
    static bool isOpenSSHKeyword(QStringView word);
    // Every keyword of the OpenSSH client in lower case, sorted.
    static QStringList openSSHKeywords();

    // ssh's match of a word against a comma-separated pattern list ("*" any text, "?" one character,
    // "!" before a pattern negates it), ignoring letter case: 1 when a pattern matches and no negated
    // one does, -1 when a negated pattern matches, else 0.
    static int matchPatternList(QStringView word, QStringView patternList);
    // ssh's match of a word against one pattern ("*" any text, "?" one character), letter case as given.
    static bool matchPattern(QStringView text, QStringView pattern);
};
