#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <climits>
#include <utility>

// What the OpenSSH 9.2 client (as Debian builds it) does with each keyword it knows: one row per
// keyword, in lower case. The reader of values, the key and value checks, the edits, the command-line
// import and the model of ssh's reading of the whole configuration all take these facts from here.
struct KeywordFacts {
    // How ssh takes the words after the keyword.
    enum class Arguments {
        oneWord, // one word; more make ssh refuse the line
        words, // between `minWords` and `maxWords` words
        restOfLine, // the whole rest of the line as it stands, a command for the shell
        firstOfRest, // the rest of the line as it stands, up to its first blank (jump hosts)
    };
    // Which of several lines of the keyword ssh uses.
    enum class Reading {
        firstValue, // the first line read in a section that applies
        addsUp, // every line that applies adds to the list
        lastValue, // every line replaces the one before: the last one read is used
        ignored, // deprecated or unsupported: read past without effect
        section, // Host, Match and Include, which are not options
    };
    // When ssh expands something in a value, and so refuses what it cannot expand (a "${VAR}" that is
    // not set, a "%" token the keyword does not take).
    enum class Stage {
        never,
        reading, // while the line is read, in sections that apply or not
        used, // in the value ssh uses for the host, after reading (`ssh -G` shows it)
        connecting, // only when ssh connects with the value it uses (`ssh -G` never expands it)
    };

    // What ssh checks in the words of a value.
    enum class Form {
        text,
        choice, // one of `choices`, any letter case
        integer, // decimal digits with an optional sign, between `min` and `max`
        port, // a port number, or the name of a service the system knows
        timeOrNone, // ssh's time format (digits with an optional s, m, h, d or w, repeated), or none
        octalMask, // octal up to 0777
        algorithms, // comma list, optional leading "+", "-" or "^"; names from the keyword's vocabulary
        keyAlgorithms, // the same, names may be patterns
        setEnv, // every word NAME=VALUE
        sendEnv, // every word a name or pattern without "="
        escapeChar,
        controlPersist,
        addKeysToAgent,
        ipQoS,
        cnameRules, // every word source:target, or none alone
        knownHostsFiles, // paths, or none alone
        localForward, // [address:]port or socket, and host:port or socket
        remoteForward, // the same, or a port alone for a SOCKS proxy (0: a port the server picks)
        dynamicForward, // [address:]port or socket
        jumpHosts, // [user@]host[:port] or ssh:// URIs, separated by commas, or none
        rekeyLimit, // an amount of data with an optional K to E (or default), and a time or none
        tunnelDevice, // local[:remote], each a device number or any
        permitOpen, // host:port words, port a number or *, or any or none alone
        domains, // domain names, or none alone
        gssKex, // comma list of names starting as one of `choices`, up to the first empty one
    };
    struct Value {
        Value(Form form = Form::text, QStringList choices = {}, qint64 min = 0, qint64 max = INT_MAX,
            QString vocabulary = {})
            : form(form)
            , choices(std::move(choices))
            , min(min)
            , max(max)
            , vocabulary(std::move(vocabulary))
        {
        }

        Form form;
        QStringList choices;
        qint64 min;
        qint64 max;
        // The keyword whose vocabulary names the algorithms.
        QString vocabulary;
        // A one-word value may hold blanks in quotes (names and paths); in any other one-word value
        // (lists, numbers, forwarding specs) a blank would be taken as part of the word.
        bool blanks = false;
    };

    QString name;
    Arguments arguments = Arguments::oneWord;
    int minWords = 1;
    int maxWords = 1;
    // More words than this ssh refuses only in the value it uses.
    int maxUsedWords = INT_MAX;
    Reading reading = Reading::firstValue;
    // ssh takes the line whether its section applies or not: no section decides which line is used, so
    // it is the same one for every host.
    bool everySection = false;
    // Where ssh expands "${VAR}".
    Stage variables = Stage::never;
    // Where ssh expands "%" tokens, and the letters of those it takes besides "%%".
    Stage tokens = Stage::never;
    QString tokenLetters;
    // Forwardings expand only in the words that are socket paths (those holding a "/").
    bool expandsPathsOnly = false;
    // ssh reads the value with a parser of its own: an edit asks the installed ssh as well.
    bool judgedBySsh = false;
    // Keywords that fill one setting together: the first line of either decides (ProxyJump and
    // ProxyCommand).
    QString slot;
    // An edit of a line of the keyword can change which lines ssh reads or refuses for some host,
    // beyond the edited line's own value: the keyword takes part in deciding which sections apply or
    // which unknown keys pass, or the value ssh uses can be refused where it is used. An edit of any
    // other keyword changes no host's verdict but by its own line.
    bool changesVerdict = false;
    // An edit of a line of the keyword can change every part of a host's verdict: it decides which
    // sections apply (sections, includes, the canonicalization that makes a second pass), or ssh refuses
    // the value it uses for every host alike (ConnectionAttempts). Only keywords that change verdicts.
    bool decidesEveryPart = false;
    // Of a keyword whose lines add up: how many values ssh keeps for a host at most; a line that would
    // add one more stops it, even one naming a value it has.
    int maxValues = INT_MAX;
    // The form of the value, which the judge of values checks.
    Value value;
    // The setting whose lines the model of ssh's reading follows for each name, the keyword's among
    // them: those that decide which sections apply, which unknown keys pass, where a jump leads, how
    // many files a host has, and whether and how ssh canonicalizes the host name before a second pass.
    enum class ReadingSlot {
        none,
        ignoreUnknown,
        hostName,
        user,
        port,
        proxy,
        identityFiles,
        certificateFiles,
        canonicalizeHostname,
        canonicalDomains,
        canonicalizeMaxDots
    };
    ReadingSlot readingSlot = ReadingSlot::none;

    // The row of `key` in any letter case; none when the OpenSSH client does not know the word.
    static const KeywordFacts* of(QStringView key);
    // Every keyword the client knows, in lower case, sorted.
    static QStringList names();
    // The keywords that fill the setting `slot` together, in lower case, sorted.
    static QStringList sharingSlot(const QString& slot);

    // True when ssh's reading of the value of this keyword expands "%" tokens, so that "%%" reads "%".
    bool expandsTokens() const { return tokens != Stage::never; }
};
