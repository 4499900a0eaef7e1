#include "VelloranCore/Reading/NameKindCache.h"
#include "VelloranCore/Reading/NameRegions.h"
#include "VelloranCore/Reading/SharedSpanEnds.h"
#include "VelloranCore/Reading/SshReadingData.h"

#include <numeric>

using namespace Parsed;
using namespace ReadingDetail;

// What the reading finds of the names its files write (NameFacts): the literal names, the names a second
// pass tests and the HostNames that bring names to a pattern there, and the jump hosts; and how a reading
// takes those over from the reading before.

namespace {

// The names of a shared list of the facts of names, made whole first: the readings that take it over take
// over the whole list. Under the lock of those facts.
template <typename T> QList<T> listedWhole(SharedList<T>& names)
{
    if (!names.whole()) {
        names = SharedList<T>(names.list());
    }
    return names.list();
}

// The values of the HostName lines `facts` found, each of which is written after its section's names.
QStringList hostNameValues(const WrittenFacts& facts)
{
    QStringList values;
    values.reserve(facts.hostNames.size());
    for (const QString& written : facts.hostNames) {
        values.append(written.mid(written.indexOf(u'\n') + 1));
    }
    return values;
}

// The literal names of one reading a pattern reaches in a second pass through a HostName line of their
// own sections, and the names a HostName of other sections that puts the name in brings to it; none when
// another HostName of those sections may come to it. Kept with the facts of names, of which it is made:
// readings that share them (an edit's reading and the one before it) ask once.
std::optional<SecondPassReach> reachingThroughHostNames(const SshReading::Data& reading, const QString& pattern)
{
    SshReading::Data::NameFacts& facts = *reading.names;
    {
        QMutexLocker lock(&facts.mutex);
        if (const auto known = facts.reachingPattern.constFind(pattern); known != facts.reachingPattern.constEnd()) {
            return *known;
        }
    }
    const SshReading::Data::NameFacts::Targets& targets = reading.hostNameTargets();
    std::optional<SecondPassReach> reached = SecondPassReach();
    for (auto value = targets.others.keyBegin(); reached && value != targets.others.keyEnd(); ++value) {
        // "%h" once and no other token: the names the HostName brings to the pattern are those it
        // matches with the text around them, in any letter case (the values are in lower case already).
        const qsizetype token = value->indexOf(u'%');
        if (token < 0 ? SshReading::matchPattern(*value, pattern)
                      : value->mid(token, 2) != u"%h" || value->indexOf(u'%', token + 2) >= 0) {
            reached.reset();
        } else if (token >= 0) {
            reached->around.append({ pattern, true, value->left(token), value->mid(token + 2) });
        }
    }
    if (reached) {
        QSet<QString> seen;
        targets.find(pattern, [&](const QString& name) {
            if (!seen.contains(name)) {
                seen.insert(name);
                reached->names.append(name);
            }
        });
    }
    QMutexLocker lock(&facts.mutex);
    facts.reachingPattern.insert(pattern, reached);
    return reached;
}

// A HostName line of the span names one of the jump hosts `hosts`, or puts the name in with text around
// it that one of them can have. `listed` lists the hosts where given (they are listed from `hosts` where
// needed otherwise); where `index` holds them by their ends (in the order of `listed`), only those the
// text around can begin and end are matched.
bool hostNameComesToJumpHost(const SshReading::Data::Span& span, const SharedCounts& hosts,
    const SharedList<QString>* listed = nullptr, const NameEnds* index = nullptr)
{
    std::optional<SharedList<QString>> keys;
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
        // A host the pattern matches begins with its literal start and ends with its literal end, in lower
        // case as the index keeps them where both are ASCII.
        const auto [first, last] = NameEnds::literalEnds(pattern);
        if (index && listed && std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c.unicode() < 0x80; })
            && (first > 0 || last < pattern.size())) {
            std::vector<int> places;
            index->find(pattern.left(first).toLower(), pattern.mid(last).toLower(), places);
            return std::any_of(places.begin(), places.end(),
                [&](int place) { return SshReading::matchPattern(listed->at(place), pattern); });
        }
        if (!listed) {
            keys.emplace(hosts.keys());
            listed = &*keys;
        }
        const QStringList all = listed->list();
        return std::any_of(
            all.begin(), all.end(), [&](const QString& host) { return SshReading::matchPattern(host, pattern); });
    };
    const auto lines = span.piece->lines.begin();
    return std::any_of(lines + span.firstLine, lines + span.endLine,
        [&](const LineRecord& line) { return Piece::isHostName(line) && mayCome(line.words.value(0).toLower()); });
}

} // namespace

namespace ReadingDetail {

std::optional<SecondPassReach> patternReachingInSecondPass(
    const QString& pattern, std::initializer_list<const SshReading::Data*> readings)
{
    SecondPassReach all;
    QSet<QString> seen;
    for (const SshReading::Data* reading : readings) {
        const std::optional<SecondPassReach> reached = reachingThroughHostNames(*reading, pattern);
        if (!reached) {
            return std::nullopt;
        }
        for (const QString& name : reached->names) {
            if (!seen.contains(name)) {
                seen.insert(name);
                all.names.append(name);
            }
        }
        for (const SshReading::NamePattern& around : reached->around) {
            if (!all.around.contains(around)) {
                all.around.append(around);
            }
        }
    }
    return all;
}

// The names whose host name in a second pass can be `literal`, the name of a literal Host section, in
// either reading: the name in other letter cases (one of them stands for all), the names of the literal
// sections whose HostName comes to it, and the one name a HostName of other sections that puts the name
// in comes to it from (in any letter case). None when another HostName read for any name can (one
// outside those sections).
std::optional<QStringList> reachingInSecondPass(
    const QString& literal, std::initializer_list<const SshReading::Data*> readings)
{
    if (literal.toLower() != literal) {
        // ssh's second pass tests names in lower case: a section with capitals is never reached in it.
        return QStringList();
    }
    std::optional<SecondPassReach> reached = patternReachingInSecondPass(literal, readings);
    if (!reached) {
        return std::nullopt;
    }
    QStringList names = std::move(reached->names);
    for (const SshReading::NamePattern& around : std::as_const(reached->around)) {
        const qsizetype size = literal.size() - around.before.size() - around.after.size();
        if (size > 0 && literal.startsWith(around.before) && literal.endsWith(around.after)) {
            const QString name = literal.mid(around.before.size(), size);
            for (const QString& spelled : { name, name.toUpper() }) {
                if (!names.contains(spelled)) {
                    names.append(spelled);
                }
            }
        }
    }
    if (literal.toUpper() != literal) {
        names.prepend(literal.toUpper());
    }
    return names;
}

} // namespace ReadingDetail

QStringList SshReading::secondPassNames(const QString& host) const
{
    if (!d->secondPassPossible()) {
        return {};
    }
    // The names come of the first pass alone: the second is not walked for them.
    return d->secondPassOf(d->firstPass(host, {}), host).names;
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
    const std::optional<SecondPassReach> reached = reachingThroughHostNames(*d, pattern);
    if (!reached) {
        return std::nullopt;
    }
    QStringList names = reached->names;
    if (reached->around.isEmpty()) {
        return names;
    }
    // A HostName that puts the name in brings a name to the pattern where the name with the HostName's
    // text around it matches: among the names the files write, those are found by matching the ones the
    // literal start and end of the pattern (or the text between its wildcards) with that text around let
    // through, which costs less than a walk of the files for each.
    QSet<QString> seen(names.cbegin(), names.cend());
    Reach near;
    near.patterns = reached->around;
    for (const QStringList& written : { literalNamesNearInfixes(near), jumpHostsNear(near) }) {
        for (const QString& name : written) {
            if (!seen.contains(name)
                && std::any_of(reached->around.begin(), reached->around.end(),
                    [&](const NamePattern& around) { return NameRegions::matches(around, name); })) {
                seen.insert(name);
                names.append(name);
            }
        }
    }
    return names;
}

void ReadingDetail::NameFacts::Targets::find(
    const QString& pattern, const std::function<void(const QString& name)>& found) const
{
    // A target the pattern matches begins with the text before its first wildcard and ends with the text
    // after its last: the longer of the two is looked up.
    const auto [first, last] = NameEnds::literalEnds(pattern);
    const bool byStart = first >= pattern.size() - last;
    const QStringView key = byStart ? QStringView(pattern).left(first) : QStringView(pattern).mid(last);
    const auto before = [&](QStringView text) {
        return byStart ? NameEnds::before(text, key) : NameEnds::backwardsBefore(text, key);
    };
    const auto holds = [&](QStringView text) { return byStart ? text.startsWith(key) : text.endsWith(key); };
    std::vector<int> places;
    for (const std::shared_ptr<const Run>& run : runs) {
        if (key.isEmpty()) {
            for (const int place : run->matchedEverywhere(pattern)) {
                for (const QString& name : run->all[std::size_t(place)].names) {
                    found(name);
                }
            }
            continue;
        }
        const std::vector<int>& sorted = byStart ? run->byStart : run->byEnd;
        const auto keyOf = [&](int place) { return run->all[std::size_t(place)].lowered.view(); };
        places.clear();
        for (auto it
             = std::lower_bound(sorted.begin(), sorted.end(), 0, [&](int place, int) { return before(keyOf(place)); });
             it != sorted.end() && holds(keyOf(*it)); ++it) {
            if (SshReading::matchPattern(keyOf(*it), pattern)) {
                places.push_back(*it);
            }
        }
        std::sort(places.begin(), places.end());
        for (const int place : places) {
            for (const QString& name : run->all[std::size_t(place)].names) {
                found(name);
            }
        }
    }
}

namespace {

// The characters of a text, each class of them one bit (those whose code is the same modulo 64).
quint64 letterBits(QStringView text)
{
    quint64 bits = 0;
    for (const QChar c : text) {
        bits |= quint64(1) << (c.unicode() & 63);
    }
    return bits;
}

} // namespace

std::vector<int> ReadingDetail::NameFacts::Targets::Run::matchedEverywhere(const QString& pattern) const
{
    std::shared_ptr<const std::vector<quint64>> bits;
    {
        const QMutexLocker lock(&matchedMutex);
        if (const auto known = matched.constFind(pattern); known != matched.constEnd()) {
            return *known;
        }
        bits = letters;
    }
    if (!bits) {
        auto made = std::make_shared<std::vector<quint64>>();
        made->reserve(all.size());
        for (const Target& target : all) {
            made->push_back(letterBits(target.lowered.view()));
        }
        bits = std::move(made);
    }
    // A target the pattern matches holds every character of the pattern but its wildcards.
    QString literal = pattern;
    literal.remove(u'*').remove(u'?');
    const quint64 held = letterBits(literal);
    std::vector<int> places;
    for (std::size_t place = 0; place < all.size(); ++place) {
        if ((held & ~(*bits)[place]) == 0 && SshReading::matchPattern(all[place].lowered.view(), pattern)) {
            places.push_back(int(place));
        }
    }
    const QMutexLocker lock(&matchedMutex);
    if (!letters) {
        letters = std::move(bits);
    }
    if (const auto known = matched.constFind(pattern); known != matched.constEnd()) {
        return *known;
    }
    if (matched.size() >= patternsKept) {
        matched.clear();
    }
    matched.insert(pattern, places);
    return places;
}

qint64 ReadingDetail::NameFacts::Targets::Run::bytes() const
{
    const QMutexLocker lock(&matchedMutex);
    return qint64(sizeof(Run) + all.capacity() * sizeof(Target) + (byStart.capacity() + byEnd.capacity()) * sizeof(int)
        + (letters ? letters->capacity() * sizeof(quint64) : 0));
}

qint64 ReadingDetail::NameFacts::Targets::bytes() const
{
    qint64 total = qint64(sizeof(Targets) + runs.capacity() * sizeof(runs.front()));
    for (const std::shared_ptr<const Run>& run : runs) {
        total += run->bytes();
    }
    return total + qint64(others.capacity()) + others.size() * qint64(sizeof(QString) + sizeof(int));
}

void SshReading::Data::countOtherHostNames(const Span& span, int sign, NameFacts::Targets& targets)
{
    const Parsed::Piece& piece = *span.piece;
    for (int l = span.firstLine; l < span.endLine; ++l) {
        const LineRecord& line = piece.lines[std::size_t(l)];
        if (!Piece::isHostName(line) || piece.segments[std::size_t(piece.segmentOf(l))].literalOnly) {
            continue;
        }
        const QString value = line.words.value(0);
        targets.tokens += value.contains(u'%') ? sign : 0;
        auto count = targets.others.find(value.toLower());
        if (count == targets.others.end()) {
            count = targets.others.insert(value.toLower(), 0);
        }
        *count += sign;
        if (*count == 0) {
            targets.others.erase(count);
        }
    }
}

void SshReading::Data::addTargets(std::size_t from, std::size_t to, NameFacts::Targets& targets) const
{
    for (std::size_t start = from; start < to; start += NameFacts::Targets::spansOfARun) {
        auto run = std::make_shared<NameFacts::Targets::Run>();
        run->spans = std::min(to - start, NameFacts::Targets::spansOfARun);
        for (std::size_t s = start; s < start + run->spans; ++s) {
            const Span& span = spans[s];
            span.piece->forEachHostNameTarget(
                span.firstLine, span.endLine, [&](const Parsed::Words& names, const QString& lowered) {
                    run->all.push_back({ SharedText(lowered), names });
                });
        }
        // A run of every name of a file is kept as long as the readings that share it.
        run->all.shrink_to_fit();
        run->byStart.resize(run->all.size());
        std::iota(run->byStart.begin(), run->byStart.end(), 0);
        run->byEnd = run->byStart;
        const auto textOf = [&](int place) { return run->all[std::size_t(place)].lowered.view(); };
        std::stable_sort(run->byStart.begin(), run->byStart.end(),
            [&](int a, int b) { return NameEnds::before(textOf(a), textOf(b)); });
        std::stable_sort(run->byEnd.begin(), run->byEnd.end(),
            [&](int a, int b) { return NameEnds::backwardsBefore(textOf(a), textOf(b)); });
        targets.runs.push_back(std::move(run));
    }
}

SshReading::Data::NameFacts::Targets SshReading::Data::patchedTargets(
    const NameFacts::Targets& was, const SpansChanged& changed) const
{
    NameFacts::Targets targets;
    targets.others = was.others;
    targets.tokens = was.tokens;
    for (std::size_t s = changed.wasFrom; s < changed.wasTo; ++s) {
        countOtherHostNames(previous->spans[s], -1, targets);
    }
    // The runs wholly before or after the spans that differ are kept; those they reach (a run an insertion
    // falls inside too) are made again from this reading's spans, with the spans that differ.
    std::size_t low = changed.wasFrom;
    std::size_t high = changed.wasTo;
    std::vector<std::shared_ptr<const NameFacts::Targets::Run>> after;
    std::size_t at = 0;
    for (const std::shared_ptr<const NameFacts::Targets::Run>& run : was.runs) {
        const std::size_t start = at;
        at += run->spans;
        if (at <= changed.wasFrom) {
            targets.runs.push_back(run);
        } else if (start >= changed.wasTo) {
            after.push_back(run);
        } else {
            low = std::min(low, start);
            high = std::max(high, at);
        }
    }
    for (std::size_t s = changed.from; s < changed.to; ++s) {
        countOtherHostNames(spans[s], 1, targets);
    }
    NameFacts::Targets made;
    addTargets(low, high - changed.wasTo + changed.to, made);
    targets.runs.insert(targets.runs.end(), made.runs.begin(), made.runs.end());
    targets.runs.insert(targets.runs.end(), after.begin(), after.end());
    return targets;
}

const SshReading::Data::NameFacts::Targets& SshReading::Data::hostNameTargets() const
{
    QMutexLocker lock(&ownTargets.mutex);
    if (!ownTargets.made) {
        auto made = std::make_shared<NameFacts::Targets>();
        addTargets(0, spans.size(), *made);
        for (const Span& span : spans) {
            countOtherHostNames(span, 1, *made);
        }
        ownTargets.made = std::move(made);
    }
    return *ownTargets.made;
}

const QList<std::pair<QString, QString>>& SshReading::Data::hostNamesAround() const
{
    NameFacts& facts = *names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.hostNamesAround) {
            return *facts.hostNamesAround;
        }
    }
    QList<std::pair<QString, QString>> around { { QString(), QString() } };
    for (const Span& span : spans) {
        if (!span.piece->hostNameAround) {
            continue;
        }
        for (int l = span.firstLine; l < span.endLine; ++l) {
            const LineRecord& line = span.piece->lines[std::size_t(l)];
            if (slotOf(line.facts()) != ReadingSlot::hostName) {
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
    QMutexLocker lock(&facts.mutex);
    if (!facts.hostNamesAround) {
        facts.hostNamesAround = std::move(around);
    }
    return *facts.hostNamesAround;
}

void SshReading::Data::countJumpHosts(const Span& span, int sign, NameFacts::JumpHostLines& lines)
{
    if (!span.piece->proxyJump) {
        return;
    }
    for (int l = span.firstLine; l < span.endLine; ++l) {
        const LineRecord& line = span.piece->lines[std::size_t(l)];
        if (line.key() != u"proxyjump") {
            continue;
        }
        const QString value = line.words.value(0);
        const QString host = jumpHostOf(value.section(u',', -1)).host.toLower();
        if (host.contains(u'%')) {
            lines.tokens += sign;
        } else if (value.toLower() != u"none") {
            lines.hosts.add(host, sign);
        }
    }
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
    const QStringList keys = jumpHostLines().hosts.keys();
    QSet<QString> hosts(keys.cbegin(), keys.cend());
    QMutexLocker lock(&facts.mutex);
    if (!facts.jumpHostNames) {
        facts.jumpHostNames = std::move(hosts);
    }
    return *facts.jumpHostNames;
}

ReadingDetail::NameFacts::JumpHostLines SshReading::Data::jumpHostLines() const
{
    NameFacts& facts = *names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.jumpHostLines) {
            return *facts.jumpHostLines;
        }
    }
    NameFacts::JumpHostLines lines;
    for (const Span& span : spans) {
        countJumpHosts(span, 1, lines);
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.jumpHostLines) {
        facts.jumpTokens = lines.tokens > 0;
        facts.jumpHostLines = std::move(lines);
    }
    return *facts.jumpHostLines;
}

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
        const NameFacts::JumpHostLines lines = jumpHostLines();
        const SharedList<QString> hosts(lines.hosts.keys());
        // A jump host made of the name's own settings can be the host itself whatever its HostName.
        jumps = lines.tokens > 0;
        for (auto span = spans.begin(); !jumps && span != spans.end(); ++span) {
            jumps = hostNameComesToJumpHost(*span, lines.hosts, &hosts);
        }
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.hostNameJumps) {
        facts.hostNameJumps = jumps;
    }
    return *facts.hostNameJumps;
}

QStringList SshReading::jumpHosts() const
{
    Data::NameFacts& facts = *d->names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.jumpHostsSorted) {
            return listedWhole(*facts.jumpHostsSorted);
        }
    }
    QStringList names = d->jumpHostLines().hosts.keys();
    names.sort();
    QMutexLocker lock(&facts.mutex);
    if (!facts.jumpHostsSorted) {
        facts.jumpHostsSorted.emplace(std::move(names));
    }
    return facts.jumpHostsSorted->list();
}

SharedNames SshReading::namesStandingForThemselves(bool jumps) const
{
    const int key = (d->secondPassPossible() ? 1 : 0) | (jumps ? 2 : 0);
    Data::NameFacts& facts = *d->names;
    std::optional<SharedNames> before;
    QStringList dropped;
    std::optional<SharedCounts> counts;
    bool ascii = false;
    {
        QMutexLocker lock(&facts.mutex);
        if (const auto known = facts.standing.constFind(key); known != facts.standing.constEnd()) {
            return *known;
        }
        if (facts.standingBefore && facts.standingBefore->sets.contains(key)) {
            before = facts.standingBefore->sets.value(key);
            dropped = facts.standingBefore->dropped;
            counts = facts.nameCounts;
            ascii = facts.nameEnds && facts.nameEnds->beyondAscii().empty();
        }
    }
    SharedNames standing;
    // Among names of ASCII alone, the one name whose capitals a text in capitals spells is that text in
    // lower case.
    if (before && counts && (ascii || !(key & 1))) {
        const auto stands = [&](const QString& name) {
            const QString lower = name.toLower();
            return counts->contains(name)
                || ((key & 1) && lower != name && counts->contains(lower) && lower.toUpper() == name)
                || (jumps && d->jumpHostLines().hosts.contains(name));
        };
        standing = std::move(*before);
        for (const QString& name : std::as_const(dropped)) {
            for (const QString& gone : { name, (key & 1) ? name.toUpper() : name }) {
                if (!stands(gone)) {
                    standing.remove(gone);
                }
            }
        }
    } else {
        // The literal names alone (no second pass, no jump hosts asked) are the list of them, shared.
        const QList<SharedText> names = literalNameTexts();
        const QList<std::pair<QString, QString>> capitals
            = (key & 1) ? literalNamesInCapitals() : QList<std::pair<QString, QString>>();
        if (capitals.isEmpty() && (!jumps || d->jumpHosts().isEmpty())) {
            // The counts of the names look them up in a table of the same list: the set shares it rather than
            // making one more of the many names a file writes.
            std::shared_ptr<const NamePlaces> counted;
            {
                QMutexLocker lock(&facts.mutex);
                counted = facts.nameCounts ? facts.nameCounts->places() : nullptr;
            }
            standing = SharedNames(counted && counted->names().isSharedWith(names)
                    ? std::move(counted)
                    : std::make_shared<const NamePlaces>(names));
        } else {
            QSet<QString> all;
            all.reserve(names.size());
            for (const SharedText& name : names) {
                all.insert(name.text());
            }
            for (const auto& [upper, name] : capitals) {
                all.insert(upper);
            }
            if (jumps) {
                all.unite(d->jumpHosts());
            }
            standing = std::move(all);
        }
    }
    QMutexLocker lock(&facts.mutex);
    auto kept = facts.standing.constFind(key);
    if (kept == facts.standing.constEnd()) {
        kept = facts.standing.insert(key, standing);
    }
    return *kept;
}

NameKindCache& SshReading::kindCache() const
{
    return *d->kinds;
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

void SshReading::Data::shareNameFacts()
{
    const auto sameSpan = [](const Span& a, const Span& b) {
        return a.piece == b.piece && a.firstLine == b.firstLine && a.endLine == b.endLine
            && a.firstSegment == b.firstSegment && a.endSegment == b.endSegment;
    };
    const SharedEnds ends = sharedSpanEnds(*previous, sameSpan);
    const SpansChanged changed { std::size_t(ends.prefix), previous->spans.size() - std::size_t(ends.suffix),
        std::size_t(ends.prefix), spans.size() - std::size_t(ends.suffix) };
    const WrittenFacts before = factsWritten(previous->spans.begin() + std::ptrdiff_t(changed.wasFrom),
        previous->spans.begin() + std::ptrdiff_t(changed.wasTo));
    const WrittenFacts now
        = factsWritten(spans.begin() + std::ptrdiff_t(changed.from), spans.begin() + std::ptrdiff_t(changed.to));
    if (before == now) {
        names = previous->names;
    } else {
        QMutexLocker lock(&previous->names->mutex);
        if (before.hostNames == now.hostNames) {
            // What is made of the HostName lines alone (with the literal names of their sections) is the same.
            names->reachingPattern = previous->names->reachingPattern;
            names->hostNamesAround = previous->names->hostNamesAround;
        }
        // The HostName values are those before, changed by the lines of the spans that differ.
        if (before.domains == now.domains && previous->names->secondPassLines) {
            names->secondPassLines = before.hostNames == now.hostNames
                ? *previous->names->secondPassLines
                : previous->names->secondPassLines->changed(hostNameValues(before), hostNameValues(now));
        }
        lock.unlock();
        // The names and jump hosts are those before, counted again in the spans that differ: a reading no
        // edit's reach is asked of (one an Undo makes) has them for the edit after it.
        takeOverNameFacts(*previous, ends);
    }
    // The HostName targets are those of the reading before, but for the spans that differ: taken over by
    // every reading that may read the files twice, so that the next finds them too. The reading before
    // makes them where it has none yet: an undo brings the document back to it, and the readings of the
    // edits after that take them over instead of each making them of every span anew.
    std::shared_ptr<const NameFacts::Targets> targets;
    if (secondPassPossible()) {
        previous->hostNameTargets();
        QMutexLocker lock(&previous->ownTargets.mutex);
        targets = previous->ownTargets.made;
    }
    if (targets) {
        // Where the spans that differ write the same HostNames, span by span, the runs are the same.
        const auto count
            = [](const Span& span) { return span.piece->hostNameTargetCount(span.firstLine, span.endLine); };
        bool same = before.hostNames == now.hostNames && changed.wasTo - changed.wasFrom == changed.to - changed.from;
        for (std::size_t i = 0; same && i < changed.to - changed.from; ++i) {
            same = count(previous->spans[changed.wasFrom + i]) == count(spans[changed.from + i]);
        }
        if (!same) {
            targets = std::make_shared<const NameFacts::Targets>(patchedTargets(*targets, changed));
        }
        QMutexLocker lock(&ownTargets.mutex);
        ownTargets.made = std::move(targets);
    }
    takeOverKeyLines(changed);
}

namespace {

// The distinct names of `names`, in the order they first stand, each with how many times it stands.
std::pair<QStringList, QHash<QString, int>> distinctCounted(const QStringList& names)
{
    std::pair<QStringList, QHash<QString, int>> counted;
    for (const QString& name : names) {
        int& count = counted.second[name];
        if (count++ == 0) {
            counted.first.append(name);
        }
    }
    return counted;
}

// The literal names of a reading before an edit (`listed`, each written `counts` times, indexed by `ends`
// where they are), after the spans that differ, which wrote `before`, came to write `now`: where the edit
// drops names written nowhere else, or written before those spans too (`writtenBefore`, which holds them in
// their place), and keeps the order of the others, the names are those before without the dropped ones, at
// `dropped` in the list before. None otherwise: a name added, or one written after those spans too, may
// move in the list.
std::optional<SharedCounts> namesAfterDropping(const QStringList& before, const QStringList& now,
    const SharedCounts& counts, std::vector<int>& dropped, const SharedList<SharedText>& listed, const NameEnds* ends,
    const std::function<bool(const QString&)>& writtenBefore)
{
    const auto [was, wasCounts] = distinctCounted(before);
    const auto [kept, keptCounts] = distinctCounted(now);
    SharedCounts patched = counts;
    qsizetype k = 0;
    for (const QString& name : was) {
        const int times = wasCounts.value(name);
        if (k < kept.size() && kept[k] == name) {
            patched.add(name, keptCounts.value(name) - times);
            ++k;
            continue;
        }
        if (keptCounts.contains(name)) {
            return std::nullopt;
        }
        if (counts.value(name) != times) {
            if (!writtenBefore(name)) {
                return std::nullopt;
            }
            patched.add(name, -times);
            continue;
        }
        // The list is searched where it is not indexed yet: that costs less than listing the names again.
        const int place = ends ? ends->place(name) : int(listed.indexOf(SharedText(name)));
        if (place < 0) {
            return std::nullopt;
        }
        dropped.push_back(place);
        patched.add(name, -times);
    }
    if (k != kept.size()) {
        return std::nullopt;
    }
    std::sort(dropped.begin(), dropped.end());
    return patched;
}

using SpanAt = SshReading::Data::Spans::const_iterator;

// The sets of names standing for themselves of the facts `was` (those it took over where it has none),
// with the names `gone` dropped since; those with the jump hosts only where `jumpsKept`. None where it has
// none. Under the lock of `was`.
std::optional<NameFacts::StandingBefore> standingWithout(
    const NameFacts& was, const QSet<QString>& gone, bool jumpsKept)
{
    NameFacts::StandingBefore before;
    if (!was.standing.isEmpty()) {
        before.sets = was.standing;
    } else if (was.standingBefore) {
        before = *was.standingBefore;
    }
    if (!jumpsKept) {
        before.sets.removeIf([](const QHash<int, SharedNames>::iterator& set) { return set.key() & 2; });
    }
    if (before.sets.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& name : gone) {
        before.dropped.append(name);
    }
    return before;
}

// The names of `was` that the spans that differ (`wasFrom` on in `was`) cannot change, into `kept`: all
// of them where those spans write the same names as now, or those left where they only drop names. Under
// the lock of `was`'s facts of names.
void keepNames(const SshReading::Data& was, const WrittenFacts& before, const WrittenFacts& now, bool jumpsKept,
    SpanAt wasFrom, NameFacts& kept)
{
    const bool namesKept = before.names == now.names;
    if (namesKept) {
        kept.literalNames = was.names->literalNames;
        kept.nameCounts = was.names->nameCounts;
        kept.literalNamesInCapitals = was.names->literalNamesInCapitals;
        kept.nameEnds = was.names->nameEnds;
        for (auto standing = was.names->standing.cbegin(); standing != was.names->standing.cend(); ++standing) {
            if (jumpsKept || !(standing.key() & 2)) {
                kept.standing.insert(standing.key(), standing.value());
            }
        }
        kept.standingBefore = standingWithout(*was.names, {}, jumpsKept);
    } else if (was.names->literalNames && was.names->nameCounts) {
        // An edit that drops the names of the spans that differ (a section deleted) leaves the others
        // in their order: the list and its index lose those names alone.
        std::vector<int> dropped;
        // A literal Host section before the spans that differ writes the name first.
        const auto writtenBefore = [&](const QString& name) {
            const std::vector<int> sections = was.literalSegments(name);
            return !sections.empty() && sections.front() < wasFrom->segmentBase;
        };
        if (auto counts = namesAfterDropping(before.names, now.names, *was.names->nameCounts, dropped,
                *was.names->literalNames, was.names->nameEnds.get(), writtenBefore)) {
            SharedList<SharedText> literal = *was.names->literalNames;
            QSet<QString> gone;
            for (const int place : dropped) {
                gone.insert(literal.at(place).text());
            }
            literal.drop(dropped);
            // Where no name is dropped (a section deleted whose names others write too), the names in
            // capitals are those before.
            if (was.names->literalNamesInCapitals && gone.isEmpty()) {
                kept.literalNamesInCapitals = was.names->literalNamesInCapitals;
            } else if (was.names->literalNamesInCapitals) {
                QList<std::pair<QString, QString>> capitals = *was.names->literalNamesInCapitals;
                capitals.removeIf(
                    [&](const std::pair<QString, QString>& spelled) { return gone.contains(spelled.second); });
                kept.literalNamesInCapitals = std::move(capitals);
            }
            if (was.names->nameEnds) {
                kept.nameEnds = std::make_shared<const NameEnds>(was.names->nameEnds->without(dropped));
            }
            kept.literalNames = std::move(literal);
            kept.nameCounts = std::move(counts);
            kept.standingBefore = standingWithout(*was.names, gone, jumpsKept);
        }
    }
}

// The jump hosts of `was` sorted (and their index, where no host is added), less the hosts `dropped`
// and with `addedHosts` at their places, into `kept`. `jumpHostsShrank`: every jump host now was one
// before.
void keepSortedJumpHosts(const NameFacts& was, const QStringList& dropped, const QStringList& addedHosts,
    bool jumpHostsShrank, NameFacts& kept)
{
    SharedList<QString> sorted = *was.jumpHostsSorted;
    std::vector<int> places;
    for (const QString& host : std::as_const(dropped)) {
        places.push_back(int(sorted.lowerBound(host)));
    }
    std::sort(places.begin(), places.end());
    sorted.drop(places);
    // A host not listed yet is inserted at its place in a list made whole.
    const auto listed = [&](const QString& host) {
        const qsizetype place = sorted.lowerBound(host);
        return place < sorted.size() && sorted.at(place) == host;
    };
    if (!std::all_of(addedHosts.begin(), addedHosts.end(), listed)) {
        QStringList hosts = sorted.list();
        for (const QString& host : addedHosts) {
            if (const auto place = std::lower_bound(hosts.begin(), hosts.end(), host);
                place == hosts.end() || *place != host) {
                hosts.insert(place, host);
            }
        }
        sorted = SharedList<QString>(std::move(hosts));
    }
    // Their index loses the hosts dropped; one with hosts added is made again when asked.
    if (jumpHostsShrank && was.jumpHostEnds) {
        kept.jumpHostEnds = std::make_shared<const NameEnds>(was.jumpHostEnds->without(places));
    }
    kept.jumpHostsSorted = std::move(sorted);
}

// The jump hosts of `was`, counted again in the spans that differ alone (from `wasFrom` to `wasTo` in
// `was`, from `nowFrom` to `nowTo` now), into `kept`. Under the lock of `was`'s facts of names.
void patchJumpHosts(const NameFacts& was, SpanAt wasFrom, SpanAt wasTo, SpanAt nowFrom, SpanAt nowTo, NameFacts& kept)
{
    NameFacts::JumpHostLines gone;
    NameFacts::JumpHostLines added;
    for (auto span = wasFrom; span != wasTo; ++span) {
        SshReading::Data::countJumpHosts(*span, 1, gone);
    }
    for (auto span = nowFrom; span != nowTo; ++span) {
        SshReading::Data::countJumpHosts(*span, 1, added);
    }
    NameFacts::JumpHostLines lines = *was.jumpHostLines;
    lines.tokens += added.tokens - gone.tokens;
    // Whether every jump host now was one before.
    bool jumpHostsShrank = true;
    const QStringList addedHosts = added.hosts.keys();
    for (const QString& host : addedHosts) {
        jumpHostsShrank = jumpHostsShrank && lines.hosts.contains(host);
        lines.hosts.add(host, added.hosts.value(host));
    }
    QStringList dropped;
    for (const QString& host : gone.hosts.keys()) {
        lines.hosts.add(host, -gone.hosts.value(host));
        if (!lines.hosts.contains(host)) {
            dropped.append(host);
        }
    }
    // The sorted list loses the hosts dropped and takes the new ones at their places.
    if (was.jumpHostsSorted) {
        keepSortedJumpHosts(was, dropped, addedHosts, jumpHostsShrank, kept);
    }
    kept.jumpTokens = lines.tokens > 0;
    kept.jumpHostLines = std::move(lines);
    // No HostName outside the spans that differ came to a jump host before: none comes to
    // one of fewer hosts.
    if (jumpHostsShrank && was.hostNameJumps && !*was.hostNameJumps) {
        kept.hostNameJumps = false;
    }
}

// The jump hosts of `was` into `kept`: all of them where the readings write the same ProxyJump lines,
// else counted again in the spans that differ. Under the lock of `was`'s facts of names.
void keepJumpHosts(
    const NameFacts& was, bool jumpsKept, SpanAt wasFrom, SpanAt wasTo, SpanAt nowFrom, SpanAt nowTo, NameFacts& kept)
{
    if (jumpsKept) {
        kept.jumpHostNames = was.jumpHostNames;
        kept.jumpTokens = was.jumpTokens;
        kept.jumpHostLines = was.jumpHostLines;
        kept.jumpHostsSorted = was.jumpHostsSorted;
        kept.jumpHostEnds = was.jumpHostEnds;
        kept.hostNameJumps = was.hostNameJumps;
    } else if (was.jumpHostLines) {
        patchJumpHosts(was, wasFrom, wasTo, nowFrom, nowTo, kept);
    }
}

// Whether a HostName comes to a jump host, as `kept` has it from the reading before: kept where no
// HostName came to one before and none of the spans that differ (`nowFrom` to `nowTo`) does now, dropped
// where that is not known. `proxyJump`, `wasProxyJump`: a ProxyJump line stands now, and stood before.
void settleHostNameJumps(NameFacts& kept, bool proxyJump, bool wasProxyJump, SpanAt nowFrom, SpanAt nowTo)
{
    // No HostName came to a jump host before: one comes now only in the spans that differ.
    if (kept.hostNameJumps && (*kept.hostNameJumps || proxyJump != wasProxyJump || !kept.jumpHostLines)) {
        kept.hostNameJumps.reset();
    } else if (kept.hostNameJumps && proxyJump && !kept.jumpTokens) {
        const SharedList<QString>* sorted = kept.jumpHostsSorted ? &*kept.jumpHostsSorted : nullptr;
        kept.hostNameJumps = std::any_of(nowFrom, nowTo, [&](const SshReading::Data::Span& span) {
            return hostNameComesToJumpHost(span, kept.jumpHostLines->hosts, sorted, kept.jumpHostEnds.get());
        });
    } else if (kept.hostNameJumps && proxyJump) {
        kept.hostNameJumps.reset();
    }
}

// Fills each fact `names` has not found yet with the one `kept` from the reading before. Under the lock
// of `names`.
void fillFrom(NameFacts& names, NameFacts& kept)
{
    const auto fill = [](auto& mine, auto& taken) {
        if (!mine && taken) {
            mine = std::move(taken);
        }
    };
    fill(names.literalNames, kept.literalNames);
    fill(names.nameCounts, kept.nameCounts);
    fill(names.literalNamesInCapitals, kept.literalNamesInCapitals);
    fill(names.nameEnds, kept.nameEnds);
    for (auto standing = kept.standing.cbegin(); standing != kept.standing.cend(); ++standing) {
        if (!names.standing.contains(standing.key())) {
            names.standing.insert(standing.key(), standing.value());
        }
    }
    fill(names.standingBefore, kept.standingBefore);
    if (!names.jumpHostLines && kept.jumpHostLines) {
        names.jumpHostNames = std::move(kept.jumpHostNames);
        names.jumpTokens = kept.jumpTokens;
        names.jumpHostLines = std::move(kept.jumpHostLines);
        names.jumpHostsSorted = std::move(kept.jumpHostsSorted);
        names.jumpHostEnds = std::move(kept.jumpHostEnds);
    }
    fill(names.hostNameJumps, kept.hostNameJumps);
    fill(names.canonicalDomains, kept.canonicalDomains);
}

} // namespace

bool SshReading::Data::takeOverNameFacts(const Data& was, const SharedEnds& ends) const
{
    const auto differing = [&](const Data& reading) {
        return std::pair { reading.spans.begin() + ends.prefix, reading.spans.end() - ends.suffix };
    };
    bool jumpsKept = names == was.names;
    if (!jumpsKept && nameFactsTakenFrom && nameFactsTakenFrom->first == was.serial) {
        return nameFactsTakenFrom->second;
    }
    if (!jumpsKept) {
        const auto [wasFrom, wasTo] = differing(was);
        const auto [nowFrom, nowTo] = differing(*this);
        const WrittenFacts before = factsWritten(wasFrom, wasTo);
        const WrittenFacts now = factsWritten(nowFrom, nowTo);
        jumpsKept = before.jumps == now.jumps;
        NameFacts kept;
        {
            QMutexLocker lock(&was.names->mutex);
            keepNames(was, before, now, jumpsKept, wasFrom, kept);
            keepJumpHosts(*was.names, jumpsKept, wasFrom, wasTo, nowFrom, nowTo, kept);
            if (before.domains == now.domains) {
                kept.canonicalDomains = was.names->canonicalDomains;
            }
        }
        settleHostNameJumps(kept, proxyJump, was.proxyJump, nowFrom, nowTo);
        QMutexLocker lock(&names->mutex);
        fillFrom(*names, kept);
        nameFactsTakenFrom = std::pair { was.serial, jumpsKept };
    }
    return jumpsKept;
}

SshReading::Data::WrittenFacts SshReading::Data::factsWritten(Spans::const_iterator from, Spans::const_iterator to)
{
    WrittenFacts found;
    for (auto at = from; at != to; ++at) {
        const Span& span = *at;
        namesWritten(span, [&](const QString& name) { found.names.append(name); });
        for (int l = span.firstLine; l < span.endLine; ++l) {
            const LineRecord& line = span.piece->lines[std::size_t(l)];
            if (isJump(line)) {
                found.jumps.append(line.words.value(0));
            }
            if (slotOf(line.facts()) == ReadingSlot::canonicalDomains) {
                found.domains.append(line.words);
            }
        }
        const Piece& piece = *span.piece;
        for (int l = span.firstLine; l < span.endLine; ++l) {
            if (const LineRecord& line = piece.lines[std::size_t(l)]; Piece::isHostName(line)) {
                const PieceSegment& segment = piece.segments[std::size_t(piece.segmentOf(l))];
                found.hostNames.append((segment.literalOnly ? segment.patterns.list().join(u' ') : QString()) + u'\n'
                    + line.words.value(0));
            }
        }
    }
    return found;
}

void SshReading::Data::namesWritten(const Span& span, const std::function<void(const QString& name)>& add)
{
    for (int j = span.firstSegment; j < span.endSegment; ++j) {
        for (const QString& pattern : span.piece->segments[std::size_t(j)].patterns) {
            const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
            if (!plain.isEmpty() && !hasWildcard(plain)) {
                add(plain);
            }
        }
    }
    // ssh is run for each jump host by its name: those names are read as any other.
    if (!span.piece->proxyJump) {
        return;
    }
    for (int l = span.firstLine; l < span.endLine; ++l) {
        const LineRecord& line = span.piece->lines[std::size_t(l)];
        if (!SshReading::Data::isJump(line)) {
            continue;
        }
        for (const QString& hop : line.words.value(0).split(u',')) {
            const QString name = jumpHostOf(hop).host;
            if (!name.isEmpty() && !name.contains(u'%') && name.toLower() != u"none") {
                add(name);
            }
        }
    }
}

QList<SharedText> SshReading::literalNameTexts() const
{
    Data::NameFacts& facts = *d->names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.literalNames) {
            return listedWhole(*facts.literalNames);
        }
    }
    // The names and their counts by their places: a table of names would take a node and a string of each
    // name, more than the reading keeps of them. The counts keep the table made here.
    NamePlaces places;
    std::vector<int> times;
    // Sized once for every pattern, most of them literal names written once.
    qsizetype patterns = 0;
    for (const Data::Span& span : d->spans) {
        for (int j = span.firstSegment; j < span.endSegment; ++j) {
            patterns += span.piece->segments[std::size_t(j)].patterns.size();
        }
    }
    places.reserve(patterns);
    times.reserve(std::size_t(patterns));
    for (const Data::Span& span : d->spans) {
        Data::namesWritten(span, [&](const QString& name) {
            if (const auto place = std::size_t(places.add(name)); place < times.size()) {
                ++times[place];
            } else {
                times.push_back(1);
            }
        });
    }
    // Kept as long as the reading: made at its size before the counts and the list share it.
    places.squeeze();
    const QList<SharedText> names = places.names();
    QMutexLocker lock(&facts.mutex);
    if (!facts.literalNames) {
        facts.literalNames.emplace(names);
        facts.nameCounts = SharedCounts(std::move(places), std::move(times));
    }
    return facts.literalNames->list();
}

QStringList SshReading::literalNames() const
{
    const QList<SharedText> texts = literalNameTexts();
    QStringList names;
    names.reserve(texts.size());
    for (const SharedText& name : texts) {
        names.append(name.text());
    }
    return names;
}

QList<std::pair<QString, QString>> SshReading::literalNamesInCapitals() const
{
    Data::NameFacts& facts = *d->names;
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.literalNamesInCapitals) {
            return *facts.literalNamesInCapitals;
        }
    }
    QList<std::pair<QString, QString>> spelled;
    for (const SharedText& listed : literalNameTexts()) {
        const QString name = listed.text();
        const QString upper = name.toUpper();
        if (upper != name && name.toLower() == name) {
            spelled.append({ upper, name });
        }
    }
    QMutexLocker lock(&facts.mutex);
    if (!facts.literalNamesInCapitals) {
        facts.literalNamesInCapitals = spelled;
    }
    return *facts.literalNamesInCapitals;
}

std::optional<QStringList> SshReading::literalNamesByEnds(
    const QStringList& patterns, const QStringList& more, bool byInfixes) const
{
    // The text each pattern begins and ends with: a name matches it as written, or in lower case, only
    // where its lower case has that text in lower case, or that text as written. A pattern with neither
    // (`*web*`), looked up `byInfixes`, matches only names whose lower case holds the longest text between
    // its wildcards in lower case, where the pattern is ASCII (which lowers letter by letter).
    std::vector<std::pair<QString, QString>> ends;
    QStringList held;
    for (const QString& pattern : patterns) {
        if (pattern.startsWith(u'!')) {
            continue;
        }
        const auto [first, last] = NameEnds::literalEnds(pattern);
        const bool literal = first == pattern.size();
        const QString start = literal ? pattern : pattern.left(first);
        const QString end = literal ? pattern : pattern.mid(last);
        if (start.isEmpty() && end.isEmpty() && byInfixes) {
            const Parsed::PatternBound bound = Parsed::boundOf(pattern.toLower(), true);
            if (bound.kind != Parsed::PatternBound::Kind::inner
                || std::any_of(pattern.begin(), pattern.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
                return std::nullopt;
            }
            held.append(bound.text);
            continue;
        }
        // A name lowered whole is lowered character by character only where the text ends between two.
        if ((start.isEmpty() && end.isEmpty()) || (!start.isEmpty() && start.back().isHighSurrogate())
            || (!end.isEmpty() && end.front().isLowSurrogate())) {
            return std::nullopt;
        }
        // The index takes ASCII capitals in lower case itself: only a text beyond ASCII is also looked up
        // lowered, so that a long pattern in capitals is not copied.
        ends.emplace_back(start, end);
        if (std::any_of(start.begin(), start.end(), [](QChar c) { return c.unicode() >= 0x80; })
            || std::any_of(end.begin(), end.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
            QString lowerStart = start.toLower();
            QString lowerEnd = end.toLower();
            if (lowerStart != start || lowerEnd != end) {
                ends.emplace_back(std::move(lowerStart), std::move(lowerEnd));
            }
        }
    }
    const NameEnds* index = &d->nameEnds([&] { return literalNameTexts(); });
    std::vector<int> places;
    for (const auto& [start, end] : ends) {
        index->find(start, end, places);
    }
    for (const QString& text : std::as_const(held)) {
        index->findHolding(text, places);
    }
    for (const QString& name : more) {
        if (const int place = index->place(name); place >= 0) {
            places.push_back(place);
        }
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    QStringList found;
    found.reserve(qsizetype(places.size()));
    for (const int place : places) {
        found.append(index->at(place));
    }
    return found;
}

namespace {

// The index of the names `listed` gives by their ends kept in `slot` of `facts`, made on first use (the
// names listed then alone); made outside the lock, so two threads may make it at once, and the first one
// kept serves both.
template <typename List>
const NameEnds& endsKept(
    NameFacts& facts, std::shared_ptr<const NameEnds> NameFacts::*slot, const std::function<List()>& listed)
{
    {
        QMutexLocker lock(&facts.mutex);
        if (facts.*slot) {
            return *(facts.*slot);
        }
    }
    auto made = std::make_shared<const NameEnds>(listed());
    QMutexLocker lock(&facts.mutex);
    if (!(facts.*slot)) {
        facts.*slot = std::move(made);
    }
    return *(facts.*slot);
}

} // namespace

const NameEnds& SshReading::Data::nameEnds(const std::function<QList<SharedText>()>& literalNames) const
{
    return endsKept(*names, &NameFacts::nameEnds, literalNames);
}

const NameEnds& SshReading::Data::jumpHostEnds(const std::function<QStringList()>& jumpHosts) const
{
    return endsKept(*names, &NameFacts::jumpHostEnds, jumpHosts);
}
