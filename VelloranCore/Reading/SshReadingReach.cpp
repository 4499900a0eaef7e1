#include "VelloranCore/Reading/NameKindCache.h"
#include "VelloranCore/Reading/NameRegions.h"
#include "VelloranCore/Reading/SshReadingData.h"

using namespace Parsed;
using namespace ReadingDetail;

// Which names an edit can change the verdict of, and the patterns that tell apart names whose
// verdicts can differ.

namespace {

// The literal names of one reading a pattern reaches in a second pass through a HostName line of their
// own sections; none when a HostName that can apply to any name may come to it. Kept with the facts of
// names, of which it is made: readings that share them (an edit's reading and the one before it) ask once.
std::optional<QStringList> reachingThroughHostNames(const SshReading::Data& reading, const QString& pattern)
{
    SshReading::Data::NameFacts& facts = *reading.names;
    {
        QMutexLocker lock(&facts.mutex);
        if (const auto known = facts.reachingPattern.constFind(pattern); known != facts.reachingPattern.constEnd()) {
            return *known;
        }
    }
    const SshReading::Data::NameFacts::Targets& targets = reading.hostNameTargets();
    std::optional<QStringList> names;
    if (targets.otherValues
        && std::none_of(targets.otherValues->begin(), targets.otherValues->end(),
            [&](const QString& value) { return SshReading::matchPattern(value, pattern); })) {
        names.emplace();
        QSet<QString> seen;
        for (const SshReading::Data::NameFacts::Targets::Target& target : targets.all) {
            if (!seen.contains(target.name) && SshReading::matchPattern(target.lowered, pattern)) {
                seen.insert(target.name);
                names->append(target.name);
            }
        }
    }
    QMutexLocker lock(&facts.mutex);
    facts.reachingPattern.insert(pattern, names);
    return names;
}

// The literal names a wildcard `Host` pattern reaches in a second pass through a HostName line of their
// own sections in any of the readings (a name with no HostName reaches it in any letter case); none
// when a HostName that can apply to any name may come to it.
std::optional<QStringList> patternReachingInSecondPass(
    const QString& pattern, std::initializer_list<const SshReading::Data*> readings)
{
    QStringList names;
    QSet<QString> seen;
    for (const SshReading::Data* reading : readings) {
        const std::optional<QStringList> reached = reachingThroughHostNames(*reading, pattern);
        if (!reached) {
            return std::nullopt;
        }
        for (const QString& name : *reached) {
            if (!seen.contains(name)) {
                seen.insert(name);
                names.append(name);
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

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QStringList SshReading::literalNamesNear(const Reach& reach) const
{
    if (reach.everyName) {
        return literalNames();
    }
    if (reach.patterns.isEmpty()) {
        return {};
    }
    const QStringList names = literalNames();
    const NameEnds& index = d->nameEnds(names);
    // A name a pattern matches, in any letter case, begins with the pattern's literal start and ends with
    // its literal end in lower case (ASCII lowers letter by letter).
    std::vector<int> places = index.beyondAscii();
    for (const NamePattern& pattern : reach.patterns) {
        if (!pattern.before.isEmpty() || !pattern.after.isEmpty() || !isAscii(pattern.pattern)) {
            return names;
        }
        const QString lower = pattern.pattern.toLower();
        qsizetype first = 0;
        while (first < lower.size() && lower[first] != u'*' && lower[first] != u'?') {
            ++first;
        }
        qsizetype last = lower.size();
        while (last > first && lower[last - 1] != u'*' && lower[last - 1] != u'?') {
            --last;
        }
        if (first == 0 && last == lower.size()) {
            return names;
        }
        index.find(QStringView(lower).left(first), QStringView(lower).mid(last), places);
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    QStringList near;
    near.reserve(qsizetype(places.size()));
    for (const int place : places) {
        near.append(names[place]);
    }
    return near;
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

std::optional<QStringList> SshReading::namesReachingPatternInSecondPass(const QString& pattern) const
{
    if (!d->secondPassPossible()) {
        return QStringList();
    }
    // Canonicalization adds the domains to a name: names it brings to the pattern are not told here.
    Data::NameFacts& facts = *d->names;
    std::optional<bool> domains;
    {
        QMutexLocker lock(&facts.mutex);
        domains = facts.canonicalDomains;
    }
    if (!domains) {
        domains = !d->linesOf(ReadingSlot::canonicalDomains).empty();
        QMutexLocker lock(&facts.mutex);
        facts.canonicalDomains = domains;
    }
    if (*domains) {
        return std::nullopt;
    }
    return reachingThroughHostNames(*d, pattern);
}

const SshReading::Data::NameFacts::Targets& SshReading::Data::hostNameTargets() const
{
    NameFacts& facts = *names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.targets) {
            return *facts.targets;
        }
    }
    NameFacts::Targets targets;
    QStringList others;
    bool tokens = false;
    // Sized once: nearly every host has a HostName.
    std::size_t count = 0;
    for (const Span& span : spans) {
        count += span.piece->hostNameTargets.size();
    }
    targets.all.reserve(count);
    for (const Span& span : spans) {
        const Parsed::Piece& piece = *span.piece;
        for (const int l : piece.hostNameLines) {
            const LineRecord& line = piece.lines[std::size_t(l)];
            if (l < span.firstLine || l >= span.endLine || piece.segments[std::size_t(line.segment)].literalOnly) {
                continue;
            }
            const QString value = line.words.value(0);
            tokens = tokens || value.contains(u'%');
            others.append(value.toLower());
        }
        for (const Parsed::Piece::HostNameTarget& target : piece.hostNameTargets) {
            if (target.line >= span.firstLine && target.line < span.endLine) {
                targets.all.push_back({ target.lowered, target.name });
            }
        }
    }
    if (!tokens) {
        targets.otherValues = others;
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.targets) {
        facts.targets = std::move(targets);
    }
    return *facts.targets;
}

const QList<std::pair<QString, QString>>& SshReading::Data::hostNamesAround() const
{
    if (!reached.hostNamesAround) {
        QList<std::pair<QString, QString>>& around = reached.hostNamesAround.emplace();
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
    return *reached.hostNamesAround;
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
            for (const auto& [before, after] : hostNamesAround()) {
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
    if (line.facts->decidesEveryPart) {
        parts |= SshReading::everyPart;
    }
    return parts;
}

const QSet<QString>& SshReading::Data::jumpHosts() const
{
    NameFacts& facts = *names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.jumpHostNames) {
            return *facts.jumpHostNames;
        }
    }
    QSet<QString> hosts;
    bool tokens = false;
    for (const Candidate& line : linesOf(QStringLiteral("proxyjump"))) {
        const QString value = line.record->words.value(0);
        const QString host = jumpHostOf(value.section(u',', -1)).host.toLower();
        if (host.contains(u'%')) {
            tokens = true;
        } else if (value.toLower() != u"none") {
            hosts.insert(host);
        }
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.jumpHostNames) {
        facts.jumpHostNames = hosts;
        facts.jumpTokens = tokens;
    }
    return *facts.jumpHostNames;
}

namespace {

// A HostName line of the span names one of the jump hosts `hosts`, or puts the name in with text around
// it that one of them can have.
bool hostNameComesToJumpHost(const SshReading::Data::Span& span, const QSet<QString>& hosts)
{
    auto mayCome = [&](const QString& value) {
        if (!value.contains(u'%')) {
            return hosts.contains(value);
        }
        QString pattern = value;
        pattern.replace(QStringLiteral("%h"), QStringLiteral("*"));
        if (pattern.contains(u'%') || pattern.contains(u'?')
            || pattern.count(u'*') != value.count(QStringLiteral("%h"))) {
            return true;
        }
        return std::any_of(
            hosts.begin(), hosts.end(), [&](const QString& host) { return SshReading::matchPattern(host, pattern); });
    };
    const std::vector<int>& lines = span.piece->hostNameLines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] >= span.firstLine && lines[i] < span.endLine && mayCome(span.piece->hostNameValues[i])) {
            return true;
        }
    }
    return false;
}

} // namespace

bool SshReading::Data::hostNameMayJump() const
{
    NameFacts& facts = *names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.hostNameJumps) {
            return *facts.hostNameJumps;
        }
    }
    bool jumps = false;
    if (proxyJump) {
        const QSet<QString>& hosts = jumpHosts();
        // A jump host made of the name's own settings can be the host itself whatever its HostName.
        {
            QMutexLocker lock(&facts.mutex);
            jumps = facts.jumpTokens;
        }
        for (auto span = spans.begin(); !jumps && span != spans.end(); ++span) {
            jumps = hostNameComesToJumpHost(*span, hosts);
        }
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.hostNameJumps) {
        facts.hostNameJumps = jumps;
    }
    return *facts.hostNameJumps;
}

void SshReading::Data::countDecided(const Span& span, bool hostName, int sign, ReachFacts::PartCounts& counts) const
{
    for (int local = span.firstSegment; local < span.endSegment; ++local) {
        const PieceSegment& segment = span.piece->segments[std::size_t(local)];
        const bool tested = hostName ? segment.testsHost : segment.testsUser;
        // A section every name reads whatever its host name: `Host *`, or lines before any section.
        const bool everyName = span.site < 0
            && ((segment.kind == PieceSegment::Kind::host
                    && std::all_of(segment.patterns.begin(), segment.patterns.end(),
                        [](const QString& p) { return !p.isEmpty() && p.count(u'*') == p.size(); }))
                || (segment.kind == PieceSegment::Kind::lead && span.carried < 0));
        if (tested || (hostName && secondPassPossible() && !everyName)) {
            const unsigned parts = sectionParts(*span.piece, local, false);
            for (std::size_t bit = 0; bit < counts.size(); ++bit) {
                if (parts & (1U << bit)) {
                    counts[bit] += sign;
                }
            }
        }
    }
}

unsigned SshReading::Data::decidedBy(bool hostName) const
{
    std::optional<ReachFacts::PartCounts>& known = hostName ? reached.decidedByHostName : reached.decidedByUser;
    if (!known) {
        ReachFacts::PartCounts counts {};
        for (const Span& span : spans) {
            countDecided(span, hostName, 1, counts);
        }
        known = counts;
    }
    unsigned parts = 0;
    for (std::size_t bit = 0; bit < known->size(); ++bit) {
        if ((*known)[bit] > 0) {
            parts |= 1U << bit;
        }
    }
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
    const auto known = d->reached.dividers.constFind(parts);
    if (known != d->reached.dividers.constEnd()) {
        return *known;
    }
    QList<NamePattern>& patterns = d->reached.dividers[parts];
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

QList<SshReading::DividingSection> SshReading::dividingSections(unsigned parts) const
{
    QList<DividingSection> sections;
    for (const int index : d->general) {
        const Data::Segment segment = d->segment(index);
        const Piece& piece = *segment.span->piece;
        const PieceSegment& own = *segment.own;
        const int local = segment.span->firstSegment + index - segment.span->segmentBase;
        if (!(d->sectionParts(piece, local) & parts)) {
            continue;
        }
        DividingSection section;
        for (const int line : own.lines) {
            const LineRecord& record = piece.lines[std::size_t(line)];
            if (!(d->partsOf(record) & parts)) {
                continue;
            }
            const KeywordFacts* facts = record.facts;
            if (record.refused || !facts || facts->reading != KeywordFacts::Reading::firstValue || facts->everySection
                || facts->decidesEveryPart || slotOf(facts) == ReadingSlot::ignoreUnknown || fileListOf(facts) >= 0) {
                section.cumulative = true;
                continue;
            }
            const QString setting = facts->slot.isEmpty() ? facts->name : facts->slot;
            if (!section.settings.contains(setting)) {
                section.settings.append(setting);
            }
        }
        for (const Piece::Include& include : piece.includes) {
            if (include.segment == local) {
                section.cumulative = true;
            }
        }
        const bool empty = std::any_of(own.patterns.begin(), own.patterns.end(),
            [](const QString& pattern) { return pattern.isEmpty() || pattern == u"!"; });
        if (segment.kind == Data::Segment::Kind::host && segment.parent < 0 && own.sparedBy.isEmpty() && !empty) {
            section.hostLine = true;
            for (const QString& pattern : own.patterns) {
                const bool negated = pattern.startsWith(u'!');
                const QString plain = negated ? pattern.mid(1) : pattern;
                if (!hasWildcard(plain)) {
                    continue;
                }
                if (!negated && plain.count(u'*') == plain.size()) {
                    section.everyName = true;
                } else {
                    (negated ? section.negated : section.positive).append({ plain, false, {}, {} });
                }
            }
        } else if (segment.kind == Data::Segment::Kind::inherit && segment.parent < 0 && segment.span->site < 0) {
            // Lines before any section, read for every name.
            section.hostLine = true;
            section.everyName = true;
        } else {
            for (int s = index; s >= 0; s = d->segment(s).parent) {
                d->patternsOf(s, [&](const NamePattern& pattern) { section.positive.append(pattern); });
            }
        }
        sections.append(std::move(section));
    }
    return sections;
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

std::optional<SshReading::Line> SshReading::coveringLine(
    const QStringList& patterns, const QString& keyword, const QString& file, int first, int last) const
{
    const QString key = keyword.toLower();
    std::optional<Line> covering;
    for (const int index : d->general) {
        const Data::Segment segment = d->segment(index);
        const Piece& piece = *segment.span->piece;
        const PieceSegment& own = *segment.own;
        if (own.header >= 0 && d->files[std::size_t(segment.span->file)].path == file) {
            const int number = segment.span->lineOffset + piece.lines[std::size_t(own.header)].number;
            if (number >= first && number <= last) {
                return covering;
            }
        }
        if (covering || segment.kind != Data::Segment::Kind::host || segment.parent >= 0 || !own.sparedBy.isEmpty()) {
            continue;
        }
        const auto line = std::find_if(own.lines.begin(), own.lines.end(),
            [&](int local) { return Data::fills(piece.lines[std::size_t(local)], key); });
        if (line != own.lines.end() && NameRegions::covers(patterns, own.patterns)) {
            covering = d->lineOf(segment.span->lineBase + *line - segment.span->firstLine);
        }
    }
    return std::nullopt;
}

bool SshReading::chainsEndAtJumpHosts() const
{
    std::optional<bool>& known = d->reached.chainsEndAtJumpHosts;
    if (known) {
        return *known;
    }
    known = true;
    if (!d->proxyJump) {
        return true;
    }
    if (d->matchUserLines || d->hostNameMayJump()) {
        known = false;
        return false;
    }
    QSet<QString> hops;
    for (const Data::Candidate& line : d->linesOf(QStringLiteral("proxyjump"))) {
        const QString value = line.record->words.value(0);
        if (value.toLower() == u"none") {
            continue;
        }
        if (value.contains(u'%') || value.contains(u',')) {
            known = false;
            return false;
        }
        hops.insert(jumpHostOf(value).host);
    }
    for (const QString& hop : std::as_const(hops)) {
        if (d->hopJumpsOn(hop)) {
            known = false;
            return false;
        }
    }
    d->reached.hopsWalked = QStringList(hops.cbegin(), hops.cend());
    return true;
}

bool SshReading::Data::hopJumpsOn(const QString& hop) const
{
    const State state = walk(hop, {});
    return std::any_of(state.proxy.begin(), state.proxy.end(), [](const Candidate& candidate) {
        return candidate.record && candidate.record->key == u"proxyjump"
            && candidate.record->words.value(0).toLower() != u"none";
    });
}

bool SshReading::Data::takeOver(const Data& was) const
{
    const auto same = [](const Span& a, const Span& b) {
        return a.piece == b.piece && a.file == b.file && a.firstLine == b.firstLine && a.endLine == b.endLine
            && a.firstSegment == b.firstSegment && a.endSegment == b.endSegment && (a.site < 0) == (b.site < 0)
            && (a.carried < 0) == (b.carried < 0);
    };
    const SharedEnds ends = sharedEnds(qsizetype(was.spans.size()), qsizetype(spans.size()),
        [&](qsizetype a, qsizetype b) { return same(was.spans[std::size_t(a)], spans[std::size_t(b)]); });
    const auto differing = [&](const Data& reading) {
        return std::pair { reading.spans.begin() + ends.prefix, reading.spans.end() - ends.suffix };
    };
    bool jumpsKept = names == was.names;
    if (!jumpsKept) {
        const auto [wasFrom, wasTo] = differing(was);
        const auto [nowFrom, nowTo] = differing(*this);
        const WrittenFacts before = factsWritten(wasFrom, wasTo);
        const WrittenFacts now = factsWritten(nowFrom, nowTo);
        const bool namesKept = before.names == now.names;
        jumpsKept = before.jumps == now.jumps;
        NameFacts kept;
        {
            QMutexLocker lock(&was.names->mutex);
            if (namesKept) {
                kept.literalNames = was.names->literalNames;
                kept.literalNamesInCapitals = was.names->literalNamesInCapitals;
                kept.nameEnds = was.names->nameEnds;
                for (auto standing = was.names->standing.cbegin(); standing != was.names->standing.cend(); ++standing) {
                    if (jumpsKept || !(standing.key() & 2)) {
                        kept.standing.insert(standing.key(), standing.value());
                    }
                }
            }
            if (jumpsKept) {
                kept.jumpHostNames = was.names->jumpHostNames;
                kept.jumpTokens = was.names->jumpTokens;
                kept.hostNameJumps = was.names->hostNameJumps;
            }
            if (before.domains == now.domains) {
                kept.canonicalDomains = was.names->canonicalDomains;
            }
        }
        // No HostName came to a jump host before: one comes now only in the spans that differ.
        if (kept.hostNameJumps && (*kept.hostNameJumps || proxyJump != was.proxyJump || !kept.jumpHostNames)) {
            kept.hostNameJumps.reset();
        } else if (kept.hostNameJumps && proxyJump && !kept.jumpTokens) {
            const auto [from, to] = differing(*this);
            kept.hostNameJumps = std::any_of(
                from, to, [&](const Span& span) { return hostNameComesToJumpHost(span, *kept.jumpHostNames); });
        }
        QMutexLocker lock(&names->mutex);
        const auto fill = [](auto& mine, auto& taken) {
            if (!mine && taken) {
                mine = std::move(taken);
            }
        };
        fill(names->literalNames, kept.literalNames);
        fill(names->literalNamesInCapitals, kept.literalNamesInCapitals);
        fill(names->nameEnds, kept.nameEnds);
        for (auto standing = kept.standing.cbegin(); standing != kept.standing.cend(); ++standing) {
            if (!names->standing.contains(standing.key())) {
                names->standing.insert(standing.key(), standing.value());
            }
        }
        if (!names->jumpHostNames && kept.jumpHostNames) {
            names->jumpHostNames = std::move(kept.jumpHostNames);
            names->jumpTokens = kept.jumpTokens;
        }
        fill(names->hostNameJumps, kept.hostNameJumps);
        fill(names->canonicalDomains, kept.canonicalDomains);
    }
    // The part counts of the sections the HostName and the User decide, where every line outside the
    // spans that differ reads the same parts in both readings.
    const bool partsKept = fileLimitReachable == was.fileLimitReachable && proxyJump == was.proxyJump
        && watched == was.watched && secondPassPossible() == was.secondPassPossible()
        && (!proxyJump || hostNameMayJump() == was.hostNameMayJump());
    for (const bool hostName : { true, false }) {
        const std::optional<ReachFacts::PartCounts>& before
            = hostName ? was.reached.decidedByHostName : was.reached.decidedByUser;
        std::optional<ReachFacts::PartCounts>& now = hostName ? reached.decidedByHostName : reached.decidedByUser;
        if (!partsKept || now || !before) {
            continue;
        }
        ReachFacts::PartCounts counts = *before;
        const auto [wasFrom, wasTo] = differing(was);
        for (auto span = wasFrom; span != wasTo; ++span) {
            was.countDecided(*span, hostName, -1, counts);
        }
        const auto [from, to] = differing(*this);
        for (auto span = from; span != to; ++span) {
            countDecided(*span, hostName, 1, counts);
        }
        now = counts;
    }
    return jumpsKept;
}

void SshReading::Data::takeOverChains(const Data& was, const SshReading::Reach& reach, bool jumpsKept) const
{
    // Only a reading that walked the hops and found that chains end is taken over: the other answers are
    // found without a walk.
    if (reached.chainsEndAtJumpHosts || !was.reached.hopsWalked || !jumpsKept || !proxyJump || matchUserLines
        || hostNameMayJump()) {
        return;
    }
    // A hop's reading changes only where the edit reaches it with a line the jump chains read.
    for (const QString& hop : *was.reached.hopsWalked) {
        if ((reach.parts & SshReading::jumpLoop) && reach.covers(hop) && hopJumpsOn(hop)) {
            reached.chainsEndAtJumpHosts = false;
            return;
        }
    }
    reached.chainsEndAtJumpHosts = true;
    reached.hopsWalked = was.reached.hopsWalked;
}

QStringList SshReading::jumpHosts() const
{
    const QSet<QString>& hosts = d->jumpHosts();
    QStringList names(hosts.cbegin(), hosts.cend());
    names.sort();
    return names;
}

bool SshReading::readsOwnAny(unsigned parts) const
{
    // What only IgnoreUnknown lines decide is found without looking a name up where no literal section
    // holds one.
    if (parts != unknownKeys) {
        return true;
    }
    if (!d->reached.literalIgnores) {
        d->reached.literalIgnores = std::any_of(
            d->spans.begin(), d->spans.end(), [](const Data::Span& span) { return span.piece->literalIgnores; });
    }
    return *d->reached.literalIgnores;
}

QSet<QString> SshReading::namesStandingForThemselves(bool jumps) const
{
    const int key = (d->secondPassPossible() ? 1 : 0) | (jumps ? 2 : 0);
    Data::NameFacts& facts = *d->names;
    {
        QMutexLocker lock(&facts.mutex);
        if (const auto known = facts.standing.constFind(key); known != facts.standing.constEnd()) {
            return *known;
        }
    }
    const QStringList names = literalNames();
    QSet<QString> standing(names.cbegin(), names.cend());
    if (key & 1) {
        for (const auto& [upper, name] : literalNamesInCapitals()) {
            standing.insert(upper);
        }
    }
    if (jumps) {
        standing.unite(d->jumpHosts());
    }
    QMutexLocker lock(&facts.mutex);
    auto kept = facts.standing.constFind(key);
    if (kept == facts.standing.constEnd()) {
        kept = facts.standing.insert(key, standing);
    }
    return *kept;
}

bool SshReading::readsOwn(const QString& name, unsigned parts) const
{
    if (!readsOwnAny(parts)) {
        return false;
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
    const bool jumpsKept = now.takeOver(was);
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
            // In a second pass the section tests the host name the first came to, in lower case; a
            // pattern that takes every name reaches every name either way.
            if (hostSection && secondPass) {
                for (const QString& pattern : segment.patterns) {
                    if (pattern.startsWith(u'!')) {
                        continue;
                    }
                    if (!pattern.isEmpty() && pattern.count(u'*') == pattern.size()) {
                        reach.everyName = true;
                        break;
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
    if (reach.parts & jumpLoop) {
        other.chainsEndAtJumpHosts();
    }
    now.takeOverChains(was, reach, jumpsKept);
    return reach;
}

std::optional<QStringList> SshReading::representativeNames(unsigned parts) const
{
    const auto known = d->reached.representatives.constFind(parts);
    if (known != d->reached.representatives.constEnd()) {
        return *known;
    }
    QStringList names = literalNames();
    const NameRegions::Result regions = NameRegions::of(
        dividingPatterns(parts), QSet<QString>(names.cbegin(), names.cend()), std::nullopt, d->kinds.get());
    std::optional<QStringList>& kept = d->reached.representatives[parts];
    if (regions.complete) {
        names += regions.witnesses;
        kept = std::move(names);
    }
    return kept;
}

QList<SshReading::NamePattern> SshReading::secondPassPatterns(const QString& pattern) const
{
    QList<NamePattern> patterns;
    if (d->secondPassPossible()) {
        for (const auto& [before, after] : d->hostNamesAround()) {
            patterns.append({ pattern, true, before, after });
        }
    }
    return patterns;
}

bool SshReading::secondPassPossible() const
{
    return d->secondPassPossible();
}
