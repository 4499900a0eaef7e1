#include "VelloranCore/Files/SSHCommandLineParser.h"

#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "VelloranCore/Reading/JumpHost.h"
#include "VelloranCore/Reading/ServicePorts.h"

#include <algorithm>

namespace {

using Pairs = QList<OptionsContent::Pair>;

const QString unparsedPrefix = QStringLiteral("\nUnparsed option: ");

// Keywords the OpenSSH client knows beyond the keyword vocabulary: an entry keeps them as further
// options (the file reader keeps them the same way), where any other unknown key is dropped. Those ssh
// reads past (deprecated or unsupported) would do nothing, and sections are no options.
bool isKnownToSsh(const QString& key)
{
    const KeywordFacts* facts = KeywordFacts::of(key);
    return facts && facts->reading != KeywordFacts::Reading::ignored
        && facts->reading != KeywordFacts::Reading::section;
}

std::shared_ptr<CommandOptionParser> boolParser(const char* flag, QStringList keys, QStringList values)
{
    return std::make_shared<BoolOptionParser>(QString::fromLatin1(flag), std::move(keys), std::move(values));
}

std::shared_ptr<CommandOptionParser> stringParser(const char* flag, const char* keyword)
{
    return std::make_shared<StringOptionParser>(QString::fromLatin1(flag), QString::fromLatin1(keyword));
}

template <class O> std::shared_ptr<O> makeOption(const char* flag)
{
    return std::make_shared<O>(QString::fromLatin1(flag), std::nullopt, false, QString());
}

std::shared_ptr<CommandOptionParser> customParser(std::shared_ptr<Option> option, CustomOptionParser::ParseFunction fn)
{
    return std::make_shared<CustomOptionParser>(std::move(option), std::move(fn));
}

// One more configuration option for each value of a repeatable flag.
std::shared_ptr<CommandOptionParser> appendingParser(
    const char* flag, const QString& keyword, std::function<std::optional<QString>(const QString&)> convert)
{
    return customParser(makeOption<MultipleOption>(flag),
        [keyword, convert](const OptionOccurrence& occurrence, OptionsContent& content) {
            if (const auto converted = occurrence.value ? convert(*occurrence.value) : std::nullopt) {
                content.append(keyword, *converted);
            }
        });
}

bool isYes(const std::optional<QString>& value)
{
    return value
        && (value->compare(u"yes", Qt::CaseInsensitive) == 0 || value->compare(u"true", Qt::CaseInsensitive) == 0);
}

// ssh's log levels from the quietest; -v after the first raises the level one step, up to DEBUG3.
const QStringList logLevels { QStringLiteral("QUIET"), QStringLiteral("FATAL"), QStringLiteral("ERROR"),
    QStringLiteral("INFO"), QStringLiteral("VERBOSE"), QStringLiteral("DEBUG"), QStringLiteral("DEBUG2"),
    QStringLiteral("DEBUG3") };

qsizetype logLevelIndex(const QString& name)
{
    if (name.compare(u"DEBUG1", Qt::CaseInsensitive) == 0) {
        return logLevels.indexOf(QStringLiteral("DEBUG"));
    }
    for (qsizetype i = 0; i < logLevels.size(); ++i) {
        if (logLevels.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// A tun device as ssh reads it for -w: a number or "any", optionally followed by ":" and another.
bool isTunnelDevice(const QString& text)
{
    const QStringList parts = text.split(u':');
    return parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        return part == u"any" || (!part.isEmpty() && parseDecimalInteger(part) && !part.startsWith(u'-'));
    });
}

// Options of ssh that each configuration line adds to instead of setting once.
bool isRepeatable(const QString& key)
{
    const KeywordFacts* facts = KeywordFacts::of(key);
    return facts && facts->reading == KeywordFacts::Reading::addsUp;
}

// The value given with the `index`th occurrence of an option that keeps every value.
std::optional<QString> occurrenceValue(const Option& option, int index)
{
    if (const auto* multiple = dynamic_cast<const MultipleOption*>(&option)) {
        return multiple->_value.value(index);
    }
    return std::nullopt;
}

// -p: every value given, each a decimal number; whether it is a port is judged for the one ssh uses.
class PortOption : public MultipleOption {
public:
    using MultipleOption::MultipleOption;
    bool setValue(const QStringList& values) override
    {
        // A number (its range is checked where the port is taken) or a service name.
        return !values.isEmpty() && (parseDecimalInteger(values.first()) || ServicePorts::portOf(values.first()))
            && MultipleOption::setValue(values);
    }
};

// The key of a -o value ends at the first blank or "="; blanks, one "=" and blanks separate it from the
// value, as ssh reads a configuration line.
std::optional<OptionsContent::Pair> splitOptionValue(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != u' ' && text.at(end) != u'\t' && text.at(end) != u'=') {
        ++end;
    }
    qsizetype start = end;
    while (start < text.size() && (text.at(start) == u' ' || text.at(start) == u'\t')) {
        ++start;
    }
    if (start < text.size() && text.at(start) == u'=') {
        ++start;
    }
    while (start < text.size() && (text.at(start) == u' ' || text.at(start) == u'\t')) {
        ++start;
    }
    QString value = text.mid(start);
    while (value.endsWith(u' ') || value.endsWith(u'\t')) {
        value.chop(1);
    }
    // A value wrapped as a whole in double quotes is taken without them; inner quotes stay, as ssh
    // needs them (SetEnv FOO="a b").
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"') && value.count(u'"') == 2) {
        value = value.mid(1, value.size() - 2);
    }
    if (end == 0 || value.isEmpty()) {
        return std::nullopt;
    }
    return OptionsContent::Pair { text.left(end), value };
}

// The port ssh takes from a word: a number from 1 to 65535 or a service name.
std::optional<int> portNumber(const QString& text)
{
    const std::optional<int> port = ServicePorts::portOf(text);
    return port && *port > 0 ? port : std::nullopt;
}

struct Field {
    QString text;
    bool isPath = false;
};

// The fields of a forwarding argument as ssh splits them: at ":", a field in square brackets taken
// whole, a backslash escaping the next character; a field holding "/" is a socket path. Fields keep their
// text as written, so that joining them again gives what ssh reads the same way.
std::optional<QList<Field>> forwardingFields(const QString& forward)
{
    QList<Field> fields;
    qsizetype index = 0;
    const qsizetype size = forward.size();
    while (index < size && forward.at(index).isSpace()) {
        ++index;
    }
    while (index < size && fields.size() < 4) {
        const qsizetype start = index;
        Field field;
        if (forward.at(index) == u'[') {
            qsizetype close = index + 1;
            while (close < size && forward.at(close) != u']') {
                field.isPath = field.isPath || forward.at(close) == u'/';
                ++close;
            }
            if (close >= size || (close + 1 < size && forward.at(close + 1) != u':')) {
                return std::nullopt;
            }
            field.text = forward.mid(start, close + 1 - start);
            index = close + 1;
        } else {
            while (index < size && forward.at(index) != u':') {
                if (forward.at(index) == u'\\') {
                    ++index;
                } else if (forward.at(index) == u'/') {
                    field.isPath = true;
                }
                ++index;
            }
            field.text = forward.mid(start, std::min(index, size) - start);
        }
        if (field.text.isEmpty()) {
            return std::nullopt;
        }
        fields.append(field);
        if (index < size) {
            ++index; // the ":" after the field
            if (index == size) {
                return std::nullopt;
            }
        }
    }
    if (index < size) {
        return std::nullopt;
    }
    return fields;
}

// The flag as the comment records it: "-f", or "-F value".
QString flagWithValue(const Option& option, const std::optional<QString>& value)
{
    return value ? option.flagLabel() + u' ' + *value : option.flagLabel();
}

} // namespace

QStringList splitCommandLine(const QString& text)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    enum class Quote { none, single, double_ } quote = Quote::none;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quote == Quote::single) {
            if (c == u'\'') {
                quote = Quote::none;
            } else {
                current += c;
            }
        } else if (quote == Quote::double_) {
            if (c == u'"') {
                quote = Quote::none;
            } else if (c == u'\\' && i + 1 < text.size() && QStringView(u"\"\\$`").contains(text.at(i + 1))) {
                current += text.at(++i);
            } else {
                current += c;
            }
        } else if (c == u'\'' || c == u'"') {
            quote = c == u'\'' ? Quote::single : Quote::double_;
            inArgument = true;
        } else if (c == u'\\' && i + 1 < text.size()) {
            current += text.at(++i);
            inArgument = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.append(current);
    }
    return arguments;
}

std::optional<QString> forwardingValue(const QString& forward, bool remote)
{
    const auto fields = forwardingFields(forward);
    if (!fields) {
        return std::nullopt;
    }
    const QList<Field>& f = *fields;
    const auto join = [&](qsizetype from, qsizetype to) {
        QStringList texts;
        for (qsizetype i = from; i < to; ++i) {
            texts.append(f.at(i).text);
        }
        return texts.join(u':');
    };
    switch (f.size()) {
    case 1:
        // -R port: a SOCKS proxy on the remote side.
        return remote && !f.at(0).isPath ? std::optional(f.at(0).text) : std::nullopt;
    case 2:
        if (f.at(1).isPath) {
            return f.at(0).text + u' ' + f.at(1).text;
        }
        return remote && !f.at(0).isPath ? std::optional(join(0, 2)) : std::nullopt;
    case 3:
        if (f.at(0).isPath) {
            return f.at(0).text + u' ' + join(1, 3);
        }
        if (f.at(2).isPath) {
            return join(0, 2) + u' ' + f.at(2).text;
        }
        return f.at(0).text + u' ' + join(1, 3);
    case 4:
        return join(0, 2) + u' ' + join(2, 4);
    default:
        return std::nullopt;
    }
}

SSHCommandLineParser::SSHCommandLineParser(const QString& text)
{
    buildTable();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        throw AppError::noInputCommandForParse();
    }
    // A line break would put a second line into the configuration file.
    if (Utils::hasLineBreakOrNul(trimmed)) {
        throw AppError::commandLineParseError(
            QStringLiteral("The command line cannot contain line breaks or NUL characters."));
    }
    const bool startsWithSsh
        = trimmed.startsWith(QStringLiteral("ssh ")) || trimmed.startsWith(QStringLiteral("ssh\t"));
    cmd = startsWithSsh ? trimmed : QStringLiteral("ssh ") + trimmed;
    arguments = splitCommandLine(cmd);
    parse();
}

void SSHCommandLineParser::buildTable()
{
    const auto forwarding
        = [](bool remote) { return [remote](const QString& value) { return forwardingValue(value, remote); }; };
    const auto quoted = [](const QString& value) { return std::optional(quotedIfNeeded(value)); };
    const auto sessionNone = [](OptionsContent& content) {
        content.set(QStringLiteral("SessionType"), QStringLiteral("none"));
        content.set(QStringLiteral("RequestTTY"), QStringLiteral("no"));
    };
    m_extraOptions = makeOption<MultipleOption>("o");
    m_stdioForward = makeOption<MultipleOption>("W");
    // Each flag does to the options what ssh does: most set them whatever came before, so the last
    // wins and an -o option cannot override them; -i, -L, -R and -D add one more; -t, -M and -v step
    // from the value before them.
    parsers = {
        boolParser("2", { "Protocol" }, { "2" }),
        boolParser("1", { "Protocol" }, { "1" }),
        boolParser("6", { "AddressFamily" }, { "inet6" }),
        boolParser("4", { "AddressFamily" }, { "inet" }),
        boolParser("A", { "ForwardAgent" }, { "yes" }),
        boolParser("a", { "ForwardAgent" }, { "no" }),
        stringParser("b", "BindAddress"),
        stringParser("B", "BindInterface"),
        boolParser("C", { "Compression" }, { "yes" }),
        stringParser("c", "Ciphers"),
        appendingParser("D", QStringLiteral("DynamicForward"), quoted),
        stringParser("e", "EscapeChar"),
        boolParser("f", { "ForkAfterAuthentication", "StdinNull" }, { "yes", "yes" }),
        boolParser("g", { "GatewayPorts" }, { "yes" }),
        stringParser("I", "PKCS11Provider"),
        appendingParser("i", QStringLiteral("IdentityFile"), quoted),
        // ssh takes one jump list and refuses -J after a ProxyJump or ProxyCommand.
        customParser(makeOption<MultipleOption>("J"),
            [](const OptionOccurrence& occurrence, OptionsContent& content) {
                if (occurrence.value && !content.value(QStringLiteral("ProxyJump"))
                    && !content.value(QStringLiteral("ProxyCommand"))) {
                    content.set(QStringLiteral("ProxyJump"), quotedIfNeeded(*occurrence.value));
                }
            }),
        std::make_shared<GSSAPIAuthenticationParser>(),
        appendingParser("L", QStringLiteral("LocalForward"), forwarding(false)),
        // -M asks for a master connection, a second -M (or one after ControlMaster yes) asks to confirm.
        customParser(makeOption<CounterOption>("M"),
            [](const OptionOccurrence&, OptionsContent& content) {
                content.set(QStringLiteral("ControlMaster"),
                    isYes(content.value(QStringLiteral("ControlMaster"))) ? QStringLiteral("ask")
                                                                          : QStringLiteral("yes"));
            }),
        stringParser("m", "MACs"),
        boolParser("n", { "StdinNull" }, { "yes" }),
        // -W forwards standard input and output instead of opening a session; its target has no
        // configuration form and is recorded in the comment.
        customParser(
            m_stdioForward, [sessionNone](const OptionOccurrence&, OptionsContent& content) { sessionNone(content); }),
        customParser(makeOption<BoolOption>("N"),
            [sessionNone](const OptionOccurrence&, OptionsContent& content) { sessionNone(content); }),
        boolParser("q", { "LogLevel" }, { "QUIET" }),
        appendingParser("R", QStringLiteral("RemoteForward"), forwarding(true)),
        // -s runs the remote command as a subsystem; ssh refuses it after -N, -W or another SessionType.
        customParser(makeOption<BoolOption>("s"),
            [](const OptionOccurrence&, OptionsContent& content) {
                const auto current = content.value(QStringLiteral("SessionType"));
                if (!current || current->compare(u"subsystem", Qt::CaseInsensitive) == 0) {
                    content.set(QStringLiteral("SessionType"), QStringLiteral("subsystem"));
                }
            }),
        stringParser("S", "ControlPath"),
        boolParser("T", { "RequestTTY" }, { "no" }),
        // -t asks for a terminal; after a request for one (-t, RequestTTY yes) it forces one.
        customParser(makeOption<CounterOption>("t"),
            [](const OptionOccurrence&, OptionsContent& content) {
                content.set(QStringLiteral("RequestTTY"),
                    isYes(content.value(QStringLiteral("RequestTTY"))) ? QStringLiteral("force")
                                                                       : QStringLiteral("yes"));
            }),
        // The first -v sets DEBUG whatever was set before; each further one raises the level one step.
        customParser(makeOption<CounterOption>("v"),
            [](const OptionOccurrence& occurrence, OptionsContent& content) {
                const qsizetype current = logLevelIndex(content.value(QStringLiteral("LogLevel")).value_or(QString()));
                if (occurrence.index == 0 || current < 0) {
                    content.set(QStringLiteral("LogLevel"), QStringLiteral("DEBUG"));
                } else if (current + 1 < logLevels.size()) {
                    content.set(QStringLiteral("LogLevel"), logLevels.at(current + 1));
                }
            }),
        // -w opens a tunnel in the default mode unless a mode was set, and names the devices.
        customParser(makeOption<MultipleOption>("w"),
            [](const OptionOccurrence& occurrence, OptionsContent& content) {
                if (occurrence.value && isTunnelDevice(*occurrence.value)) {
                    content.setIfUnset(QStringLiteral("Tunnel"), QStringLiteral("yes"));
                    content.set(QStringLiteral("TunnelDevice"), *occurrence.value);
                }
            }),
        boolParser("Y", { "ForwardX11", "ForwardX11Trusted" }, { "yes", "yes" }),
        boolParser("X", { "ForwardX11" }, { "yes" }),
        boolParser("x", { "ForwardX11" }, { "no" }),
    };
    m_login = makeOption<MultipleOption>("l");
    m_port = makeOption<PortOption>("p");
    // The other flags of ssh: known, so that a value of theirs is never taken for the destination.
    for (const char* flag : { "G", "V", "y" }) {
        m_unmapped.append(makeOption<BoolOption>(flag));
    }
    for (const char* flag : { "E", "F", "O", "P", "Q" }) {
        m_unmapped.append(makeOption<MultipleOption>(flag));
    }
}

void SSHCommandLineParser::parse()
{
    QList<std::shared_ptr<Option>> options;
    for (const auto& parser : parsers) {
        options.append(parser->options());
    }
    options.append(m_extraOptions);
    options.append(m_login);
    options.append(m_port);
    options.append(m_unmapped);

    // ssh reads flags up to the destination, then the flags that directly follow it; the first other
    // argument after the destination starts the remote command.
    const auto run = [&](CommandLine& engine) {
        engine.addOptions(options);
        try {
            engine.parse(false, true);
        } catch (const CommandLine::ParseError& error) {
            throw AppError::commandLineParseError(error.text());
        }
    };
    // The unmatched flags before the stop, and the arguments from the stop on.
    const auto split = [](const CommandLine& engine) {
        QStringList rest = engine.stoppedAt >= 0 ? engine._arguments.mid(engine.stoppedAt) : QStringList();
        const qsizetype restCount
            = std::count_if(rest.cbegin(), rest.cend(), [](const QString& a) { return !a.isEmpty(); });
        return std::pair(engine.unparsedArguments.mid(0, engine.unparsedArguments.size() - restCount), rest);
    };

    host.reset();
    port.reset();
    hostName.reset();
    m_content = OptionsContent();
    comment = QStringLiteral("Parsed from command line:\n") + cmd;

    CommandLine first(arguments);
    run(first);
    auto [unknownFlags, rest] = split(first);
    for (const QString& flag : unknownFlags) {
        comment += unparsedPrefix + flag;
    }
    const qsizetype restStart = first.stoppedAt;
    bool terminated = !rest.isEmpty() && rest.first() == u"--";
    qsizetype destinationIndex = -1;
    for (qsizetype i = terminated ? 1 : 0; i < rest.size(); ++i) {
        if (!rest.at(i).isEmpty()) {
            destinationIndex = restStart + i;
            break;
        }
    }

    QStringList commandWords;
    std::optional<int> uriPort;
    std::optional<QString> destinationUser;
    if (destinationIndex >= 0) {
        const QString destination = arguments.at(destinationIndex);
        bool valid = true;
        if (const JumpHost::Uri uri = JumpHost::uri(destination); uri.isUri) {
            valid = uri.parts.has_value();
            if (valid) {
                host = Host { uri.parts->host, std::nullopt };
                if (!uri.parts->user.isEmpty()) {
                    destinationUser = uri.parts->user;
                }
                uriPort = uri.parts->port;
            }
        } else {
            // The user name ends at the last "@": it may hold an "@" itself.
            const qsizetype at = destination.lastIndexOf(u'@');
            valid = at != 0 && at + 1 < destination.size();
            if (valid) {
                host = Host { destination.mid(at + 1), std::nullopt };
                if (at > 0) {
                    destinationUser = destination.left(at);
                }
            }
        }
        if (!valid) {
            comment += unparsedPrefix + destination;
        }

        const QStringList after = arguments.mid(destinationIndex + 1);
        if (terminated || after.isEmpty()) {
            commandWords = after;
        } else {
            CommandLine second(QStringList { arguments.first() } + after);
            second.positionBase = qint64(destinationIndex) * 4096;
            run(second);
            auto [moreFlags, command] = split(second);
            for (const QString& flag : moreFlags) {
                comment += unparsedPrefix + flag;
            }
            if (!command.isEmpty() && command.first() == u"--") {
                command.removeFirst();
            }
            commandWords = command;
        }
    }
    for (const QString& word : commandWords) {
        if (!word.isEmpty()) {
            comment += unparsedPrefix + word;
        }
    }

    QList<std::pair<qint64, QString>> recorded;
    for (const auto& option : m_unmapped + QList<std::shared_ptr<Option>> { m_stdioForward }) {
        for (int i = 0; i < option->positions().size(); ++i) {
            recorded.append({ option->positions().at(i), flagWithValue(*option, occurrenceValue(*option, i)) });
        }
    }
    std::sort(recorded.begin(), recorded.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& flag : recorded) {
        comment += unparsedPrefix + flag.second;
    }

    // ssh applies flags, -o options and the destination in command-line order. A single-valued option
    // keeps the first value that -o, -l, -p or the destination gives it; most flags set their option
    // whatever came before (`CommandOptionParser`).
    QList<std::pair<qint64, std::function<void()>>> events;
    for (const auto& parser : parsers) {
        for (const auto& option : parser->options()) {
            for (int i = 0; i < option->positions().size(); ++i) {
                events.append(
                    { option->positions().at(i), [this, parser, option, i] {
                         parser->apply(OptionOccurrence { *option, occurrenceValue(*option, i), i }, m_content);
                     } });
            }
        }
    }
    for (int i = 0; i < m_extraOptions->positions().size(); ++i) {
        events.append(
            { m_extraOptions->positions().at(i), [this, i] { applyExtraOption(m_extraOptions->_value.at(i)); } });
    }
    for (int i = 0; i < m_login->positions().size(); ++i) {
        events.append({ m_login->positions().at(i),
            [this, i] { m_content.setIfUnset(QStringLiteral("User"), quotedIfNeeded(m_login->_value.at(i))); } });
    }
    for (int i = 0; i < m_port->positions().size(); ++i) {
        events.append({ m_port->positions().at(i), [this, i] {
                           if (m_content.value(QStringLiteral("Port"))) {
                               return;
                           }
                           const QString& value = m_port->_value.at(i);
                           const auto number = portNumber(value);
                           if (!number) {
                               throw AppError::commandLineParseError(
                                   CommandLine::ParseError::invalidValueForOption(m_port, { value }).text());
                           }
                           m_content.set(QStringLiteral("Port"), QString::number(*number));
                       } });
    }
    if (host) {
        events.append({ qint64(destinationIndex) * 4096, [this, destinationUser, uriPort] {
                           if (destinationUser) {
                               m_content.setIfUnset(QStringLiteral("User"), quotedIfNeeded(*destinationUser));
                           }
                           if (uriPort) {
                               m_content.setIfUnset(QStringLiteral("Port"), QString::number(*uriPort));
                           }
                       } });
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& event : events) {
        event.second();
    }
    // After reading the command line, ssh clears the forwardings of a -W connection and ends it when a
    // forwarding fails, unless an option said otherwise.
    if (m_stdioForward->wasSet()) {
        m_content.setIfUnset(QStringLiteral("ClearAllForwardings"), QStringLiteral("yes"));
        m_content.setIfUnset(QStringLiteral("ExitOnForwardFailure"), QStringLiteral("yes"));
    }

    admitValues(commandWords);

    // User, Port and HostName are fields of the entry, not options; without a destination they go.
    const auto user = m_content.take(QStringLiteral("User"));
    if (host) {
        host->user = user;
    }
    if (const auto portText = m_content.take(QStringLiteral("Port"))) {
        port = portNumber(*portText);
    }
    hostName = m_content.take(QStringLiteral("HostName"));
}

void SSHCommandLineParser::applyExtraOption(const QString& value)
{
    auto pair = splitOptionValue(value);
    const QString key = pair ? pair->key.toLower() : QString();
    if (pair && key == u"port" && !portNumber(pair->value)) {
        throw AppError::commandLineParseError(
            QStringLiteral("-o %1: %2").arg(value, *ConfigValueCheck::portProblem(pair->value)));
    }
    if (pair && key != u"port") {
        // An -o value is a configuration line to ssh: it passes the check as typed config text.
        if (const auto refused = ConfigValueCheck::keyProblem(pair->key)) {
            throw AppError::commandLineParseError(QStringLiteral("-o %1: %2").arg(value, *refused));
        }
        const ConfigValueCheck::Result admitted = ConfigValueCheck::option(pair->key, pair->value);
        if (!admitted.admitted()) {
            throw AppError::commandLineParseError(QStringLiteral("-o %1: %2").arg(value, admitted.reason));
        }
        pair->value = *admitted.text;
    }
    if (!pair) {
        comment += unparsedPrefix + QStringLiteral("-o ") + value;
    } else if (isRepeatable(key)) {
        m_content.append(pair->key, pair->value);
    } else if (const KeywordFacts* facts = KeywordFacts::of(key);
               facts && facts->reading == KeywordFacts::Reading::lastValue) {
        m_content.set(pair->key, pair->value);
    } else if (const KeywordFacts* facts = KeywordFacts::of(key); facts && !facts->slot.isEmpty()) {
        // Keywords that fill one setting: the first set is used.
        const QStringList sharing = KeywordFacts::sharingSlot(facts->slot);
        if (std::none_of(
                sharing.begin(), sharing.end(), [&](const QString& other) { return m_content.value(other); })) {
            m_content.set(pair->key, pair->value);
        }
    } else if (key == u"port") {
        m_content.setIfUnset(pair->key, QString::number(*portNumber(pair->value)));
    } else {
        m_content.setIfUnset(pair->key, pair->value);
    }
}

void SSHCommandLineParser::admitValues(const QStringList& commandWords)
{
    // ssh refuses to go to the background without a command: an entry made from `ssh -f host cmd`
    // keeps the command as its RemoteCommand (ssh joins the words with blanks and expands "%" in it);
    // without a command -f is left out.
    const auto fork = m_content.value(QStringLiteral("ForkAfterAuthentication"));
    const auto session = m_content.value(QStringLiteral("SessionType"));
    const bool forks
        = fork && (fork->compare(u"yes", Qt::CaseInsensitive) == 0 || fork->compare(u"true", Qt::CaseInsensitive) == 0);
    if (forks && !m_content.value(QStringLiteral("RemoteCommand"))
        && !(session && session->compare(u"none", Qt::CaseInsensitive) == 0)) {
        const QString command = commandWords.join(u' ').replace(u'%', QStringLiteral("%%"));
        const ConfigValueCheck::Result admitted = ConfigValueCheck::option(QStringLiteral("RemoteCommand"), command);
        if (admitted.admitted()) {
            m_content.set(QStringLiteral("RemoteCommand"), *admitted.text);
        } else {
            m_content.take(QStringLiteral("ForkAfterAuthentication"));
            comment += unparsedPrefix + QStringLiteral("-f (ssh goes to the background only with a command)");
        }
    }
    // Every value is configuration text by now: flags' words are quoted as they are taken.
    for (OptionsContent::Pair& pair : m_content.options) {
        if (pair.key.compare(u"port", Qt::CaseInsensitive) == 0) {
            continue;
        }
        const ConfigValueCheck::Result admitted = ConfigValueCheck::option(pair.key, pair.value);
        if (!admitted.admitted()) {
            throw AppError::commandLineParseError(
                QStringLiteral("%1 %2: %3").arg(pair.key, pair.value, admitted.reason));
        }
        pair.value = *admitted.text;
    }
    if (host) {
        // The destination becomes the Host line: one pattern.
        std::optional<QString> problem = ConfigValueCheck::aliasProblem(host->hostName);
        if (!problem && (host->hostName.contains(u' ') || host->hostName.contains(u'\t'))) {
            problem = QStringLiteral("a host name has no blanks");
        }
        if (problem) {
            throw AppError::commandLineParseError(QStringLiteral("%1: %2").arg(host->hostName, *problem));
        }
    }
}

QList<OptionsContent::Pair> SSHCommandLineParser::entryOptions() const
{
    const auto& groups = KeywordGroup::entryGroups();
    QList<OptionsContent::Pair> options;
    for (const OptionsContent::Pair& pair : m_content.options) {
        // A key ssh may not know (Protocol, a mistyped -o key) would make ssh refuse the whole file.
        const Keyword keyword = Keyword::forKey(pair.key);
        const bool kept = !(keyword == Keyword::Unknown) || isKnownToSsh(pair.key);
        if (kept && std::find(groups.begin(), groups.end(), keyword.group()) != groups.end()) {
            options.append(pair);
        }
    }
    return options;
}

QString SSHCommandLineParser::description() const
{
    QString text = QStringLiteral("# ") + QString(comment).replace(u'\n', QStringLiteral("\n# ")) + u'\n';
    OptionsContent fields;
    if (host) {
        text += QStringLiteral("Host ") + host->hostName + u'\n';
        fields.append(QStringLiteral("HostName"), hostName.value_or(host->hostName));
        if (host->user) {
            fields.append(QStringLiteral("User"), *host->user);
        }
    } else {
        text += QStringLiteral("Host Cannot be parsed");
    }
    if (port) {
        fields.append(QStringLiteral("Port"), QString::number(*port));
    }
    fields.options += m_content.options;
    return text + fields.description();
}
