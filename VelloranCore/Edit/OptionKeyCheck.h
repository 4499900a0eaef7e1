#pragma once

#include "VelloranCore/Model/Keyword.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class ConfigEntry;
class KeyValue;

// The one check of an option key, for every editor and for scripting. A key may stand in the file
// when it is one word that the OpenSSH client knows as a keyword, or one that ssh lets through where
// the line stands: every `IgnoreUnknown` ssh can hold there, whatever host it is asked for, names it
// (ssh's reading of the whole configuration answers, SshReading::letsThrough). Any other word makes
// ssh refuse the whole file ("Bad configuration option"). `Host`, `Match` and `Include` and words
// starting with "#" are never option keys (ConfigValueCheck::keyProblem).
//
// The keywords known are those of the OpenSSH 9.2 client as Debian builds it (its tests compare the
// table with the installed ssh). Options already in a file keep their keys: check a key only when it
// is set or changed.
class OptionKeyCheck {
public:
    // Why `key` cannot be the key of an option of `entry`; none when it can. `at` is the option whose
    // key is being changed or that is being enabled, judged at its own line; none for a new option,
    // which is judged at the end of the entry's lines (a sidebar group's: at the end of each member's).
    static std::optional<QString> check(const QString& key, const ConfigEntry* entry, const KeyValue* at = nullptr);

    // The vocabulary's ssh keywords that may be offered for a new option of the entry, in vocabulary
    // order: every one that passes `check` (so a keyword OpenSSH on Linux refuses, such as
    // `UseKeychain`, only where ssh lets it through); never `Host` or `Include`.
    static QList<Keyword> offeredKeywords(const ConfigEntry* entry);

    // True when the OpenSSH client takes the word as a keyword, in any letter case (`Host`, `Match`
    // and `Include` too).
    static bool isOpenSSHKeyword(QStringView word);
    // Every keyword of the OpenSSH client in lower case, sorted.
    static QStringList openSSHKeywords();
};
