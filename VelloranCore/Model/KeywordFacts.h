#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <climits>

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

    // The row of `key` in any letter case; none when the OpenSSH client does not know the word.
    static const KeywordFacts* of(QStringView key);
    // Every keyword the client knows, in lower case, sorted.
    static QStringList names();
    // The keywords that fill the setting `slot` together, in lower case, sorted.
    static QStringList sharingSlot(const QString& slot);

    // True when ssh's reading of the value of this keyword expands "%" tokens, so that "%%" reads "%".
    bool expandsTokens() const { return tokens != Stage::never; }
};
