#include "VelloranCore/Reading/NameKindCache.h"
#include "VelloranCore/Reading/NameRegions.h"
#include "VelloranCore/Reading/SharedSpanEnds.h"
#include "VelloranCore/Reading/SshReadingData.h"

#include <QVarLengthArray>

#include <iterator>
#include <numeric>

using namespace Parsed;
using namespace ReadingDetail;

// Which names an edit can change the verdict of, whether jump chains end at their first hop, and the
// patterns that tell apart names whose verdicts can differ.

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A name the Host line `patterns` takes, made of one of its patterns that is not negated ('*' as nothing
// or as one letter, '?' as a letter); none where the line takes none of those.
std::optional<QString> takenName(const QStringList& patterns)
{
    const auto taken = [&](const QString& name) {
        bool positive = false;
        for (const QString& pattern : patterns) {
            if (pattern.startsWith(u'!')) {
                if (SshReading::matchPattern(name, QStringView(pattern).mid(1))) {
                    return false;
                }
            } else {
                positive = positive || SshReading::matchPattern(name, pattern);
            }
        }
        return positive;
    };
    for (const QString& pattern : patterns) {
        for (const QString& star : { QString(), QStringLiteral("x") }) {
            const QString name = QString(pattern).replace(u'?', u'x').replace(u'*', star);
            if (!pattern.startsWith(u'!') && !name.isEmpty() && taken(name)) {
                return name;
            }
        }
    }
    return std::nullopt;
}

// The texts a name begins and ends with (in lower case, in pairs) where a pattern with text around the
// name matches it, all in lower case ASCII: the name with `before` and `after` around it begins with
// the pattern's literal start and ends with its literal end, so a name begins with what of that start
// `before` leaves, and ends with what of that end `after` leaves; a shorter name, one `after` (or
// `before`) completes, is the start (or end) left cut short. Empty where no name can match.
std::vector<std::pair<QString, QString>> endsAround(const QString& pattern, const QString& before, const QString& after)
{
    const auto [first, last] = NameEnds::literalEnds(pattern);
    const QString start = pattern.left(first);
    const QString end = pattern.mid(last);
    QString nameStart;
    if (start.startsWith(before)) {
        nameStart = start.mid(before.size());
    } else if (!before.startsWith(start)) {
        return {};
    }
    QString nameEnd;
    if (end.endsWith(after)) {
        nameEnd = end.chopped(after.size());
    } else if (!after.endsWith(end)) {
        return {};
    }
    std::vector<std::pair<QString, QString>> ends { { nameStart, nameEnd } };
    for (qsizetype k = 1; k < nameStart.size(); ++k) {
        if (after.startsWith(QStringView(nameStart).mid(k))) {
            ends.emplace_back(nameStart.left(k), nameStart.left(k));
        }
    }
    for (qsizetype k = 1; k < nameEnd.size(); ++k) {
        if (before.endsWith(QStringView(nameEnd).left(nameEnd.size() - k))) {
            ends.emplace_back(nameEnd.right(k), nameEnd.right(k));
        }
    }
    return ends;
}

// ASCII letters in lower case, other characters as they are.
QString asciiLower(QStringView text)
{
    QString lower = text.toString();
    for (QChar& c : lower) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + 32);
        }
    }
    return lower;
}

// Whether a name can begin (end, `fromEnd`) with both the literal start (end) of `pattern` and `key`, a
// literal text in lower case, where patterns may be compared in lower case: compared letter by letter up
// to the pattern's first wildcard (last), ASCII letters in either case. Past a character beyond ASCII,
// whose lower case may differ in length, nothing is compared.
bool mayMeet(QStringView pattern, QStringView key, bool fromEnd)
{
    const qsizetype length = std::min(pattern.size(), key.size());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = pattern[fromEnd ? pattern.size() - 1 - i : i].unicode();
        const char16_t k = key[fromEnd ? key.size() - 1 - i : i].unicode();
        if (c == u'*' || c == u'?' || c >= 0x80 || k >= 0x80) {
            return true;
        }
        if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != k) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

// Whether the text before or after a name can hold some of `text` where the name with that text around
// it holds `text`: `before` ends with a start of it, `after` begins with an end of it, or either holds it
// whole.
bool aroundMayHold(QStringView text, QStringView before, QStringView after)
{
    for (qsizetype k = 1; k < text.size(); ++k) {
        if (before.endsWith(text.left(k)) || after.startsWith(text.right(k))) {
            return true;
        }
    }
    return before.contains(text) || after.contains(text);
}

// How placesNear looks up a pattern with no literal text at either end: not at all (it tells no name
// apart), or by the longest text between its wildcards, in the index of the tails of the names or by
// comparing each name.
enum class Infixes { none, indexed, compared };

// The places of the names `index` holds that the patterns of `reach` can cover, sorted; none where their
// literal ends tell no name apart. By `infixes`, a pattern with no literal text at either end is looked up
// by the longest text between its wildcards instead, which a name it covers holds where the text around
// the name can hold none of it; it tells no name apart only where it has no such text.
std::optional<std::vector<int>> placesNear(const NameEnds& index, const SshReading::Reach& reach, Infixes infixes)
{
    // A name a pattern matches, in any letter case, begins with the pattern's literal start and ends with
    // its literal end in lower case (ASCII lowers letter by letter), and holds the text between its
    // wildcards so.
    std::vector<int> places = index.beyondAscii();
    // A pattern comes once with each text a second pass puts around the name: the names holding its inner
    // text are looked up once.
    QStringList held;
    for (const SshReading::NamePattern& pattern : reach.patterns) {
        if (!isAscii(pattern.pattern) || !isAscii(pattern.before) || !isAscii(pattern.after)) {
            return std::nullopt;
        }
        const auto [first, last] = NameEnds::literalEnds(pattern.pattern);
        if (infixes != Infixes::none && first == 0 && last == pattern.pattern.size()) {
            const Parsed::PatternBound bound = Parsed::boundOf(pattern.pattern.toLower(), true);
            if (bound.kind != Parsed::PatternBound::Kind::inner
                || aroundMayHold(bound.text, pattern.before.toLower(), pattern.after.toLower())) {
                return std::nullopt;
            }
            if (held.contains(bound.text)) {
                continue;
            }
            held.append(bound.text);
            if (infixes == Infixes::indexed) {
                index.findHolding(bound.text, places);
            } else {
                index.compareHolding(bound.text, places);
            }
            continue;
        }
        for (const auto& [start, end] :
            endsAround(pattern.pattern.toLower(), pattern.before.toLower(), pattern.after.toLower())) {
            if (start.isEmpty() && end.isEmpty()) {
                return std::nullopt;
            }
            index.find(start, end, places);
        }
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

// The names `index` holds, in their order, that `reach` can cover, as literalNamesNear (or, `byInfixes`,
// literalNamesNearInfixes) gives them; `all` gives every one of them.
QStringList namesNear(
    const NameEnds& index, const SshReading::Reach& reach, const std::function<QStringList()>& all, bool byInfixes)
{
    const std::optional<std::vector<int>> places
        = placesNear(index, reach, byInfixes ? Infixes::indexed : Infixes::none);
    if (!places) {
        return all();
    }
    QStringList near;
    near.reserve(qsizetype(places->size()));
    for (const int place : *places) {
        near.append(index.at(place));
    }
    return near;
}

// The names `listed` gives that `reach` can cover, in their order: all of them where it reaches every name,
// those `indexed` (their index by their ends, made of what `listed` gives) finds near its patterns
// otherwise, without listing them where the index is kept.
QStringList listedNear(const SshReading::Reach& reach, const std::function<QStringList()>& listed,
    const std::function<const NameEnds&()>& indexed, bool byInfixes = false)
{
    if (reach.everyName) {
        return listed();
    }
    if (reach.patterns.isEmpty()) {
        return {};
    }
    return namesNear(indexed(), reach, listed, byInfixes);
}

} // namespace

QStringList SshReading::literalNamesNear(const Reach& reach) const
{
    return listedNear(
        reach, [&] { return literalNames(); },
        [&]() -> const NameEnds& { return d->nameEnds([&] { return literalNameTexts(); }); });
}

QStringList SshReading::literalNamesNearInfixes(const Reach& reach) const
{
    return listedNear(
        reach, [&] { return literalNames(); },
        [&]() -> const NameEnds& { return d->nameEnds([&] { return literalNameTexts(); }); }, true);
}

QStringList SshReading::jumpHostsNear(const Reach& reach) const
{
    return listedNear(
        reach, [&] { return jumpHosts(); },
        [&]() -> const NameEnds& { return d->jumpHostEnds([&] { return jumpHosts(); }); });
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
    if (segment.criteria().empty()) {
        return;
    }
    for (const Criterion& criterion : segment.criteria()) {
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
    if (line.refused()) {
        return SshReading::everyPart;
    }
    if (!line.facts()) {
        return SshReading::unknownKeys;
    }
    const QString& key = line.key();
    const ReadingSlot slot = slotOf(line.facts());
    // Read for the unknown keys there are, and for those a line put anywhere would add.
    if (slot == ReadingSlot::ignoreUnknown) {
        return SshReading::unknownKeys;
    }
    unsigned parts = 0;
    if (fileLimitReachable && fileListOf(line.facts()) >= 0) {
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
    if (line.facts()->decidesEveryPart) {
        parts |= SshReading::everyPart;
    }
    return parts;
}

void SshReading::Data::countDecided(const Span& span, bool hostName, int sign, ReachFacts::PartCounts& counts) const
{
    const auto tests
        = [hostName](const PieceSegment& segment) { return hostName ? segment.testsHost : segment.testsUser; };
    // The sections of an included file take the applicability of the sections the Include lines that read
    // it stand in: what it holds is decided where one of those is. A file's lines all stand in the spans
    // between the first and the last of the piece that includes it, so a change of that piece counts them
    // again.
    bool siteTested = false;
    for (int site = span.site; site >= 0 && !siteTested;) {
        const Segment including = segment(site);
        siteTested = tests(*including.own);
        site = including.parent;
    }
    for (int local = span.firstSegment; local < span.endSegment; ++local) {
        const PieceSegment& segment = span.piece->segments[std::size_t(local)];
        // The lines after an Include belong to the section it stands in.
        int section = local;
        while (span.piece->segments[std::size_t(section)].kind == PieceSegment::Kind::continuation) {
            section = span.piece->parentOf(section);
        }
        const bool tested = siteTested || tests(span.piece->segments[std::size_t(section)]);
        // A section every name reads whatever its host name, in either pass: `Host *`, `Match all`, or
        // lines before any section.
        const bool everyName = span.site < 0
            && ((segment.kind == PieceSegment::Kind::host
                    && std::all_of(segment.patterns.begin(), segment.patterns.end(),
                        [](const QString& p) { return !p.isEmpty() && p.count(u'*') == p.size(); }))
                || (segment.kind == PieceSegment::Kind::match && segment.criteria().size() == 1
                    && segment.criteria().front().kind == Criterion::Kind::all && !segment.criteria().front().negated)
                || (segment.kind == PieceSegment::Kind::lead && span.carried < 0));
        if (tested || (hostName && secondPassPossible() && !everyName)) {
            const unsigned parts = linesParts(*span.piece, local, false);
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

unsigned SshReading::Data::linesParts(const Piece& piece, int local, bool indirect) const
{
    unsigned parts = 0;
    for (const int line : piece.segments[std::size_t(local)].lines) {
        parts |= partsOf(piece.lines[std::size_t(line)], indirect);
    }
    return parts;
}

unsigned SshReading::Data::sectionParts(const Piece& piece, int local, bool indirect) const
{
    unsigned parts = linesParts(piece, local, indirect);
    for (const Piece::Include& include : piece.includes()) {
        if (include.segment == local) {
            parts |= SshReading::everyPart;
        }
    }
    return parts;
}

SshReading::Data::ReachFacts::PartsContext SshReading::Data::partsContext() const
{
    ReachFacts::PartsContext context;
    context.fileLimitReachable = fileLimitReachable;
    context.proxyJump = proxyJump;
    context.hostNameMayJump = proxyJump && hostNameMayJump();
    context.matchHost = matchHost || secondPassPossible();
    context.matchUser = matchUserLines;
    context.decidedByHostName = context.matchHost ? decidedBy(true) : 0;
    context.decidedByUser = context.matchUser ? decidedBy(false) : 0;
    context.watched = watched;
    return context;
}

const ReachFacts::ReadingParts& SshReading::Data::readingParts(unsigned parts) const
{
    ReachFacts::Dividing& dividing = *reached.dividing;
    {
        QMutexLocker lock(&dividing.mutex);
        if (const auto known = dividing.byParts.constFind(parts); known != dividing.byParts.constEnd()) {
            return **known;
        }
    }
    auto made = std::make_shared<ReachFacts::ReadingParts>();
    made->context = partsContext();
    // The sections of a file included inside a section are sections of their own, which take the
    // applicability of the section of the Include: they read what their lines read, and so does it.
    const auto reads = [&](int index, const Span& span, const PieceSegment& own) {
        if (linesParts(*span.piece, span.firstSegment + index - span.segmentBase, true) & parts) {
            made->sections.push_back(index);
            const bool alone
                = (own.kind == PieceSegment::Kind::host || own.kind == PieceSegment::Kind::match) && span.site < 0;
            made->owns.push_back(alone ? &own : nullptr);
        }
    };
    std::shared_ptr<const ReachFacts::ReadingParts> before;
    if (reached.dividingBefore && differing) {
        QMutexLocker lock(&reached.dividingBefore->mutex);
        before = reached.dividingBefore->byParts.value(parts);
    }
    // A section outside the spans that differ reads the same parts where its lines are read alike; it
    // stands in the same piece, which this reading holds too.
    if (before && before->context == made->context) {
        const std::vector<int>& was = before->sections;
        const auto firstIn = std::lower_bound(was.begin(), was.end(), differing->first) - was.begin();
        const auto firstAfter = std::lower_bound(was.begin() + firstIn, was.end(), differing->wasEnd) - was.begin();
        forEachGeneral(differing->firstSpan, differing->endSpan, reads);
        // Where the spans that differ held none of them, hold none and moved none, they are those of the
        // reading before, which this one shares instead of copying them.
        if (made->sections.empty() && firstIn == firstAfter && differing->shift == 0) {
            QMutexLocker lock(&dividing.mutex);
            return **dividing.byParts.insert(parts, before);
        }
        const std::size_t size = was.size() - std::size_t(firstAfter - firstIn) + made->sections.size();
        made->sections.reserve(size);
        made->owns.reserve(size);
        // Copied whole otherwise, as every reading after an edit copies them.
        made->sections.insert(made->sections.begin(), was.begin(), was.begin() + firstIn);
        made->owns.insert(made->owns.begin(), before->owns.begin(), before->owns.begin() + firstIn);
        const std::size_t after = made->sections.size();
        made->sections.insert(made->sections.end(), was.begin() + firstAfter, was.end());
        made->owns.insert(made->owns.end(), before->owns.begin() + firstAfter, before->owns.end());
        for (auto section = made->sections.begin() + std::ptrdiff_t(after); section != made->sections.end();
             ++section) {
            *section += differing->shift;
        }
    } else {
        forEachGeneral(0, spans.size(), reads);
    }
    QMutexLocker lock(&dividing.mutex);
    return **dividing.byParts.insert(parts, std::move(made));
}

void SshReading::keepDividingOfBefore() const
{
    d->takeOverReadingParts();
}

bool SshReading::Data::takeOverReadingParts() const
{
    if (!differing || !reached.dividingBefore) {
        return false;
    }
    ReachFacts::Dividing& before = *reached.dividingBefore;
    {
        QMutexLocker lock(&before.mutex);
        if (before.byParts.isEmpty()) {
            return false;
        }
    }
    // Comparing what decides the parts needs the counts of lines deciding them; where this reading has
    // not made them yet, making them walks every section, which would cost more than the lists kept.
    const bool countsUnknown = ((matchHost || secondPassPossible()) && !reached.decidedByHostName)
        || (matchUserLines && !reached.decidedByUser);
    if (countsUnknown) {
        return false;
    }
    // Only those found where the same decides the parts lines read: the others are found anew when asked.
    const ReachFacts::PartsContext context = partsContext();
    QVarLengthArray<unsigned, everyPart + 1> found;
    {
        QMutexLocker lock(&before.mutex);
        for (auto known = before.byParts.cbegin(); known != before.byParts.cend(); ++known) {
            if (known.value()->context == context) {
                found.append(known.key());
            }
        }
    }
    for (const unsigned parts : std::as_const(found)) {
        readingParts(parts);
    }
    return found.contains(everyPart);
}

QList<SshReading::NamePattern> SshReading::dividingPatterns(unsigned parts) const
{
    const auto known = d->reached.dividers.constFind(parts);
    if (known != d->reached.dividers.constEnd()) {
        return *known;
    }
    return *d->reached.dividers.insert(parts, d->dividingPatternsOf(parts)->patterns);
}

std::shared_ptr<const SshReading::Data::ReachFacts::DividingPatterns> SshReading::Data::dividingPatternsOf(
    unsigned parts) const
{
    ReachFacts::Dividing& dividing = *reached.dividing;
    {
        QMutexLocker lock(&dividing.mutex);
        if (const auto known = dividing.patterns.constFind(parts); known != dividing.patterns.constEnd()) {
            return *known;
        }
    }
    readingParts(parts);
    auto made = std::make_shared<ReachFacts::DividingPatterns>();
    {
        QMutexLocker lock(&dividing.mutex);
        made->of = dividing.byParts.value(parts);
    }
    std::shared_ptr<const ReachFacts::DividingPatterns> before;
    if (differing && reached.dividingBefore) {
        QMutexLocker lock(&reached.dividingBefore->mutex);
        before = reached.dividingBefore->patterns.value(parts);
    }
    if (!before || !takeOverDividingPatterns(*before, *made)) {
        makeDividingPatterns(*made);
    }
    QMutexLocker lock(&dividing.mutex);
    return *dividing.patterns.insert(parts, std::move(made));
}

void SshReading::Data::makeDividingPatterns(ReachFacts::DividingPatterns& made) const
{
    const std::vector<int>& sections = made.of->sections;
    QSet<NamePattern> seen;
    auto add = [&](const NamePattern& pattern) {
        if (!pattern.pattern.isEmpty() && !seen.contains(pattern)) {
            seen.insert(pattern);
            made.patterns.append(pattern);
        }
    };
    QSet<int> taken;
    bool around = false;
    made.ends.reserve(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!made.of->owns[i]) {
            made.lastTaking = qsizetype(i);
        }
        // The section and those whose applicability it takes: the section an Include of its file stands in.
        for (int s = sections[i]; s >= 0 && !taken.contains(s); s = segment(s).parent) {
            taken.insert(s);
            around = around || !pieceSegment(s).criteria().empty();
            patternsOf(s, add);
        }
        made.ends.push_back(made.patterns.size());
    }
    if (around) {
        made.around = hostNamesAround();
    }
}

namespace {

// Whether the section `own` (one deciding alone whether it applies) at `index` of `reading` gives `pattern`
// among its patterns (SshReading::Data::patternsOf): a Host section's are compared as written.
bool gives(const SshReading::Data& reading, int index, const PieceSegment& own, const SshReading::NamePattern& pattern)
{
    if (own.criteria().empty()) {
        return !pattern.anyCase && pattern.before.isEmpty() && pattern.after.isEmpty()
            && std::any_of(own.patterns.begin(), own.patterns.end(), [&](const QString& written) {
                   return QStringView(written).mid(written.startsWith(u'!') ? 1 : 0) == pattern.pattern;
               });
    }
    bool given = false;
    reading.patternsOf(index, [&](const SshReading::NamePattern& made) { given = given || made == pattern; });
    return given;
}

} // namespace

bool SshReading::Data::takeOverDividingPatterns(
    const ReachFacts::DividingPatterns& before, ReachFacts::DividingPatterns& made) const
{
    // Outside the spans that differ, a section gives the patterns it gave in the reading before where the
    // same decides the parts lines read and the HostName values shape its Match host list alike: it stands
    // in the same piece. A section taking the applicability of another gives those of that one too, which
    // may stand in the spans: none stands in or after them.
    if (!(before.of->context == made.of->context) || (before.around && *before.around != hostNamesAround())) {
        return false;
    }
    const std::vector<int>& was = before.of->sections;
    const std::vector<int>& sections = made.of->sections;
    const std::size_t firstIn = std::size_t(std::lower_bound(was.begin(), was.end(), differing->first) - was.begin());
    const std::size_t firstAfter = std::size_t(
        std::lower_bound(was.begin() + std::ptrdiff_t(firstIn), was.end(), differing->wasEnd) - was.begin());
    const std::size_t endIn = sections.size() - (was.size() - firstAfter);
    // Many sections in the spans (a paste, a whole file changed) are compared at more cost than they are made.
    constexpr std::size_t mostIn = 64;
    if (before.lastTaking >= qsizetype(firstIn) || endIn - firstIn > mostIn
        || std::any_of(made.of->owns.begin() + std::ptrdiff_t(firstIn), made.of->owns.begin() + std::ptrdiff_t(endIn),
            [](const PieceSegment* own) { return !own; })) {
        return false;
    }
    const qsizetype keptBefore = firstIn > 0 ? before.ends[firstIn - 1] : 0;
    const qsizetype keptFrom = firstAfter > 0 ? before.ends[firstAfter - 1] : 0;
    const auto keptFirst = before.patterns.cbegin();
    // The patterns the spans give that no section before them gives, each once.
    QList<NamePattern> added;
    bool around = false;
    std::vector<qsizetype> endsIn;
    const auto add = [&](const NamePattern& pattern) {
        if (!pattern.pattern.isEmpty() && !added.contains(pattern)
            && std::find(keptFirst, keptFirst + keptBefore, pattern) == keptFirst + keptBefore) {
            added.append(pattern);
        }
    };
    for (std::size_t i = firstIn; i < endIn; ++i) {
        around = around || !made.of->owns[i]->criteria().empty();
        patternsOf(sections[i], add);
        endsIn.push_back(keptBefore + added.size());
    }
    if (added.size() > qsizetype(mostIn)) {
        return false;
    }
    // A pattern the spans gave and no longer give is given by a section after them, if any, first: it would
    // stand among theirs.
    for (auto gone = keptFirst + keptBefore; gone != keptFirst + keptFrom; ++gone) {
        if (!added.contains(*gone)) {
            for (std::size_t i = endIn; i < sections.size(); ++i) {
                if (gives(*this, sections[i], *made.of->owns[i], *gone)) {
                    return false;
                }
            }
        }
    }
    made.lastTaking = before.lastTaking;
    if (before.around || around) {
        made.around = hostNamesAround();
    }
    made.ends.reserve(sections.size());
    made.ends.assign(before.ends.begin(), before.ends.begin() + std::ptrdiff_t(firstIn));
    made.ends.insert(made.ends.end(), endsIn.begin(), endsIn.end());
    const bool same
        = added.size() == keptFrom - keptBefore && std::equal(added.cbegin(), added.cend(), keptFirst + keptBefore);
    if (same) {
        made.patterns = before.patterns;
        for (std::size_t i = firstAfter; i < was.size(); ++i) {
            made.ends.push_back(before.ends[i]);
        }
        return true;
    }
    // The sections after the spans give what they gave but the patterns the spans now give.
    made.patterns.reserve(before.patterns.size() - (keptFrom - keptBefore) + added.size());
    made.patterns.append(before.patterns.first(keptBefore));
    made.patterns.append(added);
    qsizetype at = keptFrom;
    for (std::size_t i = firstAfter; i < was.size(); ++i) {
        for (; at < before.ends[i]; ++at) {
            if (!added.contains(before.patterns[at])) {
                made.patterns.append(before.patterns[at]);
            }
        }
        made.ends.push_back(made.patterns.size());
    }
    return true;
}

std::optional<std::vector<std::pair<int, const PieceSegment*>>> SshReading::Data::nearBefore(
    const QList<NamePattern>& patterns, const ReachFacts::PartsContext& context) const
{
    if (!differing || !reached.dividingBefore) {
        return std::nullopt;
    }
    ReachFacts::Dividing& before = *reached.dividingBefore;
    QMutexLocker lock(&before.mutex);
    const std::shared_ptr<const ReachFacts::ReadingParts> parts = before.byParts.value(everyPart);
    // Its sections near were picked from the sections reading some part as that reading found them, which
    // are this reading's outside the spans that differ where the same decides the parts lines read.
    const ReachFacts::Dividing::Near* near = before.nearOf(patterns);
    if (!near || !parts || !(parts->context == context)) {
        return std::nullopt;
    }
    return near->sections;
}

namespace {

// The literal start and end (in lower case) of the names each pattern of a reach takes, a pattern that
// takes none left out; none where one of them is compared otherwise: text around the name beyond ASCII,
// which may lower to text of another length, or a pattern without literal text, which may share a name
// with any.
std::optional<std::vector<std::pair<QString, QString>>> endsReached(const QList<SshReading::NamePattern>& patterns)
{
    std::vector<std::pair<QString, QString>> reached;
    for (const SshReading::NamePattern& pattern : patterns) {
        // Text around the name beyond ASCII may lower to text of another length: the names it takes are not
        // compared so.
        const bool around = !pattern.before.isEmpty() || !pattern.after.isEmpty();
        if (around && (!isAscii(pattern.pattern) || !isAscii(pattern.before) || !isAscii(pattern.after))) {
            return std::nullopt;
        }
        const std::optional<QString> taken = around ? NameRegions::namesTakenInAnyCase(pattern) : pattern.pattern;
        if (!taken) {
            continue;
        }
        const auto [first, last] = NameEnds::literalEnds(*taken);
        if (first == 0 && last == taken->size()) {
            return std::nullopt;
        }
        reached.emplace_back(asciiLower(QStringView(*taken).left(first)), asciiLower(QStringView(*taken).mid(last)));
    }
    return reached;
}

// Whether the section `own` may share a name with a reach whose names have the literal ends `reached`:
// a Match section may, a Host section where one of its patterns meets one of those ends.
bool mayShare(const PieceSegment& own, const std::vector<std::pair<QString, QString>>& reached)
{
    if (!own.criteria().empty()) {
        return true;
    }
    return std::any_of(own.patterns.begin(), own.patterns.end(), [&](const QString& written) {
        const QStringView pattern = QStringView(written).mid(written.startsWith(u'!') ? 1 : 0);
        return std::any_of(reached.begin(), reached.end(), [&](const auto& ends) {
            return mayMeet(pattern, ends.first, false) && mayMeet(pattern, ends.second, true);
        });
    });
}

using SectionsNear = std::vector<std::pair<int, const PieceSegment*>>;

// Adds to `near` the sections of `parts` from its `from`th to before its `to`th that may share a name with a
// reach whose names have the literal ends `reached`.
void addNear(const ReachFacts::ReadingParts& parts, std::size_t from, std::size_t to,
    const std::vector<std::pair<QString, QString>>& reached, SectionsNear& near)
{
    for (std::size_t i = from; i < to; ++i) {
        if (!parts.owns[i] || mayShare(*parts.owns[i], reached)) {
            near.emplace_back(parts.sections[i], parts.owns[i]);
        }
    }
}

// The place in `parts` of the first section at or after `index`.
std::size_t sectionAt(const ReachFacts::ReadingParts& parts, int index)
{
    return std::size_t(std::lower_bound(parts.sections.begin(), parts.sections.end(), index) - parts.sections.begin());
}

// Hands the sections `near` that `reading` found anew to the reading before, in its numbering, where its
// sections reading some part are those of this reading outside the spans that differ: the next edit made
// from it, or the same edit made again after its verdict, finds them there.
void handNearBack(const SshReading::Data& reading, const QList<SshReading::NamePattern>& patterns,
    const std::vector<std::pair<QString, QString>>& reached, const SshReading::Data::Differing& differing,
    const ReachFacts::PartsContext& context, const SectionsNear& near)
{
    ReachFacts::Dividing& before = *reading.reached.dividingBefore;
    std::shared_ptr<const ReachFacts::ReadingParts> parts;
    {
        QMutexLocker lock(&before.mutex);
        parts = before.byParts.value(SshReading::everyPart);
    }
    if (!parts || !(parts->context == context)) {
        return;
    }
    ReachFacts::Dividing::Near handed { patterns, {} };
    for (const auto& [index, own] : near) {
        if (index < differing.first) {
            handed.sections.emplace_back(index, own);
        }
    }
    addNear(*parts, sectionAt(*parts, differing.first), sectionAt(*parts, differing.wasEnd), reached, handed.sections);
    for (const auto& [index, own] : near) {
        if (index >= differing.wasEnd + differing.shift) {
            handed.sections.emplace_back(index - differing.shift, own);
        }
    }
    QMutexLocker lock(&before.mutex);
    if (!before.nearOf(patterns)) {
        before.keepNear(std::move(handed));
    }
}

// The literal text `text` begins with (ends with, read backwards, `fromEnd`) as mayMeet compares it: in
// lower case, up to its first wildcard or character beyond ASCII.
QString literalKey(QStringView text, bool fromEnd)
{
    QString key;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[fromEnd ? text.size() - 1 - i : i].unicode();
        if (c == u'*' || c == u'?' || c >= 0x80) {
            break;
        }
        key.append(QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c));
    }
    return key;
}

using NearKeys = ReachFacts::NearKeys;

// Made by a reading whose sections the maps' reading numbers as `renumbering` tells: a member gone since (one
// of the spans that differ) is left out, its piece no longer held, and is gone in every reading after.
std::shared_ptr<const NearKeys> nearKeysOf(const SectionMaps& maps, const std::vector<Renumbering>& renumbering)
{
    auto keys = std::make_shared<NearKeys>();
    keys->of = &maps;
    for (std::size_t m = 0; m < maps.members.size(); ++m) {
        const SectionMaps::Member& member = maps.members[m];
        if (renumbered(renumbering, member.index) < 0) {
            continue;
        }
        const PieceSegment& own = *member.own;
        // As addNear asks: a section without its own Host line, or a Match section, may share any name.
        if (member.included || own.kind != PieceSegment::Kind::host || !own.criteria().empty()) {
            keys->always.push_back(int(m));
            continue;
        }
        for (const QString& written : own.patterns) {
            const QStringView pattern = QStringView(written).mid(written.startsWith(u'!') ? 1 : 0);
            keys->starts.push_back({ literalKey(pattern, false), int(m) });
            keys->ends.push_back({ literalKey(pattern, true), int(m) });
        }
    }
    for (std::vector<NearKeys::Key>* sorted : { &keys->starts, &keys->ends }) {
        std::sort(sorted->begin(), sorted->end(),
            [](const NearKeys::Key& a, const NearKeys::Key& b) { return a.text < b.text; });
    }
    return keys;
}

// The keys of `sorted` a name beginning with `key` may meet (mayMeet): those `key` begins with, each a run of
// equal keys, and the run of those beginning with `key`.
std::vector<std::pair<std::vector<NearKeys::Key>::const_iterator, std::vector<NearKeys::Key>::const_iterator>>
meetingRuns(const std::vector<NearKeys::Key>& sorted, const QString& key)
{
    const auto below = [](const NearKeys::Key& k, QStringView text) { return QStringView(k.text) < text; };
    const auto above = [](QStringView text, const NearKeys::Key& k) { return text < QStringView(k.text); };
    std::vector<std::pair<std::vector<NearKeys::Key>::const_iterator, std::vector<NearKeys::Key>::const_iterator>> runs;
    for (qsizetype n = 0; n < key.size(); ++n) {
        const QStringView shorter = QStringView(key).left(n);
        const auto first = std::lower_bound(sorted.begin(), sorted.end(), shorter, below);
        runs.emplace_back(first, std::upper_bound(first, sorted.end(), shorter, above));
    }
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), QStringView(key), below);
    runs.emplace_back(first,
        std::partition_point(first, sorted.end(), [&](const NearKeys::Key& k) { return k.text.startsWith(key); }));
    return runs;
}

// The places in the maps' members of the sections whose Host patterns may meet one of the ends `reached`, and
// of those asked whatever the reach, sorted; none where more than `most` are found by the ends, or an end's
// text tells no section apart. Each end is looked up by the side whose keys leave fewer.
std::optional<std::vector<int>> membersNear(
    const NearKeys& keys, const std::vector<std::pair<QString, QString>>& reached, std::size_t most)
{
    std::vector<int> found = keys.always;
    std::size_t keyed = 0;
    for (const auto& [start, end] : reached) {
        const QString startKey = literalKey(start, false);
        const QString endKey = literalKey(end, true);
        if (startKey.isEmpty() && endKey.isEmpty()) {
            return std::nullopt;
        }
        const auto starting = meetingRuns(keys.starts, startKey);
        const auto ending = meetingRuns(keys.ends, endKey);
        const auto count = [](const auto& runs) {
            std::size_t n = 0;
            for (const auto& [first, last] : runs) {
                n += std::size_t(last - first);
            }
            return n;
        };
        // An empty key meets every key: the other side tells the sections apart.
        const bool byStart = !startKey.isEmpty() && (endKey.isEmpty() || count(starting) <= count(ending));
        const auto& runs = byStart ? starting : ending;
        keyed += count(runs);
        if (keyed > most) {
            return std::nullopt;
        }
        for (const auto& [first, last] : runs) {
            for (auto key = first; key != last; ++key) {
                found.push_back(key->member);
            }
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// The sections addNear finds among all of `parts` (those reading every part), looked up by the literal ends
// of their patterns in the maps of sections, renumbered, and among the sections that differ since those
// were made; none where too many are looked at for the lookup to save a visit of every section.
std::optional<SectionsNear> lookedUpNear(const SshReading::Data& reading, const ReachFacts::ReadingParts& parts,
    const std::vector<std::pair<QString, QString>>& reached)
{
    reading.indexSections();
    const SectionMaps& kept = *reading.indexed.keptMaps;
    const SectionMaps& added = *reading.indexed.addedMaps;
    if (!reading.reached.nearKeys || reading.reached.nearKeys->of != &kept) {
        reading.reached.nearKeys = nearKeysOf(kept, reading.indexed.renumbering);
    }
    // Each section found is looked up among those reading every part: where they are many, a visit of each
    // costs less. A small file's sections are looked up too, the lookup costing about what a visit would.
    const std::size_t most = std::max<std::size_t>(parts.sections.size() / 4, 64);
    if (reading.reached.nearKeys->always.size() + added.members.size() > 2 * most) {
        return std::nullopt;
    }
    const std::optional<std::vector<int>> members = membersNear(*reading.reached.nearKeys, reached, most);
    if (!members) {
        return std::nullopt;
    }
    SectionsNear near;
    const auto take = [&](int index) {
        const auto at = std::lower_bound(parts.sections.begin(), parts.sections.end(), index);
        if (at != parts.sections.end() && *at == index) {
            const PieceSegment* own = parts.owns[std::size_t(at - parts.sections.begin())];
            if (!own || mayShare(*own, reached)) {
                near.emplace_back(index, own);
            }
        }
    };
    for (const int member : *members) {
        if (const int index = renumbered(reading.indexed.renumbering, kept.members[std::size_t(member)].index);
            index >= 0) {
            take(index);
        }
    }
    for (const SectionMaps::Member& member : added.members) {
        take(member.index);
    }
    std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return near;
}

// The sections that read some part and may share a name with a reach of patterns `patterns` (whose names
// have the literal ends `reached`), each with its own section where it is a section of its piece (none
// where its applicability is that of the section an Include of its file stands in): taken over from the
// reading before where it has them, outside the spans that differ; handed to it where it has not.
SectionsNear findSectionsNear(const SshReading::Data& reading, const QList<SshReading::NamePattern>& patterns,
    const std::vector<std::pair<QString, QString>>& reached)
{
    SectionsNear near;
    const ReachFacts::ReadingParts& parts = reading.readingParts(SshReading::everyPart);
    if (const std::optional<SectionsNear> wasNear = reading.nearBefore(patterns, parts.context)) {
        // The reading before asked of the same reach: outside the spans that differ its sections near
        // are those of this reading, renumbered; only those inside are looked at again.
        const int first = reading.differing->first;
        const int wasEnd = reading.differing->wasEnd;
        const int shift = reading.differing->shift;
        for (const auto& [index, own] : *wasNear) {
            if (index < first) {
                near.emplace_back(index, own);
            }
        }
        addNear(parts, sectionAt(parts, first), sectionAt(parts, wasEnd + shift), reached, near);
        for (const auto& [index, own] : *wasNear) {
            if (index >= wasEnd) {
                near.emplace_back(index + shift, own);
            }
        }
        return near;
    }
    if (std::optional<SectionsNear> looked = lookedUpNear(reading, parts, reached)) {
        near = std::move(*looked);
    } else {
        addNear(parts, 0, parts.sections.size(), reached, near);
    }
    if (reading.differing && reading.reached.dividingBefore) {
        handNearBack(reading, patterns, reached, *reading.differing, parts.context, near);
    }
    return near;
}

// The sections near a reach of patterns `patterns` (findSectionsNear), found once for each of the last
// reaches asked and kept for the parts a check asks one after another.
SectionsNear sectionsNear(const SshReading::Data& reading, const QList<SshReading::NamePattern>& patterns,
    const std::vector<std::pair<QString, QString>>& reached)
{
    ReachFacts::Dividing& dividing = *reading.reached.dividing;
    {
        QMutexLocker lock(&dividing.mutex);
        if (const ReachFacts::Dividing::Near* known = dividing.nearOf(patterns)) {
            return known->sections;
        }
    }
    SectionsNear near = findSectionsNear(reading, patterns, reached);
    QMutexLocker lock(&dividing.mutex);
    dividing.keepNear({ patterns, near });
    return near;
}

} // namespace

void SshReading::Data::takeOverDividing() const
{
    // The sections near a reach are picked from those reading some part: taken over only with those.
    const bool everyPartTaken = takeOverReadingParts();
    takeOverDividingKeys();
    if (!everyPartTaken) {
        return;
    }
    std::vector<ReachFacts::Dividing::Near> wasNear;
    {
        ReachFacts::Dividing& before = *reached.dividingBefore;
        QMutexLocker lock(&before.mutex);
        wasNear = before.near;
    }
    {
        ReachFacts::Dividing& dividing = *reached.dividing;
        QMutexLocker lock(&dividing.mutex);
        wasNear.erase(std::remove_if(wasNear.begin(), wasNear.end(),
                          [&](const ReachFacts::Dividing::Near& near) { return dividing.nearOf(near.of); }),
            wasNear.end());
    }
    for (const ReachFacts::Dividing::Near& near : wasNear) {
        if (const auto reachedEnds = endsReached(near.of)) {
            SectionsNear found = findSectionsNear(*this, near.of, *reachedEnds);
            ReachFacts::Dividing& dividing = *reached.dividing;
            QMutexLocker lock(&dividing.mutex);
            dividing.keepNear({ near.of, std::move(found) });
        }
    }
}

void SshReading::Data::takeOverDividingKeys() const
{
    if (!differing || !reached.dividingBefore) {
        return;
    }
    // Only for the parts whose sections were taken over: finding them anew walks every section.
    QVarLengthArray<unsigned, everyPart + 1> taken;
    {
        ReachFacts::Dividing& dividing = *reached.dividing;
        QMutexLocker lock(&dividing.mutex);
        for (auto known = dividing.byParts.cbegin(); known != dividing.byParts.cend(); ++known) {
            taken.append(known.key());
        }
    }
    QVarLengthArray<unsigned, everyPart + 1> keyed;
    QVarLengthArray<unsigned, everyPart + 1> given;
    {
        ReachFacts::Dividing& before = *reached.dividingBefore;
        QMutexLocker lock(&before.mutex);
        for (const unsigned parts : std::as_const(taken)) {
            if (before.keys.contains(parts)) {
                keyed.append(parts);
            }
            if (before.patterns.contains(parts)) {
                given.append(parts);
            }
        }
    }
    for (const unsigned parts : std::as_const(keyed)) {
        dividingSectionsOf(parts);
    }
    for (const unsigned parts : std::as_const(given)) {
        dividingPatternsOf(parts);
    }
}

QList<SshReading::NamePattern> SshReading::dividingPatterns(unsigned parts, const Reach& reach) const
{
    if (reach.everyName) {
        return dividingPatterns(parts);
    }
    // Two patterns share a name only where the literal start of one begins the other's and the literal end
    // of one ends the other's: a section none of whose patterns meets a pattern of the reach so is passed
    // over on its Host line alone, without making its patterns. A pattern of the reach with text around
    // the name is compared by the names it takes; one without literal text may share a name with any.
    const bool openWithin = std::any_of(reach.patterns.begin(), reach.patterns.end(), NameRegions::isOpen);
    const auto sharing = [&](const NamePattern& pattern) {
        return (openWithin && NameRegions::isOpen(pattern))
            || std::any_of(reach.patterns.begin(), reach.patterns.end(),
                [&](const NamePattern& within) { return NameRegions::canShare(within, pattern); });
    };
    const std::optional<std::vector<std::pair<QString, QString>>> reached = endsReached(reach.patterns);
    if (!reached) {
        QList<NamePattern> patterns = dividingPatterns(parts);
        patterns.removeIf([&](const NamePattern& divider) { return !sharing(divider); });
        return patterns;
    }
    // The sections that read some part are looked at once for the parts a check asks one after another.
    const SectionsNear near = sectionsNear(*d, reach.patterns, *reached);
    QList<NamePattern> patterns;
    // A pattern is tested once, where it first comes: sharing tells the same of it wherever it stands. Room
    // for about one pattern of each section near: a set grown pattern by pattern hashes each again.
    QSet<NamePattern> seen;
    seen.reserve(qsizetype(near.size()));
    const std::function<void(const NamePattern&)> add = [&](const NamePattern& pattern) {
        if (pattern.pattern.isEmpty()) {
            return;
        }
        const qsizetype known = seen.size();
        seen.insert(pattern);
        if (seen.size() > known && sharing(pattern)) {
            patterns.append(pattern);
        }
    };
    // In the order of dividingPatterns: a section visited again (the section an Include of its file stands
    // in, for each of its sections) adds no pattern it has not added before.
    const std::vector<int>& reading = d->readingParts(parts).sections;
    for (const auto& [index, own] : near) {
        if (!std::binary_search(reading.begin(), reading.end(), index)) {
            continue;
        }
        if (own) {
            d->patternsOf(index, add);
            continue;
        }
        for (int s = index; s >= 0;) {
            const Data::Segment segment = d->segment(s);
            if (mayShare(*segment.own, *reached)) {
                d->patternsOf(s, add);
            }
            s = segment.parent;
        }
    }
    return patterns;
}

SshReading::DividingSection SshReading::Data::dividingSection(int index, unsigned parts, bool& around) const
{
    const Data::Segment segment = this->segment(index);
    const Piece& piece = segment.piece();
    const PieceSegment& own = *segment.own;
    DividingSection section;
    for (const int line : own.lines) {
        const LineRecord& record = piece.lines[std::size_t(line)];
        if (!(partsOf(record) & parts)) {
            continue;
        }
        const KeywordFacts* facts = record.facts();
        if (record.refused() || !facts || facts->reading != KeywordFacts::Reading::firstValue || facts->everySection
            || facts->decidesEveryPart || slotOf(facts) == ReadingSlot::ignoreUnknown || fileListOf(facts) >= 0) {
            section.cumulative = true;
            continue;
        }
        const QString setting = facts->slot.isEmpty() ? facts->name : facts->slot;
        if (!section.settings.contains(setting)) {
            section.settings.append(setting);
        }
    }
    for (const Piece::Include& include : piece.includes()) {
        if (include.segment == segment.local) {
            section.cumulative = true;
        }
    }
    const bool empty = std::any_of(own.patterns.begin(), own.patterns.end(),
        [](const QString& pattern) { return pattern.isEmpty() || pattern == u"!"; });
    if (segment.kind == Data::Segment::Kind::host && segment.parent < 0 && own.sparedBy().isEmpty() && !empty) {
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
    } else if (segment.kind == Data::Segment::Kind::inherit && segment.parent < 0 && segment.span().site < 0) {
        // Lines before any section, read for every name.
        section.hostLine = true;
        section.everyName = true;
    } else {
        for (int s = index; s >= 0; s = this->segment(s).parent) {
            around = around || !pieceSegment(s).criteria().empty();
            patternsOf(s, [&](const NamePattern& pattern) { section.positive.append(pattern); });
        }
    }
    return section;
}

QList<SshReading::DividingSection> SshReading::dividingSections(unsigned parts) const
{
    return d->dividingSectionsOf(parts)->sections;
}

QByteArray SshReading::dividingSectionsKey(unsigned parts) const
{
    return d->dividingSectionsOf(parts)->bytes;
}

std::shared_ptr<const SshReading::Data::ReachFacts::SectionKeys> SshReading::Data::dividingSectionsOf(
    unsigned parts) const
{
    ReachFacts::Dividing& dividing = *reached.dividing;
    {
        QMutexLocker lock(&dividing.mutex);
        if (const auto known = dividing.keys.constFind(parts); known != dividing.keys.constEnd()) {
            return *known;
        }
    }
    readingParts(parts);
    auto made = std::make_shared<ReachFacts::SectionKeys>();
    {
        QMutexLocker lock(&dividing.mutex);
        made->of = dividing.byParts.value(parts);
    }
    const std::vector<int>& sections = made->of->sections;
    made->sections.reserve(qsizetype(sections.size()));
    made->ends.reserve(sections.size());
    bool around = false;
    const auto key = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            NameRegions::appendSectionKey(
                made->bytes, made->sections.emplaceBack(dividingSection(sections[i], parts, around)));
            made->ends.push_back(made->bytes.size());
        }
    };
    std::shared_ptr<const ReachFacts::SectionKeys> before;
    if (differing && reached.dividingBefore) {
        QMutexLocker lock(&reached.dividingBefore->mutex);
        before = reached.dividingBefore->keys.value(parts);
    }
    // Outside the spans that differ, a section is the one the reading before made, keyed as it keyed it,
    // where the same decides the parts its lines read and the HostName values shape its Match host list
    // alike: it stands in the same piece, and the sections before it are the same.
    if (before && before->of->context == made->of->context
        && (!before->around || *before->around == hostNamesAround())) {
        const std::vector<int>& was = before->of->sections;
        const std::size_t firstIn
            = std::size_t(std::lower_bound(was.begin(), was.end(), differing->first) - was.begin());
        const std::size_t firstAfter = std::size_t(
            std::lower_bound(was.begin() + std::ptrdiff_t(firstIn), was.end(), differing->wasEnd) - was.begin());
        const qsizetype keptBefore = firstIn > 0 ? before->ends[firstIn - 1] : 0;
        const qsizetype keptFrom = firstAfter > 0 ? before->ends[firstAfter - 1] : 0;
        const std::size_t endIn = sections.size() - (was.size() - firstAfter);
        made->bytes.reserve(before->bytes.size());
        made->bytes.append(before->bytes.constData(), keptBefore);
        made->ends.assign(before->ends.begin(), before->ends.begin() + std::ptrdiff_t(firstIn));
        std::copy(before->sections.cbegin(), before->sections.cbegin() + qsizetype(firstIn),
            std::back_inserter(made->sections));
        key(firstIn, endIn);
        std::copy(before->sections.cbegin() + qsizetype(firstAfter), before->sections.cend(),
            std::back_inserter(made->sections));
        const qsizetype moved = made->bytes.size() - keptFrom;
        made->bytes.append(before->bytes.constData() + keptFrom, before->bytes.size() - keptFrom);
        for (std::size_t i = firstAfter; i < was.size(); ++i) {
            made->ends.push_back(before->ends[i] + moved);
        }
        around = around || before->around.has_value();
    } else {
        key(0, sections.size());
    }
    if (around) {
        made->around = hostNamesAround();
    }
    QMutexLocker lock(&dividing.mutex);
    return *dividing.keys.insert(parts, std::move(made));
}

std::vector<int> SshReading::Data::sectionsHeadedIn(const QString& path, int first, int last) const
{
    std::vector<int> found;
    visitSpansOfLines(path, first, last, [&](const Span& span) {
        for (int j = span.firstSegment; j < span.endSegment; ++j) {
            const PieceSegment& segment = span.piece->segments[std::size_t(j)];
            if (segment.header < 0) {
                continue;
            }
            const int number = span.lineOffset + span.piece->numberOf(span.piece->lines[std::size_t(segment.header)]);
            if (number >= first && number <= last) {
                found.push_back(span.segmentBase + j - span.firstSegment);
            }
        }
        return false;
    });
    return found;
}

namespace {

// The patterns of the sections of `sections` (general ones, in reading order) that hold a line filling the
// setting of `keyword`, as patternsFilling gives them, but for those headed in lines `first` to `last` of
// `file`.
QList<SshReading::NamePattern> patternsFillingAmong(const SshReading::Data& d, const std::vector<int>& sections,
    const QString& keyword, const QString& file, int first, int last)
{
    const QString key = keyword.toLower();
    QList<SshReading::NamePattern> patterns;
    QSet<SshReading::NamePattern> seen;
    auto add = [&](const SshReading::NamePattern& pattern) {
        if (!pattern.pattern.isEmpty() && !seen.contains(pattern)) {
            seen.insert(pattern);
            patterns.append(pattern);
        }
    };
    // The entry's own sections are passed over.
    const std::vector<int> own = d.sectionsHeadedIn(file, first, last);
    std::size_t span = 0;
    for (const int index : sections) {
        if (std::binary_search(own.begin(), own.end(), index)) {
            continue;
        }
        const SshReading::Data::Segment segment = d.segment(index, span);
        const Piece& piece = segment.piece();
        if (std::none_of(segment.own->lines.begin(), segment.own->lines.end(),
                [&](int line) { return SshReading::Data::fills(piece.lines[std::size_t(line)], key); })) {
            continue;
        }
        for (int s = index; s >= 0; s = d.segment(s).parent) {
            d.patternsOf(s, add);
        }
    }
    return patterns;
}

} // namespace

QList<SshReading::NamePattern> SshReading::patternsFilling(
    const QString& keyword, const QString& file, int first, int last) const
{
    return patternsFillingAmong(*d, d->general, keyword, file, first, last);
}

std::optional<std::vector<int>> SshReading::Data::sectionsOfKindsNear(const SshReading::Reach& reach) const
{
    if (reach.everyName || !reach.literals.isEmpty()) {
        return std::nullopt;
    }
    indexSections();
    const ReadingDetail::KindNames& kept = indexed.keptMaps->byKindName;
    const ReadingDetail::KindNames& added = indexed.addedMaps->byKindName;
    // A `Match host` list of many names puts each among the names of kinds: they are compared rather than
    // indexed by every tail of each.
    const std::optional<std::vector<int>> places = placesNear(kept.ends(), reach, Infixes::compared);
    if (!places) {
        return std::nullopt;
    }
    std::vector<int> near;
    const auto keep = [&](int index) {
        if (const int at = ReadingDetail::renumbered(indexed.renumbering, index); at >= 0) {
            near.push_back(at);
        }
    };
    for (const int place : *places) {
        keep(kept.sections()[std::size_t(place)]);
    }
    std::for_each(kept.inheriting().begin(), kept.inheriting().end(), keep);
    // The sections that differ since the maps were made are few: each is asked.
    near.insert(near.end(), added.sections().begin(), added.sections().end());
    near.insert(near.end(), added.inheriting().begin(), added.inheriting().end());
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    return near;
}

QList<SshReading::NamePattern> SshReading::patternsFillingNear(
    const QString& keyword, const QString& file, int first, int last, const Reach& reach) const
{
    const std::optional<std::vector<int>> near = d->sectionsOfKindsNear(reach);
    return patternsFillingAmong(*d, near ? *near : d->general, keyword, file, first, last);
}

std::optional<SshReading::Line> SshReading::coveringLine(
    const QStringList& patterns, const QString& keyword, const QString& file, int first, int last) const
{
    const QString key = keyword.toLower();
    // The entry's section: the first of the sections visited for every name whose header stands in its
    // lines. None covers it where it is none of those.
    const std::vector<int> headed = d->sectionsHeadedIn(file, first, last);
    const auto entry = std::find_if(headed.begin(), headed.end(),
        [&](int index) { return std::binary_search(d->general.begin(), d->general.end(), index); });
    if (entry == headed.end()) {
        return std::nullopt;
    }
    auto covering = [&](int index) -> std::optional<Line> {
        const Data::Segment segment = d->segment(index);
        const Piece& piece = segment.piece();
        const PieceSegment& own = *segment.own;
        if (segment.kind != Data::Segment::Kind::host || segment.parent >= 0 || !own.sparedBy().isEmpty()) {
            return std::nullopt;
        }
        const auto line = std::find_if(own.lines.begin(), own.lines.end(),
            [&](int local) { return Data::fills(piece.lines[std::size_t(local)], key); });
        if (line != own.lines.end() && NameRegions::covers(patterns, own.patterns.list())) {
            const Data::Span span = segment.span();
            return d->lineOf(span.lineBase + *line - span.firstLine);
        }
        return std::nullopt;
    };
    // The first Host section read before it that fills the setting and takes every name its patterns take.
    // Such a section takes a name the patterns take: where one is found, only the sections visited for
    // every name and those that name reaches are looked at.
    const std::optional<QString> name = takenName(patterns);
    if (!name) {
        for (const int index : d->general) {
            if (index >= *entry) {
                break;
            }
            if (const std::optional<Line> line = covering(index)) {
                return line;
            }
        }
        return std::nullopt;
    }
    const Data::MatchIndex& index = d->matchIndexed();
    std::vector<int> reached;
    index.byHostLine.reach(*name, [&](int section) {
        if (section < *entry) {
            reached.push_back(section);
        }
    });
    std::sort(reached.begin(), reached.end());
    reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
    std::vector<int> looked;
    const auto everyEnd = std::lower_bound(index.everyName.begin(), index.everyName.end(), *entry);
    std::merge(index.everyName.begin(), everyEnd, reached.begin(), reached.end(), std::back_inserter(looked));
    for (const int section : looked) {
        if (const std::optional<Line> line = covering(section)) {
            return line;
        }
    }
    return std::nullopt;
}

bool SshReading::Data::takeOver(const Data& was, SharedEnds& ends) const
{
    const auto same = [](const Span& a, const Span& b) {
        return a.piece == b.piece && a.file == b.file && a.firstLine == b.firstLine && a.endLine == b.endLine
            && a.firstSegment == b.firstSegment && a.endSegment == b.endSegment && (a.site < 0) == (b.site < 0)
            && (a.carried < 0) == (b.carried < 0);
    };
    ends = sharedSpanEnds(was, same);
    const auto differing = [&](const Data& reading) {
        return std::pair { reading.spans.begin() + ends.prefix, reading.spans.end() - ends.suffix };
    };
    const bool jumpsKept = takeOverNameFacts(was, ends);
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

void SshReading::Data::takeOverCounts()
{
    const Data& was = *previous;
    const auto wasFrom = was.spans.begin() + std::ptrdiff_t(differing->firstSpan);
    const auto wasTo = was.spans.begin() + std::ptrdiff_t(differing->wasEndSpan);
    const auto from = spans.begin() + std::ptrdiff_t(differing->firstSpan);
    const auto to = spans.begin() + std::ptrdiff_t(differing->endSpan);
    if (was.reached.literalIgnores) {
        const auto ignoring = [](const Span& span) { return span.piece->literalIgnores; };
        reached.literalIgnores = *was.reached.literalIgnores - int(std::count_if(wasFrom, wasTo, ignoring))
            + int(std::count_if(from, to, ignoring));
    }
    if (was.reached.fallbackLocalNos) {
        const auto count = [](auto first, auto last) {
            return std::accumulate(
                first, last, 0, [](int lines, const Span& span) { return lines + fallbackLocalNosIn(span); });
        };
        reached.fallbackLocalNos = *was.reached.fallbackLocalNos - count(wasFrom, wasTo) + count(from, to);
    }
    // As takeOver does, where every line outside the spans that differ reads the same parts in both
    // readings; whether a HostName can come to a jump host is known alike only from facts of names shared.
    const bool partsKept = fileLimitReachable == was.fileLimitReachable && proxyJump == was.proxyJump
        && watched == was.watched && secondPassPossible() == was.secondPassPossible()
        && (!proxyJump || names == was.names);
    for (const bool hostName : { true, false }) {
        const std::optional<ReachFacts::PartCounts>& before
            = hostName ? was.reached.decidedByHostName : was.reached.decidedByUser;
        if (!partsKept || !before) {
            continue;
        }
        ReachFacts::PartCounts counts = *before;
        for (auto span = wasFrom; span != wasTo; ++span) {
            was.countDecided(*span, hostName, -1, counts);
        }
        for (auto span = from; span != to; ++span) {
            countDecided(*span, hostName, 1, counts);
        }
        (hostName ? reached.decidedByHostName : reached.decidedByUser) = counts;
    }
}

bool SshReading::readsOwnAny(unsigned parts) const
{
    // What only IgnoreUnknown lines decide is found without looking a name up where no literal section
    // holds one.
    if (parts != unknownKeys) {
        return true;
    }
    if (!d->reached.literalIgnores) {
        d->reached.literalIgnores = int(std::count_if(
            d->spans.begin(), d->spans.end(), [](const Data::Span& span) { return span.piece->literalIgnores; }));
    }
    return *d->reached.literalIgnores > 0;
}

bool SshReading::readsOwn(const QString& name, unsigned parts) const
{
    if (!readsOwnAny(parts)) {
        return false;
    }
    for (const int index : d->literalSegments(name)) {
        const Data::Segment segment = d->segment(index);
        const Piece& piece = segment.piece();
        for (const int line : segment.own->lines) {
            // An unknown key counts for every name wherever it stands.
            const LineRecord& record = piece.lines[std::size_t(line)];
            if (record.facts() && (d->partsOf(record) & parts)) {
                return true;
            }
        }
        if (std::any_of(piece.includes().begin(), piece.includes().end(),
                [&](const Piece::Include& include) { return include.segment == segment.local; })) {
            return true;
        }
    }
    return false;
}

bool SshReading::Reach::covers(const QString& name) const
{
    return everyName || literals.contains(name)
        || std::any_of(patterns.begin(), patterns.end(),
            [&](const NamePattern& pattern) { return NameRegions::matches(pattern, name); });
}

namespace {

// A line some verdict reads, in a span that differs between two readings, and the place of that span
// among its reading's.
struct VerdictLine {
    SshReading::Data::Span span;
    const LineRecord* line;
    int spanIndex;
};

// The lines some verdict reads in the spans that differ between two readings, of each (`was`'s first),
// and how many of them both begin and end with alike: those from `ends.prefix` to the last `ends.suffix`
// differ.
struct DifferingLines {
    std::vector<VerdictLine> lines[2];
    SshReading::SharedEnds ends;
};

// The lines that differ between `was` and `now`; none where the lines that begin the piece after the
// spans that differ change a verdict: they belong to the section before it, which the change may have
// replaced.
std::optional<DifferingLines> differingLines(const SshReading::Data& was, const SshReading::Data& now)
{
    using Data = SshReading::Data;
    // A file is the same file where it has the same path: an Include read or left out before it moves
    // the places of the files after it.
    const auto sameFile = [&](const Data::Span& a, const Data::Span& b) {
        return was.files[std::size_t(a.file)].path == now.files[std::size_t(b.file)].path;
    };
    // The spans that differ: the same piece read at the same place of the same file is the same span.
    auto same = [&](const Data::Span& a, const Data::Span& b) {
        return a.piece == b.piece && a.firstLine == b.firstLine && sameFile(a, b);
    };
    const SshReading::SharedEnds spanEnds = now.sharedSpanEnds(was, same);
    DifferingLines differing;
    const Data* readings[2] = { &was, &now };
    for (int side = 0; side < 2; ++side) {
        const Data::Spans& spans = readings[side]->spans;
        const qsizetype end = qsizetype(spans.size()) - spanEnds.suffix;
        for (qsizetype s = spanEnds.prefix; s < end; ++s) {
            const Data::Span& span = spans[std::size_t(s)];
            for (int l = span.firstLine; l < span.endLine; ++l) {
                if (span.piece->lines[std::size_t(l)].changesVerdict()) {
                    differing.lines[side].push_back({ span, &span.piece->lines[std::size_t(l)], int(s) });
                }
            }
        }
        if (end < qsizetype(spans.size()) && end > spanEnds.prefix) {
            const Data::Span& next = spans[std::size_t(end)];
            if (next.firstSegment == 0) {
                for (const int l : next.piece->segments.front().lines) {
                    if (next.piece->lines[std::size_t(l)].changesVerdict()) {
                        return std::nullopt;
                    }
                }
            }
        }
    }
    const std::vector<VerdictLine>& before = differing.lines[0];
    const std::vector<VerdictLine>& after = differing.lines[1];
    differing.ends
        = SshReading::sharedEnds(qsizetype(before.size()), qsizetype(after.size()), [&](qsizetype a, qsizetype b) {
              const VerdictLine& x = before[std::size_t(a)];
              const VerdictLine& y = after[std::size_t(b)];
              return sameFile(x.span, y.span) && x.span.piece->textOf(*x.line) == y.span.piece->textOf(*y.line);
          });
    return differing;
}

// The names the lines that differ between two readings reach, and in which parts, gathered line by
// line: a line counts where either reading reads it; a section's header for what the section holds.
class ReachOfLines {
public:
    using Data = SshReading::Data;
    using NamePattern = SshReading::NamePattern;

    ReachOfLines(const Data& was, const Data& now)
        : m_was(was)
        , m_now(now)
        , m_secondPass(was.secondPassPossible() || now.secondPassPossible())
    {
    }

    // Adds what `line`, a line of `reading`, reaches; false where it reaches every name in every part (a
    // line ssh refuses).
    bool add(const VerdictLine& line, const Data& reading)
    {
        const Piece& piece = *line.span.piece;
        if (!line.line->facts()) {
            addUnknownKey(*line.line);
            return true;
        }
        const int local = piece.segmentOf(int(line.line - piece.lines.begin()));
        const PieceSegment& segment = piece.segments[std::size_t(local)];
        const bool header = segment.header >= 0 && &piece.lines[std::size_t(segment.header)] == line.line;
        if (line.line->refused()) {
            return false;
        }
        unsigned parts = header ? m_was.sectionParts(piece, local) | m_now.sectionParts(piece, local)
                                : m_was.partsOf(*line.line) | m_now.partsOf(*line.line);
        // ssh stops by itself at a last jump host that, as written, is the host it connects to with its
        // user and port: a HostName, User or Port changed can move that stop, or let a chain run past it,
        // for the names the section reaches.
        const auto comparedWithJump = [](const LineRecord& record) {
            const ReadingSlot slot = slotOf(record.facts());
            return slot == ReadingSlot::hostName || slot == ReadingSlot::user || slot == ReadingSlot::port;
        };
        if ((m_was.proxyJump || m_now.proxyJump)
            && (header ? std::any_of(segment.lines.begin(), segment.lines.end(),
                    [&](int l) { return comparedWithJump(piece.lines[std::size_t(l)]); })
                       : comparedWithJump(*line.line))) {
            parts |= SshReading::jumpLoop;
        }
        if (parts == 0) {
            return true;
        }
        m_reach.parts |= parts;
        const PieceSegment* section = readIn(line, reading);
        if (!section) {
            m_reach.everyName = true;
        } else if (section->literalOnly) {
            addLiteralSection(*section);
        } else {
            addSection(*section);
        }
        return true;
    }

    SshReading::Reach reach()
    {
        if (m_reach.everyName) {
            m_reach.literals.clear();
            m_reach.patterns.clear();
        }
        return m_reach;
    }

private:
    // The section the line is read in: a line of an included file's lead, or after an Include in its
    // piece, is read for the names the section of the Include applies to, for ssh reads an included
    // file's Host and Match lines for no other name. So is an Include line, whose files' lines count on
    // their own, unless a reading refused the configuration for every name (a file it cannot open,
    // Includes too deep), which an Include line may change. None: the line may be read for any name.
    const PieceSegment* readIn(const VerdictLine& line, const Data& reading) const
    {
        if (line.line->key() == u"include" && (!m_was.globalRefusals.empty() || !m_now.globalRefusals.empty())) {
            return nullptr;
        }
        const Piece& piece = *line.span.piece;
        const int local = piece.segmentOf(int(line.line - piece.lines.begin()));
        const PieceSegment& segment = piece.segments[std::size_t(local)];
        if (segment.kind != PieceSegment::Kind::lead && segment.kind != PieceSegment::Kind::continuation) {
            return &segment;
        }
        const int enclosing = reading.ancestorOf(line.spanIndex, local);
        return enclosing < 0 ? nullptr : reading.segment(enclosing).own;
    }

    // An unknown key counts where its first line in the files is: another line of it changes nothing.
    void addUnknownKey(const LineRecord& line)
    {
        const auto first = [&](const Data& reading) {
            const auto found = reading.unknown().constFind(line.key());
            return found == reading.unknown().constEnd() ? nullptr : found->record;
        };
        const LineRecord* before = first(m_was);
        if (before && before == first(m_now) && before != &line) {
            return;
        }
        m_reach.everyName = true;
        m_reach.parts |= SshReading::unknownKeys;
    }

    // A line of a literal Host section reaches its names and, in a second pass, the names whose HostName
    // comes to them.
    void addLiteralSection(const PieceSegment& scope)
    {
        for (const QString& name : scope.patterns) {
            QStringList reached { name };
            if (m_secondPass) {
                const std::optional<QStringList> more = reachingInSecondPass(name, { &m_was, &m_now });
                if (!more) {
                    m_reach.everyName = true;
                    break;
                }
                reached += *more;
            }
            for (const QString& each : std::as_const(reached)) {
                addLiteral(each);
            }
        }
    }

    // A line of a wildcard Host section reaches the names its patterns match, one of a Match that tests
    // the name asked the names it lists; any other line any name.
    void addSection(const PieceSegment& segment)
    {
        const bool hostSection = segment.kind == PieceSegment::Kind::host;
        const bool originalNames
            = segment.kind == PieceSegment::Kind::match && segment.keyed == PieceSegment::Keyed::originalName;
        if (!hostSection && !originalNames) {
            m_reach.everyName = true;
            return;
        }
        // In a second pass the section tests the host name the first came to, in lower case; a pattern
        // that takes every name reaches every name either way.
        if (hostSection && m_secondPass) {
            addSecondPass(segment);
        }
        if (originalNames) {
            for (const QString& key : segment.keys()) {
                addPattern({ key, true, {}, {} });
            }
            return;
        }
        for (const QString& pattern : segment.patterns) {
            if (!pattern.startsWith(u'!')) {
                addPattern({ pattern, false, {}, {} });
            }
        }
    }

    // The section's patterns in lower case, and the names whose HostName comes to one of them.
    void addSecondPass(const PieceSegment& segment)
    {
        for (const QString& pattern : segment.patterns) {
            if (pattern.startsWith(u'!')) {
                continue;
            }
            if (!pattern.isEmpty() && pattern.count(u'*') == pattern.size()) {
                m_reach.everyName = true;
                break;
            }
            const std::optional<SecondPassReach> more = patternReachingInSecondPass(pattern, { &m_was, &m_now });
            if (!more) {
                m_reach.everyName = true;
                break;
            }
            addPattern({ pattern, true, {}, {} });
            for (const NamePattern& around : more->around) {
                addPattern(around);
            }
            for (const QString& name : more->names) {
                addLiteral(name);
            }
        }
    }

    void addLiteral(const QString& name)
    {
        if (!m_seen.contains(name)) {
            m_seen.insert(name);
            m_reach.literals.append(name);
        }
    }

    void addPattern(const NamePattern& pattern)
    {
        if (!m_seenPatterns.contains(pattern)) {
            m_seenPatterns.insert(pattern);
            m_reach.patterns.append(pattern);
        }
    }

    const Data& m_was;
    const Data& m_now;
    // In a second pass a Host section also applies to the names whose HostName comes to its patterns.
    const bool m_secondPass;
    SshReading::Reach m_reach;
    QSet<QString> m_seen;
    QSet<NamePattern> m_seenPatterns;
};

} // namespace

SshReading::Reach SshReading::namesChangedFrom(const SshReading& other) const
{
    const Data& was = *other.d;
    const Data& now = *d;
    Reach every;
    every.everyName = true;
    every.parts = everyPart;
    SharedEnds ends;
    const bool jumpsKept = now.takeOver(was, ends);
    const std::optional<DifferingLines> differing = differingLines(was, now);
    if (!differing) {
        return every;
    }
    ReachOfLines reached(was, now);
    for (int side = 0; side < 2; ++side) {
        const std::vector<VerdictLine>& lines = differing->lines[side];
        for (qsizetype i = differing->ends.prefix; i < qsizetype(lines.size()) - differing->ends.suffix; ++i) {
            if (!reached.add(lines[std::size_t(i)], side == 0 ? was : now)) {
                return every;
            }
        }
    }
    Reach reach = reached.reach();
    if (reach.parts & jumpLoop) {
        other.chainsEndAtJumpHosts();
    }
    now.takeOverChains(was, reach, jumpsKept, ends);
    return reach;
}

namespace {

// A ProxyJump of more hops than this is not taken to end: the chain follower follows a name's chain once
// for each of up to 64 ways its own undecided sections read it, and up to 256 hops in all, which chains
// of four hops each read one way stay within.
constexpr qsizetype maxListedHops = 4;

} // namespace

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
    QHash<QString, int> hops;
    QHash<QString, int> given;
    for (const Data::Span& span : d->spans) {
        if (!Data::countHops(span, 1, hops, given)) {
            known = false;
            return false;
        }
    }
    for (auto hop = hops.keyBegin(); hop != hops.keyEnd(); ++hop) {
        if (d->hopJumpsOn(*hop, given.contains(*hop))) {
            known = false;
            return false;
        }
    }
    d->reached.hopsWalked = std::make_shared<const ReachFacts::Hops>(
        ReachFacts::Hops { SharedCounts(std::move(hops)), SharedCounts(std::move(given)) });
    return true;
}

bool SshReading::Data::countHops(const Span& span, int sign, QHash<QString, int>& hops, QHash<QString, int>& given)
{
    if (!span.piece->proxyJump) {
        return true;
    }
    const auto add = [&](QHash<QString, int>& counts, const QString& hop) {
        if (int& count = counts[hop]; (count += sign) == 0) {
            counts.remove(hop);
        }
    };
    for (int l = span.firstLine; l < span.endLine; ++l) {
        const LineRecord& line = span.piece->lines[std::size_t(l)];
        if (line.key() != u"proxyjump") {
            continue;
        }
        const QString value = line.words.value(0);
        if (value.toLower() == u"none") {
            continue;
        }
        const QStringList listed = value.split(u',');
        if (value.contains(u'%') || listed.size() > maxListedHops) {
            return false;
        }
        // ssh runs itself for the last hop with the hops before it given, and so on down to the first.
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const QString hop = jumpHostOf(listed.at(i)).host;
            add(hops, hop);
            if (i > 0) {
                add(given, hop);
            }
        }
    }
    return true;
}

bool SshReading::Data::hopJumpsOn(const QString& hop, bool given) const
{
    const State state = walk(hop, {});
    if (std::any_of(state.proxy.begin(), state.proxy.end(), [](const Candidate& candidate) {
            return candidate.record && candidate.record->key() == u"proxyjump"
                && candidate.record->words.value(0).toLower() != u"none";
        })) {
        return true;
    }
    // A hop given the hops before it is followed once for each way it is read, whatever it reads.
    if (given) {
        for (const Slot* slot : { &state.proxy, &state.port, &state.user, &state.hostName, &state.tracked }) {
            if (slot->size() > 1) {
                return true;
            }
        }
    }
    return false;
}

std::shared_ptr<const NameEnds> SshReading::Data::hopIndex() const
{
    // Made once, on the reading edits are made after.
    if (reached.hopsWalked && !reached.hopEnds) {
        reached.hopEnds = std::make_shared<const NameEnds>(reached.hopsWalked->named.keys());
    }
    return reached.hopEnds;
}

namespace {

// The hops of `was`, and those given the hops before them, counted again in the spans that differ (outside
// `ends`), with the index of them by their ends where no hop is added, into `hops` and `index`; `added`: the
// hops no line of `was` named, and those no line of `was` gave the hops before them. False where a
// ProxyJump of the spans that differ now cannot be counted so.
bool recountHops(const SshReading::Data& was, const SshReading::Data& now, const SshReading::SharedEnds& ends,
    std::shared_ptr<const ReachFacts::Hops>& hops, std::shared_ptr<const NameEnds>& index, QStringList& added)
{
    QHash<QString, int> gone;
    QHash<QString, int> goneGiven;
    for (auto span = was.spans.begin() + ends.prefix; span != was.spans.end() - ends.suffix; ++span) {
        SshReading::Data::countHops(*span, 1, gone, goneGiven);
    }
    QHash<QString, int> more;
    QHash<QString, int> moreGiven;
    for (auto span = now.spans.begin() + ends.prefix; span != now.spans.end() - ends.suffix; ++span) {
        if (!SshReading::Data::countHops(*span, 1, more, moreGiven)) {
            return false;
        }
    }
    // Only the counts that differ are copied from the reading before.
    ReachFacts::Hops counted = *hops;
    const auto recount = [&](SharedCounts& counts, const QHash<QString, int>& up, const QHash<QString, int>& down) {
        for (auto hop = up.cbegin(); hop != up.cend(); ++hop) {
            if (!counts.contains(hop.key()) && !added.contains(hop.key())) {
                added.append(hop.key());
            }
            counts.add(hop.key(), hop.value());
        }
        for (auto hop = down.cbegin(); hop != down.cend(); ++hop) {
            counts.add(hop.key(), -hop.value());
        }
    };
    recount(counted.named, more, gone);
    recount(counted.given, moreGiven, goneGiven);
    // The index loses the hops no line names any more; one with hops added is made again when asked.
    std::vector<int> dropped;
    for (auto hop = gone.cbegin(); hop != gone.cend(); ++hop) {
        if (!counted.named.contains(hop.key())) {
            dropped.push_back(index->place(hop.key()));
        }
    }
    std::sort(dropped.begin(), dropped.end());
    index = added.isEmpty() ? std::make_shared<const NameEnds>(index->without(dropped)) : nullptr;
    hops = std::make_shared<const ReachFacts::Hops>(std::move(counted));
    return true;
}

// The hops `reach` can cover, found by the ends of its patterns in `index` (made of `hops` where none is
// given).
QStringList hopsNear(const SshReading::Reach& reach, const SharedCounts& hops, std::shared_ptr<const NameEnds>& index)
{
    QStringList near;
    if (reach.everyName) {
        near = hops.keys();
    } else {
        for (const QString& literal : reach.literals) {
            if (hops.contains(literal)) {
                near.append(literal);
            }
        }
        if (!reach.patterns.isEmpty()) {
            if (!index) {
                index = std::make_shared<const NameEnds>(hops.keys());
            }
            near += namesNear(
                *index, reach, [&] { return index->names(); }, false);
        }
    }
    return near;
}

} // namespace

void SshReading::Data::takeOverChains(
    const Data& was, const SshReading::Reach& reach, bool jumpsKept, const SharedEnds& ends) const
{
    // Only a reading that walked the hops and found that chains end is taken over: the other answers are
    // found without a walk.
    if (reached.chainsEndAtJumpHosts || !was.reached.hopsWalked || !proxyJump || matchUserLines || hostNameMayJump()) {
        return;
    }
    std::shared_ptr<const ReachFacts::Hops> hops = was.reached.hopsWalked;
    std::shared_ptr<const NameEnds> index = was.hopIndex();
    // Where the ProxyJump lines differ, the hops are those before, counted again in the spans that differ;
    // a hop they add is walked.
    QStringList added;
    if (!jumpsKept && !recountHops(was, *this, ends, hops, index, added)) {
        reached.chainsEndAtJumpHosts = false;
        return;
    }
    // A hop's reading changes only where the edit reaches it with a line the jump chains read: the hops
    // it can cover are looked up by the ends of its patterns.
    if (reach.parts & SshReading::jumpLoop) {
        const QStringList near = hopsNear(reach, hops->named, index);
        for (const QString& hop : near) {
            if (reach.covers(hop) && hopJumpsOn(hop, hops->given.contains(hop))) {
                reached.chainsEndAtJumpHosts = false;
                return;
            }
        }
    }
    for (const QString& hop : std::as_const(added)) {
        if (hopJumpsOn(hop, hops->given.contains(hop))) {
            reached.chainsEndAtJumpHosts = false;
            return;
        }
    }
    reached.chainsEndAtJumpHosts = true;
    reached.hopsWalked = std::move(hops);
    reached.hopEnds = std::move(index);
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
