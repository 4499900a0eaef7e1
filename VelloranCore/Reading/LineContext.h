#pragma once

#include "VelloranCore/Model/ConfigValue.h"

#include <QString>
#include <QStringList>

#include <optional>

// One line of an ssh config file, split the way ssh splits it. The key ends at the first blank or
// "="; the value starts after the blanks and at most one "=" that follow; an end-of-line comment (a
// word beginning with "#" outside quotes, which ssh ignores) is kept apart from the value, except for
// the keywords whose whole rest of line is a command.
class LineContext {
public:
    // `commented`: the line stands inside a template or disabled block, whose lines carry a leading
    // "#" that is taken off before reading (a hand-written line without it is read as it stands).
    // A line handed over by move is trimmed in its own buffer rather than copied.
    LineContext(QString line, bool commented);

    // The line without surrounding blanks, after un-commenting.
    QString string;
    // The line was a disabled option ("#VELLORAN_DISABLED:" + option).
    bool disabled = false;
    // A line inside a template or disabled block that lacks the block's "#": ssh obeys it.
    bool activeInBlock = false;
    // The option as "Key value" (the value exactly as written, end-of-line comment included), or as
    // written when that form would read differently. Written back while the option is not edited.
    QString raw;
    // Lower-case key; none for a comment or a line without separator.
    std::optional<QString> key;
    std::optional<QString> originKey;
    std::optional<QString> value;
    // End-of-line comment of the value ("# note"), empty when none.
    QString trailingComment;
    // A keyword without any value (ssh refuses such a line); kept so the file is not made valid by
    // dropping it.
    bool loneKeyword = false;

    bool isPlainComment() const;

    // Splits an option text into key, value and end-of-line comment (exposed for tests).
    void split(const QString& text);

    // True for the blanks ssh separates words with.
    static bool isBlank(QChar c) { return ConfigValue::isBlank(c); }
    // Trims the blanks ssh ignores at both ends (space, tab, CR, LF, form feed, vertical tab).
    static QString trimBlanks(QStringView text);
    // The same for a whole text, shared rather than copied when there is nothing to trim.
    static QString trimBlanks(const QString& text);
    // The position where an end-of-line comment starts in `value`, or -1.
    static qsizetype commentStart(QStringView value);

private:
    // Takes the key, the first `length` characters of `raw`, in its forms.
    void takeKey(qsizetype length);
};
