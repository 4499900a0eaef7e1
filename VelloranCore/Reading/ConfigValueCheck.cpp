#include "VelloranCore/Reading/ConfigValueCheck.h"

#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/JumpHost.h"
#include "VelloranCore/Reading/LineContext.h"
#include "VelloranCore/Reading/ServicePorts.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtNumeric>

#include <climits>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("ConfigValueCheck", text);
}

using Content = KeywordFacts::Form;
using Rule = KeywordFacts::Value;

// The rule of a keyword ssh knows: text for those whose words ssh takes as they are.
const Rule& ruleOf(const KeywordFacts& facts)
{
    return facts.value;
}

bool isDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A decimal number as ssh's number parsing takes it: an optional sign and digits (leading zeros are
// decimal); none when it is not one or does not fit.
std::optional<qint64> decimal(QStringView text)
{
    const QStringView digits = text.startsWith(u'+') || text.startsWith(u'-') ? text.mid(1) : text;
    if (!isDigits(digits) || digits.size() > 18) {
        return std::nullopt;
    }
    const qint64 value = digits.toLongLong();
    return text.startsWith(u'-') ? -value : value;
}

// ssh's time format (seconds, or groups of digits with s, m, h, d or w); false when ssh refuses it.
bool isTime(QStringView text)
{
    if (text.isEmpty()) {
        return false;
    }
    qint64 total = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // Each group is read as a signed number; a negative one is refused.
        const bool negative = text[i] == u'-';
        if (text[i] == u'+' || negative) {
            ++i;
        }
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
        }
        if (i == start || i - start > 18) {
            return false;
        }
        qint64 seconds = text.mid(start, i - start).toLongLong();
        if (negative && seconds != 0) {
            return false;
        }
        qint64 multiplier = 1;
        if (i < text.size()) {
            switch (text[i].toLower().unicode()) {
            case u's':
                break;
            case u'm':
                multiplier = 60;
                break;
            case u'h':
                multiplier = 3600;
                break;
            case u'd':
                multiplier = 86400;
                break;
            case u'w':
                multiplier = 604800;
                break;
            default:
                return false;
            }
            ++i;
        }
        if (seconds > INT_MAX / multiplier) {
            return false;
        }
        seconds *= multiplier;
        if (total > INT_MAX - seconds) {
            return false;
        }
        total += seconds;
    }
    return true;
}

// The port ssh connects to from a word: a number from 1 to 65535 or a service name.
std::optional<int> portOf(const QString& word)
{
    const std::optional<int> port = ServicePorts::portOf(word);
    return port && *port > 0 ? port : std::nullopt;
}

bool isChoice(const QString& word, const QStringList& choices)
{
    return choices.contains(word, Qt::CaseInsensitive);
}

bool hasWildcard(QStringView name)
{
    return name.contains(u'*') || name.contains(u'?');
}

std::optional<QString> algorithmsProblem(const QString& word, const Rule& rule)
{
    QStringView list(word);
    const bool removing = list.startsWith(u'-');
    if (list.startsWith(u'+') || list.startsWith(u'-') || list.startsWith(u'^')) {
        list = list.mid(1);
    }
    const QStringList known = Keyword::forKey(rule.vocabulary).type().values();
    // ssh skips empty names between commas; a list needs one name at least.
    const QList<QStringView> names = list.split(u',', Qt::SkipEmptyParts);
    if (names.isEmpty()) {
        return translated("Write at least one algorithm name; names are separated by commas, as in %1.")
            .arg(known.value(0));
    }
    for (const QStringView name : names) {
        // ssh checks the names of a list that sets or adds, not of one that removes.
        if (removing || (rule.form == Content::keyAlgorithms && hasWildcard(name))) {
            continue;
        }
        if (!known.contains(name.toString())) {
            return translated("ssh does not know the algorithm \"%1\" (names are case-sensitive). Write names ssh "
                              "knows, separated by commas, as in %2.")
                .arg(name, known.value(0));
        }
    }
    return std::nullopt;
}

bool isIpQoS(const QString& word, const QStringList& names)
{
    if (isChoice(word, names)) {
        return true;
    }
    bool ok = false;
    const int value = word.toInt(&ok, 0);
    return ok && value >= 0 && value <= 255 && !word.startsWith(u'-');
}

QString writtenForm(const QString& key);
QString writtenForm(Content form);

// A port where ssh gives 0 a meaning of its own: a number from 0 to 65535 or a service name; -1 when
// ssh reads none.
int portOrZero(QStringView word)
{
    return ServicePorts::portOf(word).value_or(-1);
}

// The text with the environment variables that are set put in, as ssh expands a forwarding before it
// splits it; a variable that is not set stays (the expansion check refuses it).
QString withVariables(const QString& text)
{
    QString result = text;
    for (qsizetype start = result.indexOf(QStringLiteral("${")); start >= 0;
         start = result.indexOf(QStringLiteral("${"), start)) {
        const qsizetype end = result.indexOf(u'}', start + 2);
        const QByteArray name = end < 0 ? QByteArray() : result.mid(start + 2, end - start - 2).toLocal8Bit();
        if (name.isEmpty() || !qEnvironmentVariableIsSet(name.constData())) {
            start += 2;
            continue;
        }
        const QString value = qEnvironmentVariable(name.constData());
        result.replace(start, end - start + 1, value);
        start += value.size();
    }
    return result;
}

// The fields of a forwarding as ssh splits it: at colons, a backslash keeping the next character, a
// field in square brackets taken whole; a field holding "/" is a socket path. None when ssh cannot
// split it.
struct ForwardField {
    QString text;
    bool path = false;
};
std::optional<QList<ForwardField>> forwardFields(QStringView spec)
{
    qsizetype i = 0;
    while (i < spec.size() && spec[i].isSpace()) {
        ++i;
    }
    QList<ForwardField> fields;
    while (fields.size() < 4 && i < spec.size()) {
        ForwardField field;
        if (spec[i] == u'[') {
            const qsizetype close = spec.indexOf(u']', i + 1);
            if (close < 0 || (close + 1 < spec.size() && spec[close + 1] != u':')) {
                return std::nullopt;
            }
            field.text = spec.mid(i + 1, close - i - 1).toString();
            field.path = field.text.contains(u'/');
            i = std::min(close + 2, spec.size());
            fields.append(field);
            continue;
        }
        for (; i < spec.size(); ++i) {
            if (spec[i] == u'\\') {
                if (++i == spec.size()) {
                    return std::nullopt;
                }
                field.text += spec[i];
                continue;
            }
            if (spec[i] == u':') {
                ++i;
                break;
            }
            field.path = field.path || spec[i] == u'/';
            field.text += spec[i];
        }
        fields.append(field);
    }
    if (i < spec.size()) {
        return std::nullopt;
    }
    return fields;
}

// The ends of a forwarding as its fields give them: where it listens and where it connects, each a
// host and port or a socket path.
struct ForwardEnds {
    // A socket path stands where a port would; its port is none of 0 to 65535.
    static constexpr int socket = -2;
    QString listenHost;
    QString connectHost;
    QString listenPath;
    QString connectPath;
    int listenPort = 0;
    int connectPort = 0;
};

// The ends of a forwarding of one to four fields, as ssh reads them by their number and by which of
// them are socket paths.
ForwardEnds forwardEnds(const QList<ForwardField>& f)
{
    ForwardEnds ends;
    switch (f.size()) {
    case 1:
        if (f[0].path) {
            ends.listenPath = f[0].text;
            ends.listenPort = ForwardEnds::socket;
        } else {
            ends.listenPort = portOrZero(f[0].text);
        }
        break;
    case 2:
        if (f[0].path && f[1].path) {
            ends.listenPath = f[0].text;
            ends.listenPort = ForwardEnds::socket;
            ends.connectPath = f[1].text;
        } else if (f[1].path) {
            ends.listenPort = portOrZero(f[0].text);
            ends.connectPath = f[1].text;
        } else {
            ends.listenHost = f[0].text;
            ends.listenPort = portOrZero(f[1].text);
        }
        break;
    case 3:
        if (f[0].path) {
            ends.listenPath = f[0].text;
            ends.listenPort = ForwardEnds::socket;
            ends.connectHost = f[1].text;
            ends.connectPort = portOrZero(f[2].text);
        } else if (f[2].path) {
            ends.listenHost = f[0].text;
            ends.listenPort = portOrZero(f[1].text);
            ends.connectPath = f[2].text;
        } else {
            ends.listenPort = portOrZero(f[0].text);
            ends.connectHost = f[1].text;
            ends.connectPort = portOrZero(f[2].text);
        }
        break;
    default:
        ends.listenHost = f[0].text;
        ends.listenPort = portOrZero(f[1].text);
        ends.connectHost = f[2].text;
        ends.connectPort = portOrZero(f[3].text);
        break;
    }
    return ends;
}

// Whether ssh takes the forwarding: `dynamic` for a SOCKS proxy (DynamicForward, a RemoteForward of
// one word), `remote` where a listening port of 0 lets the server pick one.
bool forwardingHolds(const QString& spec, bool dynamic, bool remote)
{
    const std::optional<QList<ForwardField>> fields = forwardFields(withVariables(spec));
    if (!fields || fields->isEmpty()) {
        return false;
    }
    const ForwardEnds ends = forwardEnds(*fields);
    const bool listensOnPath = !ends.listenPath.isEmpty();
    const bool connectsToPath = !ends.connectPath.isEmpty();
    if (dynamic
            ? fields->size() > 2
            : (fields->size() < 3 && !connectsToPath && !listensOnPath) || (ends.connectPort <= 0 && !connectsToPath)) {
        return false;
    }
    if ((ends.listenPort < 0 && !listensOnPath) || (!remote && ends.listenPort == 0)) {
        return false;
    }
    // The longest host name and socket path ssh keeps (NI_MAXHOST, the size of a socket address's path).
    constexpr qsizetype maxHost = 1025;
    constexpr qsizetype maxPath = 108;
    return ends.listenHost.toUtf8().size() < maxHost && ends.connectHost.toUtf8().size() < maxHost
        && ends.listenPath.toUtf8().size() < maxPath && ends.connectPath.toUtf8().size() < maxPath;
}

bool isDomain(const QString& name)
{
    return JumpHost::isDomainName(name);
}

// The amount of data ssh reads from a RekeyLimit word: digits with an optional fraction and an optional
// B, K, M, G, T, P or E (a fraction of bytes dropped); none when ssh cannot read it or it does not fit.
std::optional<qint64> scaledAmount(QStringView word)
{
    static const QRegularExpression form(QStringLiteral("^\\s*([+-]?)([0-9]*)(?:\\.([0-9]*))?([BKMGTPEbkmgtpe]?)$"));
    const QRegularExpressionMatch match = form.match(word);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString unit = match.captured(4).toUpper();
    const qint64 scale = qint64(1) << (10 * (unit.isEmpty() ? 0 : QStringLiteral("BKMGTPE").indexOf(unit)));
    qint64 amount = 0;
    for (const QChar digit : match.captured(2)) {
        if (qMulOverflow(amount, qint64(10), &amount) || qAddOverflow(amount, qint64(digit.digitValue()), &amount)) {
            return std::nullopt;
        }
    }
    if (qMulOverflow(amount, scale, &amount)) {
        return std::nullopt;
    }
    if (scale > 1 && !match.captured(3).isEmpty()) {
        // As ssh does: the fraction's last digits go until its scaled value fits.
        QString digits = match.captured(3).left(18);
        qint64 fraction = digits.toLongLong();
        while (fraction >= LLONG_MAX / scale) {
            fraction /= 10;
            digits.chop(1);
        }
        fraction *= scale;
        for (qsizetype i = 0; i < digits.size(); ++i) {
            fraction /= 10;
        }
        if (qAddOverflow(amount, fraction, &amount)) {
            return std::nullopt;
        }
    }
    return match.captured(1) == u"-" ? -amount : amount;
}

// A tun device as ssh reads it: a number from 0 to 2147483645 or any.
bool isTunnelDevice(QStringView word)
{
    while (!word.isEmpty() && word.front().isSpace()) {
        word = word.mid(1);
    }
    const std::optional<qint64> number = decimal(word);
    return word.compare(u"any", Qt::CaseInsensitive) == 0 || (number && *number >= 0 && *number <= 0x7ffffffd);
}

// Why ssh would refuse the one word `first` for a keyword whose value is a word of a simple form (a
// choice, a number, a port, a time, an escape character); none when it takes it.
std::optional<QString> wordProblem(const QString& first, const Rule& rule)
{
    switch (rule.form) {
    case Content::choice:
        if (!isChoice(first, rule.choices)) {
            return translated("ssh takes one of: %1.").arg(rule.choices.join(QStringLiteral(", ")));
        }
        return std::nullopt;
    case Content::integer: {
        const std::optional<qint64> number = decimal(first);
        if (!number || *number < rule.min || *number > rule.max) {
            return translated("ssh takes a whole number from %1 to %2, written in digits, as in %3.")
                .arg(QString::number(rule.min), QString::number(rule.max),
                    QString::number(std::max<qint64>(rule.min, 3)));
        }
        return std::nullopt;
    }
    case Content::port:
        if (!portOf(first)) {
            return translated("ssh takes a port: a whole number from 1 to 65535, or a service name such as ssh.");
        }
        return std::nullopt;
    case Content::timeOrNone:
        if (!isTime(first) && first != u"none") {
            return translated("ssh takes a time: seconds, or numbers with s, m, h, d or w as in 1m30s, or none.");
        }
        return std::nullopt;
    case Content::escapeChar:
        // ssh takes one byte: a character outside ASCII is several bytes in the file.
        if (first == u"none" || (first.size() == 1 && first[0].unicode() < 128)
            || (first.size() == 2 && first[0] == u'^' && first[1].unicode() >= 64 && first[1].unicode() < 128)) {
            return std::nullopt;
        }
        return translated("ssh takes one ASCII character (as in ~), ^ and a letter for a control character (as in "
                          "^A), or none.");
    case Content::controlPersist:
        if (isChoice(first, rule.choices) || isTime(first)) {
            return std::nullopt;
        }
        return translated("ssh takes yes, no or a time such as 10m.");
    default:
        return std::nullopt;
    }
}

// Why ssh would refuse the octal mask `first`; none when it takes it.
std::optional<QString> octalMaskProblem(const QString& first)
{
    // ssh reads digits up to the first one that is not octal and ignores the rest: taken only
    // when every digit is octal, so that it reads what was typed.
    const QStringView digits = QStringView(first).startsWith(u'+') ? QStringView(first).mid(1) : first;
    const bool octal = !digits.isEmpty() && digits.size() <= 12
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'7'; });
    if (!octal || digits.toLongLong(nullptr, 8) > 0777) {
        return translated("ssh takes an octal mask from 0 to 0777, written in the digits 0 to 7, as in 0177.");
    }
    return std::nullopt;
}

// Why ssh would refuse the words of AddKeysToAgent: a choice or a time, or confirm and a time.
std::optional<QString> addKeysToAgentProblem(const QStringList& values, const Rule& rule)
{
    const QString& first = values.first();
    const bool confirm = first.compare(u"confirm", Qt::CaseInsensitive) == 0;
    if (values.size() == 2 ? confirm && isTime(values[1]) : isChoice(first, rule.choices) || isTime(first)) {
        return std::nullopt;
    }
    return translated("ssh takes yes, no, ask, confirm, a time, or confirm and a time.");
}

// Why ssh would refuse one of the words of a keyword whose words are each of one form (variables, QoS
// classes, domains, files), or none among others; none when it takes them all.
std::optional<QString> eachWordProblem(const QStringList& values, const Rule& rule)
{
    switch (rule.form) {
    case Content::setEnv:
        for (const QString& value : values) {
            if (!value.contains(u'=') || value.startsWith(u'=')) {
                return translated("Each variable is NAME=VALUE; put a value with blanks in quotes, as in "
                                  "NAME=\"two words\".");
            }
        }
        return std::nullopt;
    case Content::sendEnv:
        for (const QString& value : values) {
            if (value.isEmpty() || value.contains(u'=')) {
                return translated("Each variable is a name or pattern, without \"=\", as in LANG LC_*.");
            }
        }
        return std::nullopt;
    case Content::ipQoS:
        for (const QString& value : values) {
            if (!isIpQoS(value, rule.choices)) {
                return translated("ssh takes one or two of af11…af43, cs0…cs7, ef, le, lowdelay, throughput, "
                                  "reliability, none or a number up to 255.");
            }
        }
        return std::nullopt;
    case Content::domains:
        for (const QString& value : values) {
            if (value.compare(u"none", Qt::CaseInsensitive) == 0 && values.size() > 1) {
                return translated("none stands alone: write none by itself, or the domains without it.");
            }
            if (!isDomain(value)) {
                return translated("\"%1\" is not a domain name ssh takes: letters, digits, \"-\", \"_\" and single "
                                  "dots, starting with a letter or digit.")
                    .arg(value);
            }
        }
        return std::nullopt;
    case Content::knownHostsFiles:
        if (values.size() > 1 && std::any_of(values.begin(), values.end(), [](const QString& value) {
                return value.compare(u"none", Qt::CaseInsensitive) == 0;
            })) {
            return translated("none stands alone: write none by itself, or the files without it.");
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Why ssh would refuse the rules of CanonicalizePermittedCNAMEs: source:target each, or none alone.
std::optional<QString> cnameRulesProblem(const QStringList& values)
{
    if (values.size() == 1 && values.first().compare(u"none", Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    for (const QString& value : values) {
        if (value.compare(u"none", Qt::CaseInsensitive) == 0) {
            return translated("none stands alone: write none by itself, or the rules without it.");
        }
        const qsizetype colon = value.indexOf(u':');
        if (value != u"*" && (colon < 0 || colon == value.size() - 1)) {
            return translated("Each rule is source:target with both lists written, as in "
                              "*.a.example:*.b.example; * alone allows every name, none allows none.");
        }
    }
    return std::nullopt;
}

// Why ssh cannot read a forwarding (local, remote or dynamic, as `rule` says); none when it can.
std::optional<QString> forwardingProblem(const QStringList& values, const Rule& rule)
{
    const QString& first = values.first();
    const bool remote = rule.form == Content::remoteForward;
    const bool dynamic = rule.form == Content::dynamicForward || (remote && values.size() == 1);
    if (forwardingHolds(dynamic ? first : first + u':' + values.value(1), dynamic, remote)) {
        return std::nullopt;
    }
    return translated("ssh cannot read this forwarding: a port is a number from 1 to 65535 or a service name, "
                      "a socket path holds a \"/\", an IPv6 address stands in square brackets.")
        + u' ' + writtenForm(rule.form);
}

// Why ssh cannot read one of the jump hosts of `first`; none when it reads them all, or none.
std::optional<QString> jumpHopsProblem(const QString& first, const Rule& rule)
{
    // ssh ends the value at a "#" and reads every host between the commas.
    const QString hops = first.left(first.indexOf(u'#') < 0 ? first.size() : first.indexOf(u'#'));
    if (hops.compare(u"none", Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    for (const QString& hop : hops.split(u',')) {
        if (!JumpHost::hop(hop)) {
            return translated("ssh cannot read the jump host \"%1\".").arg(hop) + u' ' + writtenForm(rule.form);
        }
    }
    return std::nullopt;
}

// Why ssh refuses a RekeyLimit: an amount it cannot read or below 16 bytes, or a time after it that is
// not one.
std::optional<QString> rekeyLimitProblem(const QStringList& values, const Rule& rule)
{
    const QString& first = values.first();
    const std::optional<qint64> amount = first == u"default" ? std::optional<qint64>(0) : scaledAmount(first);
    if (!amount) {
        return translated("ssh cannot read the amount \"%1\".").arg(first) + u' ' + writtenForm(rule.form);
    }
    if (*amount != 0 && *amount < 16) {
        return translated("ssh takes at least 16 bytes before a new key, or 0 for its default.") + u' '
            + writtenForm(rule.form);
    }
    if (values.size() == 2 && values[1] != u"none" && !isTime(values[1])) {
        return translated("ssh takes a time after the amount: seconds, or numbers with s, m, h, d or w as in "
                          "1h, or none.");
    }
    return std::nullopt;
}

// Why ssh cannot read the tun devices local[:remote] of `first`; none when it can.
std::optional<QString> tunnelDeviceProblem(const QString& first, const Rule& rule)
{
    const qsizetype colon = first.indexOf(u':');
    if (isTunnelDevice(QStringView(first).left(colon < 0 ? first.size() : colon))
        && (colon < 0 || isTunnelDevice(QStringView(first).mid(colon + 1)))) {
        return std::nullopt;
    }
    return translated("ssh cannot read the tun device \"%1\".").arg(first) + u' ' + writtenForm(rule.form);
}

// Why ssh cannot read one of the destinations host:port of PermitRemoteOpen, or any or none among
// others; none when it reads them.
std::optional<QString> permitOpenProblem(const QStringList& values, const Rule& rule)
{
    for (const QString& value : values) {
        if (value.compare(u"any", Qt::CaseInsensitive) == 0 || value.compare(u"none", Qt::CaseInsensitive) == 0) {
            if (values.size() > 1) {
                return translated("%1 stands alone: write it by itself, or the destinations without it.").arg(value);
            }
            continue;
        }
        const std::optional<JumpHost::HostPart> parts = JumpHost::splitHost(value);
        if (!parts || parts->delimiter != u':' || (parts->rest != u"*" && portOrZero(parts->rest) <= 0)) {
            return translated("ssh cannot read the destination \"%1\".").arg(value) + u' ' + writtenForm(rule.form);
        }
    }
    return std::nullopt;
}

// Why ssh does not know one of the GSSAPI key exchanges of `first`, up to the first empty name.
std::optional<QString> gssKexProblem(const QString& first, const Rule& rule)
{
    for (const QStringView name : QStringView(first).split(u',')) {
        if (name.isEmpty()) {
            break;
        }
        if (std::none_of(
                rule.choices.begin(), rule.choices.end(), [&](const QString& kind) { return name.startsWith(kind); })) {
            return translated("ssh does not know the GSSAPI key exchange \"%1\". Write names such as %2, "
                              "separated by commas.")
                .arg(name, rule.choices.first());
        }
    }
    return std::nullopt;
}

// Why ssh would refuse the words for the keyword, or read them differently; none when it takes them.
std::optional<QString> contentProblem(const QStringList& values, const Rule& rule)
{
    const QString& first = values.first();
    switch (rule.form) {
    case Content::text:
        return std::nullopt;
    case Content::choice:
    case Content::integer:
    case Content::port:
    case Content::timeOrNone:
    case Content::escapeChar:
    case Content::controlPersist:
        return wordProblem(first, rule);
    case Content::octalMask:
        return octalMaskProblem(first);
    case Content::algorithms:
    case Content::keyAlgorithms:
        return algorithmsProblem(first, rule);
    case Content::addKeysToAgent:
        return addKeysToAgentProblem(values, rule);
    case Content::setEnv:
    case Content::sendEnv:
    case Content::ipQoS:
    case Content::domains:
    case Content::knownHostsFiles:
        return eachWordProblem(values, rule);
    case Content::cnameRules:
        return cnameRulesProblem(values);
    case Content::localForward:
    case Content::remoteForward:
    case Content::dynamicForward:
        return forwardingProblem(values, rule);
    case Content::jumpHosts:
        return jumpHopsProblem(first, rule);
    case Content::rekeyLimit:
        return rekeyLimitProblem(values, rule);
    case Content::tunnelDevice:
        return tunnelDeviceProblem(first, rule);
    case Content::permitOpen:
        return permitOpenProblem(values, rule);
    case Content::gssKex:
        return gssKexProblem(first, rule);
    }
    return std::nullopt;
}

QString tokenList(const QString& tokens)
{
    QStringList list = { QStringLiteral("%%") };
    for (const QChar token : tokens) {
        list.append(u'%' + QString(token));
    }
    return list.join(QStringLiteral(", "));
}

std::optional<QString> tokenProblem(const QString& key, const QString& word, const QString& tokens)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != u'%') {
            continue;
        }
        if (i + 1 == word.size()) {
            return translated("A % ends the value, and ssh would stop before it connects. For a literal percent sign, "
                              "write %%.");
        }
        const QChar token = word[++i];
        if (token != u'%' && !tokens.contains(token)) {
            return translated("%%1 is not a token %2 takes, and ssh would stop before it connects. For a literal "
                              "percent sign write %%, as in %%%1. %2 takes %3.")
                .arg(QString(token), key, tokenList(tokens));
        }
    }
    return std::nullopt;
}

std::optional<QString> environmentProblem(const QString& word)
{
    for (qsizetype start = word.indexOf(QStringLiteral("${")); start >= 0;
         start = word.indexOf(QStringLiteral("${"), start + 2)) {
        const qsizetype end = word.indexOf(u'}', start + 2);
        if (end < 0) {
            return translated("${ opens a variable that is not closed: write ${NAME}.");
        }
        const QString name = word.mid(start + 2, end - start - 2);
        if (name.isEmpty()) {
            return translated("${} names no variable: write ${NAME}.");
        }
        if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            return translated("The variable %1 is not set in this program's environment, and ssh stops when it "
                              "meets an unset variable. Set it before starting the program, or write the value "
                              "itself.")
                .arg(name);
        }
    }
    return std::nullopt;
}

// Why ssh would stop on the tokens or variables of the value's words, and when: the earliest stage
// at which it would.
std::optional<std::pair<KeywordFacts::Stage, QString>> expansionRefusal(
    const QString& key, const KeywordFacts& facts, const QStringList& values)
{
    using Stage = KeywordFacts::Stage;
    if (facts.tokens == Stage::never && facts.variables == Stage::never) {
        return std::nullopt;
    }
    if (values.size() == 1 && values.first().compare(u"none", Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    // ForwardAgent takes yes or no, or the socket it forwards.
    if (facts.name == u"forwardagent" && isChoice(values.first(), facts.value.choices)) {
        return std::nullopt;
    }
    std::optional<std::pair<Stage, QString>> earliest;
    const auto consider = [&](Stage stage, const std::optional<QString>& problem) {
        if (problem && (!earliest || stage < earliest->first)) {
            earliest = std::pair { stage, *problem };
        }
    };
    for (const QString& value : values) {
        // ssh expands tokens in a forwarding's socket paths only, and "${VAR}" in every word of it.
        if (facts.tokens != Stage::never && !(facts.expandsPathsOnly && !value.contains(u'/'))) {
            consider(facts.tokens, tokenProblem(key, value, facts.tokenLetters));
        }
        if (facts.variables != Stage::never) {
            consider(facts.variables, environmentProblem(value));
        }
    }
    return earliest;
}

// Why ssh would stop on the tokens or variables of the value's words, at any stage.
std::optional<QString> expansionProblem(const QString& key, const QStringList& values)
{
    const KeywordFacts* facts = KeywordFacts::of(key);
    if (!facts) {
        return std::nullopt;
    }
    const auto refusal = expansionRefusal(key, *facts, values);
    return refusal ? std::optional(refusal->second) : std::nullopt;
}

// Jump hosts are the rest of the line to ssh, which also hands them to a shell: nothing of config
// syntax or shell syntax may stand in them.
std::optional<QString> jumpHostsProblem(const QString& key, const QString& text)
{
    static const QString quotes = QStringLiteral("\"'\\");
    static const QString shell = QStringLiteral(";&|<>()$`");
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return quotes.contains(c); })) {
        QString plain = text;
        plain.remove(QRegularExpression(QStringLiteral("[\"'\\\\]")));
        if (plain.trimmed().isEmpty()) {
            return translated("%1 takes the rest of the line as it stands, so quotes and backslashes would be part "
                              "of the name: write the host name alone.")
                .arg(key);
        }
        return translated("%1 takes the rest of the line as it stands, so quotes and backslashes would be part of "
                          "the name: write %2.")
            .arg(key, plain);
    }
    if (text.contains(u'#')) {
        return translated("ssh ends the line at \"#\": a jump host cannot hold it. Write [user@]host[:port], as in "
                          "admin@gw.example:2222.");
    }
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return LineContext::isBlank(c); })) {
        const QStringList hosts = text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        return translated("Jump hosts are separated by commas, without blanks: write %1.").arg(hosts.join(u','));
    }
    if (text.startsWith(u'=')) {
        return translated("ssh drops an \"=\" at the start of a value: write the jump hosts without it.");
    }
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return shell.contains(c); })) {
        return translated("ssh hands jump hosts to a shell, which would read ; & | < > ( ) $ and ` as its own. "
                          "Write [user@]host[:port], several separated by commas, as in admin@gw.example:2222,db.");
    }
    if (text.compare(u"none", Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    return expansionProblem(key, { text });
}

// Typed text read as config syntax: its words when ssh splits it cleanly (quotes closed, no
// comment, no "=" that the line splitting would take as the separator).
std::optional<QStringList> syntaxWords(const QString& text)
{
    if (text.startsWith(u'=') || LineContext::commentStart(text) >= 0) {
        return std::nullopt;
    }
    return ConfigValue::splitWords(text);
}

bool hasQuoteOrEscape(const QString& text)
{
    return text.contains(u'"') || text.contains(u'\'') || text.contains(u'\\');
}

// Why typed text does not read as config text, with the form that keeps it as one word when the
// keyword takes one.
QString syntaxProblem(const QString& text, bool oneWord)
{
    const QString quoted = ConfigValue::spelled(text);
    if (text.startsWith(u'=')) {
        return oneWord ? translated("ssh drops an \"=\" at the start of a value. To keep it, write %1.").arg(quoted)
                       : translated("ssh drops an \"=\" at the start of a value. To keep it, put the word in double "
                                    "quotes, as in \"=a\".");
    }
    if (LineContext::commentStart(text) >= 0) {
        return oneWord
            ? translated("ssh reads a word that starts with \"#\" as the start of a comment. To keep it, "
                         "write %1.")
                  .arg(quoted)
            : translated("ssh reads a word that starts with \"#\" as the start of a comment. To keep it, put "
                         "the word in double quotes, as in \"#a\".");
    }
    if (!ConfigValue::splitWords(text)) {
        return oneWord ? translated("The value has a quote without its closing quote, and ssh would refuse the file. A "
                                    "quote inside a value is written \\\" within double quotes: write %1.")
                             .arg(quoted)
                       : translated("The value has a quote without its closing quote, and ssh would refuse the file. A "
                                    "quote inside a word is written \\\" within double quotes, as in \"a\\\"b\".");
    }
    return translated("The value reads as several words where ssh takes one. To keep it as one, write %1.").arg(quoted);
}

// How ssh wants a value of that form written; none for the forms the judge explains in its reasons.
const char* formText(Content value)
{
    using Form = KeywordFacts::Form;
    const char* form = nullptr;
    switch (value) {
    case Form::localForward:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck",
            "Write the local [address:]port or socket, a blank and the target host:port or socket, as in "
            "8080 localhost:80.");
        break;
    case Form::remoteForward:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck",
            "Write the remote [address:]port or socket, a blank and the target host:port or socket, as in "
            "8080 localhost:80, or the remote port alone for a SOCKS proxy.");
        break;
    case Form::dynamicForward:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck", "Write a port or address:port, as in 1080 or localhost:1080.");
        break;
    case Form::jumpHosts:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck",
            "Write [user@]host[:port] with a port from 1 to 65535, several separated by commas, as in "
            "admin@gw.example:2222,db, or none.");
        break;
    case Form::rekeyLimit:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck",
            "Write an amount of data with an optional K, M or G and an optional time, as in 1G 1h, or default "
            "none.");
        break;
    case Form::tunnelDevice:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck", "Write local[:remote] with device numbers or any, as in 0:1.");
        break;
    case Form::permitOpen:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck",
            "Write host:port words separated by blanks, as in localhost:8080 *:443, or any or none.");
        break;
    case Form::domains:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck", "Write domain names separated by blanks, as in example.com.");
        break;
    case Form::knownHostsFiles:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck", "Write up to 32 paths separated by blanks, or none.");
        break;
    case Form::addKeysToAgent:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck", "Write yes, no, ask, confirm, a time, or confirm and a time.");
        break;
    case Form::ipQoS:
        form = QT_TRANSLATE_NOOP(
            "ConfigValueCheck", "Write one class, or one for interactive and one for bulk traffic, as in af21 cs1.");
        break;
    case Form::gssKex:
        form = QT_TRANSLATE_NOOP("ConfigValueCheck", "Write algorithm names separated by commas, without blanks.");
        break;
    case Form::text:
    case Form::choice:
    case Form::integer:
    case Form::port:
    case Form::timeOrNone:
    case Form::octalMask:
    case Form::algorithms:
    case Form::keyAlgorithms:
    case Form::setEnv:
    case Form::sendEnv:
    case Form::escapeChar:
    case Form::controlPersist:
    case Form::cnameRules:
        break;
    }
    return form;
}

QString writtenForm(Content form)
{
    return translated(formText(form));
}

// How ssh wants the value of a keyword written, by the form its row gives it.
QString writtenForm(const QString& key)
{
    const KeywordFacts* facts = KeywordFacts::of(key);
    const char* form = facts ? formText(facts->value.form) : nullptr;
    return form ? translated(form) : translated("Write the value as the ssh_config manual describes for %1.").arg(key);
}

// ssh's refusal of a line of a scratch file in the user's words: without the file's name, its line
// number, ssh's closing count and the names of ssh's internal functions.
QString verdictText(const QString& errors, const QString& path, const QString& key)
{
    static const QRegularExpression location(QStringLiteral("^.*? line \\d+: "));
    static const QRegularExpression function(QStringLiteral("^[a-z_]+: "));
    QStringList kept;
    for (QString line : errors.split(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.contains(QStringLiteral("bad configuration options")) || line.startsWith(QStringLiteral("Pseudo-"))
            || line.endsWith(QStringLiteral(": failed"))) {
            continue;
        }
        line.remove(location);
        line.remove(function);
        line.replace(path, QString());
        if (!line.isEmpty() && !kept.contains(line)) {
            kept.append(line);
        }
    }
    const QString reason = kept.isEmpty() ? translated("ssh refuses this value for %1.").arg(key)
                                          : translated("ssh refuses this value for %1: %2").arg(key, kept.join(u' '));
    return reason + u' ' + writtenForm(key);
}

ConfigValueCheck::Result refused(const QString& reason)
{
    return { std::nullopt, reason };
}

ConfigValueCheck::SshRefusal refusedWhen(ConfigValueCheck::SshRefusal::When when, const QString& reason)
{
    return { when, reason };
}

// Why ssh refuses the words of a value that a file holds; the typed-value rules are stricter where
// ssh would read a value otherwise than meant, which ssh itself takes.
std::optional<QString> readingProblem(const QStringList& values, const Rule& rule)
{
    if (rule.form == Content::octalMask) {
        // ssh reads octal digits up to the first one that is not.
        const QStringView digits = QStringView(values.first()).startsWith(u'+') ? QStringView(values.first()).mid(1)
                                                                                : QStringView(values.first());
        bool ok = false;
        if (digits.isEmpty() || digits.front() < u'0' || digits.front() > u'7') {
            return translated("ssh takes an octal mask from 0 to 0777, written in the digits 0 to 7, as in 0177.");
        }
        qsizetype end = 0;
        while (end < digits.size() && digits[end] >= u'0' && digits[end] <= u'7') {
            ++end;
        }
        if (digits.left(end).toLongLong(&ok, 8) > 0777 || !ok) {
            return translated("ssh takes an octal mask from 0 to 0777, written in the digits 0 to 7, as in 0177.");
        }
        return std::nullopt;
    }
    if ((rule.form == Content::algorithms || rule.form == Content::keyAlgorithms)
        && values.first().split(u',', Qt::SkipEmptyParts).isEmpty()) {
        // ssh takes a list that names nothing, such as ",,".
        return std::nullopt;
    }
    if (rule.form == Content::integer) {
        const std::optional<qint64> number = decimal(values.first());
        if (!number || *number < 0 || *number > INT_MAX) {
            return translated("ssh takes a whole number written in digits, as in 3.");
        }
        return std::nullopt;
    }
    return contentProblem(values, rule);
}

// Why ssh refuses the number of words of a value for a keyword that takes several.
std::optional<QString> wordCountProblem(const QString& key, const KeywordFacts& facts, qsizetype count)
{
    if (count >= facts.minWords && count <= facts.maxWords) {
        return std::nullopt;
    }
    const QString words = facts.maxWords == INT_MAX
        ? translated("%1 takes %2 or more words, separated by blanks.").arg(key, QString::number(facts.minWords))
        : facts.minWords == facts.maxWords
        ? translated("%1 takes %2 words, separated by blanks.").arg(key, QString::number(facts.minWords))
        : translated("%1 takes %2 to %3 words, separated by blanks.")
              .arg(key, QString::number(facts.minWords), QString::number(facts.maxWords));
    return words + u' ' + writtenForm(key);
}

// A value of a keyword whose words ssh only splits (a deprecated keyword, or one named by
// IgnoreUnknown): admitted where its words split.
ConfigValueCheck::Result checkedSplitOnly(const QString& text, bool literal)
{
    const auto split = syntaxWords(literal ? ConfigValue::spelled(text) : text);
    if (!split) {
        return refused(syntaxProblem(text, false));
    }
    return { literal ? ConfigValue::spelled(text) : text, {} };
}

// A command, the rest of the line to ssh: no "=" before it, its quotes closed, not empty, its tokens
// and variables ones ssh expands.
ConfigValueCheck::Result checkedCommand(const QString& key, const QString& text)
{
    if (text.startsWith(u'=')) {
        return refused(translated("ssh drops an \"=\" at the start of a command: write the command without it."));
    }
    if (!ConfigValue::splitWords(text)) {
        return refused(translated("ssh refuses a command whose quotes are not closed. Close each quote; a quote "
                                  "inside double quotes is written \\\", as in echo \"a\\\"b\"."));
    }
    const QStringList commandWords = ConfigValue::splitWords(text).value_or(QStringList());
    if (std::all_of(commandWords.begin(), commandWords.end(), [](const QString& word) { return word.isEmpty(); })) {
        return refused(translated("The command is empty, and the shell would have nothing to run: write the "
                                  "command itself, as in nc %h %p."));
    }
    if (const auto problem = expansionProblem(key, { text })) {
        return refused(*problem);
    }
    return { text, {} };
}

// The jump hosts, the first word of the rest of the line to ssh.
ConfigValueCheck::Result checkedJumpHosts(const QString& key, const QString& text, const Rule& rule)
{
    if (const auto problem = jumpHostsProblem(key, text)) {
        return refused(*problem);
    }
    if (const auto problem = contentProblem({ text }, rule)) {
        return refused(*problem);
    }
    return { text, {} };
}

// A value of one word: typed as config syntax, or with blanks and no quotes put in quotes whole; a
// service name for a port stored as its number.
ConfigValueCheck::Result checkedOneWord(const QString& key, const QString& text, bool literal, const Rule& rule)
{
    const std::optional<QStringList> split = literal ? std::nullopt : syntaxWords(text);
    QString word;
    QString stored;
    if (split && split->size() == 1) {
        if (split->front().isEmpty()) {
            return refused(translated("%1 needs a value: type it after the keyword.").arg(key));
        }
        word = split->front();
        stored = text;
    } else if (literal || (split && !hasQuoteOrEscape(text))) {
        // Blanks in a one-word value: the whole text is the value, in quotes.
        word = text;
        stored = ConfigValue::spelled(text);
    } else {
        return refused(syntaxProblem(text, true));
    }
    if (!rule.blanks && (word.contains(u' ') || word.contains(u'\t'))) {
        return refused(
            translated("%1 takes one word, and ssh would take a blank as part of it: write it without blanks.")
                .arg(key));
    }
    if (const auto problem = contentProblem({ word }, rule)) {
        return refused(*problem);
    }
    if (const auto problem = expansionProblem(key, { word })) {
        return refused(*problem);
    }
    // A service name is stored as the port ssh reads it for, which is what the port field holds.
    if (rule.form == Content::port && !decimal(word)) {
        return { QString::number(*portOf(word)), {} };
    }
    return { stored, {} };
}

// A value of several words: each one split as ssh splits them, none empty, as many as the keyword
// takes and uses.
ConfigValueCheck::Result checkedWords(
    const QString& key, const QString& text, bool literal, const KeywordFacts& facts, const Rule& rule)
{
    const QString syntax = literal ? ConfigValue::spelled(text) : text;
    const std::optional<QStringList> split = syntaxWords(syntax);
    if (!split) {
        return refused(syntaxProblem(syntax, false));
    }
    if (std::any_of(split->begin(), split->end(), [](const QString& word) { return word.isEmpty(); })) {
        return refused(translated("ssh refuses an empty word (\"\") in a value: leave it out."));
    }
    if (const auto problem = wordCountProblem(key, facts, split->size())) {
        return refused(*problem);
    }
    if (split->size() > facts.maxUsedWords) {
        return refused(translated("ssh takes at most %1 words for %2.").arg(QString::number(facts.maxUsedWords), key));
    }
    if (const auto problem = contentProblem(*split, rule)) {
        return refused(*problem);
    }
    if (const auto problem = expansionProblem(key, *split)) {
        return refused(*problem);
    }
    return { syntax, {} };
}

ConfigValueCheck::Result checked(const QString& key, const QString& typed, bool literal)
{
    if (Utils::hasLineBreakOrNul(typed) || Utils::hasLineBreakOrNul(key)) {
        return refused(translated("A value cannot hold line breaks or NUL characters: write it on one line."));
    }
    // The application's own lines are comments to ssh.
    if (key.startsWith(u'#')) {
        return { typed, {} };
    }
    const QString lowerKey = key.toLower();
    QString text = literal ? typed : LineContext::trimBlanks(typed);
    if (text.isEmpty()) {
        return refused(translated("%1 needs a value: type it after the keyword.").arg(key));
    }
    const KeywordFacts* facts = KeywordFacts::of(lowerKey);
    // A literal means itself: a percent sign in it is written as ssh's literal percent.
    if (literal && facts && facts->expandsTokens()) {
        text.replace(u'%', QStringLiteral("%%"));
        // ssh has no way to keep "${" as it is.
        if (facts->variables != KeywordFacts::Stage::never && text.contains(QStringLiteral("${"))) {
            return refused(translated("ssh would read ${…} in %1 as a variable, and there is no way to write it "
                                      "otherwise: rename the file or folder so that its name holds no ${.")
                               .arg(key));
        }
    }
    if (!facts || facts->reading == KeywordFacts::Reading::ignored
        || facts->reading == KeywordFacts::Reading::section) {
        return checkedSplitOnly(text, literal);
    }
    const Rule rule = ruleOf(*facts);
    if (facts->arguments == KeywordFacts::Arguments::restOfLine) {
        return checkedCommand(key, text);
    }
    if (facts->arguments == KeywordFacts::Arguments::firstOfRest) {
        return checkedJumpHosts(key, text, rule);
    }
    if (facts->arguments == KeywordFacts::Arguments::oneWord) {
        return checkedOneWord(key, text, literal, rule);
    }
    return checkedWords(key, text, literal, *facts, rule);
}

// ssh's refusal of the value of a keyword that takes the rest of the line (a command) or its first word
// (the jump hosts).
std::optional<ConfigValueCheck::SshRefusal> restOfLineRefusal(
    const QString& key, const KeywordFacts& facts, QStringView value)
{
    using When = ConfigValueCheck::SshRefusal::When;
    // The checks look at the text while `value` stays: over its characters, not a copy of a line
    // that may take megabytes.
    const QStringView taken = facts.arguments == KeywordFacts::Arguments::restOfLine
        ? value
        : value.left(value.indexOf(QRegularExpression(QStringLiteral("[ \t]"))));
    const QString text = QString::fromRawData(taken.data(), taken.size());
    if (const auto problem = contentProblem({ text }, ruleOf(facts))) {
        return refusedWhen(When::reading, *problem);
    }
    if (const auto refusal = expansionRefusal(key, facts, { text })) {
        return refusedWhen(refusal->first, refusal->second);
    }
    return std::nullopt;
}

// ssh's refusal of the words of a value, split as ssh splits them: an empty word, none (a comment), more
// than the keyword takes, words ssh cannot read, or tokens and variables it does not expand.
std::optional<ConfigValueCheck::SshRefusal> wordsRefusal(
    const QString& key, const KeywordFacts& facts, const QStringList& words)
{
    using When = ConfigValueCheck::SshRefusal::When;
    if (std::any_of(words.begin(), words.end(), [](const QString& word) { return word.isEmpty(); })) {
        return refusedWhen(When::reading,
            translated("The value of %1 has an empty word (\"\"), which ssh takes for no value.").arg(key));
    }
    if (words.isEmpty()) {
        return refusedWhen(When::reading,
            translated("The value of %1 is only a comment (a word starting with \"#\"), and ssh refuses a keyword "
                       "without a value.")
                .arg(key));
    }
    if (facts.arguments == KeywordFacts::Arguments::oneWord && words.size() > 1) {
        return refusedWhen(When::reading,
            translated("%1 takes one word, and ssh refuses the words after it: put a value with blanks in double "
                       "quotes.")
                .arg(key));
    }
    if (facts.arguments == KeywordFacts::Arguments::words) {
        if (const auto problem = wordCountProblem(key, facts, words.size())) {
            return refusedWhen(When::reading, *problem);
        }
    }
    const Rule rule = ruleOf(facts);
    if (const auto problem = readingProblem(words, rule)) {
        return refusedWhen(When::reading, *problem);
    }
    if (words.size() > facts.maxUsedWords) {
        return refusedWhen(When::used,
            translated("ssh takes at most %1 words for %2 in the value it uses.")
                .arg(QString::number(facts.maxUsedWords), key));
    }
    // ssh reads any count, and refuses one below the least it takes only in the value it uses.
    if (rule.form == Content::integer && decimal(words.first()) < rule.min) {
        return refusedWhen(When::used,
            translated("ssh takes a whole number from %1 to %2 for %3.")
                .arg(QString::number(rule.min), QString::number(rule.max), key));
    }
    if (const auto refusal = expansionRefusal(key, facts, words)) {
        return refusedWhen(refusal->first, refusal->second);
    }
    return std::nullopt;
}

} // namespace

ConfigValueCheck::Result ConfigValueCheck::option(const QString& key, const QString& typed)
{
    return checked(key, typed, false);
}

ConfigValueCheck::Result ConfigValueCheck::literalOption(const QString& key, const QString& literal)
{
    return checked(key, literal, true);
}

std::optional<ConfigValueCheck::SshRefusal> ConfigValueCheck::sshRefusal(const QString& key, QStringView value)
{
    using When = SshRefusal::When;
    const KeywordFacts* facts = KeywordFacts::of(key);
    if (!facts || facts->reading == KeywordFacts::Reading::section) {
        return std::nullopt;
    }
    if (value.isEmpty()) {
        return refusedWhen(
            When::reading, translated("%1 has no value, and ssh refuses a keyword without one.").arg(key));
    }
    if (facts->arguments == KeywordFacts::Arguments::restOfLine
        || facts->arguments == KeywordFacts::Arguments::firstOfRest) {
        return restOfLineRefusal(key, *facts, value);
    }
    const std::optional<QStringList> words = ConfigValue::splitWordsOver(value);
    if (!words) {
        return refusedWhen(When::reading,
            translated("The value of %1 has a quote without its closing quote, and ssh refuses the file.").arg(key));
    }
    if (facts->reading == KeywordFacts::Reading::ignored) {
        return std::nullopt;
    }
    return wordsRefusal(key, *facts, *words);
}

std::optional<QString> ConfigValueCheck::keyProblem(const QString& key, const std::function<bool()>& letThrough)
{
    if (key.isEmpty()) {
        return translated("An option key cannot be empty.");
    }
    if (key.startsWith(u'#')) {
        return translated("\"%1\" cannot be an option key: a line that starts with \"#\" is a comment.").arg(key);
    }
    if (std::any_of(key.begin(), key.end(), [](QChar c) {
            return c.isSpace() || c.category() == QChar::Other_Control || c == u'=' || c == u'"' || c == u'\'';
        })) {
        return translated("\"%1\" cannot be an option key: a key is one word, without blanks, quotes or \"=\".")
            .arg(key);
    }
    const KeywordFacts* facts = KeywordFacts::of(key);
    if (facts && facts->reading == KeywordFacts::Reading::section) {
        return translated("\"%1\" cannot be an option key: it starts a new section or reads other files, which an "
                          "option cannot do.")
            .arg(key);
    }
    if (facts || (letThrough && letThrough())) {
        return std::nullopt;
    }
    return translated("\"%1\" is not an option of the installed OpenSSH, and not every IgnoreUnknown line ssh can "
                      "hold where it would stand names it, for every host: ssh would refuse the whole file. Name it "
                      "in an IgnoreUnknown line of the global section to keep it.")
        .arg(key);
}

bool ConfigValueCheck::needsSshVerdict(const QString& key)
{
    const KeywordFacts* facts = KeywordFacts::of(key);
    return facts && facts->judgedBySsh;
}

std::optional<QString> ConfigValueCheck::portProblem(const QString& typed)
{
    // Digits, or a service name (which starts with a letter), as ssh reads them.
    const bool written = isDigits(typed) || (!typed.isEmpty() && typed.front().isLetter());
    if (!written || !portOf(typed)) {
        return translated("\"%1\" is not a port: a port is a whole number from 1 to 65535, or the name of a "
                          "service such as ssh.")
            .arg(typed);
    }
    return std::nullopt;
}

std::optional<QString> ConfigValueCheck::aliasProblem(const QString& alias, const ConfigEntry* entry)
{
    if (Utils::hasLineBreakOrNul(alias)) {
        return translated("An alias cannot hold line breaks or NUL characters: write it on one line.");
    }
    if (entry && entry->isGroup()) {
        return std::nullopt;
    }
    if (entry && entry->matchConfigEntry()) {
        if (!syntaxWords(LineContext::trimBlanks(alias))) {
            return translated("ssh could not read the criteria: a quote is left open, a word starts with \"#\" (a "
                              "comment to ssh) or the text starts with \"=\".");
        }
        return std::nullopt;
    }
    if (alias.contains(u'"') || alias.contains(u'\'') || alias.contains(u'\\')) {
        return translated(
            "An alias is a list of host patterns separated by blanks: quotes and backslashes have no place in it.");
    }
    const QString trimmed = LineContext::trimBlanks(alias);
    if (trimmed.startsWith(u'=')) {
        return translated("ssh drops an \"=\" at the start of an alias: write the alias without it.");
    }
    if (LineContext::commentStart(trimmed) >= 0) {
        return translated(
            "ssh reads a word that starts with \"#\" as the start of a comment: write the alias without it.");
    }
    return std::nullopt;
}

std::optional<QString> ConfigValueCheck::markerProblem(const QString& text)
{
    if (Utils::hasLineBreakOrNul(text)) {
        return translated("The text cannot hold line breaks or NUL characters: write it on one line.");
    }
    return std::nullopt;
}

std::optional<QString> ConfigValueCheck::sshVerdict(const QString& line)
{
    if (Utils::hasLineBreakOrNul(line)) {
        return translated("A value cannot hold line breaks or NUL characters: write it on one line.");
    }
    QTemporaryFile file;
    if (!file.open()) {
        return file.errorString();
    }
    // Read for a name the line does not hold: ssh stops at a jump host that is the host itself, which
    // says nothing of the line for the host it will stand in.
    QString name = QStringLiteral("x");
    while (line.contains(name, Qt::CaseInsensitive)) {
        name += u'x';
    }
    file.write(QStringLiteral("Host %1\n\t%2\n").arg(name, line).toUtf8());
    file.flush();
    QProcess ssh;
    ssh.setStandardInputFile(QProcess::nullDevice());
    ssh.setStandardOutputFile(QProcess::nullDevice());
    ssh.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), file.fileName(), name });
    if (!ssh.waitForFinished(10000)) {
        ssh.kill();
        ssh.waitForFinished();
        return translated("ssh did not answer.");
    }
    if (ssh.exitStatus() == QProcess::NormalExit && ssh.exitCode() == 0) {
        return std::nullopt;
    }
    const QString key = line.section(QRegularExpression(QStringLiteral("[\\s=]+")), 0, 0, QString::SectionSkipEmpty);
    return verdictText(QString::fromLocal8Bit(ssh.readAllStandardError()), file.fileName(), key);
}
