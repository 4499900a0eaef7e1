#pragma once

#include "VelloranCore/Reading/ReadFile.h"
#include "VelloranCore/Reading/SshReading.h"
#include "VelloranCore/Reading/WalkState.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace ReadingDetail {

// What the jump chain from a name comes to in one outcome of the undecided sections its hops depend
// on: ssh's own stop at the first hop, or a chain that comes back to a hop already in it, or none
// when it ends; `source` is the first undecided section the outcome takes a line from (-1: none).
struct JumpEnd {
    int source = -1;
    std::optional<Refusal> refusal;
};

// Follows a jump chain hop by hop as ssh runs it, over every outcome of the undecided sections its hops
// depend on, and notes how each outcome ends. It walks each hop in the reading it is given, which keeps
// the walks of the hops after the first (HopWalks); the rest of its state is its own, made for one
// verdict and dropped with it.
class ChainFollower {
public:
    ChainFollower(const SshReading::Data& data, const QString& host, const WalkState& state);

    std::vector<JumpEnd> ends() &&;

private:
    // A chain is followed up to this many hops (one whose names grow, "%h" in a HostName and a ProxyJump,
    // has no end), and, over the outcomes of the undecided sections its hops depend on, up to `maxRuns`
    // hops in all. Past either, the verdict is cut short.
    static constexpr int maxHops = 32;
    static constexpr int maxRuns = 256;
    // A hop's outcomes are told apart only up to this many undecided sections.
    static constexpr std::size_t maxUndecided = 6;

    // What one hop reads in one outcome of the undecided sections it depends on.
    struct Read {
        QString hostName;
        QString user;
        int port = 22;
        QString jump;
        QString keyAlias;
        // The first undecided section whose line the outcome takes; -1: none.
        int source = -1;
        int jumpLine = -1;
        bool operator==(const Read& other) const
        {
            return hostName == other.hostName && user == other.user && port == other.port && jump == other.jump
                && keyAlias == other.keyAlias;
        }
    };

    // The undecided sections a hop's settings depend on.
    static std::vector<int> sourcesOf(const WalkState& read);
    // What the hop reads where the undecided sections of `sources` whose bits `applying` sets apply.
    static Read readIn(const JumpRun& run, const WalkState& read, const std::vector<int>& sources, unsigned applying);
    // Every distinct outcome of the hop; none past `maxUndecided` undecided sections.
    static std::optional<std::vector<Read>> readsOf(const JumpRun& run, const WalkState& read);
    // A hop that reads no jump in any outcome ends the chain, however many outcomes it has.
    static bool readsNoJump(const JumpRun& run, const WalkState& read);
    // The names of the chain so far, and `next` after them.
    QString named(const QString& next = {}) const;
    static Refusal refusal(int line, const QString& reason, int hops) { return Refusal { line, reason, {}, hops }; }
    // Past a limit the chain is not followed: what ssh does there is not known, and no loop is claimed.
    static Refusal cut(int line, const QString& reason) { return Refusal { line, reason, {}, 0, true }; }
    bool atFirstHop() const { return m_chain.size() == 1; }
    void follow(const WalkState& read, int source, int line);
    // One outcome of the hop `run`: where it ends, or the next hop followed.
    void step(const JumpRun& run, const Read& outcome, int world, int at);

    const SshReading::Data& m_data;
    const WalkState& m_start;
    std::vector<JumpEnd> m_ends;
    std::vector<JumpRun> m_chain;
    int m_runs = 0;
    // The most hops the chain has held since the hop being followed was put in it.
    std::size_t m_deepest = 0;
    int m_firstJumpLine = -1;
};

} // namespace ReadingDetail
