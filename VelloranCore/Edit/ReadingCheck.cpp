#include "VelloranCore/Edit/ReadingCheck.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/NameRegions.h"
#include "VelloranCore/Reading/SshReading.h"
#include "VelloranCore/Reading/SshTokenizer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/stat.h>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("ReadingCheck", text);
}

QString namedList(const QStringList& names)
{
    const QStringList named = names.mid(0, 5);
    QString list = named.join(QStringLiteral(", "));
    if (names.size() > named.size()) {
        list += translated(" and %1 more").arg(names.size() - named.size());
    }
    return list;
}

QString tildePath(const QString& path)
{
    const QString home = Utils::homeDir();
    return path.startsWith(home + u'/') ? u'~' + path.mid(home.size()) : path;
}

QString placeOf(const SshReading::Line& line)
{
    return translated("line %1 of %2 (“%3”)").arg(QString::number(line.number), tildePath(line.file), line.text);
}

// The patterns as ssh reads them from the entry's Host line.
QStringList hostPatterns(const ConfigEntry& entry)
{
    return ConfigValue::splitWords(entry.alias()).value_or(QStringList());
}

// Whether ssh ever uses an entry's line, or the line it reads instead.
struct Shadowing {
    std::optional<SshReading::Line> line;
    // The patterns of a search for a name that passed its bound.
    QStringList undecided;
};

// The search of shadowingLine in the reading `ssh`, where the entry stands at `place`: the names asked
// one after another, until one is found whose line of `key` is the entry's own.
class ShadowSearch {
public:
    ShadowSearch(const SshReading& ssh, const QString& key, const QStringList& patterns,
        const std::pair<QString, ConfigWriter::Span>& place, ReadingCheck::Reaches& reaches)
        : m_ssh(ssh)
        , m_key(key)
        , m_patterns(patterns)
        , m_place(place)
        , m_reaches(reaches)
        , m_secondPass(ssh.secondPassMatcher(patterns))
    {
    }

    // The line another section gives first for every name, or none as soon as one name reads the entry's.
    Shadowing run()
    {
        const QStringList literals = namesByName();
        if (!askedByName(literals)) {
            return {};
        }
        if (!m_literalOnly) {
            if (const std::optional<Shadowing> found = searchedByKind()) {
                return *found;
            }
        }
        if (!m_asked) {
            return {};
        }
        return m_shadowing;
    }

private:
    // The section applies to a name in the first pass, or in a second to the host name it came to.
    bool applies(const QString& name) { return SshReading::hostLineMatches(m_patterns, name) || m_secondPass(name); }

    // False once a name is found whose line is the entry's own, or not certain.
    bool shadowed(const QString& name)
    {
        m_asked = true;
        const auto line = m_ssh.valueLine(name, m_key);
        if (!line) {
            return false;
        }
        // The entry's own first line of the keyword is the edited one; another line of the entry that
        // fills the same setting (ProxyCommand before a ProxyJump) shadows it as any other line does.
        const bool own = line->file == m_place.first && line->number >= m_place.second.first
            && line->number <= m_place.second.last;
        if (own && line->text.startsWith(m_key, Qt::CaseInsensitive)
            && (line->text.size() == m_key.size() || !line->text.at(m_key.size()).isLetterOrNumber())) {
            return false;
        }
        if (!m_shadowing.line) {
            m_shadowing.line = line;
        }
        return true;
    }

    // The names asked by name. In a second pass a section of literal names also applies to the names whose
    // host name comes to one of them. Where any name's may (a HostName of a section of patterns), the names
    // are searched for as for a section of patterns, among those of the sections that give a HostName too.
    // Only the names the section can apply to are asked.
    QStringList namesByName()
    {
        m_literalOnly = std::none_of(m_patterns.begin(), m_patterns.end(), [](const QString& pattern) {
            return pattern.startsWith(u'!') || pattern.contains(u'*') || pattern.contains(u'?');
        });
        QStringList literals = m_literalOnly ? m_patterns : QStringList();
        if (m_literalOnly) {
            for (const QString& pattern : m_patterns) {
                const std::optional<QStringList> reaching = m_ssh.namesReachingInSecondPass(pattern);
                if (!reaching) {
                    m_reachedByAny = true;
                    break;
                }
                literals += *reaching;
            }
            m_literalOnly = !m_reachedByAny;
        }
        if (!m_literalOnly) {
            literals = ReadingCheck::namesNear({ &m_ssh }, m_patterns, false, m_reaches);
        }
        return literals;
    }

    // Asks each of `literals` the section applies to, once; false as soon as one reads the entry's line.
    bool askedByName(const QStringList& literals)
    {
        for (const QString& name : literals) {
            if (!m_written.contains(name) && applies(name)) {
                m_written.insert(name);
                if (!shadowed(name)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The outcome of the search by kinds of names: a name that reads the entry's line (no line), a
    // section that covers the entry, or a search past its bound; none where it found no such name.
    std::optional<Shadowing> searchedByKind()
    {
        QList<SshReading::NamePattern> searched;
        for (const QString& pattern : m_patterns) {
            searched.append({ pattern.startsWith(u'!') ? pattern.mid(1) : pattern, false, {}, {} });
        }
        // The names the section applies to in a second pass: those that come to its patterns in lower
        // case, or put into a HostName.
        QList<SshReading::NamePattern> second;
        for (const SshReading::NamePattern& pattern : std::as_const(searched)) {
            second += m_ssh.secondPassPatterns(pattern.pattern);
        }
        if (usedByOwnName(searched)) {
            return Shadowing {};
        }
        // A section ssh reads first for every name the entry's patterns take gives the value first.
        if (const auto covering
            = m_ssh.coveringLine(m_patterns, m_key, m_place.first, m_place.second.first, m_place.second.last)) {
            m_shadowing.line = covering;
            return m_shadowing;
        }
        addSharing(searched, second);
        bool used = false;
        const bool finished = NameRegions::search(searched, m_written, [&](const QString& name, const QByteArray&) {
            used = applies(name) && !shadowed(name);
            return used;
        });
        if (used) {
            return Shadowing {};
        }
        if (!finished) {
            for (const SshReading::NamePattern& pattern : std::as_const(searched)) {
                m_shadowing.undecided.append(pattern.pattern);
            }
            m_shadowing.line.reset();
            return m_shadowing;
        }
        return std::nullopt;
    }

    // A name each pattern makes of itself is tried first: most often it is one ssh reads the line for,
    // and then no other section's patterns need gathering. Any name is a sound witness: the reading
    // tells whether ssh uses the line for it. True when one reads the entry's line.
    bool usedByOwnName(const QList<SshReading::NamePattern>& searched)
    {
        QString fresh;
        for (const QChar c : QStringLiteral("xqzjkvw0123456789_")) {
            if (std::none_of(searched.begin(), searched.end(),
                    [&](const SshReading::NamePattern& p) { return p.pattern.contains(c); })) {
                fresh = c;
                break;
            }
        }
        for (const QString& pattern : m_patterns) {
            for (int repeat = 0; !fresh.isEmpty() && !pattern.startsWith(u'!') && repeat <= 2; ++repeat) {
                const QString name
                    = QString(pattern).replace(u'?', fresh).replace(QStringLiteral("*"), fresh.repeated(repeat));
                if (!name.isEmpty() && !m_written.contains(name) && applies(name) && !shadowed(name)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Adds to `searched` the patterns of the sections that fill the setting and can share a name with the
    // entry's patterns (sections that share none cannot shadow its line), those of `second`, and where
    // any name's HostName may come to the section, the patterns of the sections that give a HostName.
    void addSharing(QList<SshReading::NamePattern>& searched, const QList<SshReading::NamePattern>& second) const
    {
        QSet<SshReading::NamePattern> own(searched.cbegin(), searched.cend());
        for (const SshReading::NamePattern& filling :
            m_ssh.patternsFilling(m_key, m_place.first, m_place.second.first, m_place.second.last)) {
            if (!own.contains(filling)
                && (std::any_of(m_patterns.begin(), m_patterns.end(),
                        [&](const QString& pattern) {
                            return !pattern.startsWith(u'!')
                                && NameRegions::canShare({ pattern, false, {}, {} }, filling);
                        })
                    || std::any_of(second.begin(), second.end(), [&](const SshReading::NamePattern& pattern) {
                           return NameRegions::canShare(pattern, filling);
                       }))) {
                searched.append(filling);
            }
        }
        for (const SshReading::NamePattern& pattern : second) {
            if (!searched.contains(pattern)) {
                searched.append(pattern);
            }
        }
        if (m_reachedByAny) {
            for (const SshReading::NamePattern& pattern : m_ssh.patternsFilling(
                     QStringLiteral("hostname"), m_place.first, m_place.second.first, m_place.second.last)) {
                if (!searched.contains(pattern)) {
                    searched.append(pattern);
                }
            }
        }
    }

    const SshReading& m_ssh;
    const QString& m_key;
    const QStringList& m_patterns;
    const std::pair<QString, ConfigWriter::Span>& m_place;
    ReadingCheck::Reaches& m_reaches;
    std::function<bool(const QString& host)> m_secondPass;
    Shadowing m_shadowing;
    bool m_asked = false;
    bool m_literalOnly = false;
    bool m_reachedByAny = false;
    // The names asked by name.
    QSet<QString> m_written;
};

// The line ssh reads `key` from instead of the entry's own, when for every name `patterns` (the entry's,
// or some of them) match another line that surely applies gives the value first. The names the file
// writes stand for themselves; for the others, names are looked for one kind at a time among the
// patterns of the entry and of the sections that fill the setting, until one is found whose line is the
// entry's own.
Shadowing shadowingLine(
    const ConfigEntry& entry, const QString& key, const QStringList& patterns, ReadingCheck::Reaches& reaches)
{
    const KeywordFacts* facts = KeywordFacts::of(key);
    if (!facts || facts->reading != KeywordFacts::Reading::firstValue) {
        return {};
    }
    const ConfigFile* document = ConfigFile::of(entry.store());
    if (!document) {
        return {};
    }
    // Only a section ssh reads as a host section of its own.
    if (entry.isGroup() || entry.matchConfigEntry() || entry.isTemplate() || entry.isInactive()
        || entry.hasFeature(ConfigEntryFeature::global)) {
        return {};
    }
    const auto reading = document->reading();
    const auto place = reading->place(&entry);
    // A setting no other line fills is the entry's own: ssh uses it.
    const std::shared_ptr<const SshReading> reads = reading->ssh();
    if (!place || !reads->filledElsewhere(key, place->first, place->second.first, place->second.last)) {
        return {};
    }
    return ShadowSearch(*reads, key, patterns, *place, reaches).run();
}

// The outcome of the undecided sections in which ssh read the name before and refuses it after; none
// when there is none. An outcome one reading names and the other does not is taken as the one where
// no undecided section decides that setting.
std::optional<SshReading::Verdict::World> worsened(const SshReading::Verdict& was, const SshReading::Verdict& now)
{
    using Outcome = SshReading::UndecidedOutcome;
    auto find = [](const SshReading::Verdict& verdict, const Outcome& world) -> const SshReading::Verdict::World* {
        const Outcome alone = world.settingAlone();
        const SshReading::Verdict::World* fallback = nullptr;
        for (const SshReading::Verdict::World& candidate : verdict.worlds) {
            if (candidate.world == world) {
                return &candidate;
            }
            if (candidate.world == alone) {
                fallback = &candidate;
            }
        }
        return fallback;
    };
    QList<Outcome> worlds;
    for (const auto* verdict : { &was, &now }) {
        for (const SshReading::Verdict::World& world : verdict->worlds) {
            if (!worlds.contains(world.world)) {
                worlds.append(world.world);
            }
        }
    }
    for (const Outcome& world : std::as_const(worlds)) {
        const SshReading::Verdict::World* after = find(now, world);
        if (!after || !after->refused) {
            continue;
        }
        const SshReading::Verdict::World* before = find(was, world);
        // ssh refuses a name, or stops at its own check of a jump host, once; a jump chain that comes back
        // to a hop starts ssh again and again, each hop more one more ssh. So a chain that comes back is
        // worse than any other refusal, and one that came back already may not grow. ssh -G reads one hop
        // and accepts a chain that comes back: a refusal of its own in its place is worse too.
        // Where the reading stopped following ssh, it vouches for nothing.
        if (!before || !before->refused || after->cutShort || after->jumpLoop > before->jumpLoop
            || (before->jumpLoop > 0 && after->jumpLoop == 0)) {
            return *after;
        }
    }
    return std::nullopt;
}

// A name that stands for a kind of names, as the user knows it: the patterns of the file it matches,
// the most particular first.
QString describedWitness(const QString& name, const QList<SshReading::NamePattern>& patterns)
{
    QStringList matched;
    for (const SshReading::NamePattern& pattern : patterns) {
        if (pattern.before.isEmpty() && pattern.after.isEmpty() && NameRegions::matches(pattern, name)
            && !matched.contains(pattern.pattern)) {
            matched.append(pattern.pattern);
        }
    }
    if (matched.isEmpty()) {
        return translated("hosts no section names (such as %1)").arg(name);
    }
    auto particular = [](const QString& pattern) { return pattern.size() - pattern.count(u'*') - pattern.count(u'?'); };
    std::stable_sort(matched.begin(), matched.end(),
        [&](const QString& a, const QString& b) { return particular(a) > particular(b); });
    return translated("hosts matching %1 (such as %2)").arg(matched.mid(0, 3).join(QStringLiteral(", ")), name);
}

// A line of a text by its number (counted from 1), and where the next begins.
struct TextLine {
    int number = 0;
    QStringView text;
};

// Walks the lines of a text from its start or from its end, without splitting it: a file of thousands of
// sections is walked only as far as the lines asked for.
class LineWalk {
public:
    explicit LineWalk(QStringView text)
        : m_text(text)
        , m_back(text.size())
    {
    }

    std::optional<TextLine> next()
    {
        if (m_front > m_text.size()) {
            return std::nullopt;
        }
        const qsizetype end = m_text.indexOf(u'\n', m_front);
        const qsizetype stop = end < 0 ? m_text.size() : end;
        const TextLine line { ++m_frontNumber, m_text.mid(m_front, stop - m_front) };
        m_front = stop + 1;
        return line;
    }

    std::optional<TextLine> previous()
    {
        if (m_back < 0) {
            return std::nullopt;
        }
        const qsizetype start = m_back == 0 ? 0 : m_text.lastIndexOf(u'\n', m_back - 1) + 1;
        if (!m_backNumber) {
            m_backNumber = lineCount();
        }
        const TextLine line { (*m_backNumber)--, m_text.mid(start, m_back - start) };
        m_back = start - 1;
        return line;
    }

    // The next line (or the one before) that holds more than blanks, trimmed.
    std::optional<TextLine> nextFilled() { return filled(&LineWalk::next); }
    std::optional<TextLine> previousFilled() { return filled(&LineWalk::previous); }

    // Counted once, when first asked: a walk from the start alone does not count them.
    int lineCount()
    {
        if (!m_lineCount) {
            m_lineCount = int(m_text.count(u'\n')) + 1;
        }
        return *m_lineCount;
    }

private:
    std::optional<TextLine> filled(std::optional<TextLine> (LineWalk::*step)())
    {
        for (auto line = (this->*step)(); line; line = (this->*step)()) {
            line->text = line->text.trimmed();
            if (!line->text.isEmpty()) {
                return line;
            }
        }
        return std::nullopt;
    }

    QStringView m_text;
    qsizetype m_front = 0;
    int m_frontNumber = 0;
    qsizetype m_back;
    std::optional<int> m_backNumber;
    std::optional<int> m_lineCount;
};

// A file's pieces as a reading was given them (SshReading::piecesOf), found by their place in the file.
class PieceList {
public:
    explicit PieceList(QList<QStringList> runs)
        : m_runs(std::move(runs))
    {
        m_starts.reserve(std::size_t(m_runs.size()) + 1);
        qsizetype start = 0;
        for (const QStringList& run : std::as_const(m_runs)) {
            m_starts.push_back(start);
            start += run.size();
        }
        m_starts.push_back(start);
    }
    const QList<QStringList>& runs() const { return m_runs; }
    qsizetype size() const { return m_starts.back(); }
    const QString& at(qsizetype i) const
    {
        const auto run = std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin() - 1;
        return m_runs[run][i - m_starts[std::size_t(run)]];
    }
    // The pieces from `from` up to `to`, joined.
    QString joined(qsizetype from, qsizetype to) const
    {
        QString text;
        for (qsizetype i = from; i < to; ++i) {
            text += at(i);
        }
        return text;
    }

private:
    QList<QStringList> m_runs;
    std::vector<qsizetype> m_starts;
};

// True when the pieces, in runs, joined are `text`.
bool joinedAre(const QList<QStringList>& runs, QStringView text)
{
    qsizetype at = 0;
    for (const QStringList& run : runs) {
        for (const QString& piece : run) {
            if (piece.size() > text.size() - at || text.sliced(at, piece.size()) != piece) {
                return false;
            }
            at += piece.size();
        }
    }
    return at == text.size();
}

// True when the pieces of `a` joined are those of `b` joined; only the pieces between those both share are
// joined.
bool sameJoined(const QList<QStringList>& a, const QList<QStringList>& b)
{
    const PieceList first(a);
    const PieceList second(b);
    const SshReading::SharedEnds shared = SshReading::sharedPieces(first.runs(), second.runs());
    return first.joined(shared.prefix, first.size() - shared.suffix)
        == second.joined(shared.prefix, second.size() - shared.suffix);
}

// The number in `disk` of line `number` of `rendered`, as diskNumber tells it.
int numberIn(QStringView rendered, QStringView disk, int number)
{
    LineWalk text(rendered);
    LineWalk file(disk);
    // The lines both share from the start; the last of each so matched bounds the walk from the end.
    int lastText = 0;
    int lastDisk = 0;
    for (;;) {
        const auto a = text.nextFilled();
        const auto b = file.nextFilled();
        if (!a || a->number > number) {
            return number;
        }
        if (!b || a->text != b->text) {
            break;
        }
        if (a->number == number) {
            return b->number;
        }
        lastText = a->number;
        lastDisk = b->number;
    }
    for (;;) {
        const auto a = text.previousFilled();
        const auto b = file.previousFilled();
        if (!a || !b || a->number <= lastText || b->number <= lastDisk || a->number < number || a->text != b->text) {
            return number;
        }
        if (a->number == number) {
            return b->number;
        }
    }
}

// The last file read is kept while its size, inode and change time stay as they were, with the last pieces
// compared with it: an edit cites lines of the same file again and again, the file changes only when
// saved, and the pieces of a reading differ from those compared last only in the few an edit rendered anew.
// Once pieces were found to be the file, they stand for its text instead of a copy of it: a reading holds
// them anyway, and the file is most often what the application wrote. Pieces are held only while their
// reading lives: a closed document's are let go, and the file is read again when its pieces are gone. A
// file unlike the pieces (written by hand) is kept as its bytes, in half the room its text would take, with
// the numbers on disk found of lines of the pieces compared last: an edit made again cites the same lines
// again. Checks on any thread ask it, each under one hold of `keptDiskFileMutex` (diskNumber).
using HeldPieces = std::weak_ptr<const QList<QStringList>>;
struct KeptDiskFile {
    QString path;
    QByteArray state;
    // The file's bytes, while no pieces were found to be it.
    QByteArray bytes;
    HeldPieces disk;
    bool diskPieces = false;
    HeldPieces compared;
    bool same = false;
    // By the lines' numbers in the pieces' text.
    QHash<int, int> numbers;
};
QMutex keptDiskFileMutex;
KeptDiskFile keptDiskFile;

// The number on disk of line `number` of the text a reading holds of `path`: the file as saved may be
// written more compactly (no blank lines between sections, other indentation), so the lines that are not
// blank are matched, from either end (numberIn). The rendered number where the file differs more or cannot
// be read. Looked up among those of the kept file, or found and kept there, in one step.
int diskNumber(const SshReading& reading, const QString& path, int number)
{
    using Pieces = HeldPieces;
    QMutex& mutex = keptDiskFileMutex;
    KeptDiskFile& kept = keptDiskFile;
    const QList<QStringList> rendered = reading.piecesOf(path);
    const Pieces held = reading.piecesHeld(path);
    struct stat info { };
    const QByteArray local = QFile::encodeName(path);
    const QByteArray state = ::stat(local.constData(), &info) == 0
        ? QByteArray::number(qint64(info.st_ino)) + u' ' + QByteArray::number(qint64(info.st_size)) + u' '
            + QByteArray::number(qint64(info.st_ctim.tv_sec)) + u'.' + QByteArray::number(qint64(info.st_ctim.tv_nsec))
        : QByteArray();
    {
        QMutexLocker lock(&mutex);
        std::shared_ptr<const QList<QStringList>> disk = kept.disk.lock();
        if (!state.isEmpty() && kept.path == path && kept.state == state && (disk || !kept.diskPieces)) {
            // Pieces that differ in text make the file's text differ; where it was the file on disk, it
            // no longer is.
            const std::shared_ptr<const QList<QStringList>> compared = kept.compared.lock();
            if (!compared || !sameJoined(*compared, rendered)) {
                kept.same = !(compared && kept.same)
                    && (disk ? sameJoined(*disk, rendered) : joinedAre(rendered, QString::fromUtf8(kept.bytes)));
                kept.numbers.clear();
            }
            kept.compared = held;
            if (kept.same && !disk) {
                kept.disk = held;
                kept.diskPieces = true;
                kept.bytes = QByteArray();
            }
            // Most often the file is as the application wrote it.
            if (kept.same) {
                return number;
            }
            if (const auto found = kept.numbers.constFind(number); found != kept.numbers.cend()) {
                return *found;
            }
            const PieceList pieces(disk ? *disk : QList<QStringList>());
            const QString text = disk ? pieces.joined(0, pieces.size()) : QString::fromUtf8(kept.bytes);
            return *kept.numbers.insert(number, numberIn(reading.textOf(path), text, number));
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return number;
    }
    QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    const bool same = joinedAre(rendered, text);
    const int onDisk = same ? number : numberIn(reading.textOf(path), text, number);
    QMutexLocker lock(&mutex);
    if (same) {
        kept = { path, state, QByteArray(), held, true, held, true, {} };
    } else {
        kept = { path, state, std::move(bytes), {}, false, held, false, { { number, onDisk } } };
    }
    return onDisk;
}

// Where a line of the reading of `entry`'s document stands in the file on disk.
QString placeOnDisk(const ConfigEntry& entry, SshReading::Line line)
{
    if (const ConfigFile* document = ConfigFile::of(entry.store())) {
        line.number = diskNumber(*document->reading()->ssh(), line.file, line.number);
    }
    return placeOf(line);
}

// The lines of a text; the part after its last line break is a line of its own only at the end of its file.
std::vector<QStringView> linesOf(QStringView text, bool fileEnd)
{
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(u'\n'); end >= 0; end = text.indexOf(u'\n', start)) {
        lines.push_back(text.sliced(start, end - start));
        start = end + 1;
    }
    if (fileEnd) {
        lines.push_back(text.sliced(start));
    }
    return lines;
}

// Where a line of the text after the edit stands on disk: the same line where the edit left it or
// moved it, or the place a new line would go. Both readings hold the same pieces of the file but those the
// edit rendered anew: the lines of a window from those on are compared, the lines before it counted from
// the counts the readings keep with their pieces, those after it the same in both. The lines both texts
// share at their start end in the window, unless one window's lines are the first of the other's: the
// window then takes in more of the pieces after.
QString placeBefore(const SshReading& before, const SshReading& after, const SshReading::Line& line)
{
    const PieceList was(before.piecesOf(line.file));
    const PieceList now(after.piecesOf(line.file));
    const SshReading::SharedEnds shared = SshReading::sharedPieces(was.runs(), now.runs());
    qsizetype from = shared.prefix;
    while (from > 0 && !was.at(from - 1).endsWith(u'\n')) {
        --from;
    }
    const int linesBefore = before.newlinesBefore(line.file, from);
    // Counted in the window.
    const qsizetype number = line.number - linesBefore;
    auto cited = [&](qsizetype numberBefore) {
        SshReading::Line onDisk = line;
        onDisk.number = diskNumber(before, line.file, linesBefore + int(numberBefore));
        return placeOf(onDisk);
    };
    const auto endsLine = [](const QString& text) { return text.isEmpty() || text.endsWith(u'\n'); };
    for (qsizetype shown = std::min<qsizetype>(1, shared.suffix);; shown = std::min(shared.suffix, 2 * shown)) {
        // Of the pieces both share at their end, `shown` are in the window.
        const bool fileEnd = shown == shared.suffix;
        const QString wasText = was.joined(from, was.size() - shared.suffix + shown);
        const QString nowText = now.joined(from, now.size() - shared.suffix + shown);
        if (!fileEnd && !(endsLine(wasText) && endsLine(nowText))) {
            continue;
        }
        const std::vector<QStringView> a = linesOf(wasText, fileEnd);
        const std::vector<QStringView> b = linesOf(nowText, fileEnd);
        const qsizetype wasLines = qsizetype(a.size());
        const qsizetype nowLines = qsizetype(b.size());
        const qsizetype common = std::min(wasLines, nowLines);
        qsizetype prefix = 0;
        while (prefix < common && a[std::size_t(prefix)] == b[std::size_t(prefix)]) {
            ++prefix;
        }
        // The same lines in both windows, and the same after them.
        if (prefix == common && wasLines == nowLines) {
            return cited(number);
        }
        if (prefix == common && !fileEnd) {
            continue;
        }
        qsizetype suffix = 0;
        while (suffix < common - prefix
            && a[std::size_t(wasLines - 1 - suffix)] == b[std::size_t(nowLines - 1 - suffix)]) {
            ++suffix;
        }
        if (number <= prefix) {
            return cited(number);
        }
        if (number > nowLines - suffix) {
            return cited(number - (nowLines - wasLines));
        }
        // A line the edit moved (a drag, a sort) is cited where it stands: the one line of the same text
        // among those the edit changed.
        const QStringView text = b[std::size_t(number - 1)];
        qsizetype found = -1;
        for (qsizetype i = prefix; i < wasLines - suffix; ++i) {
            if (a[std::size_t(i)] == text && !text.trimmed().isEmpty()) {
                found = found == -1 ? i : -2;
            }
        }
        if (found >= 0) {
            return cited(found + 1);
        }
        if (linesBefore + prefix == 0) {
            return translated("a new line at the start of %1 (“%2”)").arg(tildePath(line.file), line.text);
        }
        return translated("a new line after line %1 of %2 (“%3”)")
            .arg(QString::number(diskNumber(before, line.file, linesBefore + int(prefix))), tildePath(line.file),
                line.text);
    }
}

// A section of the texts an edit changed a line ssh reads in: the Host patterns it applies to (none
// where any name may read it: a Match section, the lines before a file's first section), the values of
// its HostName lines and whether it holds an IgnoreUnknown line.
struct ChangedSection {
    std::optional<QStringList> hostPatterns;
    QStringList hostNames;
    bool ignoreUnknown = false;
};

// The section of a piece of a file's text (an entry's rendering), as its lines read it.
ChangedSection sectionOf(QStringView piece)
{
    ChangedSection section;
    bool first = true;
    for (const QStringView text : piece.split(u'\n')) {
        const auto line = SshTokenizer::line(text);
        if (!line) {
            continue;
        }
        const QString key = line->keyword.toLower();
        if (first && key == u"host") {
            section.hostPatterns = SshTokenizer::arguments(line->arguments).value_or(QStringList());
        } else if (key == u"hostname") {
            section.hostNames.append(SshTokenizer::arguments(line->arguments).value_or(QStringList()).value(0));
        } else if (key == u"ignoreunknown") {
            section.ignoreUnknown = true;
        }
        first = false;
    }
    return section;
}

// True when the files of both readings hold the same lines ssh reads, in the same order: the texts
// differ at most in lines ssh reads past. The pieces handed on untouched are passed over by their data;
// only the lines of the others are compared. The sections of the pieces that differ in a line ssh reads
// are added to `changed`.
bool sameLinesRead(const ConfigFile::Reading& before, const ConfigFile::Reading& after, QList<ChangedSection>& changed)
{
    // Files added or taken away: any section may read differently.
    if (before.files.size() != after.files.size()) {
        changed.append(ChangedSection {});
        return false;
    }
    // A block of files both readings hold is the same files, passed over whole.
    const bool samePaths = before.files.forEachUnshared(after.files, [&](qsizetype f) {
        const auto& [path, was] = before.files.at(f);
        const auto& [pathNow, now] = after.files.at(f);
        if (path != pathNow) {
            changed.append(ChangedSection {});
            return false;
        }
        // A file no edit reached holds the same pieces.
        if (was.pieces.isSharedWith(now.pieces) && EntryRenderings::sameText(was.first, now.first)) {
            return true;
        }
        // The pieces as ssh's reading takes them (the first without the empty line before it).
        const auto piece = [](const EntryRenderings::FileText& file, qsizetype i) -> const QString& {
            return i == 0 ? file.first : file.pieces.textAt(i);
        };
        const auto pieces = was.pieces.sharedEnds(now.pieces, [&](qsizetype i, qsizetype j) {
            return EntryRenderings::sameText(piece(was, i), piece(now, j)) || piece(was, i) == piece(now, j);
        });
        // A file whose pieces are all the same (every file the edit did not reach) reads as it did: its
        // lines are not split to be compared.
        if (was.pieces.size() == now.pieces.size() && pieces.prefix + pieces.suffix == was.pieces.size()) {
            return true;
        }
        // Pieces are runs of whole lines: those between the shared ones begin and end with a line.
        const auto changedLines = [&](const EntryRenderings::FileText& file) {
            QString text;
            for (qsizetype i = pieces.prefix; i < file.pieces.size() - pieces.suffix; ++i) {
                text += piece(file, i);
            }
            return text.split(u'\n');
        };
        const QStringList linesWere = changedLines(was);
        const QStringList linesNow = changedLines(now);
        const auto lines = SshReading::sharedEnds(linesWere.size(), linesNow.size(),
            [&](qsizetype i, qsizetype j) { return linesWere.at(i) == linesNow.at(j); });
        bool same = true;
        for (const QStringList* lineList : { &linesWere, &linesNow }) {
            for (qsizetype i = lines.prefix; same && i < lineList->size() - lines.suffix; ++i) {
                same = !SshTokenizer::line(lineList->at(i));
            }
        }
        if (same) {
            return true;
        }
        for (const EntryRenderings::FileText* file : { &was, &now }) {
            for (qsizetype i = pieces.prefix; i < file->pieces.size() - pieces.suffix; ++i) {
                changed.append(sectionOf(piece(*file, i)));
            }
        }
        return true;
    });
    return samePaths && changed.isEmpty();
}

// True when a name may match a pattern of both lists (negations aside).
bool mayMeet(const QStringList& patterns, const QStringList& others)
{
    const auto wild = [](const QString& pattern) { return pattern.contains(u'*') || pattern.contains(u'?'); };
    for (const QString& a : patterns) {
        for (const QString& b : others) {
            if (a.startsWith(u'!') || b.startsWith(u'!')) {
                continue;
            }
            if ((wild(a) && wild(b)) || (!wild(a) && SshReading::matchPatternInLowerCase(a, b))
                || (!wild(b) && SshReading::matchPatternInLowerCase(b, a))) {
                return true;
            }
        }
    }
    return false;
}

// Why the edit is not made where a file of the configuration was not read and the sections the edit
// changed may be read with it: where ssh obeys that file for some name those sections apply to (by the
// name or, in a second pass the file may ask for, by its host name), or where any name may obey it. Any
// file ssh reads may also hold keys only an IgnoreUnknown lets through, so a changed IgnoreUnknown line
// counts wherever it stands.
std::optional<QString> unreadFilesProblem(
    const SshReading& before, const SshReading& after, const QList<ChangedSection>& changed)
{
    const auto hostNamesOf = [&](const QString& name) {
        QStringList names;
        for (const SshReading* reading : { &before, &after }) {
            const auto line = reading->valueLine(name, QStringLiteral("hostname"));
            if (line) {
                const auto parsed = SshTokenizer::line(line->text);
                names.append(parsed ? SshTokenizer::arguments(parsed->arguments).value_or(QStringList()).value(0)
                                    : QStringLiteral("*"));
            } else if (!reading->surelyUnset(name, QStringLiteral("hostname"))) {
                names.append(QStringLiteral("*"));
            }
        }
        return names;
    };
    for (const SshReading::UnreadFile& file : after.unreadFiles()) {
        const bool reached
            = !file.hostPatterns || std::any_of(changed.begin(), changed.end(), [&](const ChangedSection& section) {
                  if (!section.hostPatterns || section.ignoreUnknown
                      || mayMeet(*section.hostPatterns, *file.hostPatterns)) {
                      return true;
                  }
                  QStringList hostNames = section.hostNames;
                  for (const QString& pattern : *section.hostPatterns) {
                      if (!pattern.startsWith(u'!')) {
                          hostNames += hostNamesOf(pattern);
                      }
                  }
                  // A host name made of tokens may come to anything.
                  for (QString& name : hostNames) {
                      if (name.contains(u'%')) {
                          name = QStringLiteral("*");
                      }
                  }
                  return mayMeet(hostNames, *file.hostPatterns);
              });
        if (reached) {
            return translated("ssh reads %1 at %2, and it was not read here: %3. What it holds may change what ssh "
                              "makes of this edit, so the edit is not made.")
                .arg(tildePath(file.file), placeBefore(before, after, file.include), file.reason);
        }
    }
    return std::nullopt;
}

// The names that come to the Host line `patterns` in a second pass of any of the readings through the
// HostName of their own sections; none where a HostName read for any name may.
std::optional<QSet<QString>> reachingNames(
    std::initializer_list<const SshReading*> readings, const QStringList& patterns)
{
    QSet<QString> reaching;
    for (const SshReading* ssh : readings) {
        for (const QString& pattern : patterns) {
            const std::optional<QStringList> more
                = pattern.startsWith(u'!') ? QStringList() : ssh->namesReachingPatternInSecondPass(pattern);
            if (!more) {
                return std::nullopt;
            }
            reaching.unite(QSet<QString>(more->cbegin(), more->cend()));
        }
    }
    return reaching;
}

// Whether the Host line `patterns` can apply to a name (ReadingCheck::namesMayApply), with the names
// `reaching` found.
std::function<bool(const QString& name)> applicable(
    const QStringList& patterns, const std::optional<QSet<QString>>& reaching)
{
    if (!reaching) {
        return [](const QString&) { return true; };
    }
    return [patterns, reaching = *reaching](const QString& name) {
        // A name in lower case already (most are) is not lowered again.
        const bool lowers = std::any_of(
            name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z'); });
        return SshReading::hostLineMatches(patterns, name)
            || (lowers && SshReading::hostLineMatches(patterns, name.toLower())) || reaching.contains(name);
    };
}

// A name ssh canonicalizes after an edit where it did not before, or with other names tried, and stops
// for where none of them resolves (CanonicalizeFallbackLocal no); told as the user knows the name.
struct NewCanonicalStop {
    QString host;
    SshReading::CanonicalStop stop;
};

// The new stops of canonicalization an edit brings, each name once with its first new stop; none where
// the outcomes of undecided sections for a name were too many to tell apart (`cut` names it). The names
// asked are those the files write, the jump hosts, and names of the kinds of the patterns of the sections
// that give the settings ssh canonicalizes by, with up to `maxWitnessDots` dots (CanonicalizeMaxDots
// tells which names are canonicalized by their dots).
QList<NewCanonicalStop> newCanonicalStops(const SshReading& before, const SshReading& after, QString& cut)
{
    if (!after.mayStopUnresolved()) {
        return {};
    }
    constexpr int maxWitnessDots = 4;
    QStringList names;
    QSet<QString> seen;
    const auto add = [&](const QString& name) {
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    };
    QList<SshReading::NamePattern> patterns { { QStringLiteral("*"), false, {}, {} } };
    for (const SshReading* reading : { &before, &after }) {
        for (const QString& name : reading->literalNames()) {
            add(name);
        }
        for (const QString& name : reading->jumpHosts()) {
            add(name);
        }
        for (const char* key : { "canonicalizehostname", "canonicaldomains", "canonicalizemaxdots",
                 "canonicalizefallbacklocal", "hostname", "proxyjump" }) {
            for (const SshReading::NamePattern& pattern :
                reading->patternsFilling(QString::fromLatin1(key), QString(), 0, -1)) {
                if (!patterns.contains(pattern)) {
                    patterns.append(pattern);
                }
            }
        }
    }
    const qsizetype written = names.size();
    for (const SshReading::NamePattern& pattern : std::as_const(patterns)) {
        QString fresh;
        for (const QChar c : QStringLiteral("qzjkvwxy0123456789")) {
            if (!pattern.pattern.contains(c)) {
                fresh = c;
                break;
            }
        }
        for (int dots = 0; !fresh.isEmpty() && dots <= maxWitnessDots; ++dots) {
            const QString part = QStringList(dots + 1, fresh).join(u'.');
            add(QString(pattern.pattern).replace(u'?', fresh).replace(QStringLiteral("*"), part));
        }
    }
    QList<NewCanonicalStop> found;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        const auto now = after.canonicalStops(name);
        const auto was = before.canonicalStops(name);
        if (!now) {
            if (was) {
                cut = i < written ? name : describedWitness(name, patterns);
                return {};
            }
            continue;
        }
        for (const SshReading::CanonicalStop& stop : *now) {
            const bool known = was && std::any_of(was->begin(), was->end(), [&](const SshReading::CanonicalStop& old) {
                return old.tried == stop.tried;
            });
            if (!known) {
                found.append({ i < written ? name : describedWitness(name, patterns), stop });
                break;
            }
        }
    }
    return found;
}

QString triedList(const SshReading::CanonicalStop& stop)
{
    return stop.tried.isEmpty() ? translated("no domain: no CanonicalDomains applies") : namedList(stop.tried);
}

// The edit makes ssh stop for a host where no name it tries can resolve.
std::optional<QString> canonicalProblem(const SshReading& before, const SshReading& after)
{
    QString cut;
    const QList<NewCanonicalStop> stops = newCanonicalStops(before, after, cut);
    if (!cut.isEmpty()) {
        return translated("Whether ssh can resolve the host name of %1 after this edit cannot be decided: how it "
                          "canonicalizes it depends on too many sections that run a command, so it is not made.")
            .arg(cut);
    }
    QStringList hosts;
    const NewCanonicalStop* first = nullptr;
    for (const NewCanonicalStop& found : stops) {
        if (found.stop.sure()) {
            hosts.append(found.host);
            first = first ? first : &found;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return translated("ssh would refuse the configuration for %1: it canonicalizes the host name and stops with "
                      "“Could not resolve host” as %2 tells it to where no name it tries resolves, and it tries %3, "
                      "which can never resolve (names under .invalid never do).")
        .arg(namedList(hosts), placeBefore(before, after, first->stop.line), triedList(first->stop));
}

} // namespace

std::optional<QString> ReadingCheck::editNote(const ConfigFile::Reading& before, const ConfigFile::Reading& after)
{
    if (QList<ChangedSection> changed; &before == &after || sameLinesRead(before, after, changed)) {
        return std::nullopt;
    }
    QString cut;
    const QList<NewCanonicalStop> stops = newCanonicalStops(*before.ssh(), *after.ssh(), cut);
    QStringList notes;
    for (const NewCanonicalStop& found : stops) {
        if (!found.stop.sure()) {
            notes.append(
                translated("ssh now canonicalizes the host name of %1: it tries %2, and stops if none "
                           "resolves (%3).")
                    .arg(found.host, triedList(found.stop), placeBefore(*before.ssh(), *after.ssh(), found.stop.line)));
        }
    }
    if (notes.isEmpty()) {
        return std::nullopt;
    }
    return notes.mid(0, 3).join(u' ');
}

bool ReadingCheck::judgedByTexts(const ConfigFile::Reading& before, const ConfigFile::Reading& after)
{
    QList<ChangedSection> changed;
    return &before == &after || sameLinesRead(before, after, changed);
}

std::optional<QString> ReadingCheck::editProblem(const ConfigFile::Reading& before, const ConfigFile::Reading& after)
{
    if (&before == &after) {
        return std::nullopt;
    }
    QList<ChangedSection> changed;
    if (sameLinesRead(before, after, changed)) {
        return std::nullopt;
    }
    if (auto problem = unreadFilesProblem(*before.ssh(), *after.ssh(), changed)) {
        return problem;
    }
    return readingsProblem(*before.ssh(), *after.ssh());
}

std::optional<QString> ReadingCheck::unreadProblem(const ConfigFile::Reading& before, const ConfigFile::Reading& after)
{
    QList<ChangedSection> changed;
    if (&before == &after || sameLinesRead(before, after, changed)) {
        return std::nullopt;
    }
    return unreadFilesProblem(*before.ssh(), *after.ssh(), changed);
}

std::optional<QString> ReadingCheck::readingsProblem(const SshReading& before, const SshReading& after)
{
    if (auto problem = wholeFileProblem(before, after)) {
        return problem;
    }
    return canonicalProblem(before, after);
}

namespace {

// The check of wholeFileProblem of the edit from `before` to `after`, whose changed lines reach `reach`:
// the names asked (the names the files write the reach covers, and one name of each other kind that the
// sections whose lines the changed parts of a verdict read tell apart), and those ssh would refuse.
class WholeFileCheck {
public:
    WholeFileCheck(const SshReading& before, const SshReading& after, const SshReading::Reach& reach)
        : m_before(before)
        , m_after(after)
        , m_reach(reach)
        , m_literals(reach.literals)
        , m_taken(m_literals.cbegin(), m_literals.cend())
    {
    }

    // Sorts the names the files write into those asked and those a name of their kind stands for, and
    // finds the names of the kinds; the problem where the kinds cannot be told apart.
    std::optional<QString> namesSorted()
    {
        if (!m_reach.everyName && m_reach.patterns.isEmpty()) {
            return std::nullopt;
        }
        const QList<std::optional<SshReading::NamePattern>> within = m_reach.everyName
            ? QList<std::optional<SshReading::NamePattern>> { std::nullopt }
            : QList<std::optional<SshReading::NamePattern>>(m_reach.patterns.cbegin(), m_reach.patterns.cend());
        const std::vector<std::pair<unsigned, QList<SshReading::NamePattern>>> dividing = dividingByPart();
        // Where no pattern tells the names of the reach apart, a name the files write is read as any
        // other unless its own sections hold what the changed parts read (or a jump host can be the
        // name itself): one name stands for all the others.
        const bool divided = (m_reach.parts & SshReading::jumpLoop)
            || std::any_of(m_patterns.begin(), m_patterns.end(), [&](const SshReading::NamePattern& pattern) {
                   return !NameRegions::matchesEvery(pattern)
                       && std::any_of(within.begin(), within.end(),
                           [&](const auto& reached) { return !reached || NameRegions::canShare(*reached, pattern); });
               });
        // Where every name is reached and no literal section holds what the changed parts read, each name
        // the files write is one a name of its kind stands for: the readings hand them over whole, and
        // they are listed only once a name of a kind is refused.
        const bool everyName = m_reach.everyName
            || std::any_of(m_reach.patterns.begin(), m_reach.patterns.end(),
                [](const SshReading::NamePattern& pattern) { return NameRegions::matchesEvery(pattern); });
        const bool standingAll
            = everyName && !divided && !m_before.readsOwnAny(m_reach.parts) && !m_after.readsOwnAny(m_reach.parts);
        if (standingAll) {
            takeStanding();
        } else {
            gather(m_taken);
            m_takenNames = m_taken;
        }
        if (const std::optional<QString> problem = witnessesFound(dividing, within)) {
            return problem;
        }
        const auto own = [&](const QString& name) {
            return divided || m_regions.witnesses.isEmpty() || m_before.readsOwn(name, m_reach.parts)
                || m_after.readsOwn(name, m_reach.parts);
        };
        if (standingAll && !m_regions.witnesses.isEmpty()) {
            m_standingListedLater = true;
            return std::nullopt;
        }
        if (standingAll) {
            QSet<QString> names(m_reach.literals.cbegin(), m_reach.literals.cend());
            gather(names);
        }
        for (const auto& [upper, literal] : std::as_const(m_spelled)) {
            (own(literal) ? m_literals : m_standing).append(upper);
        }
        for (const QString& name : std::as_const(m_written)) {
            (own(name) ? m_literals : m_standing).append(name);
        }
        return std::nullopt;
    }

    // What ssh would refuse after the edit for the names asked, as wholeFileProblem tells it; none when it
    // refuses none it read before.
    std::optional<QString> refusal()
    {
        // Each of these names is asked of the reading after the edit: told at once, it takes over the
        // verdicts a reading of the same files gave (the edit made before) rather than working out some anew.
        m_after.expectVerdicts(m_literals.size() + m_regions.witnesses.size());
        for (const QString& name : std::as_const(m_literals)) {
            consider(name, false);
        }
        const qsizetype harmedHosts = m_hosts.size();
        for (const QString& name : m_regions.witnesses) {
            consider(name, true);
        }
        // The user knows the hosts the file writes better than a name made up to stand for them.
        if (m_hosts.size() > harmedHosts) {
            const QStringList witnesses = m_hosts.mid(harmedHosts);
            m_hosts.resize(harmedHosts);
            if (m_standingListedLater) {
                listStanding();
            }
            for (const QString& name : std::as_const(m_standing)) {
                consider(name, false);
            }
            m_hosts += witnesses;
        }
        if (!m_first) {
            return std::nullopt;
        }
        if (m_first->cutShort) {
            return translated("Whether ssh can connect to %1 after this edit cannot be decided: %2 (from %3), so it "
                              "is not made.")
                .arg(namedList(m_hosts), m_first->reason,
                    m_first->line ? placeBefore(m_before, m_after, *m_first->line) : QString());
        }
        QString message
            = translated("ssh would refuse the configuration for %1: it would stop at %2: %3.")
                  .arg(namedList(m_hosts), m_first->line ? placeBefore(m_before, m_after, *m_first->line) : QString(),
                      m_first->reason);
        if (!m_first->unknownKeys.isEmpty()) {
            message += u' '
                + translated("No IgnoreUnknown line in effect there lets ssh accept %1.")
                      .arg(m_first->unknownKeys.join(QStringLiteral(", ")));
        }
        return message;
    }

private:
    // Only the names the reach covers are taken: a search for the kinds within it meets no other. In a
    // second pass ssh tests the name in lower case: a literal's name in capitals stands for every other
    // spelling that becomes the literal there, which no name of a kind stands for where the literal's own
    // sections hold what the changed parts read.
    void gather(QSet<QString>& names)
    {
        for (const SshReading* reading : { &m_before, &m_after }) {
            QStringList near = reading->literalNamesNearInfixes(m_reach);
            const auto spell = [&](const QString& upper, const QString& name) {
                if (!names.contains(upper) && m_reach.covers(upper)) {
                    names.insert(upper);
                    m_spelled.append({ upper, name });
                }
            };
            if (reading->secondPassPossible() && m_reach.everyName) {
                const QList<std::pair<QString, QString>> capitals = reading->literalNamesInCapitals();
                for (const auto& [upper, name] : capitals) {
                    spell(upper, name);
                }
            } else if (reading->secondPassPossible()) {
                for (const QString& name : std::as_const(near)) {
                    if (const QString upper = name.toUpper(); upper != name && name.toLower() == name) {
                        spell(upper, name);
                    }
                }
            }
            if (m_reach.parts & SshReading::jumpLoop) {
                near += reading->jumpHostsNear(m_reach);
            }
            for (const QString& name : std::as_const(near)) {
                if (!names.contains(name) && m_reach.covers(name)) {
                    names.insert(name);
                    m_written.append(name);
                }
            }
        }
    }

    // The names the files write, listed once a name of a kind is refused where they all stand for
    // themselves.
    void listStanding()
    {
        QSet<QString> names(m_reach.literals.cbegin(), m_reach.literals.cend());
        gather(names);
        for (const auto& [upper, literal] : std::as_const(m_spelled)) {
            m_standing.append(upper);
        }
        m_standing += m_written;
    }

    // Each part of a verdict has worlds of its own, which only the sections whose lines that part reads
    // decide: the names are told apart part by part, never by the product of all the parts. Where every
    // jump chain but a jump host's ends at the first hop of its list in both readings, no other name's
    // chain comes back: the jump hosts are asked by name, and no kinds are told apart for the chains.
    // Gathers every pattern in `m_patterns`.
    std::vector<std::pair<unsigned, QList<SshReading::NamePattern>>> dividingByPart()
    {
        std::vector<std::pair<unsigned, QList<SshReading::NamePattern>>> dividing;
        const bool chainsEnd = (m_reach.parts & SshReading::jumpLoop) && m_before.chainsEndAtJumpHosts()
            && m_after.chainsEndAtJumpHosts();
        for (const unsigned part :
            { SshReading::unknownKeys, SshReading::fileCount, SshReading::jumpLoop, SshReading::usedValues }) {
            if (!(m_reach.parts & part) || (part == SshReading::jumpLoop && chainsEnd)) {
                continue;
            }
            QList<SshReading::NamePattern> ofPart = m_before.dividingPatterns(part, m_reach);
            // Most edits leave the patterns as they were (the readings then share them): compared first.
            if (const QList<SshReading::NamePattern> after = m_after.dividingPatterns(part, m_reach); after != ofPart) {
                ofPart = unionOf(ofPart, after);
            }
            // The parts often have the same patterns, every one then gathered already. The first gathered
            // holds each pattern once, as each part's does: a set is made only for a part adding to it.
            if (std::none_of(
                    dividing.begin(), dividing.end(), [&](const auto& other) { return other.second == ofPart; })) {
                m_patterns = m_patterns.isEmpty() ? ofPart : unionOf(m_patterns, ofPart);
            }
            dividing.emplace_back(part, std::move(ofPart));
        }
        return dividing;
    }

    // The patterns of `first` and then those of `second` it does not hold, where each holds a pattern once.
    // A pattern of `second` between the start and the end both lists share stands in neither, which
    // `second` would then hold twice: only the runs between are compared (an edit's readings differ in one).
    static QList<SshReading::NamePattern> unionOf(
        const QList<SshReading::NamePattern>& first, const QList<SshReading::NamePattern>& second)
    {
        const auto [firstRun, secondRun] = std::mismatch(first.cbegin(), first.cend(), second.cbegin(), second.cend());
        const auto [firstEnd, secondEnd] = std::mismatch(first.crbegin(), std::make_reverse_iterator(firstRun),
            second.crbegin(), std::make_reverse_iterator(secondRun));
        const QSet<SshReading::NamePattern> inRun(firstRun, firstEnd.base());
        QList<SshReading::NamePattern> both = first;
        std::copy_if(secondRun, secondEnd.base(), std::back_inserter(both),
            [&](const SshReading::NamePattern& pattern) { return !inRun.contains(pattern); });
        return both;
    }

    // Where every name the files write stands for itself only once a name of a kind is refused, the names
    // taken are those: the readings' own sets, shared rather than copied into one.
    void takeStanding()
    {
        const bool jumps = m_reach.parts & SshReading::jumpLoop;
        m_takenNames = m_before.namesStandingForThemselves(jumps);
        m_takenNames.unite(m_after.namesStandingForThemselves(jumps));
        if (!std::all_of(m_literals.begin(), m_literals.end(),
                [&](const QString& name) { return m_takenNames.contains(name); })) {
            m_takenNames.unite(m_taken);
        }
    }

    // Finds a name of each kind the patterns of each part tell apart within the reach; the problem where a
    // search passed its bound.
    std::optional<QString> witnessesFound(
        const std::vector<std::pair<unsigned, QList<SshReading::NamePattern>>>& dividing,
        const QList<std::optional<SshReading::NamePattern>>& within)
    {
        QSet<QString> witnessed;
        // The reach's patterns are those of the changed sections: names both readings read alike are not asked.
        constexpr bool changedOnly = true;
        for (const auto& [dividedPart, ofPart] : dividing) {
            // The sections of a part are listed once for every pattern of the reach: each list walks the file.
            std::optional<NameRegions::Readings> sections;
            const auto sectionsOf = [&, part = dividedPart] {
                if (!sections) {
                    sections
                        = NameRegions::Readings { m_before.dividingSections(part), m_after.dividingSections(part) };
                }
                return *sections;
            };
            // Their keys are kept with the readings: a search kept is found without listing them.
            const auto keysOf = [&, part = dividedPart] {
                return QList<QByteArray> { m_before.dividingSectionsKey(part), m_after.dividingSectionsKey(part) };
            };
            for (const std::optional<SshReading::NamePattern>& pattern : within) {
                const NameRegions::Result part = NameRegions::of(
                    ofPart, m_takenNames, pattern, &m_after.kindCache(), sectionsOf, changedOnly, keysOf);
                if (!part.complete) {
                    return translated("Whether this edit makes ssh refuse a host cannot be decided: telling apart "
                                      "the host names of %1 took more than %2 states of their automata, so it is "
                                      "not made.")
                        .arg(namedList(part.searched), QString::number(NameRegions::maxStates));
                }
                // The first search's names are most of them: room for them is made at once.
                if (witnessed.isEmpty()) {
                    witnessed.reserve(part.witnesses.size());
                }
                for (const QString& name : part.witnesses) {
                    const qsizetype known = witnessed.size();
                    if (witnessed.insert(name); witnessed.size() > known) {
                        m_regions.witnesses.append(name);
                    }
                }
            }
        }
        return std::nullopt;
    }

    // A name ssh refused before is judged as any other: after the edit its jump chain may come back. A
    // refusal the reading is sure of is told before one where it stopped following ssh. A name accepted
    // after the edit is not judged before it: most names an edit changes are accepted in both readings.
    void consider(const QString& name, bool witness)
    {
        const SshReading::Verdict now = m_after.verdict(name);
        if (now.accepted()) {
            return;
        }
        const auto worse = worsened(m_before.verdict(name), now);
        if (!worse) {
            return;
        }
        if (!m_first || (m_first->cutShort && !worse->cutShort)) {
            m_first = worse;
        }
        m_hosts.append(witness ? describedWitness(name, m_patterns) : name);
    }

    const SshReading& m_before;
    const SshReading& m_after;
    const SshReading::Reach& m_reach;
    QStringList m_literals;
    // Names the files write that a name of their kind stands for: named only when the edit is refused.
    QStringList m_standing;
    QSet<QString> m_taken;
    // The names that stand for themselves, which no name of a kind may be: those taken.
    SharedNames m_takenNames;
    NameRegions::Result m_regions;
    QList<SshReading::NamePattern> m_patterns;
    QStringList m_written;
    // The names in capitals that stand for the literal each comes to in a second pass.
    QList<std::pair<QString, QString>> m_spelled;
    // Every name the files write stands for itself only once a name of a kind is refused: they are listed
    // then.
    bool m_standingListedLater = false;
    QStringList m_hosts;
    std::optional<SshReading::Verdict::World> m_first;
};

} // namespace

std::optional<QString> ReadingCheck::wholeFileProblem(const SshReading& before, const SshReading& after)
{
    // The next edit's check takes over what this one's readings found of the sections, whatever it asks.
    after.keepDividingOfBefore();
    // Only the names the changed lines can reach are read again.
    const SshReading::Reach reach = after.namesChangedFrom(before);
    if (reach.isEmpty()) {
        return std::nullopt;
    }
    WholeFileCheck check(before, after, reach);
    if (const std::optional<QString> problem = check.namesSorted()) {
        return problem;
    }
    return check.refusal();
}

std::optional<QString> ReadingCheck::shadowProblem(const ConfigEntry& entry, const QString& key)
{
    if (const ConfigFile* document = ConfigFile::of(entry.store())) {
        const auto reading = document->reading();
        const auto place = reading->place(&entry);
        if (place && reading->ssh()->neverApplies(place->first, place->second.first, place->second.last)) {
            return translated(
                "ssh applies %1 to no host (negated patterns exclude every name it lists, and a Match canonical "
                "is read only where a Match final or CanonicalizeHostname makes ssh read the files "
                "twice): this value would never be used.")
                .arg((entry.matchConfigEntry() ? QStringLiteral("Match ") : QStringLiteral("Host ")) + entry.alias());
        }
    }
    Reaches reaches;
    const Shadowing shadowing = shadowingLine(entry, key, hostPatterns(entry), reaches);
    if (!shadowing.undecided.isEmpty()) {
        return translated("Whether ssh ever uses this value for %1 cannot be decided: looking for a host name of %2 "
                          "whose %3 it reads from this line took more than %4 states of their automata, so it is "
                          "not made.")
            .arg(entry.alias(), namedList(shadowing.undecided), key, QString::number(NameRegions::maxStates));
    }
    if (!shadowing.line) {
        return std::nullopt;
    }
    return translated("ssh reads %1 for %2 from %3, which it reads first and which applies: this value would never "
                      "be used. Change that line instead.")
        .arg(key, entry.alias(), placeOnDisk(entry, *shadowing.line));
}

std::optional<QString> ReadingCheck::shadowNote(const ConfigEntry& entry, const QString& key)
{
    Reaches reaches;
    const auto line = shadowingLine(entry, key, hostPatterns(entry), reaches).line;
    if (!line) {
        return std::nullopt;
    }
    return translated("ssh reads %1 for %2 from %3.").arg(key, entry.alias(), placeOnDisk(entry, *line));
}

ReadingCheck::Shadow ReadingCheck::shadowOf(const ConfigEntry& entry, const QString& key)
{
    return shadowOf(entry, key, hostPatterns(entry));
}

ReadingCheck::Shadow ReadingCheck::shadowOf(const ConfigEntry& entry, const QString& key, const QStringList& patterns)
{
    Reaches reaches;
    return shadowOf(entry, key, patterns, reaches);
}

ReadingCheck::Shadow ReadingCheck::shadowOf(
    const ConfigEntry& entry, const QString& key, const QStringList& patterns, Reaches& reaches)
{
    Shadowing shadowing = shadowingLine(entry, key, patterns, reaches);
    return { std::move(shadowing.line), std::move(shadowing.undecided) };
}

std::optional<SshReading::Reach> ReadingCheck::Reaches::of(
    std::initializer_list<const SshReading*> readings, const QStringList& patterns)
{
    auto made = m_made.find(patterns);
    if (made == m_made.end()) {
        made = m_made.insert(patterns, reachInEitherPass(readings, patterns));
    }
    return *made;
}

QStringList ReadingCheck::namesMayApply(
    std::initializer_list<const SshReading*> readings, const QStringList& patterns, bool jumpHosts)
{
    const std::optional<QSet<QString>> reaching = reachingNames(readings, patterns);
    const auto may = applicable(patterns, reaching);
    const QStringList more = reaching ? QStringList(reaching->cbegin(), reaching->cend()) : QStringList();
    // Where any name may come to the patterns, every name the files write is asked.
    QList<QStringList> asked;
    qsizetype count = 0;
    for (const SshReading* ssh : readings) {
        const std::optional<QStringList> bounded
            = reaching ? ssh->literalNamesByEnds(patterns, more, true) : std::nullopt;
        asked.append(bounded ? *bounded : ssh->literalNames());
        count += asked.constLast().size();
        if (jumpHosts) {
            asked.append(ssh->jumpHosts());
            count += asked.constLast().size();
        }
    }
    QStringList names;
    // Room for every name at once: a set grown name by name hashes each again at every growth.
    QSet<QString> seen;
    seen.reserve(count);
    for (const QStringList& list : std::as_const(asked)) {
        for (const QString& name : list) {
            if (!seen.contains(name)) {
                seen.insert(name);
                if (may(name)) {
                    names.append(name);
                }
            }
        }
    }
    return names;
}

namespace {

// The names of namesNear where `reach` is the readings' reach of `patterns`: those their literal names and
// jump hosts near it, or namesMayApply where there is none.
QStringList nearReach(std::initializer_list<const SshReading*> readings, const std::optional<SshReading::Reach>& reach,
    const QStringList& patterns, bool jumpHosts)
{
    if (!reach) {
        return ReadingCheck::namesMayApply(readings, patterns, jumpHosts);
    }
    QStringList names;
    QSet<QString> seen;
    for (const SshReading* ssh : readings) {
        QList<QStringList> near { ssh->literalNamesNearInfixes(*reach) };
        if (jumpHosts) {
            near.append(ssh->jumpHostsNear(*reach));
        }
        for (const QStringList& list : std::as_const(near)) {
            for (const QString& name : list) {
                if (!seen.contains(name)) {
                    seen.insert(name);
                    names.append(name);
                }
            }
        }
    }
    return names;
}

} // namespace

std::optional<SshReading::Reach> ReadingCheck::reachInEitherPass(
    std::initializer_list<const SshReading*> readings, const QStringList& patterns)
{
    // Each reading tests its own HostName lines.
    SshReading::Reach reach;
    for (const SshReading* ssh : readings) {
        const std::optional<SshReading::Reach> own = ssh->reachInEitherPass(patterns);
        if (!own) {
            return std::nullopt;
        }
        for (const SshReading::NamePattern& pattern : own->patterns) {
            if (!reach.patterns.contains(pattern)) {
                reach.patterns.append(pattern);
            }
        }
    }
    return reach;
}

QStringList ReadingCheck::namesNear(
    std::initializer_list<const SshReading*> readings, const QStringList& patterns, bool jumpHosts)
{
    Reaches reaches;
    return namesNear(readings, patterns, jumpHosts, reaches);
}

QStringList ReadingCheck::namesNear(
    std::initializer_list<const SshReading*> readings, const QStringList& patterns, bool jumpHosts, Reaches& reaches)
{
    if (reachingNames(readings, patterns)) {
        return namesMayApply(readings, patterns, jumpHosts);
    }
    return nearReach(readings, reaches.of(readings, patterns), patterns, jumpHosts);
}

QStringList ReadingCheck::namesNear(std::initializer_list<const SshReading*> readings, const QStringList& patterns,
    bool jumpHosts, const std::optional<SshReading::Reach>& reach)
{
    if (reachingNames(readings, patterns)) {
        return namesMayApply(readings, patterns, jumpHosts);
    }
    return nearReach(readings, reach, patterns, jumpHosts);
}

QString ReadingCheck::citedLine(const SshReading& before, const SshReading& after, const SshReading::Line& line)
{
    return placeBefore(before, after, line);
}
