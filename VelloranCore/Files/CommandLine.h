#pragma once

#include "CommandLineOption.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A small getopt-style parser of command-line arguments against declared options. Values land in the
// option objects; what no option consumed is left in `unparsedArguments`.
class CommandLine {
public:
    // The one error type of `parse`; `text()` is the message shown to the user.
    class ParseError {
    public:
        enum class Kind { invalidArgument, invalidValueForOption, missingRequiredOptions };

        static ParseError invalidArgument(const QString& argument);
        static ParseError invalidValueForOption(std::shared_ptr<Option> option, const QStringList& values);
        static ParseError missingRequiredOptions(std::vector<std::shared_ptr<Option>> options);

        Kind kind() const { return m_kind; }
        const QString& argument() const { return m_argument; }
        const std::shared_ptr<Option>& option() const { return m_option; }
        const QStringList& values() const { return m_values; }
        const std::vector<std::shared_ptr<Option>>& options() const { return m_options; }
        QString text() const;

    private:
        explicit ParseError(Kind kind)
            : m_kind(kind)
        {
        }
        Kind m_kind;
        QString m_argument;
        std::shared_ptr<Option> m_option;
        QStringList m_values;
        std::vector<std::shared_ptr<Option>> m_options;
    };

    // The first argument is the program name: never unparsed and never a value.
    explicit CommandLine(QStringList arguments, QChar decimalSeparator = systemDecimalSeparator());

    // Appends options in declaration order; when two share a flag, the one declared first wins.
    void addOptions(const QList<std::shared_ptr<Option>>& options);

    // Parses the arguments, storing values into the options and filling `unparsedArguments`; throws
    // `ParseError` at the first fault. Unknown flags are errors only in strict mode. With
    // `stopAtOperand`, parsing ends at the first argument that is no flag and no flag's value, as POSIX
    // getopt does: that argument and all after it are left unparsed.
    void parse(bool strict = false, bool stopAtOperand = false);

    QStringList _arguments;
    std::vector<std::shared_ptr<Option>> _options;
    QStringList unparsedArguments;
    // After a parse with `stopAtOperand`: the index of the argument at which parsing stopped (the first
    // operand, or "--"); -1 when every argument was read.
    qsizetype stoppedAt = -1;
    // Added to the positions recorded in the options (`Option::positions`), for a parse that continues
    // an earlier one over later arguments of the same command line.
    qint64 positionBase = 0;

private:
    std::shared_ptr<Option> optionMatching(const QString& flag) const;
    bool isNumber(const QString& text) const;
    // The values that follow the flag at `index`, with the argument index of each (-1 for the attached value).
    QList<std::pair<QString, qsizetype>> flagValues(qsizetype index, const std::optional<QString>& attached) const;
    void apply(const std::shared_ptr<Option>& option, qsizetype index, qsizetype offset,
        const std::optional<QString>& attached, bool collect, QStringList& strays) const;

    QChar m_decimalSeparator;
};
