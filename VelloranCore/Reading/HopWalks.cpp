/*
 * Keeps a reading's walks by hop (name, user, port) and how the chains from a hop ended, keyed
 * also by the run's jumps.
 */
#include "VelloranCore/Reading/HopWalks.h"

namespace ReadingDetail {

std::shared_ptr<const WalkState> HopWalks::of(const JumpRun& run, const std::function<WalkState()>& walk)
{
    Hop hop { run.name, run.user, run.port };
    if (const auto known = m_walks.constFind(hop); known != m_walks.constEnd()) {
        return *known;
    }
    auto made = std::make_shared<const WalkState>(walk());
    // Past maxKept the walk is still returned but not kept, so asking again makes it anew.
    if (m_walks.size() < maxKept) {
        m_walks.insert(std::move(hop), made);
    }
    return made;
}

std::optional<HopWalks::Followed> HopWalks::followed(const JumpRun& run) const
{
    const auto known = m_followed.constFind(runOf(run));
    return known == m_followed.constEnd() ? std::nullopt : std::optional(*known);
}

void HopWalks::keepFollowed(const JumpRun& run, Followed followed)
{
    if (m_followed.size() < maxKept) {
        m_followed.insert(runOf(run), followed);
    }
}

} // namespace ReadingDetail
