#include "VelloranCore/Files/SshReading.h"

#include "VelloranCore/Files/GlobParser.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Model/OptionKeyCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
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

const QString unnamedProbe = QStringLiteral("velloran-probe-host-no-section-names");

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

bool hasWildcard(QStringView pattern)
{
    return pattern.contains(u'*') || pattern.contains(u'?');
}

// The first "${VAR}" of the value that is not set (or a "${" left open); none when all are set.
std::optional<QString> unsetVariable(const QString& value)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype start = value.indexOf(QStringLiteral("${"), from);
        if (start < 0) {
            return std::nullopt;
        }
        const qsizetype end = value.indexOf(u'}', start + 2);
        if (end < 0) {
            return value.mid(start);
        }
        const QString name = value.mid(start + 2, end - start - 2);
        if (name.isEmpty() || !qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            return value.mid(start, end - start + 1);
        }
        from = end + 1;
    }
}

// The text of a file the source holds, whole or in pieces.
std::optional<QString> textOf(const SshReading::Source& source, const QString& path)
{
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

enum class Applies { no, yes, maybe };

struct Criterion {
    enum class Kind { all, maybe, host, originalHost, user, localUser };
    Kind kind;
    bool negated = false;
    QString list;
};

} // namespace

struct SshReading::Data {
    struct LineRecord {
        int file = 0;
        int number = 0;
        int position = 0;
        QString text;
        QString key;
        QString spelledKey;
        QStringList words;
    };
    struct Segment {
        enum class Kind { mainGlobal, host, match, inherit };
        Kind kind = Kind::mainGlobal;
        // The segment current where the Include line that read this one's file stands (inherit: whose
        // applicability this one takes over); none in the main file.
        int parent = -1;
        QStringList patterns;
        std::vector<Criterion> criteria;
        std::vector<int> lines;
        // Another segment takes this one's applicability over: it is recorded while walking.
        bool referenced = false;
    };
    struct Refusal {
        int line;
        QString reason;
        QString unknownKey;
    };

    QStringList files;
    std::vector<LineRecord> lines;
    std::vector<Segment> segments;
    // Lines refused for every host, in reading order.
    std::vector<Refusal> globalRefusals;
    // The first line of each unknown key (lower case), which an IgnoreUnknown may let through.
    QHash<QString, int> unknownKeys;
    // Host sections with literal patterns only, by pattern; every other segment is visited for every name.
    QHash<QString, std::vector<int>> literal;
    std::vector<int> general;
    QStringList probes;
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
    struct World {
        int ignoreLine = -1;
        QString ignoreValue;
        int hostName = -1;
        int user = -1;
        // The first line of the keyword asked about (and of the keywords sharing its setting).
        int tracked = -1;
        // The first line of a keyword whose "${VAR}" ssh expands once read, when that fails.
        int variableRefusal = -1;
        QHash<int, bool> applied;
        int controlPath = -1;
        int knownHostsFile = -1;
    };
    std::vector<World> walk(const QString& name, const QString& tracked) const;
    Applies applies(const Segment& segment, const World& world, const QString& name) const;
    static bool fills(const LineRecord& line, const QString& keyword);
    Line lineOf(int index) const
    {
        const LineRecord& record = lines[std::size_t(index)];
        return { files[record.file], record.number, record.text };
    }
    // The refusal of a world: the first line ssh stops at for that world.
    std::optional<Refusal> refusalOf(const World& world) const;
};

bool SshReading::matchPattern(QStringView text, QStringView pattern)
{
    return OptionKeyCheck::matchPattern(text, pattern);
}

QString SshReading::nameMatching(const QString& pattern)
{
    QString name = pattern;
    name.replace(u'*', QStringLiteral("velloran-probe"));
    name.replace(u'?', u'x');
    return name;
}

void SshReading::Data::readFile(
    const SshReading::Source& source, const QString& path, const QString& text, int depth, int parent, int includeLine)
{
    if (depth > maxIncludeDepth) {
        refuse(includeLine, translated("Too many recursive configuration includes"));
        return;
    }
    int file = int(files.indexOf(path));
    if (file < 0) {
        file = int(files.size());
        files.append(path);
    }
    // The lines before the file's first section apply where the Include line's section applies; the
    // main file's always do.
    Segment head;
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
        if (qsizetype(lines.size()) >= maxLines) {
            refuse(includeLine < 0 ? 0 : includeLine, translated("The configuration unfolds into too many lines."));
            return;
        }
        // ssh drops trailing blanks (and form feeds), then takes the keyword up to a blank or "=".
        QStringView line = rawLine;
        while (!line.isEmpty() && (ConfigValue::isBlank(line.back()))) {
            line.chop(1);
        }
        qsizetype i = 0;
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) {
            ++i;
        }
        qsizetype keyEnd = i;
        while (keyEnd < line.size() && !ConfigValue::isBlank(line[keyEnd]) && line[keyEnd] != u'=') {
            ++keyEnd;
        }
        const QStringView key = line.mid(i, keyEnd - i);
        if (key.isEmpty() || key.startsWith(u'#')) {
            continue;
        }
        qsizetype rest = keyEnd;
        while (rest < line.size() && (line[rest] == u' ' || line[rest] == u'\t')) {
            ++rest;
        }
        if (rest < line.size() && line[rest] == u'=') {
            ++rest;
            while (rest < line.size() && (line[rest] == u' ' || line[rest] == u'\t')) {
                ++rest;
            }
        }
        LineRecord record;
        record.file = file;
        record.number = number;
        record.position = int(lines.size());
        record.text = line.mid(i).toString();
        record.spelledKey = key.toString();
        record.key = record.spelledKey.toLower();
        const QStringView value = line.mid(rest);
        const int index = int(lines.size());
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
        if (!facts) {
            if (!unknownKeys.contains(record.key)) {
                unknownKeys.insert(record.key, index);
            }
            continue;
        }
        if (facts->variables == KeywordFacts::Variables::always) {
            if (const auto variable = unsetVariable(value.toString())) {
                refuse(index, translated("the variable %1 is not set").arg(*variable));
                continue;
            }
        }
        if (record.key == u"host" || record.key == u"match") {
            Segment segment;
            segment.parent = parent;
            if (record.key == u"host") {
                segment.kind = Segment::Kind::host;
                segment.patterns = *words;
            } else {
                segment.kind = Segment::Kind::match;
                bool broken = false;
                int attributes = 0;
                for (qsizetype w = 0; w < words->size() && !broken; ++w) {
                    QString attribute = words->at(w);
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
                        const bool more = w + 1 < words->size() && !words->at(w + 1).startsWith(u'#');
                        if (attributes > 1 || more) {
                            refuse(index,
                                translated("'%1' cannot be combined with other Match attributes").arg(words->at(w)));
                            broken = true;
                            break;
                        }
                        criterion.kind = Criterion::Kind::all;
                        segment.criteria.push_back(criterion);
                        break;
                    }
                    ++attributes;
                    if (lower == u"canonical" || lower == u"final") {
                        criterion.kind = Criterion::Kind::maybe;
                        segment.criteria.push_back(criterion);
                        continue;
                    }
                    if (w + 1 >= words->size() || words->at(w + 1).isEmpty() || words->at(w + 1).startsWith(u'#')) {
                        refuse(index, translated("Missing Match criteria for %1").arg(attribute));
                        broken = true;
                        break;
                    }
                    criterion.list = words->at(++w);
                    if (lower == u"host") {
                        criterion.kind = Criterion::Kind::host;
                    } else if (lower == u"originalhost") {
                        criterion.kind = Criterion::Kind::originalHost;
                    } else if (lower == u"user") {
                        criterion.kind = Criterion::Kind::user;
                    } else if (lower == u"localuser") {
                        criterion.kind = Criterion::Kind::localUser;
                    } else if (lower == u"exec") {
                        criterion.kind = Criterion::Kind::maybe;
                    } else {
                        refuse(index, translated("Unsupported Match attribute %1").arg(attribute));
                        broken = true;
                        break;
                    }
                    segment.criteria.push_back(criterion);
                }
                if (broken) {
                    segment.criteria.clear();
                }
            }
            segments.push_back(std::move(segment));
            current = int(segments.size()) - 1;
            continue;
        }
        if (record.key == u"include") {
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
        segments[std::size_t(current)].lines.push_back(index);
    }
}

void SshReading::Data::include(const SshReading::Source& source, int lineIndex, int current, int depth)
{
    const QStringList patterns = lines[std::size_t(lineIndex)].words;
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
            if (const auto known = textOf(source, path)) {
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
    QSet<QString> names;
    auto addProbe = [&](const QString& name) {
        if (!name.isEmpty() && !names.contains(name)) {
            names.insert(name);
            probes.append(name);
        }
    };
    for (int i = 0; i < int(segments.size()); ++i) {
        const Segment& segment = segments[std::size_t(i)];
        bool literalOnly = segment.kind == Segment::Kind::host && !segment.patterns.isEmpty();
        for (const QString& pattern : segment.patterns) {
            const bool negated = pattern.startsWith(u'!');
            const QString plain = negated ? pattern.mid(1) : pattern;
            literalOnly = literalOnly && !negated && !hasWildcard(plain);
            addProbe(hasWildcard(plain) ? nameMatching(plain) : plain);
        }
        for (const Criterion& criterion : segment.criteria) {
            if (criterion.kind == Criterion::Kind::host || criterion.kind == Criterion::Kind::originalHost) {
                for (const QString& pattern : criterion.list.split(u',')) {
                    const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
                    addProbe(hasWildcard(plain) ? nameMatching(plain) : plain);
                }
            }
        }
        if (literalOnly) {
            for (const QString& pattern : segment.patterns) {
                auto& list = literal[pattern];
                if (list.empty() || list.back() != i) {
                    list.push_back(i);
                }
            }
        } else {
            general.push_back(i);
        }
    }
    addProbe(unnamedProbe);
}

bool SshReading::Data::fills(const LineRecord& line, const QString& keyword)
{
    if (line.key == keyword) {
        return true;
    }
    // ProxyCommand keeps a later ProxyJump from being used; ProxyJump keeps a later ProxyCommand
    // from being used unless it is "none".
    if (keyword == u"proxyjump") {
        return line.key == u"proxycommand";
    }
    if (keyword == u"proxycommand" && line.key == u"proxyjump") {
        return !line.words.isEmpty() && line.words.first().toLower() != u"none";
    }
    return false;
}

Applies SshReading::Data::applies(const Segment& segment, const World& world, const QString& name) const
{
    const bool parentApplied = segment.parent < 0 || world.applied.value(segment.parent, false);
    switch (segment.kind) {
    case Segment::Kind::mainGlobal:
        return Applies::yes;
    case Segment::Kind::inherit:
        return parentApplied ? Applies::yes : Applies::no;
    case Segment::Kind::host: {
        if (!parentApplied) {
            return Applies::no;
        }
        bool matched = false;
        for (const QString& pattern : segment.patterns) {
            const bool negated = pattern.startsWith(u'!');
            if (matchPattern(name, negated ? QStringView(pattern).mid(1) : QStringView(pattern))) {
                if (negated) {
                    return Applies::no;
                }
                matched = true;
            }
        }
        return matched ? Applies::yes : Applies::no;
    }
    case Segment::Kind::match:
        break;
    }
    if (!parentApplied || segment.criteria.empty()) {
        return Applies::no;
    }
    bool maybe = false;
    for (const Criterion& criterion : segment.criteria) {
        bool result = true;
        switch (criterion.kind) {
        case Criterion::Kind::all:
            result = true;
            break;
        case Criterion::Kind::maybe:
            maybe = true;
            continue;
        case Criterion::Kind::host: {
            QString host = name;
            if (world.hostName >= 0) {
                host = lines[std::size_t(world.hostName)].words.value(0);
                host.replace(QStringLiteral("%%"), QStringLiteral("\x01"));
                host.replace(QStringLiteral("%h"), name);
                host.replace(QStringLiteral("\x01"), QStringLiteral("%"));
            }
            result = matchList(host, criterion.list, true) == 1;
            break;
        }
        case Criterion::Kind::originalHost:
            result = matchList(name, criterion.list, true) == 1;
            break;
        case Criterion::Kind::user:
            result = matchList(world.user >= 0 ? lines[std::size_t(world.user)].words.value(0) : localUserName(),
                         criterion.list, false)
                == 1;
            break;
        case Criterion::Kind::localUser:
            result = matchList(localUserName(), criterion.list, false) == 1;
            break;
        }
        if (result == criterion.negated) {
            return Applies::no;
        }
    }
    return maybe ? Applies::maybe : Applies::yes;
}

std::vector<SshReading::Data::World> SshReading::Data::walk(const QString& name, const QString& tracked) const
{
    std::vector<int> candidates = general;
    const auto hits = literal.constFind(name);
    if (hits != literal.constEnd()) {
        candidates.insert(candidates.end(), hits->begin(), hits->end());
        std::sort(candidates.begin(), candidates.end());
    }
    std::vector<World> worlds(1);
    // Past this many open questions the reading is left undecided rather than unfolded further.
    constexpr std::size_t maxWorlds = 64;
    for (const int index : candidates) {
        const Segment& segment = segments[std::size_t(index)];
        const std::size_t count = worlds.size();
        for (std::size_t w = 0; w < count; ++w) {
            const Applies verdict = applies(segment, worlds[w], name);
            if (verdict == Applies::maybe && worlds.size() < maxWorlds) {
                World other = worlds[w];
                if (segment.referenced) {
                    other.applied.insert(index, false);
                }
                worlds.push_back(std::move(other));
            }
            World& world = worlds[w];
            const bool yes = verdict != Applies::no;
            if (segment.referenced) {
                world.applied.insert(index, yes);
            }
            if (!yes) {
                continue;
            }
            for (const int lineIndex : segment.lines) {
                const LineRecord& line = lines[std::size_t(lineIndex)];
                if (world.ignoreLine < 0 && line.key == u"ignoreunknown") {
                    world.ignoreLine = lineIndex;
                    world.ignoreValue = line.words.value(0);
                } else if (world.hostName < 0 && line.key == u"hostname") {
                    world.hostName = lineIndex;
                } else if (world.user < 0 && line.key == u"user") {
                    world.user = lineIndex;
                } else if (world.controlPath < 0 && line.key == u"controlpath") {
                    world.controlPath = lineIndex;
                } else if (world.knownHostsFile < 0 && line.key == u"userknownhostsfile") {
                    world.knownHostsFile = lineIndex;
                }
                if (world.tracked < 0 && !tracked.isEmpty() && fills(line, tracked)) {
                    world.tracked = lineIndex;
                }
            }
        }
    }
    for (World& world : worlds) {
        for (const int line : { world.controlPath, world.knownHostsFile }) {
            if (line >= 0 && (world.variableRefusal < 0 || line < world.variableRefusal)) {
                const LineRecord& record = lines[std::size_t(line)];
                if (unsetVariable(record.words.join(u' '))) {
                    world.variableRefusal = line;
                }
            }
        }
    }
    return worlds;
}

std::optional<SshReading::Data::Refusal> SshReading::Data::refusalOf(const World& world) const
{
    std::optional<Refusal> first;
    auto consider = [&](int line, const QString& reason, const QString& key = {}) {
        if (!first || line < first->line) {
            first = Refusal { line, reason, key };
        }
    };
    if (!globalRefusals.empty()) {
        const auto earliest = std::min_element(globalRefusals.begin(), globalRefusals.end(),
            [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
        consider(earliest->line, earliest->reason, earliest->unknownKey);
    }
    for (auto it = unknownKeys.constBegin(); it != unknownKeys.constEnd(); ++it) {
        const bool letThrough
            = world.ignoreLine >= 0 && *it > world.ignoreLine && matchList(it.key(), world.ignoreValue, true) == 1;
        if (!letThrough) {
            consider(*it, translated("Bad configuration option: %1").arg(it.key()), it.key());
        }
    }
    if (world.variableRefusal >= 0) {
        consider(world.variableRefusal, translated("invalid environment variable expansion"));
    }
    return first;
}

SshReading::SshReading(const Source& source)
    : d(std::make_unique<Data>())
{
    d->readFile(source, source.mainPath, textOf(source, source.mainPath).value_or(QString()), 0, -1, -1);
    d->index();
}

SshReading::~SshReading() = default;

SshReading::Verdict SshReading::verdict(const QString& host) const
{
    const auto known = d->verdicts.constFind(host);
    if (known != d->verdicts.constEnd()) {
        return *known;
    }
    const std::vector<Data::World> worlds = d->walk(host, {});
    Verdict verdict;
    bool anyAccepted = false;
    bool anyRefused = false;
    for (const Data::World& world : worlds) {
        const auto refusal = d->refusalOf(world);
        if (!refusal) {
            anyAccepted = true;
            continue;
        }
        if (!anyRefused) {
            verdict.line = d->lineOf(refusal->line);
            verdict.reason = refusal->reason;
        }
        anyRefused = true;
        // Every key ssh would refuse as unknown in this reading.
        for (auto it = d->unknownKeys.constBegin(); it != d->unknownKeys.constEnd(); ++it) {
            const bool letThrough
                = world.ignoreLine >= 0 && *it > world.ignoreLine && matchList(it.key(), world.ignoreValue, true) == 1;
            const QString& key = d->lines[std::size_t(*it)].spelledKey;
            if (!letThrough && !verdict.unknownKeys.contains(key)) {
                verdict.unknownKeys.append(key);
            }
        }
    }
    verdict.outcome = !anyRefused ? Outcome::accepted : anyAccepted ? Outcome::undecided : Outcome::refused;
    d->verdicts.insert(host, verdict);
    return verdict;
}

std::optional<SshReading::Line> SshReading::valueLine(const QString& host, const QString& keyword) const
{
    const std::vector<Data::World> worlds = d->walk(host, keyword.toLower());
    const int line = worlds.front().tracked;
    if (line < 0
        || std::any_of(worlds.begin(), worlds.end(), [&](const Data::World& w) { return w.tracked != line; })) {
        return std::nullopt;
    }
    return d->lineOf(line);
}

bool SshReading::surelyUnset(const QString& host, const QString& keyword) const
{
    const std::vector<Data::World> worlds = d->walk(host, keyword.toLower());
    return std::all_of(worlds.begin(), worlds.end(), [](const Data::World& w) { return w.tracked < 0; });
}

QStringList SshReading::probeNames() const
{
    return d->probes;
}
