#pragma once

#include "VelloranCore/Reading/WalkState.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ReadingDetail {

// The walks of the hops the jump chains of a reading's verdicts reach (ChainFollower), kept by that
// reading: the chains of many names pass through the same few jump hosts, and a hop's walk depends only
// on the reading, the hop's name and the user and port it is handed; so do the chains from it, given the
// hops handed to it too. Filled as chains are followed, up to `maxKept` hops; the reading keeps it for
// itself alone and fills it without a lock, as it does its other caches (SshReading.h says who may ask a
// reading when).
class HopWalks {
public:
    // The walk of the hop `run` (its name, user and port), made by `walk` the first time it is asked.
    std::shared_ptr<const WalkState> of(const JumpRun& run, const std::function<WalkState()>& walk);

    // How the chains from a hop ended where none of their outcomes was refused or cut short: how many hops
    // they went beyond it and how many runs of ssh they took, which the limits of a longer chain may not
    // leave room for.
    struct Followed {
        int depth = 0;
        int runs = 0;
    };
    // How the chains from `run` ended, kept by keepFollowed; none before.
    std::optional<Followed> followed(const JumpRun& run) const;
    void keepFollowed(const JumpRun& run, Followed followed);

private:
    // Past this many hops (names a chain puts together from the name asked, such as `%h-gw`, are a hop
    // each) the walks of new hops, and how the chains from them ended, are not kept.
    static constexpr qsizetype maxKept = 4096;
    struct Hop {
        QString name;
        std::optional<QString> user;
        std::optional<int> port;
        bool operator==(const Hop& other) const = default;
        friend size_t qHash(const Hop& hop, size_t seed = 0)
        {
            return qHashMulti(seed, hop.name, hop.user.value_or(QString()), hop.user.has_value(), hop.port.value_or(0),
                hop.port.has_value());
        }
    };
    QHash<Hop, std::shared_ptr<const WalkState>> m_walks;
    struct Run {
        Hop hop;
        QString jumps;
        bool operator==(const Run& other) const = default;
        friend size_t qHash(const Run& run, size_t seed = 0) { return qHashMulti(seed, run.hop, run.jumps); }
    };
    static Run runOf(const JumpRun& run) { return { { run.name, run.user, run.port }, run.jumps }; }
    QHash<Run, Followed> m_followed;
};

} // namespace ReadingDetail
