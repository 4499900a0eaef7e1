#include "VelloranCore/Reading/NameEnds.h"
#include "VelloranCore/Reading/SshReadingData.h"
#include "VelloranCore/Reading/SshTokenizer.h"

#include <algorithm>
#include <iterator>
#include <numeric>

using namespace Parsed;
using namespace ReadingDetail;

namespace {

// A name that never resolves: the .invalid domain is reserved for that (RFC 6761).
bool neverResolves(const QString& name)
{
    const QString host = name.endsWith(u'.') ? name.chopped(1) : name;
    return host == u"invalid" || host.endsWith(QStringLiteral(".invalid"));
}

// An address ssh takes without asking DNS: it canonicalizes none.
bool isAddress(const QString& host)
{
    return host.contains(u':')
        || std::all_of(host.begin(), host.end(), [](QChar c) { return c.isDigit() || c == u'.'; });
}

QString valueOf(const SshReading::Data::Candidate& candidate, const QString& otherwise)
{
    return candidate.record ? candidate.record->words.value(0).toLower() : otherwise;
}

const QString fallbackLocal = QStringLiteral("canonicalizefallbacklocal");

// The value of a CanonicalizeFallbackLocal line's text, in lower case: the reading keeps no words of it,
// so they are taken from its text.
QString fallbackValue(QStringView text)
{
    const auto parsed = SshTokenizer::line(text);
    const auto words = parsed ? SshTokenizer::arguments(parsed->arguments) : std::nullopt;
    return words ? words->value(0).toLower() : QString();
}

// The same of the line a candidate names; `yes` where no line gives one.
QString fallbackOf(const SshReading::Data& d, const SshReading::Data::Candidate& candidate)
{
    return candidate.record ? fallbackValue(d.lineOf(candidate.line).text) : QStringLiteral("yes");
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Whether ASCII texts of one length are the same but for the case of their letters.
bool sameLetters(QStringView a, QStringView b)
{
    const auto lower = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether the text of `parts`, one after the other, begins with `start`, in any case (of ASCII text).
bool beginsWith(std::initializer_list<QStringView> parts, QStringView start)
{
    for (const QStringView part : parts) {
        const qsizetype n = std::min(part.size(), start.size());
        if (!sameLetters(part.left(n), start.left(n))) {
            return false;
        }
        start = start.mid(n);
    }
    return start.isEmpty();
}

// Whether `after`, the text after a host name, can hold some of `text` where the name with it holds
// `text`: it begins with an end of `text`, or holds it whole, in any case (of ASCII text).
bool mayHoldPart(QStringView after, QStringView text)
{
    for (qsizetype k = 1; k < text.size(); ++k) {
        if (after.startsWith(text.right(k), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return after.contains(text, Qt::CaseInsensitive);
}

// Whether the text of `parts`, one after the other, ends with `end`, in any case (of ASCII text).
bool endsWith(std::initializer_list<QStringView> parts, QStringView end)
{
    for (auto part = std::rbegin(parts); part != std::rend(parts); ++part) {
        const qsizetype n = std::min(part->size(), end.size());
        if (!sameLetters(part->right(n), end.right(n))) {
            return false;
        }
        end = end.chopped(n);
    }
    return end.isEmpty();
}

// Whether a name's second pass may test a name the Host line `patterns` matches, told from the files'
// HostName and CanonicalDomains lines and the literal text each pattern begins and ends with: the names
// tested are the host name ssh came to (the name, or a HostName with the name put in), in lower case, and
// as canonicalization makes it (without its final dot, or with a domain after it).
class SecondPassFilter {
public:
    SecondPassFilter(const SshReading::Data& d, const QStringList& patterns)
        : m_patterns(patterns)
    {
        for (const QString& pattern : patterns) {
            if (!pattern.startsWith(u'!')) {
                const auto [first, last] = NameEnds::literalEnds(pattern);
                QString inner;
                if (first == 0 && last == pattern.size() && isAscii(pattern)) {
                    const PatternBound bound = boundOf(pattern.toLower(), true);
                    inner = bound.kind == PatternBound::Kind::inner ? bound.text : QString();
                }
                m_ends.push_back({ pattern.left(first), pattern.mid(last), inner });
            }
        }
        const NameFacts::SecondPassLines& lines = d.secondPassLines();
        QStringList suffixes { QString() };
        if (d.canonicalizes) {
            suffixes += lines.domains;
        }
        const auto addForms = [&](const QString& before, const QString& after) {
            for (const QString& suffix : std::as_const(suffixes)) {
                keep({ before, after + suffix, false });
            }
            if (d.canonicalizes && after.isEmpty()) {
                keep({ before, {}, true });
            } else if (d.canonicalizes && after.endsWith(u'.')) {
                keep({ before, after.chopped(1), false });
            }
        };
        addForms({}, {});
        m_ownForms = m_forms.size();
        // The name is put where a HostName has "%h": a mark stands for it.
        const QString mark(QChar(0x1));
        for (const QString& value : lines.expanding) {
            const QString expanded = expandHostName(value, mark);
            const qsizetype at = expanded.indexOf(mark);
            if (at < 0) {
                m_any = mayTest(expanded, d.canonicalizes, suffixes);
            } else if (expanded.indexOf(mark, at + 1) >= 0 || !isAscii(expanded)) {
                m_any = true;
            } else {
                addForms(expanded.left(at), expanded.mid(at + 1));
            }
            if (m_any) {
                return;
            }
        }
        // Those of the other values that may meet a pattern: the values indexed are looked up by the
        // patterns' ends, those added since compared each.
        const auto tested = [&](const QString& value) {
            m_any = mayMeet(value) && mayTest(value, d.canonicalizes, suffixes);
            return m_any;
        };
        if (lines.literal) {
            for (const int place : metByEnds(*lines.literal)) {
                if (tested(lines.literal->at(place))) {
                    return;
                }
            }
        }
        if (std::any_of(lines.dotted.begin(), lines.dotted.end(), tested)
            || std::any_of(lines.added.begin(), lines.added.end(), tested)) {
            return;
        }
        makeChecks();
    }

    bool mayMatch(const QString& host) const
    {
        if (m_any || !isAscii(host)) {
            return true;
        }
        const auto lower = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
        return std::any_of(m_checks.begin(), m_checks.end(), [&](const Check& check) {
            const Form& form = m_forms[check.form];
            if (form.chopHost && !host.endsWith(u'.')) {
                return false;
            }
            const QStringView name = form.chopHost ? QStringView(host).chopped(1) : QStringView(host);
            // Most names differ from the text left to meet in their first or last letter.
            if (!name.isEmpty()
                && ((!check.start.isEmpty() && lower(name.front()) != lower(check.start.front()))
                    || (!check.end.isEmpty() && lower(name.back()) != lower(check.end.back())))) {
                return false;
            }
            return beginsWith({ name, form.after }, check.start) && endsWith({ form.before, name }, check.end);
        });
    }

    // Each pattern that is not negated with the text each form puts around the name, and "*." for the
    // forms of a name without its final dot; none where any host name may match.
    std::optional<QList<SshReading::NamePattern>> around() const
    {
        if (m_any) {
            return std::nullopt;
        }
        QList<SshReading::NamePattern> found;
        bool chops = false;
        for (const Form& form : m_forms) {
            chops = chops || form.chopHost;
            for (const QString& pattern : m_patterns) {
                if (!form.chopHost && !pattern.startsWith(u'!')) {
                    found.append({ pattern, true, form.before, form.after });
                }
            }
        }
        if (chops) {
            found.append({ QStringLiteral("*."), true, {}, {} });
        }
        return found;
    }

private:
    // The literal text a pattern that is not negated begins and ends with; for one with none at either
    // end, the longest text between its wildcards in lower case (none for `*`).
    struct Ends {
        QString start;
        QString end;
        QString inner;
    };
    // A form with the ends of a pattern its text around the name meets: the literal start the name and
    // the text after it are to begin with past the text before it, and the literal end the text before it
    // and the name are to end with short of the text after it.
    struct Check {
        std::size_t form = 0;
        QString start;
        QString end;
    };

    // The checks of every form with every pattern's ends, the text around the name taken out once.
    void makeChecks()
    {
        for (std::size_t f = 0; f < m_forms.size(); ++f) {
            const Form& form = m_forms[f];
            for (const Ends& ends : m_ends) {
                const qsizetype b = std::min(form.before.size(), ends.start.size());
                const qsizetype a = std::min(form.after.size(), ends.end.size());
                if (sameLetters(QStringView(form.before).left(b), QStringView(ends.start).left(b))
                    && sameLetters(QStringView(form.after).right(a), QStringView(ends.end).right(a))) {
                    m_checks.push_back({ f, ends.start.mid(b), ends.end.chopped(a) });
                }
            }
        }
    }
    // A name ssh may test: the host name put between `before` and `after`, without its final dot where
    // `chopHost`.
    struct Form {
        QString before;
        QString after;
        bool chopHost = false;
    };

    // Keeps a form whose text around the name lets some pattern match, whatever the name.
    void keep(const Form& form)
    {
        if (!isAscii(form.before) || !isAscii(form.after)) {
            m_any = true;
            return;
        }
        const bool may = std::any_of(m_ends.begin(), m_ends.end(), [&](const Ends& ends) {
            const qsizetype b = std::min(form.before.size(), ends.start.size());
            const qsizetype a = std::min(form.after.size(), ends.end.size());
            return sameLetters(QStringView(form.before).left(b), QStringView(ends.start).left(b))
                && sameLetters(QStringView(form.after).right(a), QStringView(ends.end).right(a));
        });
        const bool known = std::any_of(m_forms.begin(), m_forms.end(), [&](const Form& other) {
            return other.before == form.before && other.after == form.after && other.chopHost == form.chopHost;
        });
        if (may && !known) {
            m_forms.push_back(form);
        }
    }

    // Whether a host name no name changes may be one of the line's patterns matches, by their ends.
    bool mayMeet(const QString& hostName) const
    {
        const auto own = m_forms.begin() + std::ptrdiff_t(m_ownForms);
        return !isAscii(hostName) || std::any_of(m_forms.begin(), own, [&](const Form& form) {
            return !form.chopHost && std::any_of(m_ends.begin(), m_ends.end(), [&](const Ends& ends) {
                return beginsWith({ hostName, form.after }, ends.start) && endsWith({ hostName, form.after }, ends.end);
            });
        }) || (hostName.endsWith(u'.') && hostName.size() > 1);
    }

    // The places of the values mayMeet may take but for those ending in a dot, looked up by the ends of
    // each pattern and each form of the host name itself rather than compared one by one: those beyond
    // ASCII, and those that with the text after them begin with a literal start and end with the literal
    // end (or hold the text between the wildcards of a pattern with neither). Some are not met: mayMeet
    // tells.
    std::vector<int> metByEnds(const NameEnds& values) const
    {
        std::vector<int> places = values.beyondAscii();
        // The values holding a pattern's text between its wildcards are the same after every form: they are
        // compared once.
        std::vector<char> compared(m_ends.size(), 0);
        for (auto form = m_forms.begin(); form != m_forms.begin() + std::ptrdiff_t(m_ownForms); ++form) {
            if (form->chopHost) {
                continue;
            }
            const QStringView after = form->after;
            for (std::size_t e = 0; e < m_ends.size(); ++e) {
                const Ends& ends = m_ends[e];
                // The text after the value ends the literal end, or as much of it as it holds: the value
                // ends with the rest.
                const qsizetype a = std::min(after.size(), ends.end.size());
                if (!sameLetters(after.right(a), QStringView(ends.end).right(a))) {
                    continue;
                }
                // A value a pattern with no literal end meets holds the text between its wildcards, where
                // the text after it can hold none of that text: each value is compared, an index of every
                // tail of every value costing more to make than many such looks.
                if (!ends.inner.isEmpty() && !mayHoldPart(after, ends.inner)) {
                    if (!compared[e]) {
                        values.compareHolding(ends.inner, places);
                        compared[e] = 1;
                    }
                    continue;
                }
                const QStringView start = ends.start;
                const QStringView end = QStringView(ends.end).chopped(a);
                values.find(start, end, places);
                // A value shorter than the literal start, which the text after it goes on with.
                for (qsizetype k = 0; k < start.size(); ++k) {
                    if (beginsWith({ after }, start.mid(k))) {
                        values.find(start.left(k), end, places);
                    }
                }
            }
        }
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        return places;
    }

    // Whether one of the names ssh may test for a host name no name changes matches the line.
    bool mayTest(const QString& hostName, bool canonicalizes, const QStringList& suffixes) const
    {
        const auto matches = [&](const QString& name) { return SshReading::hostLineMatches(m_patterns, name); };
        if (matches(hostName.toLower())) {
            return true;
        }
        return canonicalizes
            && ((hostName.endsWith(u'.') && matches(hostName.chopped(1)))
                || std::any_of(suffixes.begin(), suffixes.end(),
                    [&](const QString& suffix) { return !suffix.isEmpty() && matches(hostName + suffix); }));
    }

    QStringList m_patterns;
    std::vector<Ends> m_ends;
    std::vector<Form> m_forms;
    std::vector<Check> m_checks;
    // The first forms, those of the host name without a HostName.
    std::size_t m_ownForms = 0;
    // Where a HostName the same for every name may be tested, or the name cannot be told apart.
    bool m_any = false;
};

} // namespace

namespace {

bool endsInADot(const QString& value)
{
    return value.endsWith(u'.') && value.size() > 1;
}

} // namespace

NameFacts::SecondPassLines NameFacts::SecondPassLines::of(QStringList domains, const QStringList& values)
{
    SecondPassLines lines;
    lines.domains = std::move(domains);
    QHash<QString, int> counts;
    QStringList literal;
    for (const QString& value : values) {
        if (counts[value]++ > 0) {
            continue;
        }
        if (value.contains(u'%')) {
            lines.expanding.append(value);
        } else {
            literal.append(value);
            if (endsInADot(value)) {
                lines.dotted.append(value);
            }
        }
    }
    lines.counts = SharedCounts(std::move(counts));
    std::sort(lines.expanding.begin(), lines.expanding.end());
    if (!literal.isEmpty()) {
        lines.literal = std::make_shared<const NameEnds>(literal);
    }
    return lines;
}

NameFacts::SecondPassLines NameFacts::SecondPassLines::changed(const QStringList& gone, const QStringList& come) const
{
    SecondPassLines lines = *this;
    for (const QString& value : gone) {
        lines.counts.add(value, -1);
    }
    for (const QString& value : come) {
        lines.counts.add(value, 1);
    }
    QSet<QString> touched(gone.cbegin(), gone.cend());
    touched.unite(QSet<QString>(come.cbegin(), come.cend()));
    for (const QString& value : std::as_const(touched)) {
        const bool stands = lines.counts.contains(value);
        if (stands == counts.contains(value)) {
            continue;
        }
        if (value.contains(u'%')) {
            if (stands) {
                lines.expanding.insert(
                    std::lower_bound(lines.expanding.begin(), lines.expanding.end(), value) - lines.expanding.begin(),
                    value);
            } else {
                lines.expanding.removeOne(value);
            }
        } else if (stands) {
            lines.added.append(value);
        } else if (const int place = lines.literal ? lines.literal->place(value) : -1; place >= 0) {
            lines.literal = std::make_shared<const NameEnds>(lines.literal->without({ place }));
            lines.dotted.removeOne(value);
        } else {
            lines.added.removeOne(value);
        }
    }
    // Past this many values added (and a sixteenth of those indexed), they are indexed with the others: a
    // pattern then compares no more of them than it looks up.
    constexpr qsizetype mostAdded = 64;
    if (lines.added.size() > std::max(mostAdded, lines.counts.size() / 16)) {
        QStringList literal = lines.literal ? lines.literal->names() : QStringList();
        literal += lines.added;
        lines.added.clear();
        lines.dotted.clear();
        std::copy_if(literal.begin(), literal.end(), std::back_inserter(lines.dotted), endsInADot);
        lines.literal = std::make_shared<const NameEnds>(literal);
    }
    return lines;
}

const NameFacts::SecondPassLines& SshReading::Data::secondPassLines() const
{
    {
        QMutexLocker lock(&names->mutex);
        if (names->secondPassLines) {
            return *names->secondPassLines;
        }
    }
    QStringList domains;
    for (const Candidate& line : linesOf(ReadingSlot::canonicalDomains)) {
        for (const QString& domain : line.record->words) {
            if (domain.toLower() != u"none" && !domains.contains(u'.' + domain)) {
                domains.append(u'.' + domain);
            }
        }
    }
    QStringList values;
    for (const Candidate& line : linesOf(ReadingSlot::hostName)) {
        values.append(line.record->words.value(0));
    }
    NameFacts::SecondPassLines lines = NameFacts::SecondPassLines::of(std::move(domains), values);
    QMutexLocker lock(&names->mutex);
    if (!names->secondPassLines) {
        names->secondPassLines = std::move(lines);
    }
    return *names->secondPassLines;
}

bool SshReading::CanonicalStop::sure() const
{
    return std::all_of(tried.begin(), tried.end(), neverResolves);
}

bool SshReading::mayStopUnresolved() const
{
    if (!d->canonicalizes) {
        return false;
    }
    if (!d->reached.fallbackLocalNos) {
        // The lines are looked at only where the counts of keyword lines (which a reading after an edit
        // takes over) hold some.
        const KeywordFacts* row = KeywordFacts::of(fallbackLocal);
        d->reached.fallbackLocalNos = d->keyLineCounts().byRow.value(row) == 0
            ? 0
            : std::accumulate(d->spans.begin(), d->spans.end(), 0,
                [](int lines, const Data::Span& span) { return lines + Data::fallbackLocalNosIn(span); });
    }
    return *d->reached.fallbackLocalNos > 0;
}

int SshReading::Data::fallbackLocalNosIn(const Span& span)
{
    int found = 0;
    for (int l = span.firstLine; l < span.endLine; ++l) {
        const LineRecord& line = span.piece->lines[std::size_t(l)];
        if (line.key() == fallbackLocal && fallbackValue(span.piece->textOf(line)) == u"no") {
            ++found;
        }
    }
    return found;
}

SshReading::Data::State SshReading::Data::firstPass(const QString& name, const QString& tracked) const
{
    State state;
    state.watched.assign(std::size_t(watched.size()), Slot { Candidate {} });
    QSet<QString> hostNames;
    walkPass(state, name, tracked, sectionsVisitedBy(name), hostNames, Pass {});
    return state;
}

std::optional<QList<SshReading::CanonicalStop>> SshReading::canonicalStops(const QString& host) const
{
    using Candidate = Data::Candidate;
    using Slot = Data::Slot;
    if (!mayStopUnresolved()) {
        return QList<CanonicalStop>();
    }
    // ssh canonicalizes between its passes, by what the first read: a line of the second comes too late.
    const Data::State state = d->firstPass(host, QStringLiteral("canonicalizefallbacklocal"));
    const Slot* settings[]
        = { &state.canonicalize, &state.tracked, &state.proxy, &state.hostName, &state.domains, &state.maxDots };
    // Each outcome of the undecided sections these settings depend on is told apart, up to this many.
    constexpr std::size_t maxUndecided = 6;
    std::vector<int> sources;
    for (const Slot* slot : settings) {
        for (std::size_t i = 1; i < slot->size(); ++i) {
            if (const int source = (*slot)[i].source;
                source >= 0 && std::find(sources.begin(), sources.end(), source) == sources.end()) {
                sources.push_back(source);
            }
        }
    }
    if (sources.size() > maxUndecided) {
        return std::nullopt;
    }
    QList<CanonicalStop> stops;
    for (unsigned applying = 0; applying < (1u << sources.size()); ++applying) {
        // The line of a setting in this outcome: that of the first undecided section that applies, else
        // the one every outcome has.
        const auto pick = [&](const Slot& slot) -> const Candidate& {
            for (std::size_t i = 1; i < slot.size(); ++i) {
                const auto at = std::find(sources.begin(), sources.end(), slot[i].source);
                if (at != sources.end() && (applying & (1u << (at - sources.begin())))) {
                    return slot[i];
                }
            }
            return slot.front();
        };
        const QString canonicalize = valueOf(pick(state.canonicalize), QStringLiteral("no"));
        const Candidate& fallback = pick(state.tracked);
        if (canonicalize == u"no" || fallbackOf(*d, fallback) != u"no") {
            continue;
        }
        // ssh leaves a name for a proxy alone unless told to always canonicalize; a ProxyJump counts
        // even when it is `none` (ssh clears that only later), a ProxyCommand not when it is `none`.
        const Candidate& proxy = pick(state.proxy);
        const bool direct = !proxy.record || (!Data::isJump(*proxy.record) && valueOf(proxy, {}) == u"none");
        if (!direct && canonicalize != u"always") {
            continue;
        }
        const Candidate& hostName = pick(state.hostName);
        QString name = hostName.record ? expandHostName(hostName.record->words.value(0), host) : host;
        if (name.isEmpty() || isAddress(name)) {
            continue;
        }
        name = name.toLower();
        CanonicalStop stop;
        stop.line = d->lineOf(fallback.line);
        if (name.endsWith(u'.')) {
            stop.tried.append(name.chopped(1));
        } else {
            const Candidate& maxDots = pick(state.maxDots);
            if (name.count(u'.') > (maxDots.record ? maxDots.record->words.value(0).toInt() : 1)) {
                continue;
            }
            const Candidate& domains = pick(state.domains);
            for (const QString& domain : domains.record ? domains.record->words : QStringList()) {
                if (domain.toLower() == u"none") {
                    break;
                }
                stop.tried.append(name + u'.' + domain.toLower());
            }
        }
        if (!stops.contains(stop)) {
            stops.append(stop);
        }
    }
    return stops;
}

std::function<bool(const QString& host)> SshReading::secondPassMatcher(const QStringList& patterns) const
{
    if (!d->secondPassPossible()) {
        return [](const QString&) { return false; };
    }
    // The files' lines are looked at once a few names have been read for their own, so that a test asked
    // for a few names costs no more than reading them.
    constexpr int readFirst = 8;
    int asked = 0;
    std::shared_ptr<const SecondPassFilter> filter;
    return [this, patterns, asked, filter](const QString& host) mutable {
        if (++asked == readFirst) {
            filter = std::make_shared<const SecondPassFilter>(*d, patterns);
        }
        if (filter && !filter->mayMatch(host)) {
            return false;
        }
        const QStringList second = secondPassNames(host);
        return std::any_of(
            second.begin(), second.end(), [&](const QString& name) { return hostLineMatches(patterns, name); });
    };
}

std::optional<SshReading::Reach> SshReading::reachInEitherPass(const QStringList& patterns) const
{
    Reach reach;
    for (const QString& pattern : patterns) {
        if (!pattern.startsWith(u'!')) {
            reach.patterns.append({ pattern, true, {}, {} });
        }
    }
    if (d->secondPassPossible()) {
        const std::optional<QList<NamePattern>> around = SecondPassFilter(*d, patterns).around();
        if (!around) {
            return std::nullopt;
        }
        reach.patterns += *around;
    }
    return reach;
}

std::function<bool(const QString& host)> SshReading::secondPassMatcher(
    const QStringList& patterns, const SshReading& sameLines) const
{
    if (!d->secondPassPossible() && !sameLines.d->secondPassPossible()) {
        return [](const QString&) { return false; };
    }
    constexpr int readFirst = 8;
    int asked = 0;
    std::shared_ptr<const SecondPassFilter> filter;
    return [this, &sameLines, patterns, asked, filter](const QString& host) mutable {
        // The lines of either tell the names of both apart: the same lines, read in another order.
        if (++asked == readFirst) {
            filter = std::make_shared<const SecondPassFilter>(d->secondPassPossible() ? *d : *sameLines.d, patterns);
        }
        if (filter && !filter->mayMatch(host)) {
            return false;
        }
        for (const SshReading* reading : { this, &sameLines }) {
            const QStringList second = reading->secondPassNames(host);
            if (std::any_of(second.begin(), second.end(),
                    [&](const QString& name) { return hostLineMatches(patterns, name); })) {
                return true;
            }
        }
        return false;
    };
}
