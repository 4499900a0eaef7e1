/*
 * Parses a list of arguments against declared `Option` objects, getopt style. `parse` walks the
 * arguments once and keeps a copy of them in which each consumed argument is blanked. `apply`
 * hands one flag its values from `flagValues` and blanks the arguments the option claims. What is
 * still unblanked at the end becomes `unparsedArguments`. Every error is thrown as a `ParseError`
 * built by one of its factories.
 */
#include "CommandLine.h"

CommandLine::ParseError CommandLine::ParseError::invalidArgument(const QString& argument)
{
    ParseError error(Kind::invalidArgument);
    error.m_argument = argument;
    return error;
}

CommandLine::ParseError CommandLine::ParseError::invalidValueForOption(
    std::shared_ptr<Option> option, const QStringList& values)
{
    ParseError error(Kind::invalidValueForOption);
    error.m_option = std::move(option);
    error.m_values = values;
    return error;
}

CommandLine::ParseError CommandLine::ParseError::missingRequiredOptions(std::vector<std::shared_ptr<Option>> options)
{
    ParseError error(Kind::missingRequiredOptions);
    error.m_options = std::move(options);
    return error;
}

// With a required option `-o, --output` unset, the missing-options text reads: Missing required
// options: ["-o, --output"].
QString CommandLine::ParseError::text() const
{
    switch (m_kind) {
    case Kind::invalidArgument:
        return QStringLiteral("Invalid argument: ") + m_argument;
    case Kind::invalidValueForOption:
        return QStringLiteral("Invalid value(s) for option ") + m_option->flagLabel() + QStringLiteral(": ")
            + m_values.join(QStringLiteral(", "));
    case Kind::missingRequiredOptions: {
        QStringList labels;
        for (const auto& option : m_options) {
            labels.append(QStringLiteral("\"") + option->flagLabel() + u'"');
        }
        return QStringLiteral("Missing required options: [") + labels.join(QStringLiteral(", ")) + u']';
    }
    }
    // Reached only for a value outside the enumerators; it gives an empty message.
    return {};
}

CommandLine::CommandLine(QStringList arguments, QChar decimalSeparator)
    : _arguments(std::move(arguments))
    , m_decimalSeparator(decimalSeparator)
{
}

void CommandLine::addOptions(const QList<std::shared_ptr<Option>>& options)
{
    // Options are kept in declaration order, and `optionMatching` returns the first match, so the
    // earlier declaration wins.
    for (const auto& option : options) {
        _options.push_back(option);
    }
}

std::shared_ptr<Option> CommandLine::optionMatching(const QString& flag) const
{
    for (const auto& option : _options) {
        if (option->matches(flag)) {
            return option;
        }
    }
    return nullptr;
}

bool CommandLine::isNumber(const QString& text) const
{
    // This lets a negative number such as -4, or -1,5 with a comma separator, be taken as a value
    // instead of a flag.
    return parseDecimalInteger(text).has_value() || parseLocalizedDouble(text, m_decimalSeparator).has_value();
}

QList<std::pair<QString, qsizetype>> CommandLine::flagValues(
    qsizetype index, const std::optional<QString>& attached) const
{
    QList<std::pair<QString, qsizetype>> values;
    if (attached) {
        values.append({ *attached, -1 });
    }
    bool terminated = false;
    // For the arguments prog -n 3 -4 file -x with the flag at index 1, the values are 3, -4 and
    // file at indices 2 to 4; -x ends the run. After a "--", every later argument is a value, but
    // the "--" itself is not.
    for (qsizetype next = index + 1; next < _arguments.size(); ++next) {
        const QString& argument = _arguments.at(next);
        if (terminated) {
            values.append({ argument, next });
        } else if (argument == u"--") {
            terminated = true;
        } else if (!argument.startsWith(u'-') || isNumber(argument)) {
            values.append({ argument, next });
        } else {
            break;
        }
    }
    return values;
}

void CommandLine::apply(const std::shared_ptr<Option>& option, qsizetype index, qsizetype offset,
    const std::optional<QString>& attached, bool collect, QStringList& strays) const
{
    // Without `collect`, the option is set with no values, as a non-final letter in a group is.
    const auto collected = collect ? flagValues(index, attached) : QList<std::pair<QString, qsizetype>>();
    QStringList values;
    for (const auto& value : collected) {
        values.append(value.first);
    }
    if (!option->setValue(values)) {
        throw ParseError::invalidValueForOption(option, values);
    }
    // Each flag gets an ordering key: the argument index times 4096 plus the letter's offset in a
    // group. For example, index 2 and offset 1 give positionBase + 8193.
    option->notePosition(positionBase + qint64(index) * 4096 + offset);
    strays[index].clear();
    // The claimed values are the first collected ones; the attached value is part of the flag's argument.
    const qsizetype claimed = std::min<qsizetype>(option->claimedValues(), collected.size());
    for (qsizetype i = 0; i < claimed; ++i) {
        if (collected.at(i).second >= 0) {
            strays[collected.at(i).second].clear();
        }
    }
}

void CommandLine::parse(bool strict, bool stopAtOperand)
{
    // A blanked entry in `strays` marks a consumed argument; the program name is blanked up front.
    QStringList strays = _arguments;
    if (!strays.isEmpty()) {
        strays[0].clear();
    }
    stoppedAt = -1;
    for (qsizetype index = 0; index < _arguments.size(); ++index) {
        const QString& argument = _arguments.at(index);
        // An argument already taken as a flag's value is not read again (a negative number would
        // otherwise be taken for a flag too).
        if (index > 0 && strays.at(index).isEmpty() && !argument.isEmpty()) {
            continue;
        }
        // A "--" met here ends parsing in either mode: it and every later argument stay unparsed.
        if (argument == u"--") {
            stoppedAt = index;
            break;
        }
        // Without `stopAtOperand`, a lone "-" reaches the empty-body check below and is skipped.
        if (!argument.startsWith(u'-') || (stopAtOperand && argument == u"-")) {
            if (stopAtOperand && index > 0) {
                stoppedAt = index;
                break;
            }
            continue;
        }
        const bool longForm = argument.startsWith(u"--");
        const QString body = argument.mid(longForm ? 2 : 1);
        if (body.isEmpty()) {
            continue;
        }

        qsizetype flagStart = 0;
        // Leading '=' characters are skipped. --name=web gives the flag name and the value web.
        // For --name= nothing is attached, so the value comes from the following arguments.
        while (flagStart < body.size() && body.at(flagStart) == u'=') {
            ++flagStart;
        }
        const qsizetype equals = body.indexOf(u'=', flagStart);
        const QString flag = body.mid(flagStart, equals < 0 ? -1 : equals - flagStart);
        std::optional<QString> attached;
        if (equals >= 0 && equals + 1 < body.size()) {
            attached = body.mid(equals + 1);
        }

        bool matched = false;
        // `matches` compares a flag with both forms, so -name can match a long flag name, and a
        // whole short group is first tried as a single flag.
        if (const auto option = flag.isEmpty() ? nullptr : optionMatching(flag)) {
            apply(option, index, 0, attached, true, strays);
            matched = true;
        } else if (!longForm && !flag.isEmpty()) {
            // A group of single-letter flags such as -vvA. A letter whose option needs a value takes the
            // rest of the group as that value, or else the following arguments, as getopt does.
            for (qsizetype offset = 0; offset < body.size(); ++offset) {
                const auto groupOption = optionMatching(QString(body.at(offset)));
                if (!groupOption) {
                    continue;
                }
                matched = true;
                const bool last = offset + 1 == body.size();
                if (groupOption->takesValue()) {
                    std::optional<QString> rest;
                    if (!last) {
                        rest = body.mid(offset + 1);
                    }
                    apply(groupOption, index, offset, rest, true, strays);
                    break;
                }
                // Only the last letter of a group collects the following arguments, and only those
                // its option claims stop being strays.
                apply(groupOption, index, offset, std::nullopt, last, strays);
            }
        }
        if (!matched && strict) {
            throw ParseError::invalidArgument(argument);
        }
    }

    std::vector<std::shared_ptr<Option>> missing;
    for (const auto& option : _options) {
        // Required options are checked only after every argument is read, so their order on the
        // line does not matter.
        if (option->required && !option->wasSet()) {
            missing.push_back(option);
        }
    }
    if (!missing.empty()) {
        throw ParseError::missingRequiredOptions(std::move(missing));
    }

    unparsedArguments.clear();
    // Strays keep their original order; consumed arguments and empty ones are left out.
    for (const QString& stray : strays) {
        if (!stray.isEmpty()) {
            unparsedArguments.append(stray);
        }
    }
}
