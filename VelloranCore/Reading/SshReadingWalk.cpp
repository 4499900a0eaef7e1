#include "VelloranCore/Reading/SshReadingData.h"

#include <queue>

#include <functional>

using namespace Parsed;
using namespace ReadingDetail;

// The walk of ssh's passes over the sections for one name: which sections apply, the lines that can
// come first for each setting, and the names of the second pass.

bool SshReading::Data::fills(const LineRecord& line, const QString& keyword)
{
    if (line.key() == keyword) {
        return true;
    }
    // Keywords that share a setting: the first line of either decides, except that "ProxyJump none"
    // leaves a later ProxyCommand to be used.
    static const KeywordFacts* const proxyJump = KeywordFacts::of(u"proxyjump");
    const KeywordFacts* asked = keyword == u"proxyjump" ? proxyJump : KeywordFacts::of(keyword);
    const KeywordFacts* facts = line.facts();
    if (!asked || !facts || asked->slot.isEmpty() || asked->slot != facts->slot) {
        return false;
    }
    return !(isJump(line) && line.words.value(0).toLower() == u"none");
}

// Whether a Host section applies to the name of this pass: in the second, to each of the names DNS
// canonicalization may come to, so undecided when it holds for some of them only.
Applies SshReading::Data::hostSectionApplies(const PieceSegment& own, const QString& name, const Pass& pass)
{
    auto hostApplies = [&](const QString& tested) { return hostSectionMatches(own, tested); };
    if (!pass.second) {
        return hostApplies(name) ? Applies::yes : Applies::no;
    }
    const auto matching = std::count_if(pass.names.begin(), pass.names.end(), hostApplies);
    return matching == 0 ? Applies::no : matching == pass.names.size() ? Applies::yes : Applies::maybe;
}

// Whether one criterion of a Match line holds, negation included. A criterion tested against a setting
// that has several possible lines holds in the outcomes of those it holds for.
Applies SshReading::Data::criterionApplies(
    const Criterion& criterion, const State& state, const QString& name, const Pass& pass)
{
    auto over = [](const Slot& slot, const std::function<bool(const LineRecord* line)>& test) {
        bool any = false;
        bool all = true;
        for (const Candidate& candidate : slot) {
            const bool passed = test(candidate.record);
            any = any || passed;
            all = all && passed;
        }
        return all ? Applies::yes : any ? Applies::maybe : Applies::no;
    };
    const bool second = pass.second;
    Applies test = Applies::yes;
    switch (criterion.kind) {
    case Criterion::Kind::all:
        break;
    case Criterion::Kind::exec:
        test = Applies::maybe;
        break;
    case Criterion::Kind::final:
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
    return test;
}

// A Match line applies where every criterion holds: not at all where one surely fails, undecided where
// one is; a Match line without criteria never applies.
Applies SshReading::Data::matchSectionApplies(
    const PieceSegment& own, const State& state, const QString& name, const Pass& pass)
{
    if (own.criteria().empty()) {
        return Applies::no;
    }
    Applies result = Applies::yes;
    for (const Criterion& criterion : own.criteria()) {
        const Applies test = criterionApplies(criterion, state, name, pass);
        if (test == Applies::no) {
            return Applies::no;
        }
        if (test == Applies::maybe) {
            result = Applies::maybe;
        }
    }
    return result;
}

// Whether ssh applies the section `index` to `name` in this pass, and in which outcome: never where the
// section it stands in (an Include's) does not; an undecided section of its own starts an outcome of its
// own; otherwise it applies where its parent does, and only in the outcome where ssh makes the pass.
SshReading::Data::State::Applied SshReading::Data::applies(
    const Segment& segment, int index, const State& state, const QString& name, const Pass& pass) const
{
    const State::Applied parent
        = segment.parent >= 0 ? state.applied.value(segment.parent) : State::Applied { Applies::yes, -1 };
    if (parent.applies == Applies::no) {
        return { Applies::no, -1 };
    }
    Applies own = Applies::yes;
    if (segment.kind == Segment::Kind::host) {
        own = hostSectionApplies(*segment.own, name, pass);
    } else if (segment.kind == Segment::Kind::match) {
        own = matchSectionApplies(*segment.own, state, name, pass);
    }
    if (own == Applies::no) {
        return { Applies::no, -1 };
    }
    if (own == Applies::maybe) {
        return { Applies::maybe, index };
    }
    if (parent.applies == Applies::yes && pass.made.applies == Applies::maybe) {
        return pass.made;
    }
    return parent;
}

namespace {

// ssh stops at a line of identity or certificate files read when it has its limit of them; where
// undecided sections add some, in the outcome where the last of them (or the line's own) applies.
void countFile(WalkState& state, WalkState::Files& files, const Candidate& line, const WalkState::Applied& applied)
{
    if (files.refused) {
        return;
    }
    const bool sure = applied.applies == Applies::yes;
    const QString value = line.record->words.value(0);
    // No file is in both: one that comes for sure leaves `maybe`.
    const qsizetype possible = files.sure.size() + files.maybe.size();
    const int source = sure ? files.lastSource : applied.source;
    if (files.sure.size() >= maxFilesOfAKind() && sure) {
        state.tooMany.push_back({ line.line, -1, line.record });
        files.refused = true;
        return;
    }
    if (possible >= maxFilesOfAKind() && !files.refusedIn.contains(source)) {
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
}

// One pass of a walk over the sections: it visits, in reading order, the sections it is given and the
// keyed Match sections the names it tests reach, and offers the lines of each that applies to the
// settings of the walk's state.
class PassWalk {
public:
    PassWalk(const SshReading::Data& data, WalkState& state, const QString& name, const QString& tracked,
        QSet<QString>& hostNames, const WalkPass& pass)
        : m_data(data)
        , m_sections(data.matchIndexed())
        , m_state(state)
        , m_name(name)
        , m_tracked(tracked)
        , m_hostNames(hostNames)
        , m_pass(pass)
    {
    }

    void run(const std::vector<int>& candidates)
    {
        reachFromStart();
        std::size_t next = 0;
        // The span of the section walked last: sections come in order.
        std::size_t lastSpan = 0;
        for (;;) {
            if (m_pass.untilTracked && settled(m_state.tracked)) {
                break;
            }
            int index = -1;
            if (next < candidates.size() && (m_keyed.empty() || candidates[next] < m_keyed.top())) {
                index = candidates[next++];
            } else if (!m_keyed.empty()) {
                index = m_keyed.top();
                while (!m_keyed.empty() && m_keyed.top() == index) {
                    m_keyed.pop();
                }
            } else {
                break;
            }
            visit(index, lastSpan);
        }
    }

private:
    using Applied = WalkState::Applied;
    using Segment = SshReading::Data::Segment;

    // Queues the keyed Match sections after `after` that `key` reaches in `byName`.
    void reach(const NameKeyed& byName, const QString& key, int after)
    {
        byName.reach(key, [&](int segment) {
            if (segment > after) {
                m_keyed.push(segment);
            }
        });
    }

    // Queues the sections after `after` that the host names the walk came to so far reach, once each.
    void reachHostNames(int after)
    {
        for (const Candidate& candidate : m_state.hostName) {
            const QString key
                = (candidate.record ? expandHostName(candidate.record->words.value(0), m_name) : m_name).toLower();
            if (!m_hostNames.contains(key)) {
                m_hostNames.insert(key);
                reach(m_sections.byHostName, key, after);
            }
        }
    }

    // Queues the keyed sections the names the pass tests reach before any line is read.
    void reachFromStart()
    {
        const bool second = m_pass.second;
        if (!m_sections.byOriginalName.isEmpty()) {
            reach(m_sections.byOriginalName, m_name.toLower(), -1);
        }
        if (!m_sections.byHostLine.isEmpty()) {
            for (const QString& tested : second ? m_pass.names : QStringList { m_name }) {
                reach(m_sections.byHostLine, tested.toLower(), -1);
            }
        }
        if (!m_sections.byHostName.isEmpty()) {
            if (second) {
                // The names the first pass came to are tested from the start.
                for (const QString& tested : m_pass.names) {
                    const QString key = tested.toLower();
                    m_hostNames.insert(key);
                    reach(m_sections.byHostName, key, -1);
                }
            } else {
                reachHostNames(-1);
            }
        }
    }

    // Notes whether the section applies and, where it may, offers its lines.
    void visit(int index, std::size_t& lastSpan)
    {
        const Segment segment = m_data.segment(index, lastSpan);
        const Applied applied = m_data.applies(segment, index, m_state, m_name, m_pass);
        if (segment.kind != Segment::Kind::inherit) {
            m_state.applied.insert(index, applied);
        }
        if (applied.applies == Applies::no) {
            return;
        }
        const Span span = segment.span();
        QSet<Slot*> seen;
        bool hostNameOffered = false;
        for (const int local : segment.own->lines) {
            const LineRecord& line = span.piece->lines[std::size_t(local)];
            const Candidate here { span.lineBase + local - span.firstLine, -1, &line };
            hostNameOffered = read(line, here, applied, seen) || hostNameOffered;
        }
        if (hostNameOffered && !m_sections.byHostName.isEmpty()) {
            reachHostNames(index);
        }
    }

    // Offers the line to the settings it fills; true where it is a HostName.
    bool read(const LineRecord& line, const Candidate& here, const Applied& applied, QSet<Slot*>& seen)
    {
        const bool second = m_pass.second;
        bool hostName = false;
        switch (slotOf(line.facts())) {
        case ReadingSlot::ignoreUnknown:
            // The second pass keeps the value the first set, and lets through no less.
            if (!second) {
                offer(m_state.ignore, here, applied, seen);
            }
            break;
        case ReadingSlot::canonicalizeHostname:
        case ReadingSlot::canonicalDomains:
        case ReadingSlot::canonicalizeMaxDots:
            // ssh canonicalizes between the passes: what the second reads comes too late.
            if (!second) {
                const ReadingSlot slot = slotOf(line.facts());
                offer(slot == ReadingSlot::canonicalizeHostname ? m_state.canonicalize
                        : slot == ReadingSlot::canonicalDomains ? m_state.domains
                                                                : m_state.maxDots,
                    here, applied, seen);
            }
            break;
        case ReadingSlot::hostName:
            offer(m_state.hostName, here, applied, seen);
            hostName = true;
            break;
        case ReadingSlot::user:
            // A jump hands the hop its user and port: the hop's own lines give none.
            if (!m_state.givenUser) {
                offer(m_state.user, here, applied, seen);
            }
            break;
        case ReadingSlot::port:
            if (!m_state.givenPort) {
                offer(m_state.port, here, applied, seen);
            }
            break;
        case ReadingSlot::proxy:
            if (SshReading::Data::fills(line, QStringLiteral("proxyjump"))) {
                offer(m_state.proxy, here, applied, seen);
            }
            break;
        case ReadingSlot::identityFiles:
        case ReadingSlot::certificateFiles:
            if (m_data.fileLimitReachable) {
                countFile(m_state, m_state.files[fileListOf(line.facts())], here, applied);
            }
            break;
        case ReadingSlot::none:
            break;
        }
        if (!m_tracked.isEmpty() && SshReading::Data::fills(line, m_tracked)) {
            offer(m_state.tracked, here, applied, seen);
        }
        const qsizetype w = m_data.watched.isEmpty() ? -1 : m_data.watched.indexOf(line.key());
        if (w >= 0) {
            if (line.facts() && line.facts()->reading == KeywordFacts::Reading::addsUp) {
                if (!line.usedRefusal().isEmpty()) {
                    m_state.usedLines.push_back(
                        { here.line, applied.applies == Applies::yes ? -1 : applied.source, &line });
                }
            } else {
                offer(m_state.watched[std::size_t(w)], here, applied, seen);
            }
        }
        return hostName;
    }

    // A line fills an open setting: for certain when its section applies, as one more possibility
    // when its section is undecided (only the section's first line of the setting counts there).
    static void offer(Slot& slot, const Candidate& line, const Applied& applied, QSet<Slot*>& seen)
    {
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
    }

    const SshReading::Data& m_data;
    const MatchIndex& m_sections;
    WalkState& m_state;
    const QString& m_name;
    const QString& m_tracked;
    QSet<QString>& m_hostNames;
    const WalkPass& m_pass;
    // The keyed Match sections a host name tested so far reaches, still to visit, the first first.
    std::priority_queue<int, std::vector<int>, std::greater<>> m_keyed;
};

} // namespace

void SshReading::Data::walkPass(State& state, const QString& name, const QString& tracked,
    const std::vector<int>& candidates, QSet<QString>& hostNames, const Pass& pass) const
{
    PassWalk(*this, state, name, tracked, hostNames, pass).run(candidates);
}

std::vector<int> SshReading::Data::sectionsVisitedBy(const QString& name) const
{
    // Both lists are sorted: merged, not sorted again, for each name.
    const std::vector<int>& everyName = matchIndexed().everyName;
    const std::vector<int> hits = literalSegments(name);
    std::vector<int> candidates;
    candidates.reserve(everyName.size() + hits.size());
    std::merge(everyName.begin(), everyName.end(), hits.begin(), hits.end(), std::back_inserter(candidates));
    return candidates;
}

SshReading::Data::State SshReading::Data::walk(const QString& name, const QString& tracked,
    const std::optional<QString>& givenUser, const std::optional<int>& givenPort, bool trackedAlone) const
{
    const std::vector<int> candidates = sectionsVisitedBy(name);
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
    // Only a walk of the setting itself can end early: one of every section's lines reads them all.
    const bool untilTracked = trackedAlone && !walked.isEmpty();
    Pass first;
    first.untilTracked = untilTracked;
    walkPass(state, name, walked, candidates, hostNames, first);
    if (untilTracked && settled(state.tracked)) {
        return state;
    }
    Pass second = secondPassOf(state, name);
    second.untilTracked = untilTracked;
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
            if (own.empty()) {
                continue;
            }
            std::vector<int> merged;
            merged.reserve(visited.size() + own.size());
            std::merge(visited.begin(), visited.end(), own.begin(), own.end(), std::back_inserter(merged));
            visited = std::move(merged);
        }
        visited.erase(std::unique(visited.begin(), visited.end()), visited.end());
        walkPass(state, name, walked, visited, hostNames, second);
    }
    return state;
}

std::vector<SshReading::Data::JumpEnd> SshReading::Data::jumpEnds(const QString& host, const State& state) const
{
    return ChainFollower(*this, host, state).ends();
}

namespace {

// Whether ssh makes its second pass (`made`), and whether it may canonicalize the host name before it
// (`may`; `always`: for names it reaches through a proxy too).
struct Canonicalizing {
    WalkState::Applied made;
    bool may = false;
    bool always = false;
};

Canonicalizing canonicalizingOf(const WalkState& state, bool canonicalizes, bool finalPass)
{
    auto value = [](const Candidate& candidate) {
        return candidate.record ? candidate.record->words.value(0).toLower() : QStringLiteral("no");
    };
    Canonicalizing found;
    // A `final` anywhere asks for the pass; otherwise the first CanonicalizeHostname that applies does.
    if (canonicalizes) {
        const bool front = value(state.canonicalize.front()) != u"no";
        found.made = { front ? Applies::yes : Applies::no, -1 };
        for (const Candidate& candidate : state.canonicalize) {
            const QString setting = value(candidate);
            found.may = found.may || setting != u"no";
            found.always = found.always || setting == u"always";
            if ((setting != u"no") != front && found.made.applies != Applies::maybe) {
                found.made = { Applies::maybe, candidate.source };
            }
        }
    } else {
        found.made = { finalPass ? Applies::yes : Applies::no, -1 };
    }
    if (finalPass) {
        found.made = { Applies::yes, -1 };
    }
    return found;
}

// Adds to `names` the names DNS canonicalization may try for the host names `expanded`: each with the
// CanonicalDomains after it (where it has no more dots than CanonicalizeMaxDots allows), or without its
// last dot, but for addresses.
void addTriedNames(const WalkState& state, const QStringList& expanded, QStringList& names)
{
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
    for (const QString& host : expanded) {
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
            if (!names.contains(found)) {
                names.append(found);
            }
        }
    }
}

} // namespace

SshReading::Data::Pass SshReading::Data::secondPassOf(const State& state, const QString& name) const
{
    Pass pass;
    pass.second = true;
    const Canonicalizing canonicalizing = canonicalizingOf(state, canonicalizes, finalPass);
    pass.made = canonicalizing.made;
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
    if (!canonicalizing.may) {
        return pass;
    }
    // Canonicalization asks DNS, whose answer is not known here: a name it may look up can come out as
    // any of the names it tries (kept as written), so the sections that tell them apart are undecided.
    // ssh leaves names for a proxy alone, unless it is told to always canonicalize. A `ProxyJump none`
    // counts as a proxy there (ssh clears it only later), a `ProxyCommand none` does not.
    const bool direct = std::any_of(state.proxy.begin(), state.proxy.end(), [](const Candidate& candidate) {
        return !candidate.record
            || (!isJump(*candidate.record) && candidate.record->words.value(0).toLower() == u"none");
    });
    if (direct || canonicalizing.always) {
        addTriedNames(state, expanded, pass.names);
    }
    return pass;
}
