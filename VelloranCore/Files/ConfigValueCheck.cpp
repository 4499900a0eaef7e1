/*
 * Checks a value typed for an ssh config keyword against how ssh itself would read it, returning
 * either the text to store or a translated reason for refusing it. A table built once maps each
 * lowercased keyword to a Rule that gives how many words ssh takes (Shape) and what it checks in
 * them (Content). checked() trims and splits the text with LineContext, follows the path for the
 * rule's shape, then hands the words to contentProblem. Keywords missing from the table only have
 * to split cleanly. needsSshVerdict names keywords whose value the table leaves as unchecked text,
 * and sshVerdict asks a real ssh about a single line through a temporary config file.
 */
#include "VelloranCore/Files/ConfigValueCheck.h"

#include "VelloranCore/Files/ConfigValue.h"
#include "VelloranCore/Files/LineContext.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Model/ModelSupport.h"
#include "VelloranCore/Model/OptionKeyCheck.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryFile>

#include <climits>

namespace {

// Every message goes through the "ConfigValueCheck" context, so translations are looked up under
// that one name.
QString translated(const char* text)
{
    return QCoreApplication::translate("ConfigValueCheck", text);
}

// How many words ssh takes for a keyword.
enum class Shape {
    oneWord, // one word; blanks inside quotes are fine
    plainWord, // one word that holds no blank, even quoted (lists, jump hosts, forwarding specs)
    words, // between `minWords` and `maxWords` words
    command, // the rest of the line, never quoted
    any, // a keyword whose value ssh does not look at (deprecated ones): it only has to split
};

// What ssh checks in the words.
enum class Content {
    // No check beyond the shape: any words that split are taken.
    text,
    choice, // one of `choices`, any letter case
    integer, // decimal digits between `min` and `max`
    time, // ssh's time format: digits with an optional s, m, h, d or w, repeated
    // A time as for `time`, or the exact lower-case word none.
    timeOrNone,
    octalMask, // octal up to 0777
    algorithms, // comma list, optional leading "+", "-" or "^"; names from the keyword's vocabulary
    keyAlgorithms, // the same, names may be patterns
    setEnv, // every word NAME=VALUE
    sendEnv, // every word a name or pattern without "="
    escapeChar,
    controlPersist,
    addKeysToAgent,
    ipQoS,
    cnameRules, // every word source:target
};

// One table entry per keyword. Brace initialisers in rules() fill the parameters by position, so {
// Shape::plainWord, Content::choice, flag } leaves min 0, max INT_MAX and one word. Only integer
// reads min and max, only choice reads choices, and only Shape::words reads minWords and maxWords.
struct Rule {
    Rule(Shape shape = Shape::oneWord, Content content = Content::text, QStringList choices = {}, qint64 min = 0,
        qint64 max = INT_MAX, int minWords = 1, int maxWords = 1, QString vocabulary = {})
        : shape(shape)
        , content(content)
        , choices(std::move(choices))
        , min(min)
        , max(max)
        , minWords(minWords)
        , maxWords(maxWords)
        , vocabulary(std::move(vocabulary))
    {
    }

    Shape shape;
    Content content;
    QStringList choices;
    qint64 min;
    qint64 max;
    int minWords;
    int maxWords;
    QString vocabulary; // the keyword whose vocabulary names the algorithms
};

// The four spellings ssh takes for a yes/no keyword; isChoice compares them without regard to
// letter case.
const QStringList flag
    = { QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("true"), QStringLiteral("false") };

QStringList flagAnd(const QStringList& more)
{
    return flag + more;
}

// Splits on single spaces only, so the literal lists below must keep exactly one space between
// names or an empty choice would appear.
QStringList words(const char* list)
{
    return QString::fromLatin1(list).split(u' ');
}

// The table is built on the first call and reused after that. Its keys are all lower case because
// checked() lowercases the keyword before the lookup; QHash::insert replaces an earlier entry if a
// key were listed twice.
const QHash<QString, Rule>& rules()
{
    static const QHash<QString, Rule> table = [] {
        QHash<QString, Rule> t;
        // These keywords take the rest of the line verbatim; see the command branch in checked().
        for (const char* key : { "proxycommand", "localcommand", "remotecommand", "knownhostscommand" }) {
            t.insert(QString::fromLatin1(key), { Shape::command });
        }
        for (const char* key :
            { "forwardx11", "forwardx11trusted", "exitonforwardfailure", "gatewayports", "passwordauthentication",
                "kbdinteractiveauthentication", "challengeresponseauthentication", "hostbasedauthentication",
                "identitiesonly", "batchmode", "checkhostip", "tcpkeepalive", "keepalive", "clearallforwardings",
                "enablesshkeysign", "nohostauthenticationforlocalhost", "hashknownhosts", "permitlocalcommand",
                "visualhostkey", "stdinnull", "forkafterauthentication", "proxyusefdpass", "canonicalizefallbacklocal",
                "streamlocalbindunlink", "gssapiauthentication", "gssapidelegatecredentials", "gssapikeyexchange",
                "gssapirenewalforcesrekey", "gssapitrustdns", "enableescapecommandline" }) {
            // Yes/no keywords: a single blank-free word from `flag`.
            t.insert(QString::fromLatin1(key), { Shape::plainWord, Content::choice, flag });
        }
        const auto choice = [&](const char* key, const QStringList& choices) {
            t.insert(QString::fromLatin1(key), { Shape::plainWord, Content::choice, choices });
        };
        // Unlike the flags above, compression takes only yes or no, not true or false.
        choice("compression", { QStringLiteral("yes"), QStringLiteral("no") });
        choice("addressfamily", words("inet inet6 any"));
        choice("controlmaster", flagAnd(words("auto ask autoask")));
        choice("requesttty", flagAnd(words("force auto")));
        choice("stricthostkeychecking", flagAnd(words("off ask accept-new")));
        choice("canonicalizehostname", flagAnd(words("always")));
        choice("tunnel", flagAnd(words("ethernet point-to-point")));
        choice("pubkeyauthentication", flagAnd(words("unbound host-bound")));
        choice("updatehostkeys", flagAnd(words("ask")));
        choice("verifyhostkeydns", flagAnd(words("ask")));
        choice("sessiontype", words("none subsystem default"));
        choice("fingerprinthash", words("md5 sha256"));
        choice("loglevel", words("quiet fatal error info verbose debug debug1 debug2 debug3"));
        choice("syslogfacility",
            words("daemon user auth authpriv local0 local1 local2 local3 local4 local5 local6 local7"));

        // The integer range is inclusive at both ends; for example, port takes 1 through 65535.
        const auto integer = [&](const char* key, qint64 min, qint64 max) {
            t.insert(QString::fromLatin1(key), { Shape::plainWord, Content::integer, {}, min, max });
        };
        integer("port", 1, 65535);
        integer("connectionattempts", 1, INT_MAX);
        integer("numberofpasswordprompts", 0, INT_MAX);
        integer("serveralivecountmax", 0, INT_MAX);
        integer("canonicalizemaxdots", 0, INT_MAX);
        integer("requiredrsasize", 0, INT_MAX);
        for (const char* key : { "serveraliveinterval", "forwardx11timeout", "protocolkeepalives" }) {
            t.insert(QString::fromLatin1(key), { Shape::plainWord, Content::time });
        }
        for (const char* key : { "connecttimeout", "setuptimeout" }) {
            t.insert(QString::fromLatin1(key), { Shape::plainWord, Content::timeOrNone });
        }
        t.insert(QStringLiteral("streamlocalbindmask"), { Shape::plainWord, Content::octalMask });
        t.insert(QStringLiteral("escapechar"), { Shape::plainWord, Content::escapeChar });
        t.insert(QStringLiteral("controlpersist"), { Shape::plainWord, Content::controlPersist });

        // The vocabulary is the keyword name as passed to Keyword::forKey, whose type lists the
        // known algorithm names. Two keywords can share one vocabulary, as hostbasedkeytypes and
        // hostbasedacceptedalgorithms do.
        const auto algorithms = [&](const char* key, Content content, const char* vocabulary) {
            t.insert(QString::fromLatin1(key),
                { Shape::plainWord, content, {}, 0, INT_MAX, 1, 1, QString::fromLatin1(vocabulary) });
        };
        algorithms("ciphers", Content::algorithms, "Ciphers");
        algorithms("macs", Content::algorithms, "MACs");
        algorithms("kexalgorithms", Content::algorithms, "KexAlgorithms");
        algorithms("hostkeyalgorithms", Content::keyAlgorithms, "HostKeyAlgorithms");
        algorithms("hostbasedacceptedalgorithms", Content::keyAlgorithms, "HostbasedAcceptedAlgorithms");
        algorithms("hostbasedkeytypes", Content::keyAlgorithms, "HostbasedAcceptedAlgorithms");
        algorithms("pubkeyacceptedalgorithms", Content::keyAlgorithms, "PubkeyAcceptedAlgorithms");
        algorithms("pubkeyacceptedkeytypes", Content::keyAlgorithms, "PubkeyAcceptedAlgorithms");
        algorithms("casignaturealgorithms", Content::keyAlgorithms, "CASignatureAlgorithms");

        // One blank-free word whose content is not checked here; several of these are listed by
        // needsSshVerdict.
        for (const char* key : { "proxyjump", "tunneldevice", "dynamicforward", "preferredauthentications",
                 "kbdinteractivedevices", "gssapikexalgorithms", "ignoreunknown" }) {
            t.insert(QString::fromLatin1(key), { Shape::plainWord });
        }
        // One word that may contain blanks if it is quoted, with its content unchecked.
        for (const char* key : { "hostname", "user", "hostkeyalias", "bindaddress", "bindinterface", "identityfile",
                 "identityfile2", "certificatefile", "identityagent", "controlpath", "xauthlocation", "pkcs11provider",
                 "securitykeyprovider", "revokedhostkeys", "gssapiclientidentity", "gssapiserveridentity",
                 "smartcarddevice", "forwardagent" }) {
            t.insert(QString::fromLatin1(key), { Shape::oneWord });
        }
        // Keywords taking several words; for example, localforward needs exactly 2 and
        // remoteforward 1 or 2.
        const auto list = [&](const char* key, Content content, int minWords, int maxWords) {
            t.insert(QString::fromLatin1(key), { Shape::words, content, {}, 0, INT_MAX, minWords, maxWords });
        };
        list("userknownhostsfile", Content::text, 1, 16);
        list("globalknownhostsfile", Content::text, 1, 16);
        list("setenv", Content::setEnv, 1, INT_MAX);
        list("sendenv", Content::sendEnv, 1, INT_MAX);
        list("canonicaldomains", Content::text, 1, INT_MAX);
        list("canonicalizepermittedcnames", Content::cnameRules, 1, INT_MAX);
        list("permitremoteopen", Content::text, 1, INT_MAX);
        list("logverbose", Content::text, 1, INT_MAX);
        list("localforward", Content::text, 2, 2);
        list("remoteforward", Content::text, 1, 2);
        list("rekeylimit", Content::text, 1, 2);
        list("addkeystoagent", Content::addKeysToAgent, 1, 2);
        list("ipqos", Content::ipQoS, 1, 2);
        return t;
    }();
    return table;
}

// Used next to toInt/toLongLong so that only bare digits pass: "", "+5" and "-1" all fail here
// even when the conversion alone would accept them.
bool isDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// ssh's time format (seconds, or groups of digits with s, m, h, d or w); false when ssh refuses it.
bool isTime(QStringView text)
{
    // An empty value is not a time. Below, "1m30s" is read as 1×60 plus 30×1 = 90 seconds, and
    // "90" with no suffix means 90 seconds.
    if (text.isEmpty()) {
        return false;
    }
    qint64 total = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
        }
        // A group with no digits means a suffix with nothing before it, as in "m" or "1mm". The
        // 10-digit limit keeps toLongLong far inside qint64.
        if (i == start || i - start > 10) {
            return false;
        }
        qint64 seconds = text.mid(start, i - start).toLongLong();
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
        // The group is checked before multiplying, so the product cannot overflow. For example,
        // "3551w" fails because 3551 > INT_MAX / 604800 = 3550.
        if (seconds > INT_MAX / multiplier) {
            return false;
        }
        seconds *= multiplier;
        // The running total must also stay at most INT_MAX; "2147483647s1s" fails here.
        if (total > INT_MAX - seconds) {
            return false;
        }
        total += seconds;
    }
    return true;
}

// Letter case is ignored, so "YES" matches "yes".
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
    // Only a leading "-" turns off the name checks; "+" and "^" are stripped and the names after
    // them are still checked.
    QStringView list(word);
    const bool removing = list.startsWith(u'-');
    if (list.startsWith(u'+') || list.startsWith(u'-') || list.startsWith(u'^')) {
        list = list.mid(1);
    }
    // The known names are fetched for each call from the vocabulary keyword's type.
    const QStringList known = Keyword::forKey(rule.vocabulary).type().values();
    for (const QStringView name : list.split(u',')) {
        // ",,", a trailing comma, or a bare "+" each produce an empty name here.
        if (name.isEmpty()) {
            return translated("The list has an empty name: names are separated by single commas, without blanks.");
        }
        // ssh checks the names of a list that sets or adds, not of one that removes.
        if (removing || (rule.content == Content::keyAlgorithms && hasWildcard(name))) {
            continue;
        }
        // The match is case-sensitive: with "+aes128-ctr,Foo", "Foo" must appear in `known`
        // exactly as spelled.
        if (!known.contains(name.toString())) {
            return translated("ssh does not know the algorithm \"%1\" (names are case-sensitive).").arg(name);
        }
    }
    return std::nullopt;
}

bool isIpQoS(const QString& word)
{
    // Named code points match without regard to letter case.
    static const QStringList names = words("af11 af12 af13 af21 af22 af23 af31 af32 af33 af41 af42 af43 cs0 cs1 "
                                           "cs2 cs3 cs4 cs5 cs6 cs7 ef le lowdelay throughput reliability none");
    if (isChoice(word, names)) {
        return true;
    }
    bool ok = false;
    // Base 0 takes decimal, "0x" hex and leading-zero octal, so "0x2e" gives 46 and passes. Signs
    // are refused explicitly, and "256" is out of range.
    const int value = word.toInt(&ok, 0);
    return ok && value >= 0 && value <= 255 && !word.startsWith(u'-') && !word.startsWith(u'+');
}

// Why ssh would refuse the words for the keyword, or read them differently; none when it takes them.
std::optional<QString> contentProblem(const QStringList& values, const Rule& rule)
{
    // Callers always pass at least one word: the single-word path passes exactly one, and the list
    // path has already enforced a minWords of at least 1. Checks for single-word content look only
    // at this first word.
    const QString& first = values.first();
    switch (rule.content) {
    case Content::text:
        return std::nullopt;
    case Content::choice:
        if (!isChoice(first, rule.choices)) {
            return translated("ssh takes one of: %1.").arg(rule.choices.join(QStringLiteral(", ")));
        }
        return std::nullopt;
    case Content::integer: {
        bool ok = false;
        const qint64 number = first.toLongLong(&ok);
        // isDigits refuses signs and blanks; `ok` is false when the digits overflow qint64 before
        // the range test.
        if (!isDigits(first) || !ok || number < rule.min || number > rule.max) {
            return translated("ssh takes a whole number from %1 to %2.").arg(rule.min).arg(rule.max);
        }
        return std::nullopt;
    }
    case Content::time:
    case Content::timeOrNone:
        if (!isTime(first) && !(rule.content == Content::timeOrNone && first == u"none")) {
            return translated("ssh takes a time: seconds, or numbers with s, m, h, d or w as in 1m30s.");
        }
        return std::nullopt;
    case Content::octalMask: {
        bool ok = false;
        // Base 8, so "022" gives 18 and passes, while "0800" fails the conversion.
        const int mask = first.toInt(&ok, 8);
        if (!ok || mask < 0 || mask > 0777 || first.startsWith(u'-') || first.startsWith(u'+')) {
            return translated("ssh takes an octal mask from 0 to 0777.");
        }
        return std::nullopt;
    }
    case Content::algorithms:
    case Content::keyAlgorithms:
        return algorithmsProblem(first, rule);
    case Content::setEnv:
        for (const QString& value : values) {
            // An empty name ("=x") is refused; an empty value ("A=") passes.
            if (!value.contains(u'=') || value.startsWith(u'=')) {
                return translated("Each variable is NAME=VALUE; put a value with blanks in quotes, as in "
                                  "NAME=\"two words\".");
            }
        }
        return std::nullopt;
    case Content::sendEnv:
        for (const QString& value : values) {
            if (value.isEmpty() || value.contains(u'=')) {
                return translated("Each variable is a name or pattern, without \"=\".");
            }
        }
        return std::nullopt;
    case Content::escapeChar:
        // Takes the word none, any single character, or "^" followed by a character with code 64
        // to 127, as in "^]".
        if (first == u"none" || first.size() == 1
            || (first.size() == 2 && first[0] == u'^' && first[1].unicode() >= 64 && first[1].unicode() < 128)) {
            return std::nullopt;
        }
        return translated("ssh takes one character, ^ and a character, or none.");
    case Content::controlPersist:
        if (isChoice(first, flag) || isTime(first)) {
            return std::nullopt;
        }
        return translated("ssh takes yes, no or a time such as 10m.");
    case Content::addKeysToAgent: {
        const bool confirm = first.compare(u"confirm", Qt::CaseInsensitive) == 0;
        // Two words pass only as "confirm <time>", as in "confirm 1h"; "yes 1h" fails. One word
        // may be a flag, ask, confirm or a time.
        if (values.size() == 2 ? confirm && isTime(values[1])
                               : isChoice(first, flagAnd(words("ask confirm"))) || isTime(first)) {
            return std::nullopt;
        }
        return translated("ssh takes yes, no, ask, confirm, a time, or confirm and a time.");
    }
    case Content::ipQoS:
        // Each of the one or two words is checked on its own.
        for (const QString& value : values) {
            if (!isIpQoS(value)) {
                return translated("ssh takes one or two of af11…af43, cs0…cs7, ef, le, lowdelay, throughput, "
                                  "reliability, none or a number up to 255.");
            }
        }
        return std::nullopt;
    case Content::cnameRules:
        for (const QString& value : values) {
            if (!value.contains(u':')) {
                return translated("Each rule is source:target, as in *.a.example:*.b.example.");
            }
        }
        return std::nullopt;
    }
    // Reached only if the enum holds a value that the switch does not list.
    return std::nullopt;
}

// Typed text read as config syntax: its words when ssh splits it cleanly (quotes closed, no
// comment, no "=" that the line splitting would take as the separator).
std::optional<QStringList> syntaxWords(const QString& text)
{
    // Refuses a leading "=", a "#" comment and, through splitWords, an unclosed quote. The words
    // returned can include empty ones from "".
    if (text.startsWith(u'=') || LineContext::commentStart(text) >= 0) {
        return std::nullopt;
    }
    return LineContext::splitWords(text);
}

// When none of these characters is present, the whole text can be wrapped in quotes without
// changing what ssh reads.
bool hasQuoteOrEscape(const QString& text)
{
    return text.contains(u'"') || text.contains(u'\'') || text.contains(u'\\');
}

// Why typed text does not read as config text.
QString syntaxProblem(const QString& text)
{
    // The tests run in the same order as in syntaxWords, so the message names the first cause that
    // made the split fail.
    if (text.startsWith(u'=')) {
        return translated("ssh drops an \"=\" at the start of a value. To keep it, put the value in double quotes.");
    }
    if (LineContext::commentStart(text) >= 0) {
        return translated("ssh reads a word that starts with \"#\" as the start of a comment. To keep it, put the "
                          "value in double quotes.");
    }
    if (!LineContext::splitWords(text)) {
        return translated("The value has a quote without its closing quote; ssh would refuse the file. A quote "
                          "inside a value is written \\\" within double quotes, as in \"a\\\"b\".");
    }
    // Reached when the text split cleanly but the caller needed a single word.
    return translated("The value reads as several words where ssh takes one. Put it in double quotes.");
}

// A result with no text to store and the reason for refusing.
ConfigValueCheck::Result refused(const QString& reason)
{
    return { std::nullopt, reason };
}

// When `literal` is false, `typed` is config syntax as the user would write it and is trimmed.
// When it is true, `typed` is the value itself; it is kept as it stands and converted to config
// syntax with ConfigValue::spelled.
ConfigValueCheck::Result checked(const QString& key, const QString& typed, bool literal)
{
    if (Utils::hasLineBreakOrNul(typed) || Utils::hasLineBreakOrNul(key)) {
        return refused(translated("A value cannot hold line breaks or NUL characters."));
    }
    // The application's own lines are comments to ssh.
    if (key.startsWith(u'#')) {
        // Stored exactly as typed: no trimming and no checks beyond line breaks and NUL.
        return { typed, {} };
    }
    // A literal keeps its edge blanks, since they belong to the value.
    const QString text = literal ? typed : LineContext::trimBlanks(typed);
    if (text.isEmpty()) {
        return refused(translated("%1 needs a value.").arg(key));
    }
    const QString lowerKey = key.toLower();
    const auto found = rules().constFind(lowerKey);
    if (found == rules().constEnd()) {
        // A deprecated keyword or one named by IgnoreUnknown: ssh only splits its words.
        const auto split = syntaxWords(literal ? ConfigValue::spelled(text) : text);
        if (!split) {
            return refused(syntaxProblem(text));
        }
        return { literal ? ConfigValue::spelled(text) : text, {} };
    }
    const Rule& rule = *found;
    // A command is stored as given, even when literal: only a leading "=" and an unclosed quote
    // are refused.
    if (rule.shape == Shape::command) {
        if (text.startsWith(u'=')) {
            return refused(translated("ssh drops an \"=\" at the start of a command."));
        }
        if (!LineContext::splitWords(text)) {
            return refused(
                translated("ssh refuses a command whose quotes are not closed, and a command is never quoted for it."));
        }
        return { text, {} };
    }
    if (rule.shape == Shape::oneWord || rule.shape == Shape::plainWord) {
        // A literal is already the word itself, so it is not split.
        const std::optional<QStringList> split = literal ? std::nullopt : syntaxWords(text);
        QString word;
        QString stored;
        // The stored text keeps the user's quoting, while `word` is the unquoted value that gets
        // checked.
        if (split && split->size() == 1) {
            // Typed text of just "" splits into one empty word, which ssh does not take as a
            // value.
            if (split->front().isEmpty()) {
                return refused(translated("%1 needs a value.").arg(key));
            }
            word = split->front();
            stored = text;
        } else if (literal || (split && !hasQuoteOrEscape(text))) {
            // Blanks in a one-word value: the whole text is the value, in quotes.
            word = text;
            stored = ConfigValue::spelled(text);
        } else {
            return refused(syntaxProblem(text));
        }
        // plainWord refuses blanks even inside quotes, so Port "1 2" is refused here and never
        // reaches the number check.
        if (rule.shape == Shape::plainWord && (word.contains(u' ') || word.contains(u'\t'))) {
            return refused(translated("%1 takes one word without blanks.").arg(key));
        }
        if (const auto problem = contentProblem({ word }, rule)) {
            return refused(*problem);
        }
        return { stored, {} };
    }
    // A list literal is first spelled into config syntax, then split the same way as typed text,
    // and that syntax is what gets stored.
    const QString syntax = literal ? ConfigValue::spelled(text) : text;
    const std::optional<QStringList> split = syntaxWords(syntax);
    if (!split) {
        return refused(syntaxProblem(syntax));
    }
    if (std::any_of(split->begin(), split->end(), [](const QString& word) { return word.isEmpty(); })) {
        return refused(translated("ssh refuses an empty word (\"\") in a value."));
    }
    // For example, localforward with just "8080" gives 1 word, which is below minWords 2, so the
    // message is "takes 2 words".
    if (split->size() < rule.minWords || split->size() > rule.maxWords) {
        return refused(rule.minWords == rule.maxWords
                ? translated("%1 takes %2 words.").arg(key).arg(rule.minWords)
                : translated("%1 takes %2 to %3 words.").arg(key).arg(rule.minWords).arg(rule.maxWords));
    }
    if (const auto problem = contentProblem(*split, rule)) {
        return refused(*problem);
    }
    return { syntax, {} };
}

} // namespace

ConfigValueCheck::Result ConfigValueCheck::option(const QString& key, const QString& typed)
{
    // Typed config text: it is trimmed and its quoting is read as ssh reads it.
    return checked(key, typed, false);
}

ConfigValueCheck::Result ConfigValueCheck::literalOption(const QString& key, const QString& literal)
{
    // The value is taken as it stands and respelled in config syntax when it is stored.
    return checked(key, literal, true);
}

QString ConfigValueCheck::storedLiteral(const QString& key, const QString& literal)
{
    // When the literal is refused, the reason goes to ModelSupport::refuse; otherwise the stored
    // form is returned.
    const Result result = literalOption(key, literal);
    if (!result.admitted()) {
        ModelSupport::refuse(result.reason);
    }
    return *result.text;
}

bool ConfigValueCheck::needsSshVerdict(const QString& key)
{
    // Every keyword listed here has Content::text in the table, so its content is checked only by
    // ssh itself. The comparison lowercases the key first.
    static const QStringList keys = words("rekeylimit proxyjump tunneldevice dynamicforward localforward "
                                          "remoteforward permitremoteopen canonicaldomains gssapikexalgorithms");
    return keys.contains(key.toLower());
}

std::optional<QString> ConfigValueCheck::portProblem(const QString& typed)
{
    bool ok = false;
    // Applies the same 1–65535 rule as the port entry, but to the raw text: it is not trimmed, so
    // " 22" fails isDigits.
    const int port = typed.toInt(&ok);
    if (!isDigits(typed) || !ok || port < 1 || port > 65535) {
        return translated("\"%1\" is not a port: a port is a whole number from 1 to 65535.").arg(typed);
    }
    return std::nullopt;
}

std::optional<QString> ConfigValueCheck::aliasProblem(const QString& alias, const ConfigEntry* entry)
{
    if (Utils::hasLineBreakOrNul(alias)) {
        return translated("An alias cannot hold line breaks or NUL characters.");
    }
    // A group entry accepts any text that has no line breaks or NUL.
    if (entry && entry->isGroup()) {
        return std::nullopt;
    }
    if (entry && entry->matchConfigEntry()) {
        // Match criteria only need to split as config syntax after trimming; quotes are allowed
        // there.
        if (!syntaxWords(LineContext::trimBlanks(alias))) {
            return translated("ssh could not read the criteria: a quote is left open, a word starts with \"#\" (a "
                              "comment to ssh) or the text starts with \"=\".");
        }
        return std::nullopt;
    }
    // A plain host alias may not contain quoting characters at all; the remaining checks run on
    // the trimmed text.
    if (alias.contains(u'"') || alias.contains(u'\'') || alias.contains(u'\\')) {
        return translated(
            "An alias is a list of host patterns separated by blanks: quotes and backslashes have no place in it.");
    }
    const QString trimmed = LineContext::trimBlanks(alias);
    if (trimmed.startsWith(u'=')) {
        return translated("ssh drops an \"=\" at the start of an alias.");
    }
    if (LineContext::commentStart(trimmed) >= 0) {
        return translated("ssh reads a word that starts with \"#\" as the start of a comment.");
    }
    return std::nullopt;
}

std::optional<QString> ConfigValueCheck::markerProblem(const QString& text)
{
    // The only thing refused is a line break or NUL character.
    if (Utils::hasLineBreakOrNul(text)) {
        return translated("The text cannot hold line breaks or NUL characters.");
    }
    return std::nullopt;
}

std::optional<QString> ConfigValueCheck::sshVerdict(const QString& line)
{
    // Line breaks are refused so the line stays a single option inside the Host block written
    // below.
    if (Utils::hasLineBreakOrNul(line)) {
        return translated("A value cannot hold line breaks or NUL characters.");
    }
    QTemporaryFile file;
    if (!file.open()) {
        // A temporary file that cannot be opened returns its error text as the verdict.
        return file.errorString();
    }
    // A one-host config with the line indented under "Host x". The flush makes the content
    // readable by ssh while the file is still held open; QTemporaryFile removes it when destroyed.
    file.write(QStringLiteral("Host x\n\t%1\n").arg(line).toUtf8());
    file.flush();
    QProcess ssh;
    // Input comes from the null device so ssh cannot wait on a prompt, and the configuration that
    // -G prints is thrown away.
    ssh.setStandardInputFile(QProcess::nullDevice());
    ssh.setStandardOutputFile(QProcess::nullDevice());
    ssh.start(
        QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), file.fileName(), QStringLiteral("x") });
    // Waits up to 10 seconds, then kills the process and reaps it. waitForFinished also returns
    // false when ssh could not be started, which gives the same message.
    if (!ssh.waitForFinished(10000)) {
        ssh.kill();
        ssh.waitForFinished();
        return translated("ssh did not answer.");
    }
    // A normal exit with code 0 means ssh parsed the line; otherwise its trimmed standard error is
    // the reason.
    if (ssh.exitStatus() == QProcess::NormalExit && ssh.exitCode() == 0) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(ssh.readAllStandardError()).trimmed();
}
