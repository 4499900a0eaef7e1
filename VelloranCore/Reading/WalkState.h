#pragma once

#include "VelloranCore/Reading/ParsedPiece.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace ReadingDetail {

enum class Applies { no, yes, maybe };

// The state of one walk of ssh's passes for a name (SshReadingWalk.cpp): made by the walk, read by
// whoever asked for it, shared with no other walk and no reading, so it needs no lock.

// One line that can be the first of a setting, and the undecided section whose outcome makes it
// so (-1: the outcome where every undecided section before it does not apply). Line -1: none yet;
// `settledLine`: none, and none can come.
struct Candidate {
    int line = -1;
    int source = -1;
    const Parsed::LineRecord* record = nullptr;
};
constexpr int settledLine = -2;
using Slot = std::vector<Candidate>;

struct WalkState {
    Slot ignore { Candidate {} };
    Slot hostName { Candidate {} };
    Slot user { Candidate {} };
    Slot port { Candidate {} };
    Slot proxy { Candidate {} };
    Slot tracked { Candidate {} };
    // What decides whether and how ssh canonicalizes the host name before its second pass.
    Slot canonicalize { Candidate {} };
    Slot domains { Candidate {} };
    Slot maxDots { Candidate {} };
    // The host names of the second pass; none when ssh surely makes none.
    QStringList secondNames;
    // The user and port ssh was given on its command line (a jump host's `user@` and `:port`): no line
    // sets them, and `Match user` tests the user given.
    std::optional<QString> givenUser;
    std::optional<int> givenPort;
    std::vector<Slot> watched;
    // Lines of keywords that add up, refused where used, each with the outcome that reads it.
    std::vector<Candidate> usedLines;
    // The identity and certificate files each name has for sure, and those an undecided section
    // adds, with it; the lines ssh stops at for adding one too many, each with the outcome where it does.
    struct Files {
        QSet<QString> sure;
        QHash<QString, int> maybe;
        int lastSource = -1;
        QSet<int> refusedIn;
        bool refused = false;
    };
    Files files[2];
    std::vector<Candidate> tooMany;
    struct Applied {
        Applies applies = Applies::no;
        int source = -1;
    };
    QHash<int, Applied> applied;
};

// One pass over the files. In the second, `Host` and `Match host` test the host name ssh came to in
// the first (lower case, or as DNS canonicalization may make it: several names, undecided between
// them), `canonical` and `final` hold; `made` says whether ssh makes that pass for sure or only in an
// outcome of an undecided section.
struct WalkPass {
    bool second = false;
    QStringList names;
    WalkState::Applied made { Applies::yes, -1 };
    // The pass ends once the tracked setting has its line in every outcome.
    bool untilTracked = false;
};

// Whether a setting has its line in every outcome: a section read after gives it no other.
inline bool settled(const Slot& slot)
{
    return std::none_of(slot.begin(), slot.end(), [](const Candidate& c) { return c.line == -1; });
}

// One hop of a jump chain as ssh runs it: the name it is given, and the user, port and earlier hops
// (its -J) the hop before hands it. Two runs alike read alike: one that comes back forks for ever.
struct JumpRun {
    QString name;
    std::optional<QString> user;
    std::optional<int> port;
    QString jumps;
    bool operator==(const JumpRun& other) const = default;
};

} // namespace ReadingDetail
