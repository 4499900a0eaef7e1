#include "VelloranCore/Reading/SshReading.h"

#include "VelloranCore/Foundation/GlobParser.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "VelloranCore/Reading/JumpHost.h"
#include "VelloranCore/Reading/LiteralIndex.h"
#include "VelloranCore/Reading/NameKindCache.h"
#include "VelloranCore/Reading/NameRegions.h"
#include "VelloranCore/Reading/ParsedPiece.h"
#include "VelloranCore/Reading/ServicePorts.h"
#include "VelloranCore/Reading/SshHostName.h"
#include "VelloranCore/Reading/SshTokenizer.h"
#include "VelloranCore/Reading/VerdictCache.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <queue>

#include <algorithm>
#include <deque>
#include <pwd.h>
#include <unistd.h>

using namespace Parsed;

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("SshReading", text);
}

// ssh gives up on includes nested deeper than this.
constexpr int maxIncludeDepth = 16;
// A configuration that includes itself over and over is not unfolded past this many lines.
constexpr qsizetype maxLines = 4'000'000;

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
        if (SshReading::matchPattern(text, p)) {
            if (negated) {
                return -1;
            }
            positive = true;
        }
    }
    return positive ? 1 : 0;
}

// ssh's match of a name against the patterns of a Host line: a pattern matches and no negated one does.
bool hostLineMatches(const QStringList& patterns, const QString& name)
{
    bool matched = false;
    for (const QString& pattern : patterns) {
        const bool negated = pattern.startsWith(u'!');
        if (SshReading::matchPattern(name, negated ? QStringView(pattern).mid(1) : QStringView(pattern))) {
            if (negated) {
                return false;
            }
            matched = true;
        }
    }
    return matched;
}

bool hasWildcard(QStringView pattern)
{
    return pattern.contains(u'*') || pattern.contains(u'?');
}

QString expandHostName(const QString& value, const QString& name)
{
    return SshHostName::expanded(value, name);
}

// The port ssh reads from a Port value; 0 when it reads none.
int portOf(const QString& value)
{
    return ServicePorts::portOf(value).value_or(0);
}

// The source's pieces of a file: its pieces, or its whole text as one piece.
std::optional<QStringList> sourcePieces(const SshReading::Source& source, const QString& path)
{
    const auto pieces = source.pieces.constFind(path);
    if (pieces != source.pieces.constEnd()) {
        return *pieces;
    }
    const auto text = source.texts.constFind(path);
    if (text != source.texts.constEnd()) {
        return QStringList { *text };
    }
    return std::nullopt;
}

// The user, host and port of a jump host; no port, or an empty one, is port 22.
struct JumpTarget {
    QString user;
    QString host;
    int port = 22;
    // ssh hands the jump host's ssh a port only when the text gives one.
    bool portGiven = false;
};
JumpTarget jumpHostOf(const QString& text)
{
    const std::optional<JumpHost> jump = JumpHost::hop(text);
    return jump ? JumpTarget { jump->user, jump->host, jump->port.value_or(22), jump->port.has_value() }
                : JumpTarget { {}, text, 22, false };
}

// Two strings that share their data hold the same text for as long as either is alive.
bool sameData(const QString& a, const QString& b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

enum class Applies { no, yes, maybe };

// A keyword as written and in lower case, with its facts. The spellings met are kept, so that each line
// of a file shares the strings of its keyword instead of making its own.
struct KeyName {
    QString spelled;
    QString key;
    const KeywordFacts* facts = nullptr;
};

KeyName keyName(QStringView spelled)
{
    // A file of many invented keys does not grow the table past this; those are made per line.
    constexpr qsizetype maxKept = 4096;
    static QMutex mutex;
    static QHash<QString, KeyName> kept;
    const QMutexLocker lock(&mutex);
    const auto found = kept.constFind(QString::fromRawData(spelled.data(), spelled.size()));
    if (found != kept.constEnd()) {
        return *found;
    }
    KeyName name;
    name.spelled = spelled.toString();
    name.key = name.spelled.toLower();
    name.facts = KeywordFacts::of(name.key);
    if (kept.size() < maxKept) {
        kept.insert(name.spelled, name);
    }
    return name;
}

// ssh keeps at most this many identity files, and as many certificate files, for a host: a line that
// would add one more stops it, even one naming a file it has.
constexpr int maxFilesOfAKind = 100;

using ReadingSlot = KeywordFacts::ReadingSlot;

// The setting of the reading a line fills, from its keyword's row.
ReadingSlot slotOf(const KeywordFacts* facts)
{
    return facts ? facts->readingSlot : ReadingSlot::none;
}

// Which of the two lists a line adds to: 0 identity files, 1 certificate files, -1 neither.
int fileListOf(const KeywordFacts* facts)
{
    const ReadingSlot slot = slotOf(facts);
    return slot == ReadingSlot::identityFiles ? 0 : slot == ReadingSlot::certificateFiles ? 1 : -1;
}

// The keywords whose words the reading looks at; the words of other lines are only checked.
bool wordsRead(const KeywordFacts* facts)
{
    return slotOf(facts) != ReadingSlot::none || (facts && facts->reading == KeywordFacts::Reading::section);
}

std::vector<Criterion> criteriaOf(QStringView arguments, QString& refusal)
{
    const SshTokenizer::Criteria read = SshTokenizer::matchCriteria(arguments);
    if (!read.refusal.isEmpty()) {
        refusal = read.refusal;
        return {};
    }
    static const QHash<QString, Criterion::Kind> kinds = { { QStringLiteral("all"), Criterion::Kind::all },
        { QStringLiteral("exec"), Criterion::Kind::exec }, { QStringLiteral("final"), Criterion::Kind::final },
        { QStringLiteral("canonical"), Criterion::Kind::canonical }, { QStringLiteral("host"), Criterion::Kind::host },
        { QStringLiteral("originalhost"), Criterion::Kind::originalHost },
        { QStringLiteral("user"), Criterion::Kind::user },
        { QStringLiteral("localuser"), Criterion::Kind::localUser } };
    std::vector<Criterion> criteria;
    for (const SshTokenizer::Criterion& word : read.criteria) {
        criteria.push_back({ kinds.value(word.attribute), word.negated, word.argument });
    }
    return criteria;
}

QString hostEmptyArgument()
{
    return translated("keyword host empty argument");
}

// Finds the names a Match section can apply to, where a criterion every name must pass lists literal
// names: a negated name in the list only excludes, so the names it does not negate are the keys.
void keyMatch(PieceSegment& segment)
{
    for (const Criterion& criterion : segment.criteria) {
        if (criterion.negated
            || (criterion.kind != Criterion::Kind::host && criterion.kind != Criterion::Kind::originalHost)) {
            continue;
        }
        QStringList keys;
        bool literal = true;
        for (const QStringView pattern : QStringView(criterion.list).split(u',')) {
            if (pattern.startsWith(u'!')) {
                continue;
            }
            if (hasWildcard(pattern)) {
                literal = false;
                break;
            }
            keys.append(pattern.toString().toLower());
        }
        if (literal) {
            segment.keyed = criterion.kind == Criterion::Kind::host ? PieceSegment::Keyed::hostName
                                                                    : PieceSegment::Keyed::originalName;
            segment.keys = std::move(keys);
            return;
        }
    }
}

// Where the names a list of patterns can match are bounded by literal text (see PieceSegment::Affixes):
// false when a pattern that is not negated has none, nor is a name.
bool affixesOf(const QStringList& patterns, PieceSegment::Affixes& affixes)
{
    bool any = false;
    for (const QString& pattern : patterns) {
        if (pattern.isEmpty()) {
            return false;
        }
        if (pattern.startsWith(u'!')) {
            continue;
        }
        const QString lower = pattern.toLower();
        const auto wild = [](QChar c) { return c == u'*' || c == u'?'; };
        const auto first = std::find_if(lower.cbegin(), lower.cend(), wild);
        if (first == lower.cend()) {
            affixes.names.append(lower);
        } else {
            const auto last = std::find_if(lower.crbegin(), lower.crend(), wild).base();
            const QString begins = QStringView(lower.cbegin(), first).toString();
            const QString ends = QStringView(last, lower.cend()).toString();
            if (begins.isEmpty() && ends.isEmpty()) {
                return false;
            }
            // The longer text leaves fewer names.
            if (begins.size() >= ends.size()) {
                affixes.starts.append(begins);
            } else {
                affixes.ends.append(ends);
            }
        }
        any = true;
    }
    return any;
}

void affixSection(PieceSegment& segment)
{
    using Tested = PieceSegment::Affixes::Tested;
    if (segment.kind == PieceSegment::Kind::host) {
        PieceSegment::Affixes affixes;
        if (!segment.literalOnly && segment.sparedBy.isEmpty() && affixesOf(segment.patterns, affixes)) {
            affixes.tested = Tested::hostLine;
            segment.affixes = std::move(affixes);
        }
        return;
    }
    if (segment.keyed != PieceSegment::Keyed::no) {
        return;
    }
    for (const Criterion& criterion : segment.criteria) {
        if (criterion.negated
            || (criterion.kind != Criterion::Kind::host && criterion.kind != Criterion::Kind::originalHost)) {
            continue;
        }
        PieceSegment::Affixes affixes;
        if (affixesOf(criterion.list.split(u','), affixes)) {
            affixes.tested = criterion.kind == Criterion::Kind::host ? Tested::hostName : Tested::originalName;
            segment.affixes = std::move(affixes);
            return;
        }
    }
}

std::shared_ptr<const Piece> parsePiece(const QString& text)
{
    auto piece = std::make_shared<Piece>();
    piece->text = text;
    piece->newlines = int(text.count(u'\n'));
    piece->lines.reserve(std::size_t(piece->newlines) + 1);
    piece->segments.emplace_back();
    int current = 0;
    QStringList unknown;
    int number = 0;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0) {
            end = text.size();
        }
        const QStringView rawLine = QStringView(text).mid(from, end - from);
        from = end + 1;
        ++number;
        const std::optional<SshTokenizer::Line> parsed = SshTokenizer::line(rawLine);
        if (!parsed) {
            continue;
        }
        const QStringView value = parsed->arguments;
        const qsizetype keyStart = (rawLine.data() - text.constData()) + parsed->keywordStart;
        const KeyName name = keyName(parsed->keyword);
        LineRecord record;
        record.number = number;
        record.start = keyStart;
        record.length = (value.data() + value.size() - text.constData()) - keyStart;
        record.spelledKey = name.spelled;
        record.key = name.key;
        record.facts = name.facts;
        record.segment = current;
        const int index = int(piece->lines.size());
        piece->lines.push_back(record);
        LineRecord& added = piece->lines.back();
        auto refuse = [&](const QString& reason) { piece->refusals.push_back({ index, reason }); };
        if (value.isEmpty()) {
            refuse(translated("no argument after keyword \"%1\"").arg(added.key));
            continue;
        }
        // Only a quote can leave a value's words open.
        if (wordsRead(added.facts) || value.contains(u'"') || value.contains(u'\'')) {
            std::optional<QStringList> words = ConfigValue::splitWords(value);
            if (!words) {
                refuse(translated("invalid quotes"));
                continue;
            }
            added.words = std::move(*words);
        }
        if (!added.facts) {
            if (!unknown.contains(added.key)) {
                unknown.append(added.key);
                piece->unknownKeys.push_back(index);
            }
            continue;
        }
        if (const auto refusal = ConfigValueCheck::sshRefusal(added.key, value)) {
            if (refusal->when == ConfigValueCheck::SshRefusal::When::reading) {
                refuse(refusal->reason);
                continue;
            }
            added.usedRefusal = refusal->reason;
            if (!piece->watched.contains(added.key)) {
                piece->watched.append(added.key);
            }
        }
        if (added.key == u"host" || added.key == u"match") {
            PieceSegment segment;
            segment.header = index;
            if (added.key == u"host") {
                segment.kind = PieceSegment::Kind::host;
                // ssh stops at an empty pattern, unless a negated one before it matched the name.
                if (const qsizetype empty = added.words.indexOf(QString()); empty >= 0) {
                    for (qsizetype w = 0; w < empty; ++w) {
                        if (added.words.at(w).startsWith(u'!')) {
                            segment.sparedBy.append(added.words.at(w).mid(1));
                        }
                    }
                    if (segment.sparedBy.isEmpty()) {
                        refuse(hostEmptyArgument());
                    }
                }
                segment.patterns = added.words;
                segment.literalOnly = !segment.patterns.isEmpty();
                for (const QString& pattern : std::as_const(segment.patterns)) {
                    segment.literalOnly = segment.literalOnly && !pattern.startsWith(u'!') && !hasWildcard(pattern);
                }
            } else {
                segment.kind = PieceSegment::Kind::match;
                QString refusal;
                segment.criteria = criteriaOf(value, refusal);
                if (!refusal.isEmpty()) {
                    refuse(refusal);
                }
                for (const Criterion& criterion : segment.criteria) {
                    piece->finalPass = piece->finalPass || criterion.kind == Criterion::Kind::final;
                }
                keyMatch(segment);
            }
            affixSection(segment);
            piece->segments.push_back(std::move(segment));
            current = int(piece->segments.size()) - 1;
            added.segment = current;
            continue;
        }
        if (added.key == u"include") {
            PieceSegment continuation;
            continuation.kind = PieceSegment::Kind::continuation;
            continuation.parent = current;
            piece->segments.push_back(std::move(continuation));
            const int next = int(piece->segments.size()) - 1;
            piece->includes.push_back({ index, current, next });
            current = next;
            continue;
        }
        piece->segments[std::size_t(current)].lines.push_back(index);
    }
    piece->lineCount = int(piece->lines.size());
    piece->segmentCount = int(piece->segments.size());
    // Which lines can change a verdict, and whose.
    constexpr qsizetype searched = 16;
    QSet<QString> literalNames;
    for (int s = 0; s < int(piece->segments.size()); ++s) {
        const PieceSegment& segment = piece->segments[std::size_t(s)];
        if (!segment.literalOnly && (segment.header >= 0 || !segment.lines.empty())) {
            piece->generalSegments.push_back(s);
        }
        if (segment.literalOnly) {
            // A piece of a few names is searched; one of many (a file read whole) hashed.
            for (const QString& pattern : segment.patterns) {
                QStringList& names = piece->literalNames;
                if (names.size() < searched ? names.contains(pattern) : literalNames.contains(pattern)) {
                    continue;
                }
                names.append(pattern);
                if (names.size() == searched) {
                    literalNames = QSet<QString>(names.cbegin(), names.cend());
                } else if (names.size() > searched) {
                    literalNames.insert(pattern);
                }
            }
        }
    }
    if (piece->literalNames.size() >= searched) {
        for (int s = 0; s < int(piece->segments.size()); ++s) {
            const PieceSegment& segment = piece->segments[std::size_t(s)];
            if (segment.literalOnly) {
                for (const QString& pattern : segment.patterns) {
                    std::vector<int>& list = piece->literalSegments[pattern];
                    if (list.empty() || list.back() != s) {
                        list.push_back(s);
                    }
                }
            }
        }
    }
    auto refused = [&](int line) {
        return std::any_of(piece->refusals.begin(), piece->refusals.end(),
            [&](const Piece::Refusal& refusal) { return refusal.line == line; });
    };
    for (int l = 0; l < int(piece->lines.size()); ++l) {
        LineRecord& line = piece->lines[std::size_t(l)];
        const bool lineRefused = !piece->refusals.empty() && refused(l);
        line.changesVerdict = !line.facts || line.facts->changesVerdict || lineRefused;
        line.refused = lineRefused;
        if (!line.changesVerdict) {
            continue;
        }
        piece->verdictLines.push_back(l);
        // An unknown key, a refused line and an Include count for every name, wherever they stand.
        const bool local = line.facts && !lineRefused && line.key != u"include"
            && piece->segments[std::size_t(line.segment)].literalOnly;
        line.scope = local ? line.segment : -1;
    }
    for (const LineRecord& line : piece->lines) {
        if (const int list = fileListOf(line.facts); list >= 0) {
            ++piece->fileLines[list];
        }
    }
    piece->proxyJump = std::any_of(
        piece->lines.begin(), piece->lines.end(), [](const LineRecord& line) { return line.key == u"proxyjump"; });
    piece->canonicalizes = std::any_of(piece->lines.begin(), piece->lines.end(), [](const LineRecord& line) {
        return slotOf(line.facts) == ReadingSlot::canonicalizeHostname && line.words.value(0).toLower() != u"no";
    });
    piece->literalIgnores = std::any_of(piece->lines.begin(), piece->lines.end(), [&](const LineRecord& line) {
        return (slotOf(line.facts) == ReadingSlot::ignoreUnknown || line.key == u"include")
            && piece->segments[std::size_t(line.segment)].literalOnly;
    });
    piece->hostNameAround = std::any_of(piece->lines.begin(), piece->lines.end(), [](const LineRecord& line) {
        return slotOf(line.facts) == ReadingSlot::hostName && line.words.value(0).contains(u"%h");
    });
    piece->particular = piece->proxyJump || !piece->generalSegments.empty() || !piece->includes.empty()
        || !piece->refusals.empty() || !piece->unknownKeys.empty() || !piece->watched.isEmpty() || piece->finalPass
        || piece->canonicalizes;
    return piece;
}

} // namespace

struct SshReading::Data {
    // One file as read: its pieces and their parsed forms, in order.
    struct File {
        QString path;
        QStringList pieces;
        std::vector<std::shared_ptr<const Piece>> parsed;
    };
    // A run of a piece's lines read in one go: a whole piece, or the part before, between or after
    // its Include lines (the included files are read between).
    struct Span {
        const Piece* piece = nullptr;
        int file = 0;
        // The file's line number before the piece's first line.
        int lineOffset = 0;
        int firstLine = 0;
        int endLine = 0;
        int firstSegment = 0;
        int endSegment = 0;
        // The reading's index of the span's first line and first section.
        int lineBase = 0;
        int segmentBase = 0;
        // The section the Include line that read the file stands in (-1: none, always applies), and the
        // section current where the piece begins, whose applicability its lead takes over.
        int site = -1;
        int carried = -1;
        // The span of the same piece before its last Include line; -1 for its first.
        int previousPart = -1;
    };
    // A section of the reading, numbered in reading order.
    struct Segment {
        enum class Kind { inherit, host, match };
        Kind kind = Kind::inherit;
        const Span* span = nullptr;
        const PieceSegment* own = nullptr;
        // Host and Match: the section the Include line that read the file stands in; inherit: the
        // section whose applicability it takes over. -1: none (always applies).
        int parent = -1;
    };
    struct Refusal {
        int line;
        QString reason;
        QString unknownKey;
        int hops = 0;
    };
    struct UnknownKey {
        int line;
        const LineRecord* record;
    };

    // Stable while included files are added.
    std::deque<File> files;
    std::vector<Span> spans;
    // Each time a file is read, in reading order: its lines are those of `begin` to `end` that are of
    // the file (an Include in it reads others in between); `end` is -1 where the reading stopped in it.
    struct Occurrence {
        int file;
        int begin;
        int end = -1;
    };
    std::vector<Occurrence> occurrences;
    // Spans whose piece has unknown keys.
    std::vector<int> unknownSpans;
    int lineCount = 0;
    int segmentCount = 0;
    // The lines of identity and certificate files read.
    int fileLines[2] = { 0, 0 };
    bool stopped = false;
    // Lines refused for every host, in reading order.
    std::vector<Refusal> globalRefusals;
    // Every segment visited for every name: all but the literal Host sections and the empty ones.
    std::vector<int> general;
    // Sections by the lower-case names that can reach them: whole names, and the beginnings and ends
    // of names (see PieceSegment::Affixes).
    class NameKeyed {
    public:
        void add(const PieceSegment& own, int index);
        bool isEmpty() const { return m_names.isEmpty() && m_starts.isEmpty() && m_ends.isEmpty(); }
        // Calls `reached` with each section the lower-case name can reach, in no order, perhaps twice.
        void reach(const QString& name, const std::function<void(int)>& reached) const;

    private:
        static void insert(QHash<QString, std::vector<int>>& to, const QString& key, int index);
        QHash<QString, std::vector<int>> m_names;
        QHash<QString, std::vector<int>> m_starts;
        QHash<QString, std::vector<int>> m_ends;
        std::vector<qsizetype> m_startLengths;
        std::vector<qsizetype> m_endLengths;
    };
    // The sections of `general` by the names that reach them: keyed Match sections by their keys (see
    // PieceSegment::keys), sections with literal text in their patterns by it (PieceSegment::affixes),
    // each visited only for those names; the others, visited for every name.
    struct MatchIndex {
        std::vector<int> everyName;
        // Match sections by the host name they test.
        NameKeyed byHostName;
        // Match sections by the name asked.
        NameKeyed byOriginalName;
        // Host sections with wildcards: by the name asked in the first pass, by that pass's host names
        // in the second.
        NameKeyed byHostLine;
        // Host sections ssh refuses for the names none of their negated patterns before an empty one
        // match (PieceSegment::sparedBy): each verdict looks at them.
        std::vector<int> spared;
    };
    const MatchIndex& matchIndexed() const;
    // Keywords with a line ssh refuses where it uses the value: each is followed while walking.
    QStringList watched;
    // ssh reads the files a second time for every name (a `final` criterion stands somewhere), or for the
    // names a CanonicalizeHostname line other than `no` applies to first.
    bool finalPass = false;
    bool canonicalizes = false;
    bool secondPassPossible() const { return finalPass || canonicalizes; }
    SshReading::Reuse reuse;
    // The previous reading, while this one is made.
    const SshReading::Data* previous = nullptr;
    // Past this many names looked up, the spans are indexed by piece instead of searched.
    static constexpr int maxSearches = 16;
    // A ProxyJump line stands somewhere: a name's verdict can depend on the name itself.
    bool proxyJump = false;
    // There are lines enough (read twice where ssh reads the files twice) for some name to reach ssh's
    // limit of identity or certificate files: each name's are counted.
    bool fileLimitReachable = false;
    // Shared with the readings before and after.
    std::shared_ptr<NameKindCache> kinds;
    // A `Match host` (or `originalhost`) and a `Match user` stand somewhere: HostName and User lines
    // then decide which sections apply.
    bool matchHost = false;
    bool matchUserLines = false;

    // What the reading works out from the files beyond reading them, each when first asked for and
    // then kept: a fact is computed once per reading and never changes after, as the files a reading
    // reads are those it was made of. These are what a reading's const functions fill in.
    struct Derived {
        // The literal Host sections by name, each found in this reading by where its spans are. The one
        // fact fed while the reading is made: the pieces it parses, then the index of the reading before.
        LiteralIndex literalIndex;
        // A piece's first span and, for each span, the next of the same piece; built once more than
        // `maxSearches` names were looked up (the spans are searched before).
        QHash<const Piece*, int> firstSpan;
        std::vector<int> nextSpan;
        int searches = 0;
        std::optional<MatchIndex> matchIndex;
        // The first line of each unknown key, by the key.
        std::optional<QHash<QString, UnknownKey>> unknownKeys;
        VerdictCache verdicts;
        // Names of a kind share one verdict (kindOf); with what telling the kinds needs: the lines of
        // identity and certificate files in the sections every name visits, and whether a `Match user`
        // stands in them.
        std::optional<bool> kindsTold;
        int generalFileLines[2] = { 0, 0 };
        bool matchUser = false;
        std::optional<QStringList> literalNames;
        // The dividing patterns and the representative names by the parts of a verdict asked for (none
        // inside when a search for the kinds passed its bound).
        QHash<unsigned, QList<SshReading::NamePattern>> dividers;
        QHash<unsigned, std::optional<QStringList>> representatives;
        std::optional<QSet<QString>> jumpHostNames;
        std::optional<bool> hostNameJumps;
        // A literal Host section holds an IgnoreUnknown line or an Include.
        std::optional<bool> literalIgnores;
        std::optional<unsigned> decidedByHostName;
        std::optional<unsigned> decidedByUser;
        // The texts around "%h" in the HostName lines that hold it once, the empty pair first.
        std::optional<QList<std::pair<QString, QString>>> hostNamesAround;
    };
    mutable Derived derived;

    // The parts of a verdict that read the line (SshReading::Part); every part for a line that decides
    // which sections apply or that ssh refuses.
    // `indirect`: with the parts a HostName or User line takes part in by deciding which sections apply.
    unsigned partsOf(const LineRecord& line, bool indirect = true) const;
    // The parts read by the lines of the piece's section `local`, every part where it includes a file.
    unsigned sectionParts(const Piece& piece, int local, bool indirect = true) const;
    // The hosts the ProxyJump lines name as their last hop, in lower case.
    const QSet<QString>& jumpHosts() const;
    // A HostName line names a jump host, or puts the name in (`%h`).
    bool hostNameMayJump() const;
    // The parts read by the lines of the sections the HostName (or the User) decides.
    unsigned decidedBy(bool hostName) const;
    // The patterns of the reading's section `index` (its wildcard Host patterns, or the name lists of its
    // `Match host` and `originalhost`), as `add` is given them.
    void patternsOf(int index, const std::function<void(const SshReading::NamePattern&)>& add) const;
    std::optional<QByteArray> kindOf(const QString& name) const;

    // --- Reading the files ----------------------------------------------------------------------
    void readFile(const SshReading::Source& source, const QString& path, const QStringList& pieces, int depth, int site,
        int includeLine);
    const std::vector<std::shared_ptr<const Piece>>& parsedFile(const QString& path, const QStringList& pieces);
    void readPiece(const SshReading::Source& source, const Piece& piece, int file, int lineOffset, int depth, int site,
        int& carried);
    // The section whose applicability the piece's section `local` has, in the part of the piece read in `span`
    // or before it.
    int ancestorOf(int span, int local) const;
    void include(const SshReading::Source& source, const QStringList& patterns, int lineIndex, int site, int depth);
    void refuse(int line, const QString& reason) { globalRefusals.push_back({ line, reason, {} }); }
    void finish();

    // --- Finding lines and sections -------------------------------------------------------------
    int spanOfLine(int line) const
    {
        const auto after = std::upper_bound(
            spans.begin(), spans.end(), line, [](int index, const Span& span) { return index < span.lineBase; });
        return int(after - spans.begin()) - 1;
    }
    Segment segment(int index) const;
    const PieceSegment& pieceSegment(int index) const { return *segment(index).own; }
    std::vector<int> literalSegments(const QString& name) const;
    const QHash<QString, UnknownKey>& unknown() const;

    // --- Walking for a name -------------------------------------------------------------------
    // One line that can be the first of a setting, and the undecided section whose outcome makes it
    // so (-1: the outcome where every undecided section before it does not apply). Line -1: none yet;
    // `settledLine`: none, and none can come.
    struct Candidate {
        int line = -1;
        int source = -1;
        const LineRecord* record = nullptr;
    };
    static constexpr int settledLine = -2;
    using Slot = std::vector<Candidate>;
    struct State {
        Slot ignore { Candidate {} };
        Slot hostName { Candidate {} };
        Slot user { Candidate {} };
        Slot port { Candidate {} };
        Slot proxy { Candidate {} };
        Slot tracked { Candidate {} };
        // What decides whether and how ssh canonicalizes the host name before its second pass.
        Slot canonicalize { Candidate {} };
        Slot domains { Candidate {} };
        Slot maxDots { Candidate {} };
        // The host names of the second pass; none when ssh surely makes none.
        QStringList secondNames;
        // The user and port ssh was given on its command line (a jump host's `user@` and `:port`): no line
        // sets them, and `Match user` tests the user given.
        std::optional<QString> givenUser;
        std::optional<int> givenPort;
        std::vector<Slot> watched;
        // Lines of keywords that add up, refused where used, each with the outcome that reads it.
        std::vector<Candidate> usedLines;
        // The identity and certificate files each name has for sure, and those an undecided section
        // adds, with it; the lines ssh stops at for adding one too many, each with the outcome where it does.
        struct Files {
            QSet<QString> sure;
            QHash<QString, int> maybe;
            int lastSource = -1;
            QSet<int> refusedIn;
            bool refused = false;
        };
        Files files[2];
        std::vector<Candidate> tooMany;
        struct Applied {
            Applies applies = Applies::no;
            int source = -1;
        };
        QHash<int, Applied> applied;
    };
    // One pass over the files. In the second, `Host` and `Match host` test the host name ssh came to in
    // the first (lower case, or as DNS canonicalization may make it: several names, undecided between
    // them), `canonical` and `final` hold; `made` says whether ssh makes that pass for sure or only in an
    // outcome of an undecided section.
    struct Pass {
        bool second = false;
        QStringList names;
        State::Applied made { Applies::yes, -1 };
    };
    Pass secondPassOf(const State& state, const QString& name) const;
    State walk(const QString& name, const QString& tracked, const std::optional<QString>& givenUser = {},
        const std::optional<int>& givenPort = {}) const;
    // The chain of jump hosts from `host` (read in `state`) when it comes back to a hop already in it
    // (the same name, user and port), written "a → b → a"; none when it ends or is not certain.
    std::optional<QString> jumpLoop(const QString& host, const State& state) const;
    // Every line of `key`, or of a keyword filling `slot`, in reading order.
    std::vector<Candidate> linesOf(const QString& key) const
    {
        return linesWhere([&](const LineRecord& line) { return line.key == key; });
    }
    std::vector<Candidate> linesOf(ReadingSlot slot) const
    {
        return linesWhere([&](const LineRecord& line) { return slotOf(line.facts) == slot; });
    }
    template <typename Wanted> std::vector<Candidate> linesWhere(Wanted wanted) const
    {
        std::vector<Candidate> found;
        for (const Span& span : spans) {
            for (int l = span.firstLine; l < span.endLine; ++l) {
                const LineRecord& line = span.piece->lines[std::size_t(l)];
                if (wanted(line)) {
                    found.push_back({ span.lineBase + l - span.firstLine, -1, &line });
                }
            }
        }
        return found;
    }
    void walkPass(State& state, const QString& name, const QString& tracked, const std::vector<int>& candidates,
        QSet<QString>& hostNames, const Pass& pass) const;
    State::Applied applies(int index, const State& state, const QString& name, const Pass& pass) const;
    static bool fills(const LineRecord& line, const QString& keyword);
    Line lineOf(int index) const
    {
        const Span& span = spans[std::size_t(spanOfLine(index))];
        const LineRecord& line = span.piece->lines[std::size_t(span.firstLine + index - span.lineBase)];
        return { files[std::size_t(span.file)].path, span.lineOffset + line.number,
            span.piece->textOf(line).toString() };
    }
    SshReading::UndecidedOutcome worldOf(const QString& setting, int source) const;
};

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

const std::vector<std::shared_ptr<const Piece>>& SshReading::Data::parsedFile(
    const QString& path, const QStringList& pieces)
{
    for (const File& file : files) {
        if (file.path == path && file.pieces.size() == pieces.size()
            && std::equal(file.pieces.begin(), file.pieces.end(), pieces.begin(), sameData)) {
            return file.parsed;
        }
    }
    std::vector<std::shared_ptr<const Piece>> parsed(std::size_t(pieces.size()));
    const File* before = nullptr;
    if (previous) {
        for (const File& file : previous->files) {
            if (file.path == path) {
                before = &file;
                break;
            }
        }
    }
    qsizetype prefix = 0;
    qsizetype suffix = 0;
    if (before) {
        const QStringList& was = before->pieces;
        const SharedEnds ends = sharedEnds(
            was.size(), pieces.size(), [&](qsizetype a, qsizetype b) { return sameData(was[a], pieces[b]); });
        prefix = ends.prefix;
        suffix = ends.suffix;
        for (qsizetype i = 0; i < prefix; ++i) {
            parsed[std::size_t(i)] = before->parsed[std::size_t(i)];
        }
        for (qsizetype i = 0; i < suffix; ++i) {
            parsed[std::size_t(pieces.size() - 1 - i)] = before->parsed[std::size_t(was.size() - 1 - i)];
        }
        reuse.reused += int(prefix + suffix);
    }
    // Between the shared ends: pieces moved within the file are found by their data, the rest parsed.
    QHash<const QChar*, const std::shared_ptr<const Piece>*> moved;
    if (before) {
        for (qsizetype i = prefix; i < before->pieces.size() - suffix; ++i) {
            moved.insert(before->pieces[i].constData(), &before->parsed[std::size_t(i)]);
        }
    }
    for (qsizetype i = prefix; i < pieces.size() - suffix; ++i) {
        const auto found = moved.constFind(pieces[i].constData());
        if (found != moved.constEnd() && sameData((**found)->text, pieces[i])) {
            parsed[std::size_t(i)] = **found;
            ++reuse.reused;
            continue;
        }
        parsed[std::size_t(i)] = parsePiece(pieces[i]);
        ++reuse.parsed;
        derived.literalIndex.parsed(parsed[std::size_t(i)]);
    }
    files.push_back({ path, pieces, std::move(parsed) });
    return files.back().parsed;
}

void SshReading::Data::readFile(const SshReading::Source& source, const QString& path, const QStringList& pieces,
    int depth, int site, int includeLine)
{
    if (depth > maxIncludeDepth) {
        refuse(includeLine, translated("Too many recursive configuration includes"));
        return;
    }
    const std::vector<std::shared_ptr<const Piece>>& parsed = parsedFile(path, pieces);
    int file = 0;
    while (files[std::size_t(file)].path != path) {
        ++file;
    }
    // The lines before the file's first section apply where the Include line's section applies; the
    // main file's always do.
    int carried = site;
    int lineOffset = 0;
    const std::size_t occurrence = occurrences.size();
    occurrences.push_back({ file, lineCount });
    for (const std::shared_ptr<const Piece>& piece : parsed) {
        if (stopped) {
            return;
        }
        readPiece(source, *piece, file, lineOffset, depth, site, carried);
        lineOffset += piece->newlines;
    }
    if (!stopped) {
        occurrences[occurrence].end = lineCount;
    }
}

void SshReading::Data::readPiece(
    const SshReading::Source& source, const Piece& piece, int file, int lineOffset, int depth, int site, int& carried)
{
    if (!piece.particular && qsizetype(lineCount) + piece.lineCount <= maxLines) {
        Span span;
        span.piece = &piece;
        span.file = file;
        span.lineOffset = lineOffset;
        span.endLine = piece.lineCount;
        span.endSegment = piece.segmentCount;
        span.lineBase = lineCount;
        span.segmentBase = segmentCount;
        span.site = site;
        span.carried = carried;
        spans.push_back(span);
        lineCount += piece.lineCount;
        segmentCount += piece.segmentCount;
        fileLines[0] += piece.fileLines[0];
        fileLines[1] += piece.fileLines[1];
        // Its sections are literal Host sections after the lead.
        if (piece.segmentCount > 1) {
            carried = segmentCount - 1;
        }
        return;
    }
    int firstLine = 0;
    int firstSegment = 0;
    int previousPart = -1;
    for (std::size_t k = 0; k <= piece.includes.size(); ++k) {
        const bool last = k == piece.includes.size();
        Span span;
        span.piece = &piece;
        span.file = file;
        span.lineOffset = lineOffset;
        span.firstLine = firstLine;
        span.endLine = last ? int(piece.lines.size()) : piece.includes[k].line + 1;
        span.firstSegment = firstSegment;
        span.endSegment = last ? int(piece.segments.size()) : piece.includes[k].continuation;
        span.lineBase = lineCount;
        span.segmentBase = segmentCount;
        span.site = site;
        span.carried = carried;
        span.previousPart = previousPart;
        if (qsizetype(lineCount) + span.endLine - span.firstLine > maxLines) {
            refuse(std::max(0, lineCount - 1), translated("The configuration unfolds into too many lines."));
            stopped = true;
            return;
        }
        const int spanIndex = int(spans.size());
        spans.push_back(span);
        lineCount += span.endLine - span.firstLine;
        segmentCount += span.endSegment - span.firstSegment;
        if (piece.fileLines[0] > 0 || piece.fileLines[1] > 0) {
            for (int l = span.firstLine; l < span.endLine; ++l) {
                if (const int list = fileListOf(piece.lines[std::size_t(l)].facts); list >= 0) {
                    ++fileLines[list];
                }
            }
        }
        for (const int local : piece.generalSegments) {
            if (local >= span.firstSegment && local < span.endSegment) {
                general.push_back(span.segmentBase + local - span.firstSegment);
            }
        }
        if (!piece.unknownKeys.empty()) {
            unknownSpans.push_back(spanIndex);
        }
        for (const Piece::Refusal& refusal : piece.refusals) {
            if (refusal.line >= span.firstLine && refusal.line < span.endLine) {
                globalRefusals.push_back({ span.lineBase + refusal.line - span.firstLine, refusal.reason, {} });
            }
        }
        if (!last) {
            const Piece::Include& line = piece.includes[k];
            include(source, piece.lines[std::size_t(line.line)].words, span.lineBase + line.line - span.firstLine,
                ancestorOf(spanIndex, line.segment), depth);
            if (stopped) {
                return;
            }
        }
        firstLine = span.endLine;
        firstSegment = span.endSegment;
        previousPart = spanIndex;
    }
    // The lead alone leaves the section current as it was; without an Include, the last section is a
    // Host or Match section.
    if (!piece.includes.empty()) {
        carried = ancestorOf(previousPart, int(piece.segments.size()) - 1);
    } else if (piece.segments.size() > 1) {
        carried = segmentCount - 1;
    }
}

int SshReading::Data::ancestorOf(int span, int local) const
{
    while (spans[std::size_t(span)].firstSegment > local) {
        span = spans[std::size_t(span)].previousPart;
    }
    const Span& part = spans[std::size_t(span)];
    const PieceSegment& own = part.piece->segments[std::size_t(local)];
    switch (own.kind) {
    case PieceSegment::Kind::lead:
        return part.carried;
    case PieceSegment::Kind::continuation:
        return ancestorOf(span, own.parent);
    case PieceSegment::Kind::host:
    case PieceSegment::Kind::match:
        break;
    }
    return part.segmentBase + local - part.firstSegment;
}

SshReading::Data::Segment SshReading::Data::segment(int index) const
{
    const auto after = std::upper_bound(
        spans.begin(), spans.end(), index, [](int i, const Span& span) { return i < span.segmentBase; });
    const int spanIndex = int(after - spans.begin()) - 1;
    const Span& span = spans[std::size_t(spanIndex)];
    const int local = span.firstSegment + index - span.segmentBase;
    Segment segment;
    segment.span = &span;
    segment.own = &span.piece->segments[std::size_t(local)];
    switch (segment.own->kind) {
    case PieceSegment::Kind::lead:
        segment.parent = span.carried;
        break;
    case PieceSegment::Kind::continuation:
        segment.parent = ancestorOf(spanIndex, segment.own->parent);
        break;
    case PieceSegment::Kind::host:
    case PieceSegment::Kind::match:
        segment.kind = segment.own->kind == PieceSegment::Kind::host ? Segment::Kind::host : Segment::Kind::match;
        segment.parent = span.site;
        break;
    }
    return segment;
}

void SshReading::Data::include(
    const SshReading::Source& source, const QStringList& patterns, int lineIndex, int site, int depth)
{
    for (QString pattern : patterns) {
        if (pattern.startsWith(u'~')) {
            pattern = Utils::homeDir() + pattern.mid(1);
        } else if (!pattern.startsWith(u'/')) {
            pattern = Utils::homeDir() + QStringLiteral("/.ssh/") + pattern;
        }
        const QStringList paths = source.glob
            ? source.glob(pattern)
            : GlobParser(pattern, Utils::homeDir() + QStringLiteral("/.ssh"), true).urls();
        for (const QString& path : paths) {
            if (const auto known = sourcePieces(source, path)) {
                readFile(source, path, *known, depth + 1, site, lineIndex);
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
            if (text) {
                readFile(source, path, { *text }, depth + 1, site, lineIndex);
            } else if (!missing) {
                refuse(lineIndex, translated("Can't open user config file %1: %2").arg(path, error));
            }
            if (stopped) {
                return;
            }
        }
    }
}

void SshReading::Data::finish()
{
    const Piece* last = nullptr;
    for (const Span& span : spans) {
        if (span.piece == last || !span.piece->particular) {
            continue;
        }
        last = span.piece;
        finalPass = finalPass || span.piece->finalPass;
        canonicalizes = canonicalizes || span.piece->canonicalizes;
        proxyJump = proxyJump || span.piece->proxyJump;
        for (const QString& key : span.piece->watched) {
            if (!watched.contains(key)) {
                watched.append(key);
            }
        }
    }
    for (const int index : general) {
        for (const Criterion& criterion : pieceSegment(index).criteria) {
            matchHost = matchHost || criterion.kind == Criterion::Kind::host
                || criterion.kind == Criterion::Kind::originalHost;
            matchUserLines = matchUserLines || criterion.kind == Criterion::Kind::user;
        }
    }
    const int readings = secondPassPossible() ? 2 : 1;
    fileLimitReachable = std::max(fileLines[0], fileLines[1]) * readings > maxFilesOfAKind;
    std::sort(globalRefusals.begin(), globalRefusals.end(),
        [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
    if (previous) {
        derived.literalIndex.takeOver(previous->derived.literalIndex);
    }
    previous = nullptr;
}

std::vector<int> SshReading::Data::literalSegments(const QString& name) const
{
    const std::vector<const Piece*> pieces = derived.literalIndex.piecesOf(name, [&] {
        std::vector<std::shared_ptr<const Piece>> all;
        for (const File& file : files) {
            all.insert(all.end(), file.parsed.begin(), file.parsed.end());
        }
        return all;
    });
    if (pieces.empty()) {
        return {};
    }
    std::vector<int> found;
    auto collect = [&](const Piece* piece, int s) {
        const Span& span = spans[std::size_t(s)];
        auto add = [&](int j) {
            const PieceSegment& segment = piece->segments[std::size_t(j)];
            if (j >= span.firstSegment && j < span.endSegment && segment.literalOnly
                && segment.patterns.contains(name)) {
                found.push_back(span.segmentBase + j - span.firstSegment);
            }
        };
        if (!piece->literalSegments.isEmpty()) {
            for (const int j : piece->literalSegments.value(name)) {
                add(j);
            }
            return;
        }
        for (int j = span.firstSegment; j < span.endSegment; ++j) {
            add(j);
        }
    };
    if (derived.nextSpan.empty() && ++derived.searches <= maxSearches) {
        for (int s = 0; s < int(spans.size()); ++s) {
            if (std::binary_search(pieces.begin(), pieces.end(), spans[std::size_t(s)].piece)) {
                collect(spans[std::size_t(s)].piece, s);
            }
        }
        return found;
    }
    if (derived.nextSpan.empty() && !spans.empty()) {
        derived.nextSpan.assign(spans.size(), -1);
        derived.firstSpan.reserve(qsizetype(spans.size()));
        for (int i = int(spans.size()) - 1; i >= 0; --i) {
            const auto known = derived.firstSpan.constFind(spans[std::size_t(i)].piece);
            if (known != derived.firstSpan.constEnd()) {
                derived.nextSpan[std::size_t(i)] = *known;
            }
            derived.firstSpan.insert(spans[std::size_t(i)].piece, i);
        }
    }
    for (const Piece* piece : pieces) {
        for (int s = derived.firstSpan.value(piece, -1); s >= 0; s = derived.nextSpan[std::size_t(s)]) {
            collect(piece, s);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

const QHash<QString, SshReading::Data::UnknownKey>& SshReading::Data::unknown() const
{
    if (!derived.unknownKeys) {
        derived.unknownKeys.emplace();
        for (const int s : unknownSpans) {
            const Span& span = spans[std::size_t(s)];
            for (const int line : span.piece->unknownKeys) {
                if (line < span.firstLine || line >= span.endLine) {
                    continue;
                }
                const LineRecord& record = span.piece->lines[std::size_t(line)];
                if (!derived.unknownKeys->contains(record.key)) {
                    derived.unknownKeys->insert(record.key, { span.lineBase + line - span.firstLine, &record });
                }
            }
        }
    }
    return *derived.unknownKeys;
}

SshReading::UndecidedOutcome SshReading::Data::worldOf(const QString& setting, int source) const
{
    if (source < 0) {
        return { setting, std::nullopt, 0 };
    }
    // A section is named by its header and how many sections before it have the same one.
    auto header = [&](int index) {
        const Segment found = segment(index);
        const int line = found.own->header;
        return line < 0 ? QStringView() : found.span->piece->textOf(found.span->piece->lines[std::size_t(line)]);
    };
    const QStringView text = header(source);
    int same = 0;
    for (const int index : general) {
        if (index >= source) {
            break;
        }
        if (pieceSegment(index).header >= 0 && header(index) == text) {
            ++same;
        }
    }
    return { setting, text.toString(), same };
}

bool SshReading::Data::fills(const LineRecord& line, const QString& keyword)
{
    if (line.key == keyword) {
        return true;
    }
    // Keywords that share a setting: the first line of either decides, except that "ProxyJump none"
    // leaves a later ProxyCommand to be used.
    static const KeywordFacts* const proxyJump = KeywordFacts::of(u"proxyjump");
    const KeywordFacts* asked = keyword == u"proxyjump" ? proxyJump : KeywordFacts::of(keyword);
    const KeywordFacts* facts = line.facts;
    if (!asked || !facts || asked->slot.isEmpty() || asked->slot != facts->slot) {
        return false;
    }
    return !(line.key == u"proxyjump" && line.words.value(0).toLower() == u"none");
}

SshReading::Data::State::Applied SshReading::Data::applies(
    int index, const State& state, const QString& name, const Pass& pass) const
{
    const bool second = pass.second;
    using Applied = State::Applied;
    const Segment segment = this->segment(index);
    const PieceSegment& own = *segment.own;
    Applied parent { Applies::yes, -1 };
    if (segment.parent >= 0) {
        parent = state.applied.value(segment.parent);
    }
    if (parent.applies == Applies::no) {
        return { Applies::no, -1 };
    }
    Applies result = Applies::yes;
    if (segment.kind == Segment::Kind::host) {
        auto hostApplies = [&](const QString& tested) { return hostLineMatches(own.patterns, tested); };
        if (!second) {
            result = hostApplies(name) ? Applies::yes : Applies::no;
        } else {
            const auto matching = std::count_if(pass.names.begin(), pass.names.end(), hostApplies);
            if (matching == 0) {
                return { Applies::no, -1 };
            }
            if (matching < pass.names.size()) {
                return { Applies::maybe, index };
            }
        }
    } else if (segment.kind == Segment::Kind::match) {
        if (own.criteria.empty()) {
            return { Applies::no, -1 };
        }
        // A criterion tested against a setting that has several possible lines is decided per line.
        auto over = [&](const Slot& slot, const std::function<bool(const LineRecord* line)>& test) {
            bool any = false;
            bool all = true;
            for (const Candidate& candidate : slot) {
                const bool passed = test(candidate.record);
                any = any || passed;
                all = all && passed;
            }
            return all ? Applies::yes : any ? Applies::maybe : Applies::no;
        };
        for (const Criterion& criterion : own.criteria) {
            Applies test = Applies::yes;
            switch (criterion.kind) {
            case Criterion::Kind::all:
                break;
            case Criterion::Kind::exec:
                test = Applies::maybe;
                break;
            case Criterion::Kind::final:
                test = second ? Applies::yes : Applies::no;
                break;
            case Criterion::Kind::canonical:
                test = second ? Applies::yes : Applies::no;
                break;
            case Criterion::Kind::host:
                if (second) {
                    const auto matching = std::count_if(pass.names.begin(), pass.names.end(),
                        [&](const QString& tested) { return matchList(tested, criterion.list, true) == 1; });
                    test = matching == 0 ? Applies::no : matching == pass.names.size() ? Applies::yes : Applies::maybe;
                    break;
                }
                test = over(state.hostName, [&](const LineRecord* line) {
                    const QString host = line ? expandHostName(line->words.value(0), name) : name;
                    return matchList(host, criterion.list, true) == 1;
                });
                break;
            case Criterion::Kind::originalHost:
                test = matchList(name, criterion.list, true) == 1 ? Applies::yes : Applies::no;
                break;
            case Criterion::Kind::user:
                if (state.givenUser) {
                    test = matchList(*state.givenUser, criterion.list, false) == 1 ? Applies::yes : Applies::no;
                    break;
                }
                test = over(state.user, [&](const LineRecord* line) {
                    return matchList(line ? line->words.value(0) : localUserName(), criterion.list, false) == 1;
                });
                break;
            case Criterion::Kind::localUser:
                test = matchList(localUserName(), criterion.list, false) == 1 ? Applies::yes : Applies::no;
                break;
            }
            if (criterion.negated && test != Applies::maybe) {
                test = test == Applies::yes ? Applies::no : Applies::yes;
            }
            if (test == Applies::no) {
                return { Applies::no, -1 };
            }
            if (test == Applies::maybe) {
                result = Applies::maybe;
            }
        }
        if (result == Applies::maybe) {
            return { Applies::maybe, index };
        }
    }
    if (result == Applies::no) {
        return { Applies::no, -1 };
    }
    // A pass ssh makes only in some outcome reads its sections in that outcome alone.
    if (parent.applies == Applies::yes && pass.made.applies == Applies::maybe) {
        return pass.made;
    }
    return parent;
}

void SshReading::Data::walkPass(State& state, const QString& name, const QString& tracked,
    const std::vector<int>& candidates, QSet<QString>& hostNames, const Pass& pass) const
{
    const bool second = pass.second;
    // The keyed Match sections a host name tested so far reaches, still to visit, the first first.
    const MatchIndex& sections = matchIndexed();
    std::priority_queue<int, std::vector<int>, std::greater<>> keyed;
    auto reach = [&](const NameKeyed& byName, const QString& key, int after) {
        byName.reach(key, [&](int segment) {
            if (segment > after) {
                keyed.push(segment);
            }
        });
    };
    auto reachHostNames = [&](int after) {
        for (const Candidate& candidate : state.hostName) {
            const QString key
                = (candidate.record ? expandHostName(candidate.record->words.value(0), name) : name).toLower();
            if (!hostNames.contains(key)) {
                hostNames.insert(key);
                reach(sections.byHostName, key, after);
            }
        }
    };
    if (!sections.byOriginalName.isEmpty()) {
        reach(sections.byOriginalName, name.toLower(), -1);
    }
    if (!sections.byHostLine.isEmpty()) {
        for (const QString& tested : second ? pass.names : QStringList { name }) {
            reach(sections.byHostLine, tested.toLower(), -1);
        }
    }
    if (!sections.byHostName.isEmpty()) {
        if (second) {
            // The names the first pass came to are tested from the start.
            for (const QString& tested : pass.names) {
                const QString key = tested.toLower();
                hostNames.insert(key);
                reach(sections.byHostName, key, -1);
            }
        } else {
            reachHostNames(-1);
        }
    }
    // A line fills an open setting: for certain when its section applies, as one more possibility
    // when its section is undecided (only the section's first line of the setting counts there).
    auto offer = [](Slot& slot, const Candidate& line, const State::Applied& applied, QSet<Slot*>& seen) {
        const auto open = std::find_if(slot.begin(), slot.end(), [](const Candidate& c) { return c.line == -1; });
        if (open == slot.end() || seen.contains(&slot)) {
            return;
        }
        seen.insert(&slot);
        if (applied.applies == Applies::yes) {
            open->line = line.line;
            open->record = line.record;
        } else {
            slot.push_back({ line.line, applied.source, line.record });
        }
    };
    // ssh stops at a line of identity or certificate files read when it has its limit of them; where
    // undecided sections add some, in the outcome where the last of them (or the line's own) applies.
    auto countFile = [&](State::Files& files, const Candidate& line, const State::Applied& applied) {
        if (files.refused) {
            return;
        }
        const bool sure = applied.applies == Applies::yes;
        const QString value = line.record->words.value(0);
        // No file is in both: one that comes for sure leaves `maybe`.
        const qsizetype possible = files.sure.size() + files.maybe.size();
        const int source = sure ? files.lastSource : applied.source;
        if (files.sure.size() >= maxFilesOfAKind && sure) {
            state.tooMany.push_back({ line.line, -1, line.record });
            files.refused = true;
            return;
        }
        if (possible >= maxFilesOfAKind && !files.refusedIn.contains(source)) {
            files.refusedIn.insert(source);
            state.tooMany.push_back({ line.line, source, line.record });
        }
        if (sure) {
            files.sure.insert(value);
            files.maybe.remove(value);
        } else if (!files.sure.contains(value)) {
            files.maybe.insert(value, applied.source);
            files.lastSource = applied.source;
        }
    };
    std::size_t next = 0;
    for (;;) {
        int index = -1;
        if (next < candidates.size() && (keyed.empty() || candidates[next] < keyed.top())) {
            index = candidates[next++];
        } else if (!keyed.empty()) {
            index = keyed.top();
            while (!keyed.empty() && keyed.top() == index) {
                keyed.pop();
            }
        } else {
            break;
        }
        const Segment segment = this->segment(index);
        const State::Applied applied = applies(index, state, name, pass);
        if (segment.kind != Segment::Kind::inherit) {
            state.applied.insert(index, applied);
        }
        if (applied.applies == Applies::no) {
            continue;
        }
        const Span& span = *segment.span;
        QSet<Slot*> seen;
        bool hostNameOffered = false;
        for (const int local : segment.own->lines) {
            const LineRecord& line = span.piece->lines[std::size_t(local)];
            const Candidate here { span.lineBase + local - span.firstLine, -1, &line };
            switch (slotOf(line.facts)) {
            case ReadingSlot::ignoreUnknown:
                // The second pass keeps the value the first set, and lets through no less.
                if (!second) {
                    offer(state.ignore, here, applied, seen);
                }
                break;
            case ReadingSlot::canonicalizeHostname:
            case ReadingSlot::canonicalDomains:
            case ReadingSlot::canonicalizeMaxDots:
                // ssh canonicalizes between the passes: what the second reads comes too late.
                if (!second) {
                    const ReadingSlot slot = slotOf(line.facts);
                    offer(slot == ReadingSlot::canonicalizeHostname ? state.canonicalize
                            : slot == ReadingSlot::canonicalDomains ? state.domains
                                                                    : state.maxDots,
                        here, applied, seen);
                }
                break;
            case ReadingSlot::hostName:
                offer(state.hostName, here, applied, seen);
                hostNameOffered = true;
                break;
            case ReadingSlot::user:
                // A jump hands the hop its user and port: the hop's own lines give none.
                if (!state.givenUser) {
                    offer(state.user, here, applied, seen);
                }
                break;
            case ReadingSlot::port:
                if (!state.givenPort) {
                    offer(state.port, here, applied, seen);
                }
                break;
            case ReadingSlot::proxy:
                if (fills(line, QStringLiteral("proxyjump"))) {
                    offer(state.proxy, here, applied, seen);
                }
                break;
            case ReadingSlot::identityFiles:
            case ReadingSlot::certificateFiles:
                if (fileLimitReachable) {
                    countFile(state.files[fileListOf(line.facts)], here, applied);
                }
                break;
            case ReadingSlot::none:
                break;
            }
            if (!tracked.isEmpty() && fills(line, tracked)) {
                offer(state.tracked, here, applied, seen);
            }
            const qsizetype w = watched.isEmpty() ? -1 : watched.indexOf(line.key);
            if (w >= 0) {
                if (line.facts && line.facts->reading == KeywordFacts::Reading::addsUp) {
                    if (!line.usedRefusal.isEmpty()) {
                        state.usedLines.push_back(
                            { here.line, applied.applies == Applies::yes ? -1 : applied.source, &line });
                    }
                } else {
                    offer(state.watched[std::size_t(w)], here, applied, seen);
                }
            }
        }
        if (hostNameOffered && !sections.byHostName.isEmpty()) {
            reachHostNames(index);
        }
    }
}

const SshReading::Data::MatchIndex& SshReading::Data::matchIndexed() const
{
    if (!derived.matchIndex) {
        MatchIndex& made = derived.matchIndex.emplace();
        for (const int index : general) {
            const PieceSegment& own = pieceSegment(index);
            using Tested = PieceSegment::Affixes::Tested;
            if (!own.sparedBy.isEmpty()) {
                made.spared.push_back(index);
            }
            if (own.kind == PieceSegment::Kind::match && own.keyed != PieceSegment::Keyed::no) {
                (own.keyed == PieceSegment::Keyed::hostName ? made.byHostName : made.byOriginalName).add(own, index);
            } else if (own.affixes.tested == Tested::hostLine) {
                made.byHostLine.add(own, index);
            } else if (own.affixes.tested != Tested::no) {
                (own.affixes.tested == Tested::hostName ? made.byHostName : made.byOriginalName).add(own, index);
            } else {
                made.everyName.push_back(index);
            }
        }
    }
    return *derived.matchIndex;
}

void SshReading::Data::NameKeyed::insert(QHash<QString, std::vector<int>>& to, const QString& key, int index)
{
    std::vector<int>& segments = to[key];
    if (segments.empty() || segments.back() != index) {
        segments.push_back(index);
    }
}

void SshReading::Data::NameKeyed::add(const PieceSegment& own, int index)
{
    const bool keyed = own.keyed != PieceSegment::Keyed::no;
    for (const QString& name : keyed ? own.keys : own.affixes.names) {
        insert(m_names, name, index);
    }
    if (keyed) {
        return;
    }
    auto lengths = [](std::vector<qsizetype>& known, qsizetype length) {
        if (std::find(known.begin(), known.end(), length) == known.end()) {
            known.push_back(length);
        }
    };
    for (const QString& start : own.affixes.starts) {
        insert(m_starts, start, index);
        lengths(m_startLengths, start.size());
    }
    for (const QString& end : own.affixes.ends) {
        insert(m_ends, end, index);
        lengths(m_endLengths, end.size());
    }
}

void SshReading::Data::NameKeyed::reach(const QString& name, const std::function<void(int)>& reached) const
{
    auto from = [&](const QHash<QString, std::vector<int>>& keyed, const QString& key) {
        const auto found = keyed.constFind(key);
        if (found != keyed.constEnd()) {
            std::for_each(found->begin(), found->end(), reached);
        }
    };
    from(m_names, name);
    for (const qsizetype length : m_startLengths) {
        if (length <= name.size()) {
            from(m_starts, name.left(length));
        }
    }
    for (const qsizetype length : m_endLengths) {
        if (length <= name.size()) {
            from(m_ends, name.right(length));
        }
    }
}

SshReading::Data::State SshReading::Data::walk(const QString& name, const QString& tracked,
    const std::optional<QString>& givenUser, const std::optional<int>& givenPort) const
{
    std::vector<int> candidates = matchIndexed().everyName;
    const std::vector<int> hits = literalSegments(name);
    if (!hits.empty()) {
        candidates.insert(candidates.end(), hits.begin(), hits.end());
        std::sort(candidates.begin(), candidates.end());
    }
    State state;
    state.givenUser = givenUser;
    state.givenPort = givenPort;
    state.watched.assign(std::size_t(watched.size()), Slot { Candidate {} });
    // A keyword ssh takes in every section has its line whatever applies: the first or last of the files.
    const KeywordFacts* facts = tracked.isEmpty() ? nullptr : KeywordFacts::of(tracked);
    const bool everySection = facts && facts->everySection;
    if (everySection) {
        const std::vector<Candidate> keyLines = linesOf(tracked);
        if (!keyLines.empty()) {
            state.tracked.front()
                = facts->reading == KeywordFacts::Reading::lastValue ? keyLines.back() : keyLines.front();
        }
    }
    const QString walked = everySection ? QString() : tracked;
    QSet<QString> hostNames;
    walkPass(state, name, walked, candidates, hostNames, Pass {});
    const Pass second = secondPassOf(state, name);
    if (second.made.applies != Applies::no) {
        // Before its second pass ssh sets the host name to the one it came to: no HostName line read in
        // that pass changes it.
        auto settle = [](Slot& slot) {
            for (Candidate& candidate : slot) {
                if (candidate.line == -1) {
                    candidate.line = settledLine;
                }
            }
        };
        settle(state.hostName);
        if (walked == u"hostname") {
            settle(state.tracked);
        }
        state.applied.clear();
        state.secondNames = second.names;
        // `Host` sections are visited for the names of the second pass, not the name asked.
        std::vector<int> visited = matchIndexed().everyName;
        for (const QString& tested : second.names) {
            const std::vector<int> own = literalSegments(tested);
            visited.insert(visited.end(), own.begin(), own.end());
        }
        std::sort(visited.begin(), visited.end());
        visited.erase(std::unique(visited.begin(), visited.end()), visited.end());
        walkPass(state, name, walked, visited, hostNames, second);
    }
    return state;
}

std::optional<QString> SshReading::Data::jumpLoop(const QString& host, const State& state) const
{
    // ssh runs itself for the last jump host as written ("%h" put in), with the user and port the jump
    // gives it and the hops before as its own jump hosts; with none, that host's ProxyJump is read.
    // A chain whose names grow ("%h" in a HostName and a ProxyJump) is taken as endless past this.
    constexpr int maxHops = 32;
    struct Hop {
        QString name;
        QString user;
        int port = 22;
        bool operator==(const Hop& other) const = default;
    };
    auto hopOf = [&](const QString& name, const State& read, QString& hostName) -> std::optional<Hop> {
        const Candidate* hostLine = read.hostName.size() == 1 ? &read.hostName.front() : nullptr;
        if (!hostLine || read.user.size() != 1 || read.port.size() != 1) {
            return std::nullopt;
        }
        hostName = (hostLine->record ? expandHostName(hostLine->record->words.value(0), name) : name).toLower();
        const LineRecord* user = read.user.front().record;
        const LineRecord* port = read.port.front().record;
        return Hop { name,
            read.givenUser ? *read.givenUser
                : user     ? user->words.value(0)
                           : localUserName(),
            read.givenPort ? *read.givenPort
                : port     ? portOf(port->words.value(0))
                           : 22 };
    };
    QString hostName;
    const std::optional<Hop> start = hopOf(host, state, hostName);
    if (!start) {
        return std::nullopt;
    }
    std::vector<Hop> chain { *start };
    State current = state;
    QString jumps;
    for (int hop = 0; hop < maxHops; ++hop) {
        if (jumps.isEmpty()) {
            const Candidate* proxy = current.proxy.size() == 1 ? &current.proxy.front() : nullptr;
            if (!proxy || !proxy->record || proxy->record->key != u"proxyjump"
                || proxy->record->words.value(0).toLower() == u"none") {
                return std::nullopt;
            }
            jumps = proxy->record->words.value(0);
        }
        const qsizetype comma = jumps.lastIndexOf(u',');
        const JumpTarget jump = jumpHostOf(expandHostName(jumps.mid(comma + 1), hostName));
        jumps = comma < 0 ? QString() : jumps.left(comma);
        // ssh itself stops at a jump to the host it connects to, on the same port as the same user: the
        // chain ends there.
        const Hop& from = chain.back();
        if (jump.host == hostName && jump.port == from.port
            && (jump.user.isEmpty() ? from.user : jump.user) == from.user) {
            return std::nullopt;
        }
        State next = walk(jump.host, {}, jump.user.isEmpty() ? std::nullopt : std::optional<QString>(jump.user),
            jump.portGiven ? std::optional<int>(jump.port) : std::nullopt);
        if (!jumps.isEmpty()) {
            // The hops before are the jump host's own, given on its command line.
            next.proxy = { Candidate {} };
        }
        const std::optional<Hop> reached = hopOf(jump.host, next, hostName);
        if (!reached) {
            return std::nullopt;
        }
        chain.push_back(*reached);
        if (std::find(chain.begin(), chain.end() - 1, *reached) != chain.end() - 1) {
            break;
        }
        current = std::move(next);
    }
    QStringList names;
    for (const Hop& hop : chain) {
        names.append(hop.name);
    }
    return names.join(QStringLiteral(" → "));
}

SshReading::Data::Pass SshReading::Data::secondPassOf(const State& state, const QString& name) const
{
    Pass pass;
    pass.second = true;
    auto value = [](const Candidate& candidate) {
        return candidate.record ? candidate.record->words.value(0).toLower() : QStringLiteral("no");
    };
    // A `final` anywhere asks for the pass; otherwise the first CanonicalizeHostname that applies does.
    bool mayCanonicalize = false;
    bool always = false;
    if (canonicalizes) {
        const bool front = value(state.canonicalize.front()) != u"no";
        pass.made = { front ? Applies::yes : Applies::no, -1 };
        for (const Candidate& candidate : state.canonicalize) {
            const QString setting = value(candidate);
            mayCanonicalize = mayCanonicalize || setting != u"no";
            always = always || setting == u"always";
            if ((setting != u"no") != front && pass.made.applies != Applies::maybe) {
                pass.made = { Applies::maybe, candidate.source };
            }
        }
    } else {
        pass.made = { finalPass ? Applies::yes : Applies::no, -1 };
    }
    if (finalPass) {
        pass.made = { Applies::yes, -1 };
    }
    if (pass.made.applies == Applies::no) {
        return pass;
    }
    // The host name is the HostName with "%h" put in, in lower case.
    QStringList expanded;
    for (const Candidate& candidate : state.hostName) {
        const QString host = candidate.record ? expandHostName(candidate.record->words.value(0), name) : name;
        if (!expanded.contains(host)) {
            expanded.append(host);
        }
        if (!pass.names.contains(host.toLower())) {
            pass.names.append(host.toLower());
        }
    }
    if (!mayCanonicalize) {
        return pass;
    }
    // Canonicalization asks DNS, whose answer is not known here: a name it may look up can come out as
    // any of the names it tries (kept as written), so the sections that tell them apart are undecided.
    // ssh leaves names for a proxy alone, unless it is told to always canonicalize.
    const bool direct = std::any_of(state.proxy.begin(), state.proxy.end(), [](const Candidate& candidate) {
        return !candidate.record || candidate.record->words.value(0).toLower() == u"none";
    });
    if (!direct && !always) {
        return pass;
    }
    // The most dots any line that can come first allows; 1 where no line gives the setting.
    int maxDots = -1;
    for (const Candidate& candidate : state.maxDots) {
        maxDots = std::max(maxDots, candidate.record ? candidate.record->words.value(0).toInt() : 1);
    }
    if (maxDots < 0) {
        maxDots = 1;
    }
    QStringList domains;
    for (const Candidate& candidate : state.domains) {
        if (candidate.record && candidate.record->words.value(0).toLower() != u"none") {
            domains += candidate.record->words;
        }
    }
    for (const QString& host : std::as_const(expanded)) {
        const bool address = host.contains(u':')
            || std::all_of(host.begin(), host.end(), [](QChar c) { return c.isDigit() || c == u'.'; });
        if (address || host.isEmpty()) {
            continue;
        }
        QStringList tried;
        if (host.endsWith(u'.')) {
            tried.append(host.chopped(1));
        } else if (host.count(u'.') <= maxDots) {
            for (const QString& domain : std::as_const(domains)) {
                tried.append(host + u'.' + domain);
            }
        }
        for (const QString& found : std::as_const(tried)) {
            if (!pass.names.contains(found)) {
                pass.names.append(found);
            }
        }
    }
    return pass;
}

SshReading::SshReading(const Source& source)
    : d(std::make_unique<Data>())
{
    d->previous = source.previous ? source.previous->d.get() : nullptr;
    d->kinds = d->previous ? d->previous->kinds : std::make_shared<NameKindCache>();
    if (d->previous) {
        d->spans.reserve(d->previous->spans.size() + d->previous->spans.size() / 64 + 16);
    }
    d->readFile(source, source.mainPath, sourcePieces(source, source.mainPath).value_or(QStringList()), 0, -1, -1);
    d->finish();
}

SshReading::~SshReading() = default;

SshReading::Reuse SshReading::reuse() const
{
    return d->reuse;
}

std::optional<QByteArray> SshReading::Data::kindOf(const QString& name) const
{
    // Names whose own sections hold nothing a verdict reads, and which the Host sections visited for
    // every name take alike, read the same lines: they share one verdict. Where a Match tests the host
    // name or a ProxyJump can reach the name itself, a verdict depends on the name: none is shared.
    if (!derived.kindsTold) {
        // In a second pass the Host sections test the HostName a name comes to, not the name.
        derived.kindsTold = !proxyJump && !secondPassPossible();
        bool user = false;
        for (const int index : general) {
            if (!pieceSegment(index).sparedBy.isEmpty()) {
                derived.kindsTold = false;
            }
            for (const Criterion& criterion : pieceSegment(index).criteria) {
                if (criterion.kind == Criterion::Kind::host || criterion.kind == Criterion::Kind::originalHost) {
                    derived.kindsTold = false;
                }
                user = user || criterion.kind == Criterion::Kind::user;
            }
        }
        derived.matchUser = user;
        for (const int index : general) {
            const Segment segment = this->segment(index);
            for (const int local : segment.own->lines) {
                if (const int list = fileListOf(segment.span->piece->lines[std::size_t(local)].facts); list >= 0) {
                    ++derived.generalFileLines[list];
                }
            }
        }
    }
    if (!*derived.kindsTold) {
        return std::nullopt;
    }
    // The name's own identity and certificate files, with those of the sections every name visits:
    // while they cannot reach ssh's limit, the limit is no part of the verdict.
    int files[2] = { derived.generalFileLines[0], derived.generalFileLines[1] };
    for (const int index : literalSegments(name)) {
        const Segment segment = this->segment(index);
        if (!segment.span->piece->includes.empty()) {
            return std::nullopt;
        }
        for (const int local : segment.own->lines) {
            const LineRecord& line = segment.span->piece->lines[std::size_t(local)];
            if (slotOf(line.facts) == ReadingSlot::ignoreUnknown
                || (derived.matchUser && slotOf(line.facts) == ReadingSlot::user)
                || fills(line, QStringLiteral("proxyjump")) || !line.usedRefusal.isEmpty()
                || watched.contains(line.key)) {
                return std::nullopt;
            }
            if (const int list = fileLimitReachable ? fileListOf(line.facts) : -1; list >= 0) {
                ++files[list];
            }
        }
    }
    if (std::max(files[0], files[1]) * (secondPassPossible() ? 2 : 1) > maxFilesOfAKind) {
        return std::nullopt;
    }
    // The kind is the set of general Host sections the name matches. Those the literal text of their
    // patterns keeps from the name are not tried.
    const MatchIndex& sections = matchIndexed();
    std::vector<int> tried;
    for (const int index : sections.everyName) {
        if (pieceSegment(index).kind == PieceSegment::Kind::host) {
            tried.push_back(index);
        }
    }
    sections.byHostLine.reach(name.toLower(), [&](int index) { tried.push_back(index); });
    std::sort(tried.begin(), tried.end());
    tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
    QByteArray kind;
    for (const int index : tried) {
        if (hostLineMatches(pieceSegment(index).patterns, name)) {
            kind.append(reinterpret_cast<const char*>(&index), sizeof index);
        }
    }
    return kind;
}

SshReading::Verdict SshReading::verdict(const QString& host) const
{
    if (std::optional<Verdict> known = d->derived.verdicts.byName(host)) {
        return *std::move(known);
    }
    const std::optional<QByteArray> kind = d->kindOf(host);
    if (kind) {
        if (std::optional<Verdict> shared = d->derived.verdicts.byKind(*kind)) {
            return *std::move(shared);
        }
    }
    const Data::State state = d->walk(host, {});
    Verdict verdict;
    std::optional<Data::Refusal> everywhere;
    if (!d->globalRefusals.empty()) {
        everywhere = d->globalRefusals.front();
    }
    const bool refusedForEveryName = bool(everywhere);
    for (const int index : d->matchIndexed().spared) {
        const Data::Segment segment = d->segment(index);
        const QStringList& spared = segment.own->sparedBy;
        const int line = segment.span->lineBase + segment.own->header - segment.span->firstLine;
        if (!spared.isEmpty() && (!everywhere || line < everywhere->line)
            && std::none_of(
                spared.begin(), spared.end(), [&](const QString& pattern) { return matchPattern(host, pattern); })) {
            everywhere = Data::Refusal { line, hostEmptyArgument(), {} };
            break;
        }
    }
    auto add
        = [&](const UndecidedOutcome& world, std::optional<Data::Refusal> refusal, const QStringList& unknown = {}) {
              if (everywhere && (!refusal || everywhere->line < refusal->line)) {
                  refusal = everywhere;
              }
              Verdict::World outcome;
              outcome.world = world;
              outcome.refused = bool(refusal);
              if (refusal) {
                  outcome.jumpLoop = refusal->hops;
                  outcome.line = d->lineOf(refusal->line);
                  outcome.reason = refusal->reason;
                  outcome.unknownKeys = unknown;
              }
              verdict.worlds.append(outcome);
          };
    // The unknown keys ssh refuses with each IgnoreUnknown line that can be the first in effect.
    const QHash<QString, Data::UnknownKey>& unknownKeys = d->unknown();
    for (const Data::Candidate& candidate : state.ignore) {
        std::optional<Data::Refusal> first;
        QStringList unknown;
        const QString value = candidate.record ? candidate.record->words.value(0) : QString();
        for (auto it = unknownKeys.constBegin(); it != unknownKeys.constEnd(); ++it) {
            if (candidate.line >= 0 && candidate.line < it->line && matchList(it.key(), value, true) == 1) {
                continue;
            }
            unknown.append(it->record->spelledKey);
            if (!first || it->line < first->line) {
                first = Data::Refusal { it->line, translated("Bad configuration option: %1").arg(it.key()), it.key() };
            }
        }
        add(d->worldOf(QStringLiteral("ignoreunknown"), candidate.source), first, unknown);
    }
    for (qsizetype w = 0; w < d->watched.size(); ++w) {
        for (const Data::Candidate& candidate : state.watched[std::size_t(w)]) {
            std::optional<Data::Refusal> refusal;
            if (candidate.record && !candidate.record->usedRefusal.isEmpty()) {
                refusal = Data::Refusal { candidate.line, candidate.record->usedRefusal, {} };
            }
            add(d->worldOf(d->watched[w], candidate.source), refusal);
        }
    }
    for (const Data::Candidate& candidate : state.usedLines) {
        add(d->worldOf(candidate.record->key, candidate.source),
            Data::Refusal { candidate.line, candidate.record->usedRefusal, {} });
    }
    // A file one too many; where only an undecided section adds it, ssh reads the files in the other
    // outcome.
    for (int list = 0; list < 2; ++list) {
        const QString setting = list == 0 ? QStringLiteral("identityfile") : QStringLiteral("certificatefile");
        const QString reason = (list == 0 ? translated("Too many identity files specified (max %1).")
                                          : translated("Too many certificate files specified (max %1)."))
                                   .arg(maxFilesOfAKind);
        bool certain = false;
        bool any = false;
        for (const Data::Candidate& candidate : state.tooMany) {
            if (fileListOf(candidate.record->facts) == list) {
                any = true;
                certain = certain || candidate.source < 0;
                add(d->worldOf(setting, candidate.source), Data::Refusal { candidate.line, reason, {} });
            }
        }
        if (any && !certain) {
            add({ setting, std::nullopt, 0 }, std::nullopt);
        }
    }
    // ssh stops at a ProxyJump whose last hop is the host it connects to, on the same port as the
    // same user; it is judged where the settings it compares are certain.
    for (const Data::Candidate& candidate : state.proxy) {
        std::optional<Data::Refusal> refusal;
        const bool certain = state.hostName.size() == 1 && state.user.size() == 1 && state.port.size() == 1;
        if (candidate.record && certain && candidate.record->key == u"proxyjump") {
            const auto [jumpUser, hop, jumpPort, portGiven]
                = jumpHostOf(candidate.record->words.value(0).section(u',', -1));
            const LineRecord* hostName = state.hostName.front().record;
            const QString target = (hostName ? expandHostName(hostName->words.value(0), host) : host).toLower();
            const LineRecord* portLine = state.port.front().record;
            const int port = portLine ? portOf(portLine->words.value(0)) : 22;
            const LineRecord* userLine = state.user.front().record;
            const QString user = userLine ? userLine->words.value(0) : localUserName();
            if (hop == target && jumpPort == port && (jumpUser.isEmpty() ? user : jumpUser) == user) {
                refusal = Data::Refusal { candidate.line, translated("jumphost loop via %1").arg(hop), {} };
            } else if (state.proxy.size() == 1) {
                // A longer chain that comes back: ssh checks only its last hop, and starts itself again and
                // again for the others.
                if (const auto loop = d->jumpLoop(host, state)) {
                    refusal = Data::Refusal { candidate.line,
                        translated("its jump hosts come back to a hop already in the chain, and ssh would start "
                                   "itself again and again: %1")
                            .arg(*loop),
                        {} };
                    refusal->hops = int(loop->count(u'→')) + 1;
                }
            }
        }
        add(d->worldOf(QStringLiteral("proxyjump"), candidate.source), refusal);
    }
    bool allRefusedSomewhere = false;
    QHash<QString, std::pair<int, int>> bySetting;
    for (const Verdict::World& world : std::as_const(verdict.worlds)) {
        const QString& setting = world.world.setting;
        auto& [accepted, refused] = bySetting[setting];
        (world.refused ? refused : accepted) += 1;
        if (world.refused && !verdict.line) {
            verdict.line = world.line;
            verdict.reason = world.reason;
            verdict.unknownKeys = world.unknownKeys;
        }
    }
    for (auto it = bySetting.constBegin(); it != bySetting.constEnd(); ++it) {
        allRefusedSomewhere = allRefusedSomewhere || (it->second > 0 && it->first == 0);
    }
    verdict.everywhere = refusedForEveryName;
    verdict.outcome = !verdict.line                   ? Outcome::accepted
        : (allRefusedSomewhere || verdict.everywhere) ? Outcome::refused
                                                      : Outcome::undecided;
    d->derived.verdicts.keep(host, kind, verdict);
    return verdict;
}

std::optional<SshReading::Line> SshReading::valueLine(const QString& host, const QString& keyword) const
{
    const Data::State state = d->walk(host, keyword.toLower());
    const int line = state.tracked.front().line;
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
    return std::all_of(state.tracked.begin(), state.tracked.end(), [](const Data::Candidate& c) { return c.line < 0; });
}

namespace {

// The literal names a wildcard `Host` pattern reaches in a second pass through a HostName line of their
// own sections (a name with no HostName reaches it in any letter case); none when a HostName that can
// apply to any name may come to it.
std::optional<QStringList> patternReachingInSecondPass(
    const QString& pattern, std::initializer_list<const SshReading::Data*> readings)
{
    QStringList names;
    for (const SshReading::Data* reading : readings) {
        for (const SshReading::Data::Span& span : reading->spans) {
            for (int l = span.firstLine; l < span.endLine; ++l) {
                const LineRecord& line = span.piece->lines[std::size_t(l)];
                if (slotOf(line.facts) != ReadingSlot::hostName) {
                    continue;
                }
                const PieceSegment& segment = span.piece->segments[std::size_t(line.segment)];
                const QString value = line.words.value(0);
                if (!segment.literalOnly) {
                    if (value.contains(u'%') || SshReading::matchPattern(value.toLower(), pattern)) {
                        return std::nullopt;
                    }
                    continue;
                }
                for (const QString& name : segment.patterns) {
                    if (SshReading::matchPattern(expandHostName(value, name).toLower(), pattern)
                        && !names.contains(name)) {
                        names.append(name);
                    }
                }
            }
        }
    }
    return names;
}

// The names whose host name in a second pass can be `literal`, the name of a literal Host section, in
// either reading: the name in other letter cases (one of them stands for all), and the names of the literal
// sections whose HostName comes to it. None when a HostName read for any name can (one outside those sections).
std::optional<QStringList> reachingInSecondPass(
    const QString& literal, std::initializer_list<const SshReading::Data*> readings)
{
    if (literal.toLower() != literal) {
        // ssh's second pass tests names in lower case: a section with capitals is never reached in it.
        return QStringList();
    }
    std::optional<QStringList> names = patternReachingInSecondPass(literal, readings);
    if (names && literal.toUpper() != literal) {
        names->prepend(literal.toUpper());
    }
    return names;
}

} // namespace

bool SshReading::neverApplies(const QString& file, int first, int last) const
{
    for (const Data::Span& span : d->spans) {
        if (d->files[std::size_t(span.file)].path != file) {
            continue;
        }
        for (int j = std::max(span.firstSegment, 1); j < span.endSegment; ++j) {
            const PieceSegment& segment = span.piece->segments[std::size_t(j)];
            const int header
                = segment.header < 0 ? 0 : span.lineOffset + span.piece->lines[std::size_t(segment.header)].number;
            if (header < first || header > last) {
                continue;
            }
            if (segment.kind == PieceSegment::Kind::host) {
                return std::all_of(segment.patterns.begin(), segment.patterns.end(),
                    [](const QString& pattern) { return pattern.startsWith(u'!'); });
            }
            return !d->secondPassPossible()
                && std::any_of(segment.criteria.begin(), segment.criteria.end(), [](const Criterion& criterion) {
                       return criterion.kind == Criterion::Kind::canonical && !criterion.negated;
                   });
        }
    }
    return false;
}

QStringList SshReading::secondPassNames(const QString& host) const
{
    if (!d->secondPassPossible()) {
        return {};
    }
    return d->walk(host, {}).secondNames;
}

std::optional<QStringList> SshReading::namesReachingInSecondPass(const QString& literal) const
{
    if (!d->secondPassPossible()) {
        return QStringList();
    }
    return reachingInSecondPass(literal, { d.get() });
}

QStringList SshReading::literalNames() const
{
    if (d->derived.literalNames) {
        return *d->derived.literalNames;
    }
    QStringList& names = d->derived.literalNames.emplace();
    QSet<QString> seen;
    for (const Data::Span& span : d->spans) {
        for (int j = span.firstSegment; j < span.endSegment; ++j) {
            for (const QString& pattern : span.piece->segments[std::size_t(j)].patterns) {
                const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
                if (!plain.isEmpty() && !hasWildcard(plain) && !seen.contains(plain)) {
                    seen.insert(plain);
                    names.append(plain);
                }
            }
        }
        // ssh is run for each jump host by its name: those names are read as any other.
        if (!span.piece->proxyJump) {
            continue;
        }
        for (int l = span.firstLine; l < span.endLine; ++l) {
            const LineRecord& line = span.piece->lines[std::size_t(l)];
            if (line.key != u"proxyjump") {
                continue;
            }
            for (const QString& hop : line.words.value(0).split(u',')) {
                const QString name = jumpHostOf(hop).host;
                if (!name.isEmpty() && !name.contains(u'%') && name.toLower() != u"none" && !seen.contains(name)) {
                    seen.insert(name);
                    names.append(name);
                }
            }
        }
    }
    return names;
}

void SshReading::Data::patternsOf(int index, const std::function<void(const SshReading::NamePattern&)>& add) const
{
    const PieceSegment& segment = pieceSegment(index);
    for (const QString& pattern : segment.patterns) {
        const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
        if (hasWildcard(plain)) {
            add({ plain, false, {}, {} });
        }
    }
    if (segment.criteria.empty()) {
        return;
    }
    // The HostName texts a `Match host` can test: the name itself, or a HostName with "%h" around it.
    if (!derived.hostNamesAround) {
        QList<std::pair<QString, QString>>& around = derived.hostNamesAround.emplace();
        around.append({ QString(), QString() });
        for (const Span& span : spans) {
            if (!span.piece->hostNameAround) {
                continue;
            }
            for (int l = span.firstLine; l < span.endLine; ++l) {
                const LineRecord& line = span.piece->lines[std::size_t(l)];
                if (slotOf(line.facts) != ReadingSlot::hostName) {
                    continue;
                }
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
            for (const auto& [before, after] : std::as_const(*derived.hostNamesAround)) {
                add({ plain, true, before, after });
            }
        }
    }
}

unsigned SshReading::Data::partsOf(const LineRecord& line, bool indirect) const
{
    if (line.refused) {
        return SshReading::everyPart;
    }
    if (!line.facts) {
        return SshReading::unknownKeys;
    }
    const QString& key = line.key;
    const ReadingSlot slot = slotOf(line.facts);
    // Read for the unknown keys there are, and for those a line put anywhere would add.
    if (slot == ReadingSlot::ignoreUnknown) {
        return SshReading::unknownKeys;
    }
    unsigned parts = 0;
    if (fileLimitReachable && fileListOf(line.facts) >= 0) {
        parts |= SshReading::fileCount;
    }
    // The HostName, User and Port a jump host is compared with count only where a HostName can name a
    // jump host: otherwise only a name that is one can come back to itself, and it is asked by name.
    const bool jumpSetting = fills(line, QStringLiteral("proxyjump"))
        || ((slot == ReadingSlot::hostName || slot == ReadingSlot::user || slot == ReadingSlot::port)
            && hostNameMayJump());
    if (proxyJump && jumpSetting) {
        parts |= SshReading::jumpLoop;
    }
    // The HostName and User decide which sections apply where a Match tests them (and, in a second pass,
    // each Host section tests the HostName): they take part in what those sections hold.
    if (indirect && slot == ReadingSlot::hostName && (matchHost || secondPassPossible())) {
        parts |= decidedBy(true);
    }
    if (indirect && slot == ReadingSlot::user && matchUserLines) {
        parts |= decidedBy(false);
    }
    if (watched.contains(key)) {
        parts |= SshReading::usedValues;
    }
    // The lines that decide which sections apply; the others a verdict reads only as what they hold.
    static const QSet<QString> deciding = { QStringLiteral("host"), QStringLiteral("match"), QStringLiteral("include"),
        QStringLiteral("canonicalizehostname"), QStringLiteral("canonicaldomains"),
        QStringLiteral("canonicalizemaxdots"), QStringLiteral("canonicalizefallbacklocal"),
        QStringLiteral("canonicalizepermittedcnames"), QStringLiteral("connectionattempts") };
    if (deciding.contains(key)) {
        parts |= SshReading::everyPart;
    }
    return parts;
}

const QSet<QString>& SshReading::Data::jumpHosts() const
{
    if (!derived.jumpHostNames) {
        QSet<QString>& hosts = derived.jumpHostNames.emplace();
        for (const Candidate& line : linesOf(QStringLiteral("proxyjump"))) {
            const QString value = line.record->words.value(0);
            if (value.toLower() != u"none") {
                hosts.insert(jumpHostOf(value.section(u',', -1)).host.toLower());
            }
        }
    }
    return *derived.jumpHostNames;
}

bool SshReading::Data::hostNameMayJump() const
{
    if (!derived.hostNameJumps) {
        derived.hostNameJumps = false;
        if (proxyJump) {
            const QSet<QString>& hosts = jumpHosts();
            for (const Candidate& line : linesOf(ReadingSlot::hostName)) {
                const QString value = line.record->words.value(0);
                if (value.contains(u'%') || hosts.contains(value.toLower())) {
                    derived.hostNameJumps = true;
                    break;
                }
            }
        }
    }
    return *derived.hostNameJumps;
}

unsigned SshReading::Data::decidedBy(bool hostName) const
{
    std::optional<unsigned>& known = hostName ? derived.decidedByHostName : derived.decidedByUser;
    if (known) {
        return *known;
    }
    unsigned parts = 0;
    for (const Span& span : spans) {
        for (int local = span.firstSegment; local < span.endSegment; ++local) {
            const PieceSegment& segment = span.piece->segments[std::size_t(local)];
            const bool tested = std::any_of(segment.criteria.begin(), segment.criteria.end(), [&](const Criterion& c) {
                return hostName ? c.kind == Criterion::Kind::host || c.kind == Criterion::Kind::originalHost
                                : c.kind == Criterion::Kind::user;
            });
            // A section every name reads whatever its host name: `Host *`, or lines before any section.
            const bool everyName = span.site < 0
                && ((segment.kind == PieceSegment::Kind::host
                        && std::all_of(segment.patterns.begin(), segment.patterns.end(),
                            [](const QString& p) { return !p.isEmpty() && p.count(u'*') == p.size(); }))
                    || (segment.kind == PieceSegment::Kind::lead && span.carried < 0));
            if (tested || (hostName && secondPassPossible() && !everyName)) {
                parts |= sectionParts(*span.piece, local, false);
            }
        }
    }
    known = parts;
    return parts;
}

unsigned SshReading::Data::sectionParts(const Piece& piece, int local, bool indirect) const
{
    unsigned parts = 0;
    for (const int line : piece.segments[std::size_t(local)].lines) {
        parts |= partsOf(piece.lines[std::size_t(line)], indirect);
    }
    for (const Piece::Include& include : piece.includes) {
        if (include.segment == local) {
            parts |= SshReading::everyPart;
        }
    }
    return parts;
}

QList<SshReading::NamePattern> SshReading::dividingPatterns(unsigned parts) const
{
    const auto known = d->derived.dividers.constFind(parts);
    if (known != d->derived.dividers.constEnd()) {
        return *known;
    }
    QList<NamePattern>& patterns = d->derived.dividers[parts];
    QSet<NamePattern> seen;
    auto add = [&](const NamePattern& pattern) {
        if (!pattern.pattern.isEmpty() && !seen.contains(pattern)) {
            seen.insert(pattern);
            patterns.append(pattern);
        }
    };
    QSet<int> taken;
    for (const int index : d->general) {
        const Data::Segment segment = d->segment(index);
        const int local = segment.span->firstSegment + index - segment.span->segmentBase;
        if (!(d->sectionParts(*segment.span->piece, local) & parts)) {
            continue;
        }
        // The section and those whose applicability it takes: the section an Include of its file stands in.
        for (int s = index; s >= 0 && !taken.contains(s); s = d->segment(s).parent) {
            taken.insert(s);
            d->patternsOf(s, add);
        }
    }
    return patterns;
}

QList<SshReading::NamePattern> SshReading::patternsFilling(
    const QString& keyword, const QString& file, int first, int last) const
{
    const QString key = keyword.toLower();
    QList<NamePattern> patterns;
    QSet<NamePattern> seen;
    auto add = [&](const NamePattern& pattern) {
        if (!pattern.pattern.isEmpty() && !seen.contains(pattern)) {
            seen.insert(pattern);
            patterns.append(pattern);
        }
    };
    for (const int index : d->general) {
        const Data::Segment segment = d->segment(index);
        const Piece& piece = *segment.span->piece;
        if (segment.own->header >= 0) {
            const int number = segment.span->lineOffset + piece.lines[std::size_t(segment.own->header)].number;
            if (d->files[std::size_t(segment.span->file)].path == file && number >= first && number <= last) {
                continue;
            }
        }
        if (std::none_of(segment.own->lines.begin(), segment.own->lines.end(),
                [&](int line) { return Data::fills(piece.lines[std::size_t(line)], key); })) {
            continue;
        }
        for (int s = index; s >= 0; s = d->segment(s).parent) {
            d->patternsOf(s, add);
        }
    }
    return patterns;
}

QStringList SshReading::jumpHosts() const
{
    const QSet<QString>& hosts = d->jumpHosts();
    QStringList names(hosts.cbegin(), hosts.cend());
    names.sort();
    return names;
}

bool SshReading::readsOwn(const QString& name, unsigned parts) const
{
    // What only IgnoreUnknown lines decide is found without looking a name up where no literal section
    // holds one.
    if (parts == unknownKeys) {
        if (!d->derived.literalIgnores) {
            d->derived.literalIgnores = std::any_of(
                d->spans.begin(), d->spans.end(), [](const Data::Span& span) { return span.piece->literalIgnores; });
        }
        if (!*d->derived.literalIgnores) {
            return false;
        }
    }
    for (const int index : d->literalSegments(name)) {
        const Data::Segment segment = d->segment(index);
        const Piece& piece = *segment.span->piece;
        const int local = segment.span->firstSegment + index - segment.span->segmentBase;
        for (const int line : segment.own->lines) {
            // An unknown key counts for every name wherever it stands.
            const LineRecord& record = piece.lines[std::size_t(line)];
            if (record.facts && (d->partsOf(record) & parts)) {
                return true;
            }
        }
        if (std::any_of(piece.includes.begin(), piece.includes.end(),
                [&](const Piece::Include& include) { return include.segment == local; })) {
            return true;
        }
    }
    return false;
}

NameKindCache& SshReading::kindCache() const
{
    return *d->kinds;
}

bool SshReading::Reach::covers(const QString& name) const
{
    return everyName || literals.contains(name)
        || std::any_of(patterns.begin(), patterns.end(),
            [&](const NamePattern& pattern) { return NameRegions::matches(pattern, name); });
}

QString SshReading::textOf(const QString& path) const
{
    for (const Data::File& file : d->files) {
        if (file.path == path) {
            return file.pieces.join(QString());
        }
    }
    return {};
}

SshReading::Reach SshReading::namesChangedFrom(const SshReading& other) const
{
    const Data& was = *other.d;
    const Data& now = *d;
    Reach every;
    every.everyName = true;
    every.parts = everyPart;
    if (was.files.size() != now.files.size()
        || !std::equal(was.files.begin(), was.files.end(), now.files.begin(),
            [](const Data::File& a, const Data::File& b) { return a.path == b.path; })) {
        return every;
    }
    // The spans that differ: the same piece read at the same place of the same file is the same span.
    auto same = [](const Data::Span& a, const Data::Span& b) {
        return a.piece == b.piece && a.file == b.file && a.firstLine == b.firstLine;
    };
    const SharedEnds spanEnds = sharedEnds(qsizetype(was.spans.size()), qsizetype(now.spans.size()),
        [&](qsizetype a, qsizetype b) { return same(was.spans[std::size_t(a)], now.spans[std::size_t(b)]); });
    struct VerdictLine {
        const Data::Span* span;
        const LineRecord* line;
    };
    std::vector<VerdictLine> lines[2];
    const Data* readings[2] = { &was, &now };
    for (int side = 0; side < 2; ++side) {
        const std::vector<Data::Span>& spans = readings[side]->spans;
        const qsizetype end = qsizetype(spans.size()) - spanEnds.suffix;
        for (qsizetype s = spanEnds.prefix; s < end; ++s) {
            const Data::Span& span = spans[std::size_t(s)];
            for (const int l : span.piece->verdictLines) {
                if (l >= span.firstLine && l < span.endLine) {
                    lines[side].push_back({ &span, &span.piece->lines[std::size_t(l)] });
                }
            }
        }
        // The lines that begin the piece after the change belong to the section before it, which the
        // change may have replaced.
        if (end < qsizetype(spans.size()) && end > spanEnds.prefix) {
            const Data::Span& next = spans[std::size_t(end)];
            if (next.firstSegment == 0) {
                for (const int l : next.piece->segments.front().lines) {
                    if (next.piece->lines[std::size_t(l)].changesVerdict) {
                        return every;
                    }
                }
            }
        }
    }
    const SharedEnds lineEnds
        = sharedEnds(qsizetype(lines[0].size()), qsizetype(lines[1].size()), [&](qsizetype a, qsizetype b) {
              const VerdictLine& x = lines[0][std::size_t(a)];
              const VerdictLine& y = lines[1][std::size_t(b)];
              return x.span->file == y.span->file && x.span->piece->textOf(*x.line) == y.span->piece->textOf(*y.line);
          });
    // A line counts where either reading reads it; a section's header for what the section holds.
    Reach reach;
    QSet<QString> seen;
    QSet<NamePattern> seenPatterns;
    for (int side = 0; side < 2; ++side) {
        for (qsizetype i = lineEnds.prefix; i < qsizetype(lines[side].size()) - lineEnds.suffix; ++i) {
            const VerdictLine& line = lines[side][std::size_t(i)];
            const Piece& piece = *line.span->piece;
            if (!line.line->facts) {
                // An unknown key counts where its first line in the files is: another line of it
                // changes nothing.
                const auto first = [&](const Data& reading) {
                    const auto found = reading.unknown().constFind(line.line->key);
                    return found == reading.unknown().constEnd() ? nullptr : found->record;
                };
                const LineRecord* before = first(was);
                if (before && before == first(now) && before != line.line) {
                    continue;
                }
                reach.everyName = true;
                reach.parts |= unknownKeys;
                continue;
            }
            const int local = line.line->segment;
            const PieceSegment& segment = piece.segments[std::size_t(local)];
            const bool header = segment.header >= 0 && &piece.lines[std::size_t(segment.header)] == line.line;
            if (line.line->refused) {
                return every;
            }
            const unsigned parts = header ? was.sectionParts(piece, local) | now.sectionParts(piece, local)
                                          : was.partsOf(*line.line) | now.partsOf(*line.line);
            if (parts == 0) {
                continue;
            }
            reach.parts |= parts;
            // In a second pass a Host section also applies to the names whose HostName comes to its patterns.
            const bool secondPass = was.secondPassPossible() || now.secondPassPossible();
            if (line.line->scope >= 0) {
                for (const QString& name : piece.segments[std::size_t(line.line->scope)].patterns) {
                    QStringList reached { name };
                    if (secondPass) {
                        const std::optional<QStringList> more = reachingInSecondPass(name, { &was, &now });
                        if (!more) {
                            reach.everyName = true;
                            break;
                        }
                        reached += *more;
                    }
                    for (const QString& each : std::as_const(reached)) {
                        if (!seen.contains(each)) {
                            seen.insert(each);
                            reach.literals.append(each);
                        }
                    }
                }
                continue;
            }
            // A line of a wildcard Host section reaches the names its patterns match, one of a Match
            // that tests the name asked the names it lists; any other line any name.
            const bool hostSection
                = segment.kind == PieceSegment::Kind::host && line.line->key != u"include" && !line.line->refused;
            const bool originalNames = segment.kind == PieceSegment::Kind::match
                && segment.keyed == PieceSegment::Keyed::originalName && line.line->key != u"include"
                && !line.line->refused;
            if (!hostSection && !originalNames) {
                reach.everyName = true;
                continue;
            }
            auto add = [&](const NamePattern& pattern) {
                if (!seenPatterns.contains(pattern)) {
                    seenPatterns.insert(pattern);
                    reach.patterns.append(pattern);
                }
            };
            // In a second pass the section tests the host name the first came to, in lower case.
            if (hostSection && secondPass) {
                for (const QString& pattern : segment.patterns) {
                    if (pattern.startsWith(u'!')) {
                        continue;
                    }
                    const std::optional<QStringList> more = patternReachingInSecondPass(pattern, { &was, &now });
                    if (!more) {
                        reach.everyName = true;
                        break;
                    }
                    add({ pattern, true, {}, {} });
                    for (const QString& name : *more) {
                        if (!seen.contains(name)) {
                            seen.insert(name);
                            reach.literals.append(name);
                        }
                    }
                }
            }
            if (originalNames) {
                for (const QString& key : segment.keys) {
                    add({ key, true, {}, {} });
                }
                continue;
            }
            for (const QString& pattern : segment.patterns) {
                if (!pattern.startsWith(u'!')) {
                    add({ pattern, false, {}, {} });
                }
            }
        }
    }
    if (reach.everyName) {
        reach.literals.clear();
        reach.patterns.clear();
    }
    return reach;
}

bool SshReading::filledElsewhere(const QString& keyword, const QString& file, int first, int last) const
{
    const QString key = keyword.toLower();
    const KeywordFacts* facts = KeywordFacts::of(key);
    const QStringList keys
        = facts && !facts->slot.isEmpty() ? KeywordFacts::sharingSlot(facts->slot) : QStringList { key };
    for (const Data::Span& span : d->spans) {
        const bool ownFile = d->files[std::size_t(span.file)].path == file;
        for (int l = span.firstLine; l < span.endLine; ++l) {
            const LineRecord& line = span.piece->lines[std::size_t(l)];
            if (!keys.contains(line.key)) {
                continue;
            }
            const int number = span.lineOffset + line.number;
            // A line of another keyword of the setting counts in the entry's own lines too.
            if (line.key != key || !ownFile || number < first || number > last) {
                return true;
            }
        }
    }
    return false;
}

bool SshReading::letsThrough(const QString& key, const QString& file, int line) const
{
    // The place in reading order each time ssh reads the file: before its first line from `line` on.
    int fileIndex = -1;
    for (int i = 0; i < int(d->files.size()); ++i) {
        if (d->files[std::size_t(i)].path == file) {
            fileIndex = i;
            break;
        }
    }
    std::vector<int> places;
    for (const Data::Occurrence& occurrence : d->occurrences) {
        if (occurrence.file != fileIndex) {
            continue;
        }
        const int end = occurrence.end < 0 ? d->lineCount : occurrence.end;
        int place = end;
        for (int s = d->spanOfLine(occurrence.begin); s >= 0 && s < int(d->spans.size()); ++s) {
            const Data::Span& span = d->spans[std::size_t(s)];
            if (span.lineBase >= end || place < end) {
                break;
            }
            if (span.file != fileIndex || span.lineBase < occurrence.begin) {
                continue;
            }
            for (int l = span.firstLine; l < span.endLine; ++l) {
                if (span.lineOffset + span.piece->lines[std::size_t(l)].number >= line) {
                    place = span.lineBase + l - span.firstLine;
                    break;
                }
            }
        }
        places.push_back(place);
    }
    if (places.empty()) {
        return false;
    }
    const int first = *std::min_element(places.begin(), places.end());
    // The line in effect for a name is one of those read before the place: one must name the key.
    const std::vector<Data::Candidate> ignoreLines = d->linesOf(ReadingSlot::ignoreUnknown);
    if (std::none_of(ignoreLines.begin(), ignoreLines.end(), [&](const Data::Candidate& candidate) {
            return candidate.line < first && matchList(key, candidate.record->words.value(0), true) == 1;
        })) {
        return false;
    }
    const std::optional<QStringList> names = representativeNames(unknownKeys);
    if (!names) {
        return false;
    }
    for (const QString& name : *names) {
        // The first IgnoreUnknown that surely applies comes first in its slot, and the undecided ones
        // read before it follow: it must stand before the earliest place, and each of them name the key.
        const Data::Slot ignore = d->walk(name, {}).ignore;
        const int certain = ignore.front().line;
        if (certain < 0 || certain >= first) {
            return false;
        }
        for (const Data::Candidate& candidate : ignore) {
            if (matchList(key, candidate.record->words.value(0), true) != 1) {
                return false;
            }
        }
    }
    return true;
}

std::optional<QStringList> SshReading::representativeNames(unsigned parts) const
{
    const auto known = d->derived.representatives.constFind(parts);
    if (known != d->derived.representatives.constEnd()) {
        return *known;
    }
    QStringList names = literalNames();
    const NameRegions::Result regions = NameRegions::of(
        dividingPatterns(parts), QSet<QString>(names.cbegin(), names.cend()), std::nullopt, d->kinds.get());
    std::optional<QStringList>& kept = d->derived.representatives[parts];
    if (regions.complete) {
        names += regions.witnesses;
        kept = std::move(names);
    }
    return kept;
}
