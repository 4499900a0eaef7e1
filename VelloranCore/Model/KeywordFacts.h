#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// What the OpenSSH 9.2 client (as Debian builds it) does with each keyword it knows: one row per
// keyword, in lower case. The reader of values, the key and value checks, the edits and the model of
// ssh's reading of the whole configuration all take these facts from here.
struct KeywordFacts {
    // How ssh takes the words after the keyword.
    enum class Arguments {
        oneWord, // one word
        words, // one or more words
        restOfLine, // the whole rest of the line, a command for the shell
    };
    // Which of several lines of the keyword ssh uses.
    enum class Reading {
        firstValue, // the first line read in a section that applies
        addsUp, // every line that applies adds to the list
        ignored, // deprecated or unsupported: read past without effect
        section, // Host, Match and Include, which are not options
    };
    // Where ssh expands "${VAR}" in the value, and refuses it when the variable is not set.
    enum class Variables {
        none,
        always, // while the line is read, in sections that apply or not
        whereApplies, // after reading, in the value used
    };

    QString name;
    Arguments arguments = Arguments::words;
    Reading reading = Reading::firstValue;
    Variables variables = Variables::none;
    // ssh expands "%" tokens in the value.
    bool tokens = false;
    // The value's rules are ssh's own, beyond what the edits can judge: the installed ssh judges it.
    bool judgedBySsh = false;
    // Keywords that fill one setting together: the first line of either decides (ProxyJump and
    // ProxyCommand).
    QString slot;

    // The row of `key` in any letter case; none when the OpenSSH client does not know the word.
    static const KeywordFacts* of(QStringView key);
    // Every keyword the client knows, in lower case, sorted.
    static QStringList names();
};
