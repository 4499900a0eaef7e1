#include "NestedShellCheck.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace {

using Part = ConnectionCommand::Part;
using Finding = NestedShellCheck::Finding;
using Place = NestedShellCheck::Place;

// One word of the template with its quotes taken off; whether a placeholder's value is part of it.
struct Word {
    QString text;
    bool hasValue = false;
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
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Item& item = text.at(i);
        if (item.isValue) {
            word.hasValue = true;
            inWord = true;
            continue;
        }
        const QChar c = item.c;
        if (quote == Quote::single) {
            if (c == QLatin1Char('\'')) {
                quote = Quote::none;
            } else {
                word.text += c;
            }
            continue;
        }
        if (quote == Quote::doubled) {
            if (c == QLatin1Char('"')) {
                quote = Quote::none;
            } else if (c == QLatin1Char('\\') && i + 1 < text.size() && !text.at(i + 1).isValue
                && QStringLiteral("$`\"\\\n").contains(text.at(i + 1).c)) {
                word.text += text.at(++i).c;
            } else {
                word.text += c;
            }
            continue;
        }
        if (c == QLatin1Char('\'')) {
            quote = Quote::single;
            inWord = true;
        } else if (c == QLatin1Char('"')) {
            quote = Quote::doubled;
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
        QStringLiteral("fish"), QStringLiteral("csh"), QStringLiteral("tcsh"), QStringLiteral("su") };
    return shells.contains(name);
}

// An option word of a shell that takes a script: "-c", or "-c" among other one-letter options.
bool isScriptOption(const QString& text)
{
    return text.size() > 1 && text.startsWith(QLatin1Char('-')) && !text.startsWith(QStringLiteral("--"))
        && text.contains(QLatin1Char('c'));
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
            while (
                script < end && command.at(script).text.startsWith(QLatin1Char('-')) && !command.at(script).hasValue) {
                if (scriptOption.isEmpty() && isScriptOption(command.at(script).text)) {
                    scriptOption = command.at(script).text;
                }
                ++script;
            }
            if (!scriptOption.isEmpty() && script < end && command.at(script).hasValue) {
                return Finding { Place::shellScript, name + QLatin1Char(' ') + scriptOption };
            }
        } else if (name == QLatin1String("ssh")) {
            // What follows the destination runs on the host.
            end = std::min(end, sshDestination(command, at) + 1);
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
