#include "VelloranCore/Reading/KeptVerdicts.h"
#include "VelloranCore/Reading/SshReadingData.h"

#include <algorithm>

using namespace Parsed;
using namespace ReadingDetail;

// What ssh comes to for a name: its verdict in each outcome of the undecided sections, the line it
// reads a setting from, and where an unknown key would be let through.

SshReading::UndecidedOutcome SshReading::Data::worldOf(const QString& setting, int source) const
{
    if (source < 0) {
        return { setting, std::nullopt, 0 };
    }
    // A section is named by its header and how many sections before it have the same one.
    auto header = [](const Segment& found) {
        const int line = found.own->header;
        return line < 0 ? QStringView() : found.piece().textOf(found.piece().lines[std::size_t(line)]);
    };
    const QStringView text = header(segment(source));
    int same = 0;
    // The sections before it are visited in order, each found from the span of the one before; those of a
    // run read whole before it are counted by the run's headers.
    std::size_t span = 0;
    auto run = readRuns.cbegin();
    const auto endOf = [](const RunRead& read) { return read.first.segmentBase + read.run->read->segmentCount; };
    for (std::size_t g = 0; g < general.size() && general[g] < source;) {
        const int index = general[g];
        run = std::find_if(run, readRuns.cend(), [&](const RunRead& read) { return endOf(read) > index; });
        if (run != readRuns.cend() && run->first.segmentBase <= index && endOf(*run) <= source) {
            same += run->run->read->sameHeaders(text);
            g = std::size_t(
                std::lower_bound(general.begin() + std::ptrdiff_t(g), general.end(), endOf(*run)) - general.begin());
            continue;
        }
        const Segment before = segment(index, span);
        if (before.own->header >= 0 && header(before) == text) {
            ++same;
        }
        ++g;
    }
    return { setting, text.toString(), same };
}

std::optional<QByteArray> SshReading::Data::kindOf(const QString& name) const
{
    // Names whose own sections hold nothing a verdict reads, and which the Host sections visited for
    // every name take alike, read the same lines: they share one verdict. Where a Match tests the host
    // name or a ProxyJump can reach the name itself, a verdict depends on the name: none is shared.
    // In a second pass the Host sections test the HostName a name comes to, not the name.
    if (proxyJump || secondPassPossible()) {
        return std::nullopt;
    }
    const GeneralCounts& counts = generalCounts();
    if (counts.byName > 0) {
        return std::nullopt;
    }
    // The name's own identity and certificate files, with those of the sections every name visits:
    // while they cannot reach ssh's limit, the limit is no part of the verdict.
    int files[2] = { counts.fileLines[0], counts.fileLines[1] };
    for (const int index : literalSegments(name)) {
        const Segment segment = this->segment(index);
        if (!segment.piece().includes().empty()) {
            return std::nullopt;
        }
        for (const int local : segment.own->lines) {
            const LineRecord& line = segment.piece().lines[std::size_t(local)];
            if (slotOf(line.facts()) == ReadingSlot::ignoreUnknown
                || (counts.testingUser > 0 && slotOf(line.facts()) == ReadingSlot::user)
                || fills(line, QStringLiteral("proxyjump")) || !line.usedRefusal().isEmpty()
                || watched.contains(line.key())) {
                return std::nullopt;
            }
            if (const int list = fileLimitReachable ? fileListOf(line.facts()) : -1; list >= 0) {
                ++files[list];
            }
        }
    }
    if (std::max(files[0], files[1]) * (secondPassPossible() ? 2 : 1) > maxFilesOfAKind()) {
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
    sections.byHostLine.reach(name, [&](int index) { tried.push_back(index); });
    std::sort(tried.begin(), tried.end());
    tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
    QByteArray kind;
    for (const int index : tried) {
        if (hostSectionMatches(pieceSegment(index), name)) {
            kind.append(reinterpret_cast<const char*>(&index), sizeof index);
        }
    }
    return kind;
}

namespace {

// A verdict worked out world by world from the walk of a name: each step adds the worlds of one thing
// ssh stops at, in the order ssh meets them.
class VerdictWorlds {
public:
    using Data = SshReading::Data;
    using Refusal = Data::Refusal;
    using UndecidedOutcome = SshReading::UndecidedOutcome;
    using Verdict = SshReading::Verdict;

    VerdictWorlds(const Data& reading, const QString& host, const Data::State& state)
        : m_reading(reading)
        , m_host(host)
        , m_state(state)
    {
    }

    // A line refused for every host, or a Host line with only names ssh refuses that the host is none
    // of, the first of them: ssh stops there whatever else it reads.
    void findRefusedEverywhere()
    {
        if (!m_reading.globalRefusals.empty()) {
            m_everywhere = m_reading.globalRefusals.front();
        }
        m_refusedForEveryName = bool(m_everywhere);
        for (const int index : m_reading.matchIndexed().spared) {
            const Data::Segment segment = m_reading.segment(index);
            const QStringList& spared = segment.own->sparedBy();
            const Data::Span span = segment.span();
            const int line = span.lineBase + segment.own->header - span.firstLine;
            if (!spared.isEmpty() && (!m_everywhere || line < m_everywhere->line)
                && std::none_of(spared.begin(), spared.end(),
                    [&](const QString& pattern) { return SshReading::matchPattern(m_host, pattern); })) {
                m_everywhere = Refusal { line, hostEmptyArgument(), {} };
                break;
            }
        }
    }

    // The unknown keys ssh refuses with each IgnoreUnknown line that can be the first in effect.
    void addUnknownKeys()
    {
        const QHash<QString, Data::UnknownKey>& unknownKeys = m_reading.unknown();
        for (const Data::Candidate& candidate : m_state.ignore) {
            std::optional<Refusal> first;
            QStringList unknown;
            const QString value = candidate.record ? candidate.record->words.value(0) : QString();
            for (auto it = unknownKeys.constBegin(); it != unknownKeys.constEnd(); ++it) {
                if (candidate.line >= 0 && candidate.line < it->line && matchList(it.key(), value, true) == 1) {
                    continue;
                }
                unknown.append(it->record->spelledKey());
                if (!first || it->line < first->line) {
                    first = Refusal { it->line,
                        translated("Bad configuration option: %1").arg(Parsed::quoted(it.key())), it.key() };
                }
            }
            add(m_reading.worldOf(QStringLiteral("ignoreunknown"), candidate.source), first, unknown);
        }
    }

    // The values ssh refuses where it uses them: the first of each keyword followed, and each line of
    // those that add up.
    void addUsedValues()
    {
        for (qsizetype w = 0; w < m_reading.watched.size(); ++w) {
            for (const Data::Candidate& candidate : m_state.watched[std::size_t(w)]) {
                std::optional<Refusal> refusal;
                if (candidate.record && !candidate.record->usedRefusal().isEmpty()) {
                    refusal = Refusal { candidate.line, candidate.record->usedRefusal(), {} };
                }
                add(m_reading.worldOf(m_reading.watched[w], candidate.source), refusal);
            }
        }
        for (const Data::Candidate& candidate : m_state.usedLines) {
            add(m_reading.worldOf(candidate.record->key(), candidate.source),
                Refusal { candidate.line, candidate.record->usedRefusal(), {} });
        }
    }

    // A file one too many; where only an undecided section adds it, ssh reads the files in the other
    // outcome.
    void addTooManyFiles()
    {
        for (int list = 0; list < 2; ++list) {
            const QString setting = list == 0 ? QStringLiteral("identityfile") : QStringLiteral("certificatefile");
            // Put together only for a file one too many: nearly every verdict has none.
            QString reason;
            bool certain = false;
            bool any = false;
            for (const Data::Candidate& candidate : m_state.tooMany) {
                if (fileListOf(candidate.record->facts()) == list) {
                    if (!any) {
                        reason = (list == 0 ? translated("Too many identity files specified (max %1).")
                                            : translated("Too many certificate files specified (max %1)."))
                                     .arg(maxFilesOfAKind());
                    }
                    any = true;
                    certain = certain || candidate.source < 0;
                    add(m_reading.worldOf(setting, candidate.source), Refusal { candidate.line, reason, {} });
                }
            }
            if (any && !certain) {
                add({ setting, std::nullopt, 0 }, std::nullopt);
            }
        }
    }

    // ssh stops at a ProxyJump whose last hop, as written, is the host it connects to, on the same port
    // as the same user; a longer chain that comes back starts ssh again and again. Each is judged in
    // every outcome of the undecided sections the hops depend on.
    void addJumpChains()
    {
        std::vector<Data::JumpEnd> jumps;
        for (const Data::Candidate& candidate : m_state.proxy) {
            jumps.push_back({ candidate.source, std::nullopt });
        }
        if (std::any_of(m_state.proxy.begin(), m_state.proxy.end(),
                [](const Data::Candidate& candidate) { return candidate.record && Data::isJump(*candidate.record); })) {
            for (Data::JumpEnd& end : m_reading.jumpEnds(m_host, m_state)) {
                const auto same = std::find_if(
                    jumps.begin(), jumps.end(), [&](const Data::JumpEnd& known) { return known.source == end.source; });
                if (same == jumps.end()) {
                    jumps.push_back(std::move(end));
                } else if (!same->refusal || (same->refusal->cutShort && end.refusal && !end.refusal->cutShort)) {
                    // A refusal the chain surely comes to tells more than one past a limit.
                    same->refusal = std::move(end.refusal);
                }
            }
        }
        for (const Data::JumpEnd& end : jumps) {
            add(m_reading.worldOf(QStringLiteral("proxyjump"), end.source), end.refusal);
        }
    }

    // The verdict of the worlds: refused where, for some setting, every world refuses surely (or ssh refuses
    // the files for every name), undecided where only some do; the first refused world tells the line.
    Verdict outcome()
    {
        m_verdict.everywhere = m_refusedForEveryName;
        // Where no world refuses, the verdict is accepted without counting the worlds by setting.
        if (std::none_of(m_verdict.worlds.cbegin(), m_verdict.worlds.cend(),
                [](const Verdict::World& world) { return world.refused; })) {
            m_verdict.outcome = SshReading::Outcome::accepted;
            return m_verdict;
        }
        bool allRefusedSomewhere = false;
        QHash<QString, std::pair<int, int>> bySetting;
        // A refusal the reading knows comes before one where it stopped following ssh, which is no refusal
        // for sure.
        for (const bool cutShort : { false, true }) {
            for (const Verdict::World& world : std::as_const(m_verdict.worlds)) {
                if (world.cutShort != cutShort) {
                    continue;
                }
                auto& [accepted, refused] = bySetting[world.world.setting];
                if (!world.refused) {
                    accepted += 1;
                } else if (!cutShort) {
                    refused += 1;
                }
                if (world.refused && !m_verdict.line) {
                    m_verdict.line = world.line;
                    m_verdict.reason = world.reason;
                    m_verdict.unknownKeys = world.unknownKeys;
                }
            }
        }
        for (auto it = bySetting.constBegin(); it != bySetting.constEnd(); ++it) {
            allRefusedSomewhere = allRefusedSomewhere || (it->second > 0 && it->first == 0);
        }
        m_verdict.outcome = !m_verdict.line                 ? SshReading::Outcome::accepted
            : (allRefusedSomewhere || m_verdict.everywhere) ? SshReading::Outcome::refused
                                                            : SshReading::Outcome::undecided;
        return m_verdict;
    }

private:
    // A world, refused at the earlier of `refusal` and what ssh refuses for every name.
    void add(const UndecidedOutcome& world, std::optional<Refusal> refusal, const QStringList& unknown = {})
    {
        if (m_everywhere && (!refusal || m_everywhere->line < refusal->line)) {
            refusal = m_everywhere;
        }
        Verdict::World outcome;
        outcome.world = world;
        outcome.refused = bool(refusal);
        if (refusal) {
            outcome.jumpLoop = refusal->hops;
            outcome.cutShort = refusal->cutShort;
            outcome.line = m_reading.quotedLineOf(refusal->line);
            outcome.reason = refusal->reason;
            outcome.unknownKeys = unknown;
        }
        m_verdict.worlds.append(outcome);
    }

    const Data& m_reading;
    const QString& m_host;
    const Data::State& m_state;
    std::optional<Refusal> m_everywhere;
    bool m_refusedForEveryName = false;
    Verdict m_verdict;
};

} // namespace

QByteArray SshReading::Data::readKey() const
{
    // Two hashes of everything a reading keeps of its spans in reading order (their file, lines,
    // sections, the section of the Include line that read them, and the text of their piece, by the hash
    // made when it was parsed), of the files, and of the refusals of every host and the files not read
    // (few), which may differ where the spans do not (a file that can no longer be opened). Each step
    // mixes bijectively: readings that differ in one span differ in their key, but where a hash of 64 bits
    // of a piece's text collides, or two of another text both do.
    quint64 told[2] = { 0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL };
    const auto add = [&](quint64 value) {
        told[0] = (told[0] ^ value) * 0x100000001b3ULL;
        told[1] = (told[1] ^ (value + 0x632be59bd9b4e019ULL)) * 0x9e3779b97f4a7c55ULL;
    };
    const auto addText = [&](QStringView text) {
        add(qHashBits(text.data(), std::size_t(text.size()) * sizeof(QChar), 1));
        add(qHashBits(text.data(), std::size_t(text.size()) * sizeof(QChar), 2));
    };
    for (const quint64 count : { quint64(files.size()), quint64(spans.size()), quint64(stopped),
             quint64(globalRefusals.size()), quint64(includes.unread().size()) }) {
        add(count);
    }
    for (const File& file : files) {
        addText(file.path);
    }
    // A span's numbers two to a step: a pair of 32 bits tells both.
    const auto pair = [](int high, int low) { return (quint64(quint32(high)) << 32) | quint32(low); };
    for (const Span& span : spans) {
        for (const quint64 numbers : { pair(span.file, span.lineOffset), pair(span.firstLine, span.endLine),
                 pair(span.firstSegment, span.endSegment), pair(span.site, span.carried),
                 quint64(qint64(span.previousPart)) }) {
            add(numbers);
        }
        add(span.piece->textHash);
    }
    for (const Refusal& refusal : globalRefusals) {
        add(quint64(qint64(refusal.line)));
        addText(refusal.reason);
    }
    for (const IncludeReader::Unread& unread : includes.unread()) {
        add(quint64(qint64(unread.line)));
        addText(unread.file);
    }
    return QByteArray(reinterpret_cast<const char*>(told), sizeof told);
}

void SshReading::Data::shareVerdicts(qsizetype asked) const
{
    // The verdicts of a reading of the same files read the same way are this reading's. Its key reads
    // every span: it is found once the reading has worked out verdicts of its own, or is about to, that
    // cost about as much (one for every few hundred spans).
    if (!judged.verdicts) {
        judged.verdicts = std::make_shared<VerdictCache>();
    }
    if (!judged.shared
        && judged.verdicts->size() + asked >= qsizetype(spans.size() / VerdictFacts::spansAVerdict) + 1) {
        std::shared_ptr<VerdictCache> shared = keptVerdicts->of(readKey());
        shared->takeFrom(*judged.verdicts);
        judged.verdicts = std::move(shared);
        judged.shared = true;
    }
}

void SshReading::expectVerdicts(qsizetype count) const
{
    // Those asked one by one find them before the last is worked out, if at all.
    if (count > 0) {
        d->shareVerdicts(count - 1);
    }
}

SshReading::Verdict SshReading::verdict(const QString& host) const
{
    d->shareVerdicts(0);
    VerdictCache& verdicts = *d->judged.verdicts;
    if (std::optional<Verdict> known = verdicts.byName(host)) {
        return *std::move(known);
    }
    const std::optional<QByteArray> kind = d->kindOf(host);
    if (kind) {
        if (std::optional<Verdict> shared = verdicts.byKind(*kind)) {
            return *std::move(shared);
        }
    }
    const Data::State state = d->walk(host, {});
    VerdictWorlds worlds(*d, host, state);
    worlds.findRefusedEverywhere();
    worlds.addUnknownKeys();
    worlds.addUsedValues();
    worlds.addTooManyFiles();
    worlds.addJumpChains();
    const Verdict verdict = worlds.outcome();
    verdicts.keep(host, kind, verdict);
    return verdict;
}

std::optional<SshReading::Line> SshReading::valueLine(const QString& host, const QString& keyword) const
{
    // The first line of the setting is ssh's in both passes: the walk ends where the setting has it.
    const Data::State state = d->walk(host, keyword.toLower(), {}, {}, true);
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
    const Data::State state = d->walk(host, keyword.toLower(), {}, {}, true);
    return std::all_of(state.tracked.begin(), state.tracked.end(), [](const Data::Candidate& c) { return c.line < 0; });
}

bool SshReading::Data::visitSpansOfLines(
    const QString& path, int first, int last, const std::function<bool(const Span&)>& visit) const
{
    const auto known = fileIndex.constFind(path);
    if (known == fileIndex.constEnd()) {
        return false;
    }
    const int file = *known;
    // Where the path stands for one file, read once, its spans are the only ones of that file and come in
    // the order of its lines: the first that reaches line `first` is searched for, passing over the spans
    // of the files it includes. Otherwise (a file read again, or read with other pieces) every span is
    // looked at.
    int reads = 0;
    if (files.size() == std::size_t(fileIndex.size())) {
        for (const Occurrence& occurrence : occurrences) {
            reads += occurrence.file == file ? 1 : 0;
        }
    }
    if (reads != 1) {
        const std::vector<bool> ofFile = filesAt(path);
        for (const Span& span : spans) {
            if (ofFile[std::size_t(span.file)] && spansLines(span, first, last) && visit(span)) {
                return true;
            }
        }
        return false;
    }
    const auto holdsLines = [&](std::size_t s) { return spans[s].endLine > spans[s].firstLine; };
    const auto numberOf = [&](const Span& span, int line) {
        return span.lineOffset + span.piece->numberOf(span.piece->lines[std::size_t(line)]);
    };
    // The file's stretches of spans, in the order of its lines: those that end before line `first` are
    // passed over, and in the first that does not, the first span whose last line is `first` or after is
    // searched for (every span after it ends after it).
    for (int stretch = files[std::size_t(file)].firstStretch; stretch >= 0;
         stretch = stretches[std::size_t(stretch)].next) {
        const SpanStretch& held = stretches[std::size_t(stretch)];
        std::size_t low = std::size_t(held.first);
        std::size_t high = std::size_t(held.end);
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            std::size_t s = middle;
            while (s < high && !holdsLines(s)) {
                ++s;
            }
            if (s < high && numberOf(spans[s], spans[s].endLine - 1) < first) {
                low = s + 1;
            } else {
                high = middle;
            }
        }
        for (std::size_t s = low; s < std::size_t(held.end); ++s) {
            if (!holdsLines(s)) {
                continue;
            }
            const Span& span = spans[s];
            if (numberOf(span, span.firstLine) > last) {
                return false;
            }
            if (visit(span)) {
                return true;
            }
        }
    }
    return false;
}

std::optional<SshReading::Line> SshReading::sectionIncluding(const Line& line, const QString& file) const
{
    std::optional<Line> found;
    d->visitSpansOfLines(line.file, line.number, line.number, [&](const Data::Span& span) {
        for (int site = span.site; site >= 0;) {
            const Data::Segment segment = d->segment(site);
            const Data::Span held = segment.span();
            if (d->files[std::size_t(held.file)].path == file && segment.own->header >= 0) {
                const Data::LineRecord& header = held.piece->lines[std::size_t(segment.own->header)];
                found = Line { file, held.lineOffset + held.piece->numberOf(header),
                    held.piece->textOf(header).toString() };
                return true;
            }
            site = segment.parent;
        }
        return false;
    });
    return found;
}

bool SshReading::neverApplies(const QString& file, int first, int last) const
{
    bool never = false;
    d->visitSpansOfLines(file, first, last, [&](const Data::Span& span) {
        for (int j = std::max(span.firstSegment, 1); j < span.endSegment; ++j) {
            const PieceSegment& segment = span.piece->segments[std::size_t(j)];
            const int header = segment.header < 0
                ? 0
                : span.lineOffset + span.piece->numberOf(span.piece->lines[std::size_t(segment.header)]);
            if (header < first || header > last) {
                continue;
            }
            // A Host line applies to no name, in either pass, when each name it lists is one a negated
            // pattern excludes: only negated patterns, or literal names those match.
            if (segment.kind == PieceSegment::Kind::host) {
                never = std::all_of(segment.patterns.begin(), segment.patterns.end(), [&](const QString& pattern) {
                    return pattern.startsWith(u'!')
                        || (!hasWildcard(pattern)
                            && std::any_of(segment.patterns.begin(), segment.patterns.end(), [&](const QString& other) {
                                   return other.startsWith(u'!') && matchPattern(pattern, QStringView(other).mid(1));
                               }));
                });
            } else {
                never = !d->secondPassPossible() && segment.canonical;
            }
            return true;
        }
        return false;
    });
    return never;
}

void SshReading::Data::countKeyLines(const Span& span, int sign, KeyLineCounts& counts)
{
    for (int l = span.firstLine; l < span.endLine; ++l) {
        const LineRecord& line = span.piece->lines[std::size_t(l)];
        const auto add = [&](auto& byKey, const auto& key) {
            auto count = byKey.find(key);
            if (count == byKey.end()) {
                count = byKey.insert(key, 0);
            }
            *count += sign;
            if (*count == 0) {
                byKey.erase(count);
            }
        };
        if (line.facts()) {
            add(counts.byRow, line.facts());
        } else {
            add(counts.unknown, line.key());
        }
    }
}

const SshReading::Data::KeyLineCounts& SshReading::Data::keyLineCounts() const
{
    QMutexLocker lock(&judged.keyLinesMutex);
    if (!judged.keyLines) {
        if (judged.keyLinesFrom) {
            const Data& was = *judged.keyLinesFrom->reading->d;
            judged.keyLines = patchedKeyLines(was.keyLineCounts(), was, judged.keyLinesFrom->changed);
        } else {
            auto counts = std::make_shared<KeyLineCounts>();
            for (const Span& span : spans) {
                countKeyLines(span, 1, *counts);
            }
            judged.keyLines = std::move(counts);
        }
        judged.keyLinesFrom.reset();
    }
    return *judged.keyLines;
}

std::shared_ptr<const SshReading::Data::KeyLineCounts> SshReading::Data::patchedKeyLines(
    const KeyLineCounts& counts, const Data& was, const SpansChanged& changed) const
{
    auto patched = std::make_shared<KeyLineCounts>(counts);
    for (std::size_t s = changed.wasFrom; s < changed.wasTo; ++s) {
        countKeyLines(was.spans[s], -1, *patched);
    }
    for (std::size_t s = changed.from; s < changed.to; ++s) {
        countKeyLines(spans[s], 1, *patched);
    }
    return patched;
}

void SshReading::Data::takeOverKeyLines(const SpansChanged& changed)
{
    std::shared_ptr<const KeyLineCounts> was;
    int depth = 0;
    {
        QMutexLocker lock(&previous->judged.keyLinesMutex);
        was = previous->judged.keyLines;
        if (previous->judged.keyLinesFrom) {
            depth = previous->judged.keyLinesFrom->depth;
        }
    }
    QMutexLocker lock(&judged.keyLinesMutex);
    if (was) {
        judged.keyLines = patchedKeyLines(*was, *previous, changed);
    } else if (depth < VerdictFacts::maxKeyLinesFrom && previousReading) {
        judged.keyLinesFrom = VerdictFacts::KeyLinesFrom { previousReading, changed, depth + 1 };
    }
}

QString SshReading::nameOfKind(const QString& pattern)
{
    for (const QChar c : QStringLiteral("qzjkvwxy0123456789")) {
        if (!pattern.contains(c)) {
            // A literal name is its own: it shares the pattern's text rather than copying it.
            if (!pattern.contains(u'*') && !pattern.contains(u'?')) {
                return pattern;
            }
            QString name = pattern;
            std::replace_if(
                name.begin(), name.end(), [](QChar w) { return w == u'*' || w == u'?'; }, c);
            return name;
        }
    }
    return {};
}

bool SshReading::filledElsewhere(const QString& keyword, const QString& file, int first, int last) const
{
    const QString key = keyword.toLower();
    const KeywordFacts* facts = KeywordFacts::of(key);
    // Each known keyword has one row, which its lines point to: the lines of the setting are told by
    // their rows, an unknown key's by its name.
    std::vector<const KeywordFacts*> rows;
    if (facts && !facts->slot.isEmpty()) {
        for (const QString& sharing : KeywordFacts::sharingSlot(facts->slot)) {
            rows.push_back(KeywordFacts::of(sharing));
        }
    } else if (facts) {
        rows.push_back(facts);
    }
    const auto fills = [&](const LineRecord& line) {
        return facts ? std::find(rows.begin(), rows.end(), line.facts()) != rows.end()
                     : !line.facts() && line.key() == key;
    };
    // The lines that fill the setting, less the entry's own lines of the keyword: a line of another
    // keyword of the setting counts in the entry's own lines too.
    const Data::KeyLineCounts& counts = d->keyLineCounts();
    int filling = 0;
    if (facts) {
        for (const KeywordFacts* row : rows) {
            filling += counts.byRow.value(row);
        }
    } else {
        filling = counts.unknown.value(key);
    }
    d->visitSpansOfLines(file, first, last, [&](const Data::Span& span) {
        for (int l = span.firstLine; l < span.endLine; ++l) {
            const LineRecord& line = span.piece->lines[std::size_t(l)];
            const int number = span.lineOffset + span.piece->numberOf(line);
            if (fills(line) && line.facts() == facts && number >= first && number <= last) {
                --filling;
            }
        }
        return false;
    });
    return filling > 0;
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
                if (span.lineOffset + span.piece->numberOf(span.piece->lines[std::size_t(l)]) >= line) {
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
