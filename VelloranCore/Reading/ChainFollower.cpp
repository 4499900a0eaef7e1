#include "VelloranCore/Reading/ChainFollower.h"

#include "VelloranCore/Reading/JumpHost.h"
#include "VelloranCore/Reading/SshReadingData.h"

#include <QStringList>

#include <algorithm>
#include <utility>

using namespace Parsed;

namespace ReadingDetail {

ChainFollower::ChainFollower(const SshReading::Data& data, const QString& host, const WalkState& state)
    : m_data(data)
    , m_start(state)
    , m_chain { { host, state.givenUser, state.givenPort, {} } }
{
    // The first jump line the host reads: where a chain cut short at its first hop is cited.
    const auto firstJump = std::find_if(state.proxy.begin(), state.proxy.end(),
        [](const Candidate& candidate) { return candidate.record && SshReading::Data::isJump(*candidate.record); });
    m_firstJumpLine = firstJump == state.proxy.end() ? -1 : firstJump->line;
}

std::vector<JumpEnd> ChainFollower::ends() &&
{
    follow(m_start, -1, -1);
    return std::move(m_ends);
}

std::vector<int> ChainFollower::sourcesOf(const WalkState& read)
{
    std::vector<int> sources;
    for (const Slot* slot : { &read.proxy, &read.port, &read.user, &read.hostName, &read.tracked }) {
        for (std::size_t i = 1; i < slot->size(); ++i) {
            const int source = (*slot)[i].source;
            if (source >= 0 && std::find(sources.begin(), sources.end(), source) == sources.end()) {
                sources.push_back(source);
            }
        }
    }
    return sources;
}

ChainFollower::Read ChainFollower::readIn(
    const JumpRun& run, const WalkState& read, const std::vector<int>& sources, unsigned applying)
{
    Read outcome;
    // The line of a setting in this outcome: that of the first undecided section that applies, else
    // the one every outcome has.
    auto pick = [&](const Slot& slot) -> const Candidate& {
        for (std::size_t i = 1; i < slot.size(); ++i) {
            const auto at = std::find(sources.begin(), sources.end(), slot[i].source);
            if (at != sources.end() && (applying & (1u << (at - sources.begin())))) {
                if (outcome.source < 0) {
                    outcome.source = slot[i].source;
                }
                return slot[i];
            }
        }
        return slot.front();
    };
    const Candidate& proxy = pick(read.proxy);
    const LineRecord* port = pick(read.port).record;
    const LineRecord* user = pick(read.user).record;
    const LineRecord* hostName = pick(read.hostName).record;
    const LineRecord* keyAlias = pick(read.tracked).record;
    outcome.hostName = (hostName ? expandHostName(hostName->words.value(0), run.name) : run.name).toLower();
    outcome.user = run.user ? *run.user : user ? user->words.value(0) : localUserName();
    outcome.port = run.port ? *run.port : port ? portOf(port->words.value(0)) : 22;
    // ssh keeps the HostKeyAlias in lower case; without one "%k" is the name as given.
    outcome.keyAlias = keyAlias ? keyAlias->words.value(0).toLower() : run.name;
    if (!run.jumps.isEmpty()) {
        // The hops given on its command line are the hop's own: its ProxyJump is not read.
        outcome.jump = run.jumps;
    } else if (proxy.record && SshReading::Data::isJump(*proxy.record)
        && proxy.record->words.value(0).toLower() != u"none") {
        outcome.jump = proxy.record->words.value(0);
        outcome.jumpLine = proxy.line;
    }
    return outcome;
}

std::optional<std::vector<ChainFollower::Read>> ChainFollower::readsOf(const JumpRun& run, const WalkState& read)
{
    const std::vector<int> sources = sourcesOf(read);
    if (sources.size() > maxUndecided) {
        return std::nullopt;
    }
    std::vector<Read> reads;
    for (unsigned applying = 0; applying < (1u << sources.size()); ++applying) {
        Read outcome = readIn(run, read, sources, applying);
        if (std::find(reads.begin(), reads.end(), outcome) == reads.end()) {
            reads.push_back(std::move(outcome));
        }
    }
    return reads;
}

bool ChainFollower::readsNoJump(const JumpRun& run, const WalkState& read)
{
    return run.jumps.isEmpty() && std::none_of(read.proxy.begin(), read.proxy.end(), [](const Candidate& candidate) {
        return candidate.record && SshReading::Data::isJump(*candidate.record)
            && candidate.record->words.value(0).toLower() != u"none";
    });
}

QString ChainFollower::named(const QString& next) const
{
    QStringList names;
    for (const JumpRun& hop : m_chain) {
        names.append(hop.name);
    }
    if (!next.isEmpty()) {
        names.append(next);
    }
    return names.join(QStringLiteral(" → "));
}

void ChainFollower::follow(const WalkState& read, int source, int line)
{
    const JumpRun run = m_chain.back();
    if (readsNoJump(run, read)) {
        if (atFirstHop()) {
            m_ends.push_back({ source, std::nullopt });
        }
        return;
    }
    std::optional<std::vector<Read>> reads = readsOf(run, read);
    // A hop that puts in its HostKeyAlias is read again for it.
    if (reads && std::any_of(reads->begin(), reads->end(), [](const Read& outcome) {
            return outcome.jump.contains(QStringLiteral("%k"));
        })) {
        reads = readsOf(run, m_data.walk(run.name, QStringLiteral("hostkeyalias"), run.user, run.port));
    }
    if (!reads) {
        m_ends.push_back({ source,
            cut(atFirstHop() ? m_firstJumpLine : line,
                translated("the hop %1 of its jump chain (%2) depends on more than %3 undecided sections "
                           "(Match exec and the like), past which the chain is not followed")
                    .arg(run.name, named(), QString::number(maxUndecided))) });
        return;
    }
    for (const Read& outcome : *reads) {
        step(run, outcome, source >= 0 ? source : outcome.source, atFirstHop() ? outcome.jumpLine : line);
    }
}

void ChainFollower::step(const JumpRun& run, const Read& outcome, int world, int at)
{
    if (outcome.jump.isEmpty()) {
        if (atFirstHop()) {
            m_ends.push_back({ world, std::nullopt });
        }
        return;
    }
    // ssh itself stops at a jump whose last hop, as written, is the host it connects to, on the same port
    // as the same user.
    const qsizetype comma = outcome.jump.lastIndexOf(u',');
    const JumpTarget written = jumpHostOf(outcome.jump.mid(comma + 1));
    if (written.host == outcome.hostName && written.port == outcome.port
        && (written.user.isEmpty() ? outcome.user : written.user) == outcome.user) {
        m_ends.push_back({ world,
            atFirstHop() ? std::optional(refusal(at, translated("jumphost loop via %1").arg(written.host), 0))
                         : std::nullopt });
        return;
    }
    // It runs itself for the last hop with the tokens filled in, the user and port the hop gives and the
    // hops before as its own.
    const std::optional<QString> filled
        = JumpHost::filled(outcome.jump, { outcome.hostName, outcome.keyAlias, run.name, outcome.port, outcome.user });
    if (!filled) {
        m_ends.push_back({ world, std::nullopt });
        return;
    }
    const qsizetype split = filled->lastIndexOf(u',');
    const JumpTarget target = jumpHostOf(filled->mid(split + 1));
    const JumpRun next { target.host, target.user.isEmpty() ? std::nullopt : std::optional(target.user),
        target.portGiven ? std::optional(target.port) : std::nullopt, split < 0 ? QString() : filled->left(split) };
    if (std::find(m_chain.begin(), m_chain.end(), next) != m_chain.end()) {
        m_ends.push_back({ world,
            refusal(at,
                translated("its jump hosts come back to a hop already in the chain, and ssh would start "
                           "itself again and again: %1")
                    .arg(named(next.name)),
                int(m_chain.size()) + 1) });
        return;
    }
    if (int(m_chain.size()) >= maxHops) {
        m_ends.push_back({ world,
            cut(at,
                translated("its jump chain (%1) is longer than %2 hops, past which it is not followed")
                    .arg(named(next.name), QString::number(maxHops))) });
        return;
    }
    if (++m_runs > maxRuns) {
        m_ends.push_back({ world,
            cut(at,
                translated("its jump chains, over the outcomes of the undecided sections their hops depend "
                           "on, run ssh more than %1 times, past which they are not followed")
                    .arg(maxRuns)) });
        return;
    }
    m_chain.push_back(next);
    HopWalks& hops = m_data.judged.hops;
    // Where the chains from this hop ended before, nothing refused or cut short, they end so again within
    // the limits: a hop they went on to that is in the chain so far would have led them back to this one.
    const std::optional<HopWalks::Followed> known = hops.followed(next);
    if (known && int(m_chain.size()) + known->depth <= maxHops && m_runs + known->runs <= maxRuns) {
        m_runs += known->runs;
        m_deepest = std::max(m_deepest, m_chain.size() + std::size_t(known->depth));
    } else {
        const std::size_t ends = m_ends.size();
        const int runs = m_runs;
        const std::size_t deepest = std::exchange(m_deepest, m_chain.size());
        const std::shared_ptr<const WalkState> walked
            = hops.of(next, [&] { return m_data.walk(next.name, {}, next.user, next.port); });
        follow(*walked, world, at);
        if (m_ends.size() == ends) {
            hops.keepFollowed(next, { int(m_deepest - m_chain.size()), m_runs - runs });
        }
        m_deepest = std::max(deepest, m_deepest);
    }
    m_chain.pop_back();
}

} // namespace ReadingDetail
