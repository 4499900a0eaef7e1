/*
 * Models how ssh reads a client configuration and the files its Include lines pull in, so that the
 * program can say, for each host name, whether ssh would refuse the configuration and which line
 * sets a keyword. Data::readFile splits every file into line records in reading order and groups
 * them into segments (the head of a file, Host and Match sections, and the part of a section after
 * an Include line), recording here the refusals that hold for every host. Data::index then splits
 * segments into those found by exact name and those visited for every name, and records the lines
 * that can change a verdict. Data::walk visits a name's segments in reading order, judging each as
 * applying, not applying or undecided, and gathers the possible first lines of each setting. The
 * public queries read those walks, and verdict also caches its result per host.
 */
#include "VelloranCore/Files/SshReading.h"

#include "VelloranCore/Files/ConfigValueCheck.h"
#include "VelloranCore/Files/GlobParser.h"
#include "VelloranCore/Files/NameRegions.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeywordFacts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("SshReading", text);
}

// ssh gives up on includes nested deeper than this.
constexpr int maxIncludeDepth = 16;
// A configuration that includes itself over and over is not unfolded past this many lines.
constexpr qsizetype maxLines = 4'000'000;

// Looked up once per process from the real user id; empty when the password database has no entry.
// It stands in for the user ssh connects as when no User line applies, and is what Match localuser
// tests.
QString localUserName()
{
    static const QString name = [] {
        const passwd* entry = getpwuid(getuid());
        return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
    }();
    return name;
}

// ssh's match of a word against a comma-separated list of patterns, "!" negating one: 1 when a
// pattern matches and no negated one does, -1 when a negated one matches, else 0.
int matchList(const QString& word, const QString& list, bool lower)
{
    const QString text = lower ? word.toLower() : word;
    bool positive = false;
    for (QStringView pattern : QStringView(list).split(u',')) {
        const bool negated = pattern.startsWith(u'!');
        if (negated) {
            pattern = pattern.mid(1);
        }
        const QString p = lower ? pattern.toString().toLower() : pattern.toString();
        // A matching negated pattern ends the scan at once, whatever its place: "web1" against
        // "web*,!web1" gives -1 even though web* matched first, against "db*" gives 0, against
        // "web*" gives 1.
        if (SshReading::matchPattern(text, p)) {
            if (negated) {
                return -1;
            }
            positive = true;
        }
    }
    return positive ? 1 : 0;
}

bool hasWildcard(QStringView pattern)
{
    return pattern.contains(u'*') || pattern.contains(u'?');
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The words of a Match line as ssh splits them: at blanks and at one "=" (with or without blanks
// around it), so `host=web` and `Host = web` are an attribute and its argument. Quotes group a word.
std::optional<QStringList> matchWords(QStringView text)
{
    QStringList words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && ConfigValue::isBlank(text[i])) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        QString word;
        // A quote with no closing quote makes the whole line unreadable, which readFile refuses as
        // invalid quotes.
        if (text[i] == u'"') {
            const qsizetype end = text.indexOf(u'"', i + 1);
            if (end < 0) {
                return std::nullopt;
            }
            word = text.mid(i + 1, end - i - 1).toString();
            i = end + 1;
        } else {
            const qsizetype start = i;
            // A quote also ends an unquoted word, so the quoted text after it starts a new word. A
            // second "=" gives an empty word: "host==x" yields "host", "" and "x".
            while (i < text.size() && !ConfigValue::isBlank(text[i]) && text[i] != u'=' && text[i] != u'"') {
                ++i;
            }
            word = text.mid(start, i - start).toString();
        }
        words.append(word);
        while (i < text.size() && ConfigValue::isBlank(text[i])) {
            ++i;
        }
        if (i < text.size() && text[i] == u'=') {
            ++i;
        }
    }
    return words;
}

// "%h" replaced by the name, "%%" by "%", as ssh expands a HostName.
QString expandHostName(const QString& value, const QString& name)
{
    QString result;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'%' && i + 1 < value.size()) {
            if (value[i + 1] == u'h') {
                result += name;
                ++i;
                continue;
            }
            if (value[i + 1] == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += value[i];
    }
    return result;
}

// The port ssh reads from a Port value: a number or a service name; 0 when it reads none.
int portOf(const QString& value)
{
    // Any service name other than "ssh" gives 0, so such a port never equals the default 22 in the
    // jump-loop check.
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok) {
        return number;
    }
    return value == u"ssh" ? 22 : 0;
}

// The text of a file the source holds, whole or in pieces.
std::optional<QString> sourceText(const SshReading::Source& source, const QString& path)
{
    // When a path has both pieces and a whole text, the pieces win.
    const auto pieces = source.pieces.constFind(path);
    if (pieces != source.pieces.constEnd()) {
        return pieces->join(QString());
    }
    const auto text = source.texts.constFind(path);
    if (text != source.texts.constEnd()) {
        return *text;
    }
    return std::nullopt;
}

// maybe stands for an outcome ssh decides only when it connects (an exec command,
// canonicalisation) or one that rests on an earlier undecided section.
enum class Applies { no, yes, maybe };

// One Match attribute: list holds its argument, a comma-separated list of patterns; all, final and
// canonical carry none.
struct Criterion {
    enum class Kind { all, exec, final, canonical, host, originalHost, user, localUser };
    Kind kind;
    bool negated = false;
    QString list;
};

} // namespace

// The whole reading. lines, segments and occurrences are filled by the constructor through
// readFile and index and are not changed afterwards; only the verdict cache grows later.
struct SshReading::Data {
    // One line with a keyword, from any file, in reading order across includes; number is its
    // 1-based line in its file, text the line from the keyword on without trailing blanks, key the
    // keyword in lower case, and words the split value, left empty for a line refused at reading.
    struct LineRecord {
        int file = 0;
        int number = 0;
        QString text;
        QString key;
        QString spelledKey;
        QStringList words;
        // Why ssh refuses the value where it uses it for a host (none: it takes it).
        QString usedRefusal;
    };
    // A run of lines that ssh applies or skips together: the head of a file before its first
    // section, a Host or Match section, or the rest of a section after an Include line in it.
    struct Segment {
        enum class Kind { mainGlobal, host, match, inherit };
        Kind kind = Kind::mainGlobal;
        // The segment current where the Include line that read this one's file stands (inherit: whose
        // applicability this one takes over); none in the main file.
        int parent = -1;
        // Index of the Host or Match line that opens the segment; -1 for the head of a file and
        // for the continuation after an Include.
        int header = -1;
        QStringList patterns;
        std::vector<Criterion> criteria;
        std::vector<int> lines;
        // Another segment takes this one's applicability over: it is recorded while walking.
        bool referenced = false;
        // What names the outcome of this section when ssh cannot decide it from the text: its header
        // and how many sections before it have the same one.
        QString world;
    };
    // unknownKey is set only for a bad-option refusal, so the verdict can list the keys ssh does
    // not know.
    struct Refusal {
        int line;
        QString reason;
        QString unknownKey;
    };

    // Each time a file is read, in reading order: its lines are those of `begin` to `end` that are of
    // the file (an Include in it reads others in between); `end` is -1 where the reading stopped in it.
    struct Occurrence {
        int file;
        int begin;
        int end = -1;
    };

    // Each path once, in the order first read; a file included several times keeps its first index
    // and its first text.
    QStringList files;
    QHash<QString, QString> texts;
    // The index into this vector is the reading order every other member and the walk rely on.
    std::vector<LineRecord> lines;
    std::vector<Occurrence> occurrences;
    std::vector<Segment> segments;
    // Lines refused for every host, in reading order.
    std::vector<Refusal> globalRefusals;
    // The first line of each unknown key (lower case), which an IgnoreUnknown may let through.
    QHash<QString, int> unknownKeys;
    // Host sections with literal patterns only, by pattern; every other segment is visited for every name.
    QHash<QString, std::vector<int>> literal;
    // Segments visited for every name, in increasing index, hence reading order.
    std::vector<int> general;
    // Keywords with a line ssh refuses where it uses the value: each is followed while walking.
    QStringList watched;
    // ssh reads the files a second time (`Match final`, `canonical`).
    bool secondPass = false;
    // Every line that can change a verdict, in reading order, with its file: two readings whose lists
    // are equal give every name the same verdict. Beside each, the names of the literal Host section it
    // stands in, whose readings alone it changes; empty for a line that can change any name's.
    QStringList verdictLines;
    // Runs parallel to verdictLines, one entry per line.
    QList<QStringList> verdictScopes;
    // The lines of each keyword (lower case).
    QHash<QString, std::vector<int>> byKey;
    // Filled by verdict; mutable so the const query can cache. Nothing clears it, since the
    // reading does not change after construction.
    mutable QHash<QString, SshReading::Verdict> verdicts;

    // --- Reading the files ----------------------------------------------------------------------
    void readFile(const SshReading::Source& source, const QString& path, const QString& text, int depth, int parent,
        int includeLine);
    void include(const SshReading::Source& source, int lineIndex, int current, int depth);
    void refuse(int line, const QString& reason, const QString& unknownKey = {})
    {
        globalRefusals.push_back({ line, reason, unknownKey });
    }
    void index();

    // --- Walking for a name -------------------------------------------------------------------
    // One line that can be the first of a setting, and the undecided section whose outcome makes it
    // so (-1: the outcome where every undecided section before it does not apply). Line -1: none.
    struct Candidate {
        int line = -1;
        int source = -1;
    };
    using Slot = std::vector<Candidate>;
    // The result of walking the configuration for one name.
    struct State {
        Slot ignore { Candidate {} };
        Slot hostName { Candidate {} };
        Slot user { Candidate {} };
        Slot port { Candidate {} };
        Slot proxy { Candidate {} };
        Slot tracked { Candidate {} };
        // Runs parallel to Data::watched, one slot per keyword.
        std::vector<Slot> watched;
        // Lines of keywords that add up, refused where used, each with the outcome that reads it.
        std::vector<Candidate> usedLines;
        struct Applied {
            Applies applies = Applies::no;
            int source = -1;
        };
        // The outcome of each segment another one takes as parent, so that an included file's head
        // and the continuation after an Include can look it up.
        QHash<int, Applied> applied;
    };
    State walk(const QString& name, const QString& tracked) const;
    void walkPass(State& state, const QString& name, const QString& tracked, const std::vector<int>& candidates,
        bool second) const;
    State::Applied applies(int index, const State& state, const QString& name, bool second) const;
    bool fills(const LineRecord& line, const QString& keyword) const;
    Line lineOf(int index) const
    {
        const LineRecord& record = lines[std::size_t(index)];
        return { files[record.file], record.number, record.text };
    }
    // Names an outcome: the setting alone when certain, else the setting plus the deciding
    // section's world, for example "proxyjump|Match exec true#0". verdict splits at "|" to group
    // outcomes by setting.
    QString worldOf(const QString& setting, int source) const
    {
        return source < 0 ? setting : setting + u'|' + segments[std::size_t(source)].world;
    }
};

// A whole-string, case-sensitive glob with "*" and "?". When a character does not match after a
// "*", the star takes one more character and matching resumes: "web1" against "w*1" fails at "e"
// and "b", then matches "1" at the end. An empty pattern matches only empty text; "*" matches
// anything, empty included.
bool SshReading::matchPattern(QStringView text, QStringView pattern)
{
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starPattern = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starText = t;
        } else if (starPattern >= 0) {
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

void SshReading::Data::readFile(
    const SshReading::Source& source, const QString& path, const QString& text, int depth, int parent, int includeLine)
{
    // The main file is depth 0, so a file included 17 levels down is refused; the refusal is
    // charged to the Include line that reached it, and the file is not read.
    if (depth > maxIncludeDepth) {
        refuse(includeLine, translated("Too many recursive configuration includes"));
        return;
    }
    // A file read again reuses its index and its first text, but each reading still gets its own
    // occurrence, line records and segments.
    int file = int(files.indexOf(path));
    if (file < 0) {
        file = int(files.size());
        files.append(path);
        texts.insert(path, text);
    }
    const std::size_t occurrence = occurrences.size();
    // begin is the index the next line record will get; the end is filled in after the last line
    // of this reading.
    occurrences.push_back({ file, int(lines.size()) });
    // The lines before the file's first section apply where the Include line's section applies; the
    // main file's always do.
    Segment head;
    // A head segment in an included file takes the Include line's segment as parent, and that
    // parent is marked so the walk stores its outcome for the head to look up.
    head.kind = parent < 0 ? Segment::Kind::mainGlobal : Segment::Kind::inherit;
    head.parent = parent;
    if (parent >= 0) {
        segments[std::size_t(parent)].referenced = true;
    }
    segments.push_back(std::move(head));
    int current = int(segments.size()) - 1;

    int number = 0;
    for (QStringView rawLine : QStringView(text).split(u'\n')) {
        ++number;
        // The cap is checked before each line, so a file that includes itself over and over stops
        // here; in the main file there is no Include line, so the refusal is charged to line index
        // 0. The early return leaves this occurrence's end at -1, which letsThrough reads as
        // running to the last line.
        if (qsizetype(lines.size()) >= maxLines) {
            refuse(includeLine < 0 ? 0 : includeLine, translated("The configuration unfolds into too many lines."));
            return;
        }
        // ssh drops trailing blanks (and form feeds), then takes the keyword up to a blank or "=", or
        // between quotes.
        QStringView line = rawLine;
        while (!line.isEmpty() && (ConfigValue::isBlank(line.back()))) {
            line.chop(1);
        }
        qsizetype i = 0;
        // Leading indentation is only spaces and tabs, while trailing blanks are whatever
        // ConfigValue::isBlank counts.
        while (i < line.size() && isSpaceOrTab(line[i])) {
            ++i;
        }
        QStringView key;
        qsizetype rest = i;
        if (i < line.size() && line[i] == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            if (close < 0) {
                // ssh finds no keyword in the line and reads past it.
                continue;
            }
            key = line.mid(i + 1, close - i - 1);
            rest = close + 1;
        } else {
            while (rest < line.size() && !ConfigValue::isBlank(line[rest]) && line[rest] != u'=') {
                ++rest;
            }
            key = line.mid(i, rest - i);
        }
        // Empty lines and comments leave no record at all, so they are in no segment and never
        // change a verdict.
        if (key.isEmpty() || key.startsWith(u'#')) {
            continue;
        }
        while (rest < line.size() && isSpaceOrTab(line[rest])) {
            ++rest;
        }
        // One "=" with spaces or tabs around it is taken as the separator, so "Port=22", "Port =
        // 22" and "Port 22" all give the value "22".
        if (rest < line.size() && line[rest] == u'=') {
            ++rest;
            while (rest < line.size() && isSpaceOrTab(line[rest])) {
                ++rest;
            }
        }
        LineRecord record;
        record.file = file;
        record.number = number;
        record.text = line.mid(i).toString();
        record.spelledKey = key.toString();
        record.key = record.spelledKey.toLower();
        const QStringView value = line.mid(rest);
        const int index = int(lines.size());
        // The record is stored before any check so that a refusal can point at it; a line refused
        // at reading stays in lines and byKey but joins no segment.
        lines.push_back(record);
        if (value.isEmpty()) {
            refuse(index, translated("no argument after keyword \"%1\"").arg(record.key));
            continue;
        }
        const std::optional<QStringList> words = ConfigValue::splitWords(value);
        if (!words) {
            refuse(index, translated("invalid quotes"));
            continue;
        }
        lines.back().words = *words;
        const KeywordFacts* facts = KeywordFacts::of(record.key);
        // An unknown keyword is not refused here, because an IgnoreUnknown line may let it through
        // for some names; only its first line is kept, and verdict decides per name.
        if (!facts) {
            if (!unknownKeys.contains(record.key)) {
                unknownKeys.insert(record.key, index);
            }
            continue;
        }
        // A refusal at reading holds for every host. A refusal where the value is used only
        // matters if this line is the one ssh takes for a host, so it is kept on the line and its
        // keyword is followed while walking.
        if (const auto refusal = ConfigValueCheck::sshRefusal(record.key, value)) {
            if (refusal->when == ConfigValueCheck::SshRefusal::When::reading) {
                refuse(index, refusal->reason);
                continue;
            }
            lines.back().usedRefusal = refusal->reason;
            if (!watched.contains(record.key)) {
                watched.append(record.key);
            }
        }
        // A Host or Match line starts a new segment, which takes the Include line's segment as
        // parent so that a section in an included file also depends on where the Include stood.
        if (record.key == u"host" || record.key == u"match") {
            Segment segment;
            segment.parent = parent;
            segment.header = index;
            if (record.key == u"host") {
                segment.kind = Segment::Kind::host;
                segment.patterns = *words;
            } else {
                segment.kind = Segment::Kind::match;
                const std::optional<QStringList> attributes = matchWords(value);
                if (!attributes) {
                    refuse(index, translated("invalid quotes"));
                    continue;
                }
                bool broken = false;
                int count = 0;
                for (qsizetype w = 0; w < attributes->size() && !broken; ++w) {
                    QString attribute = attributes->at(w);
                    // A word starting with "#" ends the attribute list; the rest of the line is a
                    // comment.
                    if (attribute.startsWith(u'#')) {
                        break;
                    }
                    Criterion criterion;
                    criterion.negated = attribute.startsWith(u'!');
                    if (criterion.negated) {
                        attribute = attribute.mid(1);
                    }
                    const QString lower = attribute.toLower();
                    if (lower == u"all") {
                        const bool more = w + 1 < attributes->size() && !attributes->at(w + 1).startsWith(u'#');
                        // count is the number of attributes before this one, so "Match canonical
                        // all" passes, while "Match all host x" is refused because a word follows.
                        if (count > 1 || more) {
                            refuse(index,
                                translated("'%1' cannot be combined with other Match attributes")
                                    .arg(attributes->at(w)));
                            broken = true;
                            break;
                        }
                        criterion.kind = Criterion::Kind::all;
                        segment.criteria.push_back(criterion);
                        break;
                    }
                    ++count;
                    // These take no argument and make the walk do a second pass.
                    if (lower == u"canonical" || lower == u"final") {
                        criterion.kind = lower == u"final" ? Criterion::Kind::final : Criterion::Kind::canonical;
                        secondPass = true;
                        segment.criteria.push_back(criterion);
                        continue;
                    }
                    // The argument is missing when the line ends, when the next word is empty (as
                    // in "host==x") or when it starts a comment.
                    if (w + 1 >= attributes->size() || attributes->at(w + 1).isEmpty()
                        || attributes->at(w + 1).startsWith(u'#')) {
                        refuse(index, translated("Missing Match criteria for %1").arg(attribute));
                        broken = true;
                        break;
                    }
                    criterion.list = attributes->at(++w);
                    if (lower == u"host") {
                        criterion.kind = Criterion::Kind::host;
                    } else if (lower == u"originalhost") {
                        criterion.kind = Criterion::Kind::originalHost;
                    } else if (lower == u"user") {
                        criterion.kind = Criterion::Kind::user;
                    } else if (lower == u"localuser") {
                        criterion.kind = Criterion::Kind::localUser;
                    } else if (lower == u"exec") {
                        criterion.kind = Criterion::Kind::exec;
                    } else {
                        refuse(index, translated("Unsupported Match attribute %1").arg(attribute));
                        broken = true;
                        break;
                    }
                    segment.criteria.push_back(criterion);
                }
                // A refused Match keeps no criteria, and applies treats a Match without criteria
                // as never applying, so its lines are skipped for every name; "Match # note" ends
                // the same way without a refusal.
                if (broken) {
                    segment.criteria.clear();
                }
            }
            segments.push_back(std::move(segment));
            current = int(segments.size()) - 1;
            continue;
        }
        if (record.key == u"include") {
            // The included files are read at once, so their lines take the next indexes, before
            // the rest of this file, and their head segments take current as parent.
            include(source, index, current, depth);
            // The section the Include stands in goes on after the included files, as it applied.
            Segment continuation;
            continuation.kind = Segment::Kind::inherit;
            continuation.parent = current;
            segments[std::size_t(current)].referenced = true;
            segments.push_back(std::move(continuation));
            current = int(segments.size()) - 1;
            continue;
        }
        // Any other line joins the current segment; Host, Match and Include lines themselves are
        // in no segment's lines.
        segments[std::size_t(current)].lines.push_back(index);
    }
    // Reached only when the whole file was read; an early return above leaves end at -1.
    occurrences[occurrence].end = int(lines.size());
}

void SshReading::Data::include(const SshReading::Source& source, int lineIndex, int current, int depth)
{
    const QStringList patterns = lines[std::size_t(lineIndex)].words;
    for (QString pattern : patterns) {
        // "~" stands for the home directory and a relative path is taken under ~/.ssh, as ssh
        // resolves includes in a user configuration.
        if (pattern.startsWith(u'~')) {
            pattern = Utils::homeDir() + pattern.mid(1);
        } else if (!pattern.startsWith(u'/')) {
            pattern = Utils::homeDir() + QStringLiteral("/.ssh/") + pattern;
        }
        // The source's own glob, when given, replaces the file-system search.
        const QStringList paths = source.glob
            ? source.glob(pattern)
            : GlobParser(pattern, Utils::homeDir() + QStringLiteral("/.ssh"), true).urls();
        for (const QString& path : paths) {
            // A text the source holds is used before anything is read from disk.
            if (const auto known = sourceText(source, path)) {
                readFile(source, path, *known, depth + 1, current, lineIndex);
                continue;
            }
            QString error;
            bool missing = false;
            std::optional<QString> text;
            if (source.read) {
                text = source.read(path, error, missing);
            } else {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly)) {
                    text = QString::fromUtf8(file.readAll());
                } else {
                    missing = !QFileInfo::exists(path);
                    error = file.errorString();
                }
            }
            // A path that does not exist is skipped without a refusal; any other failure to open
            // refuses the Include line with the error text.
            if (text) {
                readFile(source, path, *text, depth + 1, current, lineIndex);
            } else if (!missing) {
                refuse(lineIndex, translated("Can't open user config file %1: %2").arg(path, error));
            }
        }
    }
}

void SshReading::Data::index()
{
    // Each header gets a world name of its text and the number of earlier segments with the same
    // text: the first "Host web" is "Host web#0", the second "Host web#1".
    QHash<QString, int> headers;
    for (int i = 0; i < int(segments.size()); ++i) {
        Segment& segment = segments[std::size_t(i)];
        if (segment.header >= 0) {
            const QString& text = lines[std::size_t(segment.header)].text;
            segment.world = text + u'#' + QString::number(headers[text]++);
        }
        // A Host segment whose patterns are all plain names, none negated, can apply only to a
        // name equal to one of them, since matchPattern without wildcards is equality; it is
        // listed under each pattern, once even if the pattern repeats, so walk visits it only for
        // those names. Every other segment is general.
        bool literalOnly = segment.kind == Segment::Kind::host && !segment.patterns.isEmpty();
        for (const QString& pattern : std::as_const(segment.patterns)) {
            literalOnly = literalOnly && !pattern.startsWith(u'!') && !hasWildcard(pattern);
        }
        if (literalOnly) {
            for (const QString& pattern : std::as_const(segment.patterns)) {
                auto& list = literal[pattern];
                if (list.empty() || list.back() != i) {
                    list.push_back(i);
                }
            }
        } else {
            general.push_back(i);
        }
    }
    QSet<int> refused;
    for (const Refusal& refusal : globalRefusals) {
        refused.insert(refusal.line);
    }
    // Keywords whose lines shape sections, let unknown keys through or feed the settings the
    // checks compare.
    static const QSet<QString> deciding = { QStringLiteral("host"), QStringLiteral("match"), QStringLiteral("include"),
        QStringLiteral("ignoreunknown"), QStringLiteral("hostname"), QStringLiteral("user"), QStringLiteral("port"),
        QStringLiteral("proxyjump"), QStringLiteral("proxycommand") };
    // The segment of each line, -1 for a line refused at reading (it joins none).
    std::vector<int> segmentOf(lines.size(), -1);
    for (int i = 0; i < int(segments.size()); ++i) {
        const Segment& segment = segments[std::size_t(i)];
        if (segment.header >= 0) {
            segmentOf[std::size_t(segment.header)] = i;
        }
        for (const int line : segment.lines) {
            segmentOf[std::size_t(line)] = i;
        }
    }
    const QSet<int> generalSegments(general.cbegin(), general.cend());
    for (int i = 0; i < int(lines.size()); ++i) {
        const LineRecord& line = lines[std::size_t(i)];
        byKey[line.key].push_back(i);
        const bool unknown = !KeywordFacts::of(line.key);
        if (deciding.contains(line.key) || unknown || watched.contains(line.key) || refused.contains(i)) {
            verdictLines.append(files[line.file] + u'\n' + line.text);
            const int segment = segmentOf[std::size_t(i)];
            // An unknown key and a refused line count for every name, wherever they stand.
            const bool local = segment >= 0 && !generalSegments.contains(segment) && !unknown && !refused.contains(i)
                && segments[std::size_t(segment)].kind == Segment::Kind::host;
            verdictScopes.append(local ? segments[std::size_t(segment)].patterns : QStringList());
        }
    }
}

bool SshReading::Data::fills(const LineRecord& line, const QString& keyword) const
{
    if (line.key == keyword) {
        return true;
    }
    // Keywords that share a setting: the first line of either decides, except that "ProxyJump none"
    // leaves a later ProxyCommand to be used.
    const KeywordFacts* asked = KeywordFacts::of(keyword);
    const KeywordFacts* facts = KeywordFacts::of(line.key);
    // Two keywords share a setting only when both are known and have the same non-empty slot.
    if (!asked || !facts || asked->slot.isEmpty() || asked->slot != facts->slot) {
        return false;
    }
    return !(line.key == u"proxyjump" && line.words.value(0).toLower() == u"none");
}

SshReading::Data::State::Applied SshReading::Data::applies(
    int index, const State& state, const QString& name, bool second) const
{
    using Applied = State::Applied;
    const Segment& segment = segments[std::size_t(index)];
    // A segment without parent counts as inside a section that applies.
    Applied parent { Applies::yes, -1 };
    if (segment.parent >= 0) {
        parent = state.applied.value(segment.parent);
    }
    if (segment.kind == Segment::Kind::mainGlobal) {
        return { Applies::yes, -1 };
    }
    // A section inside one that does not apply never applies, whatever its own header says.
    if (parent.applies == Applies::no) {
        return { Applies::no, -1 };
    }
    Applies own = Applies::yes;
    if (segment.kind == Segment::Kind::host) {
        bool matched = false;
        // Any matching negated pattern rules the section out, even after a positive match; no
        // positive match at all rules it out too.
        for (const QString& pattern : segment.patterns) {
            const bool negated = pattern.startsWith(u'!');
            if (matchPattern(name, negated ? QStringView(pattern).mid(1) : QStringView(pattern))) {
                if (negated) {
                    return { Applies::no, -1 };
                }
                matched = true;
            }
        }
        own = matched ? Applies::yes : Applies::no;
    } else if (segment.kind == Segment::Kind::match) {
        if (segment.criteria.empty()) {
            return { Applies::no, -1 };
        }
        // A criterion tested against a setting that has several possible lines is decided per line.
        auto over = [&](const Slot& slot, const std::function<bool(int line)>& test) {
            bool any = false;
            bool all = true;
            for (const Candidate& candidate : slot) {
                const bool result = test(candidate.line);
                any = any || result;
                all = all && result;
            }
            return all ? Applies::yes : any ? Applies::maybe : Applies::no;
        };
        for (const Criterion& criterion : segment.criteria) {
            Applies result = Applies::yes;
            switch (criterion.kind) {
            case Criterion::Kind::all:
                break;
            case Criterion::Kind::exec:
                // The command is never run, so its result is unknown.
                result = Applies::maybe;
                break;
            case Criterion::Kind::final:
                // final holds only on the second pass; canonical is never on the first and
                // undecided on the second.
                result = second ? Applies::yes : Applies::no;
                break;
            case Criterion::Kind::canonical:
                result = second ? Applies::maybe : Applies::no;
                break;
            case Criterion::Kind::host:
                result = over(state.hostName, [&](int line) {
                    const QString host
                        = line < 0 ? name : expandHostName(lines[std::size_t(line)].words.value(0), name);
                    return matchList(host, criterion.list, true) == 1;
                });
                break;
            case Criterion::Kind::originalHost:
                // originalhost tests the name as given, never the HostName.
                result = matchList(name, criterion.list, true) == 1 ? Applies::yes : Applies::no;
                break;
            case Criterion::Kind::user:
                result = over(state.user, [&](int line) {
                    return matchList(line < 0 ? localUserName() : lines[std::size_t(line)].words.value(0),
                               criterion.list, false)
                        == 1;
                });
                break;
            case Criterion::Kind::localUser:
                result = matchList(localUserName(), criterion.list, false) == 1 ? Applies::yes : Applies::no;
                break;
            }
            // Negation swaps yes and no; an undecided result stays undecided.
            if (criterion.negated && result != Applies::maybe) {
                result = result == Applies::yes ? Applies::no : Applies::yes;
            }
            // All criteria must hold, so any one that does not ends the section.
            if (result == Applies::no) {
                return { Applies::no, -1 };
            }
            if (result == Applies::maybe) {
                own = Applies::maybe;
            }
        }
        // The section itself becomes the source of the outcome, even when its parent is undecided
        // too.
        if (own == Applies::maybe) {
            return { Applies::maybe, index };
        }
    }
    if (own == Applies::no) {
        return { Applies::no, -1 };
    }
    // A section whose own test holds takes its parent's outcome, so inside an undecided section it
    // is undecided with the parent as source.
    return parent;
}

void SshReading::Data::walkPass(
    State& state, const QString& name, const QString& tracked, const std::vector<int>& candidates, bool second) const
{
    // A line fills an open setting: for certain when its section applies, as one more possibility
    // when its section is undecided (only the section's first line of the setting counts there).
    auto offer = [](Slot& slot, int line, const State::Applied& applied, QSet<Slot*>& seen) {
        const auto open = std::find_if(slot.begin(), slot.end(), [](const Candidate& c) { return c.line < 0; });
        if (open == slot.end() || seen.contains(&slot)) {
            return;
        }
        seen.insert(&slot);
        if (applied.applies == Applies::yes) {
            open->line = line;
        } else {
            slot.push_back({ line, applied.source });
        }
    };
    std::vector<int> watchedIndex;
    for (const int index : candidates) {
        const Segment& segment = segments[std::size_t(index)];
        const State::Applied applied = applies(index, state, name, second);
        // Only segments that another one takes as parent are stored, since only those are looked
        // up.
        if (segment.referenced) {
            state.applied.insert(index, applied);
        }
        if (applied.applies == Applies::no) {
            continue;
        }
        QSet<Slot*> seen;
        for (const int lineIndex : segment.lines) {
            const LineRecord& line = lines[std::size_t(lineIndex)];
            if (line.key == u"ignoreunknown") {
                // The second pass keeps the value the first set, and lets through no less.
                if (!second) {
                    offer(state.ignore, lineIndex, applied, seen);
                }
            } else if (line.key == u"hostname") {
                offer(state.hostName, lineIndex, applied, seen);
            } else if (line.key == u"user") {
                offer(state.user, lineIndex, applied, seen);
            } else if (line.key == u"port") {
                offer(state.port, lineIndex, applied, seen);
            }
            // ProxyJump and every keyword sharing its slot feed one setting, whose first line ssh
            // uses.
            if (fills(line, QStringLiteral("proxyjump"))) {
                offer(state.proxy, lineIndex, applied, seen);
            }
            if (!tracked.isEmpty() && fills(line, tracked)) {
                offer(state.tracked, lineIndex, applied, seen);
            }
            const qsizetype w = watched.indexOf(line.key);
            if (w >= 0) {
                const KeywordFacts* facts = KeywordFacts::of(line.key);
                // For a keyword that adds up, every applying line is used, so each
                // refused-when-used line is recorded with its outcome; for any other keyword only
                // the first line counts and goes through the slot.
                if (facts && facts->reading == KeywordFacts::Reading::addsUp) {
                    if (!line.usedRefusal.isEmpty()) {
                        state.usedLines.push_back({ lineIndex, applied.applies == Applies::yes ? -1 : applied.source });
                    }
                } else {
                    offer(state.watched[std::size_t(w)], lineIndex, applied, seen);
                }
            }
        }
    }
}

SshReading::Data::State SshReading::Data::walk(const QString& name, const QString& tracked) const
{
    // The general segments plus the literal Host sections named exactly by this name, sorted back
    // into reading order since indexes follow it.
    std::vector<int> candidates = general;
    const auto hits = literal.constFind(name);
    if (hits != literal.constEnd()) {
        candidates.insert(candidates.end(), hits->begin(), hits->end());
        std::sort(candidates.begin(), candidates.end());
    }
    State state;
    state.watched.assign(std::size_t(watched.size()), Slot { Candidate {} });
    // A keyword ssh takes in every section has its line whatever applies: the first or last of the files.
    const KeywordFacts* facts = tracked.isEmpty() ? nullptr : KeywordFacts::of(tracked);
    const bool everySection = facts && facts->everySection;
    // The line is fixed from byKey, and walkPass then gets an empty keyword so it does not replace
    // it.
    if (everySection) {
        const std::vector<int> keyLines = byKey.value(tracked);
        if (!keyLines.empty()) {
            state.tracked.front().line
                = facts->reading == KeywordFacts::Reading::lastValue ? keyLines.back() : keyLines.front();
        }
    }
    const QString walked = everySection ? QString() : tracked;
    walkPass(state, name, walked, candidates, false);
    // The outcomes are cleared so parents are judged again with final set, while the slots are
    // kept: the second pass fills only settings still open, as ssh keeps the first value it took.
    if (secondPass) {
        state.applied.clear();
        walkPass(state, name, walked, candidates, true);
    }
    return state;
}

SshReading::SshReading(const Source& source)
    : d(std::make_unique<Data>())
{
    // The main file comes only from the source; without a text there it is read as empty.
    d->readFile(source, source.mainPath, sourceText(source, source.mainPath).value_or(QString()), 0, -1, -1);
    d->index();
}

SshReading::~SshReading() = default;

SshReading::Verdict SshReading::verdict(const QString& host) const
{
    // The reading never changes after construction, so a cached verdict stays right.
    const auto known = d->verdicts.constFind(host);
    if (known != d->verdicts.constEnd()) {
        return *known;
    }
    const Data::State state = d->walk(host, {});
    Verdict verdict;
    std::optional<Data::Refusal> everywhere;
    // The earliest refusal, in reading order, that holds for every host.
    for (const Data::Refusal& refusal : d->globalRefusals) {
        if (!everywhere || refusal.line < everywhere->line) {
            everywhere = refusal;
        }
    }
    // ssh stops at the first error in reading order, so a refusal for every host that comes before
    // an outcome's own refusal replaces it.
    auto add = [&](const QString& world, std::optional<Data::Refusal> refusal, const QStringList& unknown = {}) {
        if (everywhere && (!refusal || everywhere->line < refusal->line)) {
            refusal = everywhere;
        }
        Verdict::World outcome;
        outcome.world = world;
        outcome.refused = bool(refusal);
        if (refusal) {
            outcome.line = d->lineOf(refusal->line);
            outcome.reason = refusal->reason;
            outcome.unknownKeys = unknown;
        }
        verdict.worlds.append(outcome);
    };
    // The unknown keys ssh refuses with each IgnoreUnknown line that can be the first in effect.
    for (const Data::Candidate& candidate : state.ignore) {
        std::optional<Data::Refusal> first;
        QStringList unknown;
        const QString value = candidate.line < 0 ? QString() : d->lines[std::size_t(candidate.line)].words.value(0);
        for (auto it = d->unknownKeys.constBegin(); it != d->unknownKeys.constEnd(); ++it) {
            // An unknown key is let through only when this IgnoreUnknown line is read before the
            // key's first line and its list matches the key: "IgnoreUnknown UseKeychain" at index
            // 3 covers a first "UseKeychain" at index 10, but not one at index 2. With no
            // IgnoreUnknown line every unknown key is refused.
            if (candidate.line >= 0 && candidate.line < *it && matchList(it.key(), value, true) == 1) {
                continue;
            }
            unknown.append(d->lines[std::size_t(*it)].spelledKey);
            if (!first || *it < first->line) {
                first = Data::Refusal { *it, translated("Bad configuration option: %1").arg(it.key()), it.key() };
            }
        }
        add(d->worldOf(QStringLiteral("ignoreunknown"), candidate.source), first, unknown);
    }
    for (qsizetype w = 0; w < d->watched.size(); ++w) {
        for (const Data::Candidate& candidate : state.watched[std::size_t(w)]) {
            std::optional<Data::Refusal> refusal;
            if (candidate.line >= 0 && !d->lines[std::size_t(candidate.line)].usedRefusal.isEmpty()) {
                refusal = Data::Refusal { candidate.line, d->lines[std::size_t(candidate.line)].usedRefusal, {} };
            }
            add(d->worldOf(d->watched[w], candidate.source), refusal);
        }
    }
    for (const Data::Candidate& candidate : state.usedLines) {
        add(d->worldOf(d->lines[std::size_t(candidate.line)].key, candidate.source),
            Data::Refusal { candidate.line, d->lines[std::size_t(candidate.line)].usedRefusal, {} });
    }
    // ssh stops at a ProxyJump whose last hop is the host it connects to, on the same port as the
    // same user; it is judged where the settings it compares are certain.
    for (const Data::Candidate& candidate : state.proxy) {
        std::optional<Data::Refusal> refusal;
        // The loop check is made only when HostName, User and Port each have a single possible
        // line; otherwise the outcome is left accepted.
        const bool certain = state.hostName.size() == 1 && state.user.size() == 1 && state.port.size() == 1;
        if (candidate.line >= 0 && certain && d->lines[std::size_t(candidate.line)].key == u"proxyjump") {
            // Only the last hop of a comma-separated list counts; the user is split at its last
            // "@" and the port at its last ":" unless the host is bracketed: "a,admin@jump:2222"
            // gives user "admin", host "jump", port 2222.
            QString hop = d->lines[std::size_t(candidate.line)].words.value(0).section(u',', -1);
            QString jumpUser;
            int jumpPort = 22;
            if (const qsizetype at = hop.lastIndexOf(u'@'); at >= 0) {
                jumpUser = hop.left(at);
                hop = hop.mid(at + 1);
            }
            if (const qsizetype colon = hop.lastIndexOf(u':'); colon >= 0 && !hop.startsWith(u'[')) {
                jumpPort = portOf(hop.mid(colon + 1));
                hop = hop.left(colon);
            }
            const int hostNameLine = state.hostName.front().line;
            const QString target
                = (hostNameLine < 0 ? host : expandHostName(d->lines[std::size_t(hostNameLine)].words.value(0), host))
                      .toLower();
            const int portLine = state.port.front().line;
            const int port = portLine < 0 ? 22 : portOf(d->lines[std::size_t(portLine)].words.value(0));
            const int userLine = state.user.front().line;
            const QString user = userLine < 0 ? localUserName() : d->lines[std::size_t(userLine)].words.value(0);
            // A hop with no user counts as the same user.
            if (hop == target && jumpPort == port && (jumpUser.isEmpty() ? user : jumpUser) == user) {
                refusal = Data::Refusal { candidate.line, translated("jumphost loop via %1").arg(hop), {} };
            }
        }
        add(d->worldOf(QStringLiteral("proxyjump"), candidate.source), refusal);
    }
    bool allRefusedSomewhere = false;
    // Outcomes counted as accepted and refused per setting: when every outcome of one setting is
    // refused, the host is refused whatever the undecided sections do.
    QHash<QString, std::pair<int, int>> bySetting;
    for (const Verdict::World& world : std::as_const(verdict.worlds)) {
        const QString setting = world.world.section(u'|', 0, 0);
        auto& [accepted, refused] = bySetting[setting];
        (world.refused ? refused : accepted) += 1;
        // The first refused outcome added, in the order IgnoreUnknown, watched keywords, used
        // lines, ProxyJump, gives the line, reason and keys shown.
        if (world.refused && !verdict.line) {
            verdict.line = world.line;
            verdict.reason = world.reason;
            verdict.unknownKeys = world.unknownKeys;
        }
    }
    for (auto it = bySetting.constBegin(); it != bySetting.constEnd(); ++it) {
        allRefusedSomewhere = allRefusedSomewhere || (it->second > 0 && it->first == 0);
    }
    verdict.everywhere = bool(everywhere);
    // Example: one ProxyJump outcome refused, another accepted and no refusal for every host gives
    // undecided.
    verdict.outcome = !verdict.line                   ? Outcome::accepted
        : (allRefusedSomewhere || verdict.everywhere) ? Outcome::refused
                                                      : Outcome::undecided;
    d->verdicts.insert(host, verdict);
    return verdict;
}

std::optional<SshReading::Line> SshReading::valueLine(const QString& host, const QString& keyword) const
{
    const Data::State state = d->walk(host, keyword.toLower());
    const int line = state.tracked.front().line;
    // None when the keyword may stay unset or when an undecided section could supply a different
    // line than the front one.
    if (line < 0 || std::any_of(state.tracked.begin(), state.tracked.end(), [&](const Data::Candidate& c) {
            return c.line != line;
        })) {
        return std::nullopt;
    }
    return d->lineOf(line);
}

bool SshReading::surelyUnset(const QString& host, const QString& keyword) const
{
    const Data::State state = d->walk(host, keyword.toLower());
    // True only when no section that could apply for this name sets the keyword.
    return std::all_of(state.tracked.begin(), state.tracked.end(), [](const Data::Candidate& c) { return c.line < 0; });
}

QStringList SshReading::literalNames() const
{
    QStringList names;
    QSet<QString> seen;
    // Only Host sections have patterns, so these are the plain names of every Host line, negation
    // stripped, in first-seen order without duplicates.
    for (const Data::Segment& segment : d->segments) {
        for (const QString& pattern : segment.patterns) {
            const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
            if (!plain.isEmpty() && !hasWildcard(plain) && !seen.contains(plain)) {
                seen.insert(plain);
                names.append(plain);
            }
        }
    }
    return names;
}

QList<SshReading::NamePattern> SshReading::namePatterns() const
{
    QList<NamePattern> patterns;
    auto add = [&](const NamePattern& pattern) {
        if (!pattern.pattern.isEmpty() && !patterns.contains(pattern)) {
            patterns.append(pattern);
        }
    };
    // The HostName texts a `Match host` can test: the name itself, or a HostName with "%h" around it.
    QList<std::pair<QString, QString>> around = { { QString(), QString() } };
    for (const Data::LineRecord& line : d->lines) {
        if (line.key == u"hostname") {
            const QString value = line.words.value(0);
            const qsizetype at = value.indexOf(QStringLiteral("%h"));
            if (at >= 0 && value.indexOf(QStringLiteral("%h"), at + 2) < 0) {
                const std::pair<QString, QString> text { expandHostName(value.left(at), {}),
                    expandHostName(value.mid(at + 2), {}) };
                if (!around.contains(text)) {
                    around.append(text);
                }
            }
        }
    }
    for (const int index : d->general) {
        const Data::Segment& segment = d->segments[std::size_t(index)];
        for (const QString& pattern : segment.patterns) {
            const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
            if (hasWildcard(plain)) {
                // The second field is false for Host patterns and true for Match patterns, which
                // are lowercased as matchList compares them.
                add({ plain, false, {}, {} });
            }
        }
        for (const Criterion& criterion : segment.criteria) {
            if (criterion.kind != Criterion::Kind::host && criterion.kind != Criterion::Kind::originalHost) {
                continue;
            }
            for (const QString& pattern : criterion.list.split(u',')) {
                const QString plain = (pattern.startsWith(u'!') ? pattern.mid(1) : pattern).toLower();
                if (criterion.kind == Criterion::Kind::originalHost) {
                    add({ plain, true, {}, {} });
                    continue;
                }
                // A Match host pattern is tested against the expanded HostName, so it is paired
                // with each text that can stand around the name.
                for (const auto& [before, after] : std::as_const(around)) {
                    add({ plain, true, before, after });
                }
            }
        }
    }
    return patterns;
}

QString SshReading::textOf(const QString& path) const
{
    return d->texts.value(path);
}

std::optional<QStringList> SshReading::namesChangedFrom(const SshReading& other) const
{
    const QStringList& was = other.d->verdictLines;
    const QStringList& now = d->verdictLines;
    // The verdict lines are compared by longest common start and end; the lines between, in either
    // reading, are the ones that changed. The end is bounded so the two never overlap.
    qsizetype prefix = 0;
    while (prefix < was.size() && prefix < now.size() && was[prefix] == now[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < was.size() - prefix && suffix < now.size() - prefix
        && was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
        ++suffix;
    }
    QStringList names;
    for (const auto& [reading, list] : { std::pair { other.d.get(), &was }, std::pair { d.get(), &now } }) {
        for (qsizetype i = prefix; i < list->size() - suffix; ++i) {
            const QStringList& scope = reading->verdictScopes[i];
            if (scope.isEmpty()) {
                // A changed line that can change any name's verdict makes the set of names
                // unknown.
                return std::nullopt;
            }
            for (const QString& name : scope) {
                if (!names.contains(name)) {
                    names.append(name);
                }
            }
        }
    }
    return names;
}

// Line numbers are 1-based within the file. A line of the keyword in another file or outside
// first..last in this file counts, and so does any line of another keyword sharing its setting,
// wherever it stands.
bool SshReading::filledElsewhere(const QString& keyword, const QString& file, int first, int last) const
{
    const QString key = keyword.toLower();
    const KeywordFacts* facts = KeywordFacts::of(key);
    QStringList keys = { key };
    if (facts && !facts->slot.isEmpty()) {
        for (const QString& other : KeywordFacts::names()) {
            const KeywordFacts* shared = KeywordFacts::of(other);
            if (other != key && shared && shared->slot == facts->slot) {
                keys.append(other);
            }
        }
    }
    for (const QString& k : std::as_const(keys)) {
        for (const int index : d->byKey.value(k)) {
            const Data::LineRecord& line = d->lines[std::size_t(index)];
            // A line of another keyword of the setting counts in the entry's own lines too.
            if (k != key || d->files[line.file] != file || line.number < first || line.number > last) {
                return true;
            }
        }
    }
    return false;
}

bool SshReading::letsThrough(const QString& key, const QString& file, int line) const
{
    // The place in reading order each time ssh reads the file: before its first line from `line` on.
    const int fileIndex = int(d->files.indexOf(file));
    std::vector<int> places;
    for (const Data::Occurrence& occurrence : d->occurrences) {
        if (occurrence.file != fileIndex) {
            continue;
        }
        // An occurrence stopped early runs to the last line read.
        const int end = occurrence.end < 0 ? int(d->lines.size()) : occurrence.end;
        int place = end;
        for (int i = occurrence.begin; i < end; ++i) {
            const Data::LineRecord& record = d->lines[std::size_t(i)];
            if (record.file == fileIndex && record.number >= line) {
                place = i;
                break;
            }
        }
        places.push_back(place);
    }
    if (places.empty()) {
        return false;
    }
    // The earliest reading decides, since a let-through must hold every time the line is read.
    const int first = *std::min_element(places.begin(), places.end());
    // The line in effect for a name is one of those read before the place: one must name the key.
    const std::vector<int> ignoreLines = d->byKey.value(QStringLiteral("ignoreunknown"));
    // A quick reject: when no IgnoreUnknown line read before that place names the key, no name can
    // let it through.
    if (std::none_of(ignoreLines.begin(), ignoreLines.end(), [&](int line) {
            return line < first && matchList(key, d->lines[std::size_t(line)].words.value(0), true) == 1;
        })) {
        return false;
    }
    const QStringList literals = literalNames();
    const NameRegions::Result regions
        = NameRegions::of(namePatterns(), QSet<QString>(literals.cbegin(), literals.cend()));
    // Each literal name and each witness NameRegions gives is walked below; when the result is not
    // complete the names cannot be covered and the answer is false.
    if (!regions.complete) {
        return false;
    }
    for (const QStringList* names : { &literals, &regions.witnesses }) {
        for (const QString& name : *names) {
            // The first IgnoreUnknown that surely applies comes first in its slot, and the undecided ones
            // read before it follow: it must stand before the earliest place, and each of them name the key.
            const Data::Slot ignore = d->walk(name, {}).ignore;
            const int certain = ignore.front().line;
            // The certain IgnoreUnknown must exist and stand before the earliest place, and every
            // undecided one that may come first must also name the key.
            if (certain < 0 || certain >= first) {
                return false;
            }
            for (const Data::Candidate& candidate : ignore) {
                if (matchList(key, d->lines[std::size_t(candidate.line)].words.value(0), true) != 1) {
                    return false;
                }
            }
        }
    }
    return true;
}
