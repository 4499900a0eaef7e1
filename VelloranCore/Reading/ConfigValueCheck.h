#pragma once

#include "VelloranCore/Model/KeywordFacts.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ConfigEntry;

// The one gate of a value a user gives on its way into a config file: EntryEdit, the one way every
// door changes an entry, asks it for each value; editors may ask it too, to say why OK is off while
// the user types. A value is admitted in the form it will stand in the file, such that OpenSSH reads for the keyword
// what the user meant, or refused with the reason; refused values change nothing.
//
// Typed text is taken as config syntax (`"my key"` is the path my key, and so shown); blanks in a
// one-word value are put in quotes with the whole text; text that does not read as config text (a
// lone quote, a word starting with "#", a leading "=") is refused with how to write it. Literal
// values from programs are always quoted as needed. The rules are those of the OpenSSH 9.2 client:
// number of words, quotes, numbers and their ranges, yes/no and the choices ssh checks, the syntax of
// forwardings, jump hosts, rekey limits, tun devices, remote-open destinations and domains, and the `%`
// tokens and `${NAME}` variables each keyword expands (a token it does not expand, or a variable not
// set in this program's environment, makes ssh stop when it connects). The commands (`ProxyCommand`,
// `RemoteCommand`, `LocalCommand`, `KnownHostsCommand`) and `ProxyJump` are the rest of the line to
// ssh and never quoted.
//
// Only edits pass the gate: lines read from files are never checked, requoted or rewritten.
class ConfigValueCheck {
public:
    // The outcome of a check: the text to store, or why the value cannot be stored.
    struct Result {
        std::optional<QString> text;
        QString reason;

        bool admitted() const { return text.has_value(); }
    };

    // A value typed for the option `key` (any letter case; keys ssh does not know are only checked
    // for what every line needs).
    static Result option(const QString& key, const QString& typed);
    // A literal value that a program gave (a path from a file chooser, a word from a command line):
    // never read as syntax, quoted when it needs it; its percent signs are written as ssh's literal
    // percent (`%%`) where ssh expands tokens.
    static Result literalOption(const QString& key, const QString& literal);
    // Why `key` cannot be the key of an option line: empty, a comment ("#"), more than one word (blanks,
    // quotes, "="), a keyword that starts a section or reads files (`Host`, `Match`, `Include`), or a
    // word the OpenSSH client does not know, unless `letThrough` says an `IgnoreUnknown` in effect where
    // the line stands lets it through (asked only then; none: nothing lets it through, as on ssh's
    // command line). None when ssh takes the key.
    static std::optional<QString> keyProblem(const QString& key, const std::function<bool()>& letThrough = {});
    // A port typed as text: digits only, 1 to 65535.
    static std::optional<QString> portProblem(const QString& typed);
    // The patterns of a `Host` line, separated by blanks: no quotes, no word starting with "#". For
    // an existing entry, what its kind takes: a group's name is a marker, a `Match` entry's criteria
    // are words with closed quotes.
    static std::optional<QString> aliasProblem(const QString& alias, const ConfigEntry* entry = nullptr);
    // Text kept in a marker comment (tags, icons, group names): one line.
    static std::optional<QString> markerProblem(const QString& text);

    // ssh's refusal of one option line as it stands in a file, and when ssh makes it.
    struct SshRefusal {
        // Whenever ssh reads the line (in a section that applies or not), only where the value is the
        // one ssh uses for a host, or only when ssh connects with it (`ssh -G` accepts it); never
        // `never`.
        using When = KeywordFacts::Stage;
        When when = When::reading;
        // ssh's reason in the user's words.
        QString reason;
    };
    // Why ssh refuses the value of an option line on its own, whichever host it reads the line for:
    // `value` is the text after the keyword and its separator, as the file spells it. This is the
    // same judge that checks typed values, narrowed to what ssh refuses: a value ssh reads otherwise
    // than a user might mean is not refused here. None when ssh takes the line. Keys ssh does not
    // know, `Host`, `Match` and `Include` are the reading's to judge: none for them.
    static std::optional<SshRefusal> sshRefusal(const QString& key, QStringView value);

    // True for keywords whose values ssh reads with parsers of its own (forwardings, jump hosts, rekey
    // limits, tunnel devices and the like): the rules here follow OpenSSH 9.2's, and an edit still asks
    // the installed ssh (`sshVerdict`) before it stores an admitted value, for the last word.
    static bool needsSshVerdict(const QString& key);
    // The installed ssh's verdict on one option line: none when `ssh -G` accepts a file holding one
    // host's section (named by a word the line does not hold) and the line, else its reason in the
    // user's words (without the scratch file, line numbers or ssh's closing count) and how to write the
    // value. Runs a process: never on the GUI thread, and only on a line without `Match`.
    static std::optional<QString> sshVerdict(const QString& line);
};
