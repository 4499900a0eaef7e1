#include "NestedShellCheck.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

using Part = ConnectionCommand::Part;
using Finding = NestedShellCheck::Finding;
using Place = NestedShellCheck::Place;

// One word of the template with its quotes taken off; whether a placeholder's value is part of it.
struct Word {
    QString text;
    bool hasValue = false;
    // A placeholder sits in quoted text that holds more than plain characters: text written for a
    // program to read, whichever program that is.
    bool quotedText = false;
};
using Command = QList<Word>;

// The template's text, a placeholder's value standing as one item without text.
struct Item {
    QChar c;
    bool isValue = false;
};

QList<Item> items(const std::vector<Part>& parts)
{
    QList<Item> result;
    const auto text = [&](const QString& string) {
        for (const QChar c : string) {
            result.append({ c, false });
        }
    };
    for (const Part& part : parts) {
        text(part.prefix);
        if (part.option != Part::Option::string) {
            result.append({ QChar(), true });
        }
        text(part.suffix);
    }
    return result;
}

// Characters of quoted text that give no program anything to read but a name: those of the values a
// template of the user's is given, and "/" of a path.
bool isPlainText(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || QStringLiteral("._-@:/").contains(c);
}

// Splits the text into commands of words the way a shell does, far enough to find where words begin
// and end.
QList<Command> commands(const QList<Item>& text)
{
    QList<Command> result;
    Command command;
    Word word;
    bool inWord = false;
    const auto endWord = [&] {
        if (inWord) {
            command.append(word);
        }
        word = {};
        inWord = false;
    };
    const auto endCommand = [&] {
        endWord();
        if (!command.isEmpty()) {
            result.append(command);
        }
        command.clear();
    };
    enum class Quote { none, single, doubled } quote = Quote::none;
    // What the quoted text read so far holds.
    bool quotedValue = false;
    bool quotedCode = false;
    const auto closeQuote = [&] {
        word.quotedText = word.quotedText || (quotedValue && quotedCode);
        quote = Quote::none;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Item& item = text.at(i);
        if (item.isValue) {
            word.hasValue = true;
            inWord = true;
            quotedValue = quotedValue || quote != Quote::none;
            continue;
        }
        const QChar c = item.c;
        if (quote != Quote::none && !isPlainText(c)
            && c != (quote == Quote::single ? QLatin1Char('\'') : QLatin1Char('"'))) {
            quotedCode = true;
        }
        if (quote == Quote::single) {
            if (c == QLatin1Char('\'')) {
                closeQuote();
            } else {
                word.text += c;
            }
            continue;
        }
        if (quote == Quote::doubled) {
            if (c == QLatin1Char('"')) {
                closeQuote();
            } else if (c == QLatin1Char('\\') && i + 1 < text.size() && !text.at(i + 1).isValue
                && QStringLiteral("$`\"\\\n").contains(text.at(i + 1).c)) {
                word.text += text.at(++i).c;
            } else {
                word.text += c;
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c == QLatin1Char('\'') ? Quote::single : Quote::doubled;
            quotedValue = false;
            quotedCode = false;
            inWord = true;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < text.size() && !text.at(i + 1).isValue) {
                word.text += text.at(++i).c;
            }
            inWord = true;
        } else if (c == QLatin1Char('#') && !inWord) {
            // A comment runs to the end of the line.
            while (i + 1 < text.size() && (text.at(i + 1).isValue || text.at(i + 1).c != QLatin1Char('\n'))) {
                ++i;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            endWord();
        } else if (QStringLiteral(";&|()\n").contains(c)) {
            endCommand();
        } else {
            word.text += c;
            inWord = true;
        }
    }
    // A quote left open runs to the end of the text.
    if (quote != Quote::none) {
        closeQuote();
    }
    endCommand();
    return result;
}

QString programName(const Word& word)
{
    if (word.hasValue) {
        return {};
    }
    return word.text.mid(word.text.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isShell(const QString& name)
{
    static const QStringList shells { QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"),
        QStringLiteral("zsh"), QStringLiteral("ksh"), QStringLiteral("mksh"), QStringLiteral("ash"),
        QStringLiteral("fish"), QStringLiteral("csh"), QStringLiteral("tcsh") };
    return shells.contains(name);
}

// An option word of a shell that takes a script: "-c", or "-c" among other one-letter options.
bool isScriptOption(const QString& text)
{
    return text.size() > 1 && text.startsWith(QLatin1Char('-')) && !text.startsWith(QStringLiteral("--"))
        && text.contains(QLatin1Char('c'));
}

// A shell option that takes the next word as its argument: an option name after -o or +o, a shopt
// name after bash's -O or +O.
bool takesArgument(const QString& text)
{
    return text == QLatin1String("-o") || text == QLatin1String("+o") || text == QLatin1String("-O")
        || text == QLatin1String("+O");
}

// A program whose option hands its argument to a shell or another interpreter as code, or splits it
// into words as a shell would: the option's letter (alone or last among one-letter options, or
// followed by the argument in the same word) and its long form.
struct CodeOption {
    const char* program;
    QChar letter;
    const char* longForm;
    Place place;
};

std::optional<CodeOption> codeOption(const QString& name)
{
    static const CodeOption options[] = {
        { "su", u'c', "--command", Place::shellScript },
        { "script", u'c', "--command", Place::shellScript },
        { "flock", u'c', "--command", Place::shellScript },
        { "env", u'S', "--split-string", Place::splitString },
        { "python", u'c', nullptr, Place::interpreter },
    };
    static const QRegularExpression python(QStringLiteral("^python[0-9.]*$"));
    const QString program = python.match(name).hasMatch() ? QStringLiteral("python") : name;
    for (const CodeOption& option : options) {
        if (program == QLatin1String(option.program)) {
            return option;
        }
    }
    return std::nullopt;
}

// Whether the option's argument holds a placeholder, among the words from `at` to `end`; the
// construct as written ("su -c", "script -qc", "env -S") in `construct`.
bool codeArgumentHoldsValue(
    const Command& command, qsizetype at, qsizetype end, const CodeOption& option, QString* construct)
{
    for (qsizetype index = at; index < end; ++index) {
        const Word& word = command.at(index);
        const QString& text = word.text;
        const bool hasNext = index + 1 < end;
        if (option.longForm && text == QLatin1String(option.longForm)) {
            if (hasNext && command.at(index + 1).hasValue) {
                *construct = text;
                return true;
            }
            continue;
        }
        if (option.longForm && text.startsWith(QLatin1String(option.longForm) + QLatin1Char('='))) {
            if (word.hasValue) {
                *construct = QLatin1String(option.longForm);
                return true;
            }
            continue;
        }
        if (text.size() < 2 || !text.startsWith(QLatin1Char('-')) || text.startsWith(QStringLiteral("--"))) {
            continue;
        }
        const qsizetype letter = text.indexOf(option.letter, 1);
        if (letter < 0) {
            continue;
        }
        const bool argumentFollows = letter + 1 == text.size();
        if ((argumentFollows && hasNext && command.at(index + 1).hasValue) || (!argumentFollows && word.hasValue)) {
            *construct = text.left(letter + 1);
            return true;
        }
    }
    return false;
}

// tmux commands whose last arguments are a shell command, and the letters of their options that
// take an argument.
bool isTmuxShellCommand(const QString& text)
{
    static const QStringList commands { QStringLiteral("new-session"), QStringLiteral("new"),
        QStringLiteral("new-window"), QStringLiteral("neww"), QStringLiteral("split-window"), QStringLiteral("splitw"),
        QStringLiteral("respawn-pane"), QStringLiteral("respawnp"), QStringLiteral("respawn-window"),
        QStringLiteral("respawnw"), QStringLiteral("run-shell"), QStringLiteral("run"), QStringLiteral("display-popup"),
        QStringLiteral("popup") };
    return commands.contains(text);
}

// Whether a word from `at` on, past the options (and the arguments of those in `withArgument`), holds
// a placeholder: the command that the program hands to a shell.
bool commandWordsHoldValue(const Command& command, qsizetype at, qsizetype end, const QString& withArgument)
{
    qsizetype index = at;
    while (index < end && command.at(index).text.startsWith(QLatin1Char('-')) && !command.at(index).hasValue) {
        const QString& text = command.at(index).text;
        if (text == QLatin1String("--")) {
            ++index;
            break;
        }
        if (!text.startsWith(QStringLiteral("--")) && text.size() > 1 && withArgument.contains(text.back())) {
            ++index;
        }
        ++index;
    }
    for (; index < end; ++index) {
        if (command.at(index).hasValue) {
            return true;
        }
    }
    return false;
}

// The value of an ssh -o option that ssh runs with the user's shell: ProxyCommand or LocalCommand.
std::optional<Finding> commandOption(const Word& option)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(ProxyCommand|LocalCommand)(\\s*=|\\s|$)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(option.text);
    if (!match.hasMatch() || !option.hasValue) {
        return std::nullopt;
    }
    if (match.captured(1).compare(QLatin1String("ProxyCommand"), Qt::CaseInsensitive) == 0) {
        return Finding { Place::proxyCommand, QStringLiteral("ProxyCommand") };
    }
    return Finding { Place::localCommand, QStringLiteral("LocalCommand") };
}

// Where ssh's destination stands among the words after "ssh" (options and their arguments skipped);
// the words after it are the remote command.
qsizetype sshDestination(const Command& command, qsizetype ssh)
{
    static const QString withArgument = QStringLiteral("BbcDEeFIiJLlmOoPpQRSWw");
    qsizetype at = ssh + 1;
    while (at < command.size()) {
        const QString& text = command.at(at).text;
        if (text == QLatin1String("--")) {
            return at + 1;
        }
        if (text.size() < 2 || !text.startsWith(QLatin1Char('-'))) {
            return at;
        }
        for (qsizetype letter = 1; letter < text.size(); ++letter) {
            if (withArgument.contains(text.at(letter))) {
                if (letter + 1 == text.size()) {
                    ++at;
                }
                break;
            }
        }
        ++at;
    }
    return at;
}

std::optional<Finding> findIn(const Command& command)
{
    qsizetype end = command.size();
    qsizetype remote = command.size();
    for (qsizetype at = 0; at < end; ++at) {
        const Word& word = command.at(at);
        const QString name = programName(word);
        if (name == QLatin1String("eval")) {
            for (qsizetype rest = at + 1; rest < end; ++rest) {
                if (command.at(rest).hasValue) {
                    return Finding { Place::eval, QStringLiteral("eval") };
                }
            }
        } else if (isShell(name)) {
            qsizetype script = at + 1;
            QString scriptOption;
            while (script < end
                && (command.at(script).text.startsWith(QLatin1Char('-'))
                    || command.at(script).text.startsWith(QLatin1Char('+')))
                && !command.at(script).hasValue) {
                const QString& option = command.at(script).text;
                if (scriptOption.isEmpty() && isScriptOption(option)) {
                    scriptOption = option;
                }
                script += takesArgument(option) ? 2 : 1;
            }
            if (!scriptOption.isEmpty() && script < end && command.at(script).hasValue) {
                return Finding { Place::shellScript, name + QLatin1Char(' ') + scriptOption };
            }
        } else if (const std::optional<CodeOption> option = codeOption(name)) {
            QString construct;
            if (codeArgumentHoldsValue(command, at + 1, end, *option, &construct)) {
                return Finding { option->place, name + QLatin1Char(' ') + construct };
            }
        } else if (name == QLatin1String("xterm")) {
            const qsizetype execute = [&] {
                for (qsizetype index = at + 1; index < end; ++index) {
                    if (command.at(index).text == QLatin1String("-e") && !command.at(index).hasValue) {
                        return index;
                    }
                }
                return end;
            }();
            for (qsizetype index = execute + 1; index < end; ++index) {
                if (command.at(index).hasValue) {
                    return Finding { Place::shellScript, QStringLiteral("xterm -e") };
                }
            }
        } else if (name == QLatin1String("watch")) {
            // Its command is joined and handed to `sh -c`.
            if (commandWordsHoldValue(command, at + 1, end, QStringLiteral("n"))) {
                return Finding { Place::shellScript, QStringLiteral("watch") };
            }
        } else if (name == QLatin1String("tmux")) {
            for (qsizetype index = at + 1; index < end; ++index) {
                const Word& subcommand = command.at(index);
                if (!subcommand.hasValue && isTmuxShellCommand(subcommand.text)
                    && commandWordsHoldValue(command, index + 1, end, QStringLiteral("ceFlnstxyd"))) {
                    return Finding { Place::shellScript, QStringLiteral("tmux ") + subcommand.text };
                }
            }
        } else if (name == QLatin1String("ssh")) {
            // What follows the destination is joined into a command for the host's shell.
            remote = std::min(remote, sshDestination(command, at) + 1);
            end = std::min(end, remote);
        }
        if (word.text == QLatin1String("-o") && !word.hasValue && at + 1 < end) {
            if (const auto finding = commandOption(command.at(at + 1))) {
                return finding;
            }
        } else if (word.text.startsWith(QStringLiteral("-o")) && word.text.size() > 2) {
            Word option = word;
            option.text = word.text.mid(2);
            if (const auto finding = commandOption(option)) {
                return finding;
            }
        }
    }
    const auto holds = [&](bool Word::*flag, qsizetype from, qsizetype to) {
        return std::any_of(command.begin() + from, command.begin() + to, [&](const Word& word) { return word.*flag; });
    };
    if (holds(&Word::hasValue, remote, command.size())) {
        return Finding { Place::remoteCommand, QStringLiteral("ssh") };
    }
    if (holds(&Word::quotedText, 0, command.size())) {
        const QString program = programName(command.first());
        return Finding { Place::quotedText, program.isEmpty() ? command.first().text : program };
    }
    return std::nullopt;
}

} // namespace

std::optional<NestedShellCheck::Finding> NestedShellCheck::find(const std::vector<ConnectionCommand::Part>& parts)
{
    for (const Command& command : commands(items(parts))) {
        if (const auto finding = findIn(command)) {
            return finding;
        }
    }
    return std::nullopt;
}
