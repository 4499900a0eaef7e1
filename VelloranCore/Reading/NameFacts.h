#pragma once

#include "VelloranCore/Foundation/SharedText.h"
#include "VelloranCore/Reading/NameEnds.h"
#include "VelloranCore/Reading/ParsedPiece.h"
#include "VelloranCore/Reading/SharedCounts.h"
#include "VelloranCore/Reading/SharedList.h"
#include "VelloranCore/Reading/SharedNames.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ReadingDetail {

// What a Host pattern reaches in a second pass through HostName lines: the literal names whose own
// sections' HostName comes to it, and, for each HostName of other sections that puts the name in
// ("%h"), the pattern with the text around the name (SshReading::NamePattern), which the names that
// HostName brings to it match.
struct SecondPassReach {
    QStringList names;
    QList<SshReading::NamePattern> around;
};

// What a reading finds of the names its files write (SshReadingNames.cpp), from their Host patterns,
// ProxyJump and HostName lines and CanonicalDomains lines alone. Shared by the readings whose files write
// the same of those (an edit of other lines hands it on while the reading after it is made), so one
// reading finds each fact for all, and readings on other threads may ask it at once: each fact is filled
// under `mutex`, and never changed once filled (but for a shared list made whole).
struct NameFacts {
    QMutex mutex;
    // The literal names in the order the files first write them: a reading after an edit that only drops
    // names shares the list with the one before, the names dropped beside it; made whole (the same
    // names) when first listed.
    std::optional<SharedList<SharedText>> literalNames;
    // How many times the spans write each of them: a reading after an edit that only drops names written
    // nowhere else takes the names over without them, reading again only the spans that differ, and copies
    // only the counts edits changed.
    std::optional<SharedCounts> nameCounts;
    std::optional<QList<std::pair<QString, QString>>> literalNamesInCapitals;
    // The literal names by the text they begin and end with; shared with the facts that take it over.
    std::shared_ptr<const NameEnds> nameEnds;
    // The hosts of jumpHostLines, made from them when first asked.
    std::optional<QSet<QString>> jumpHostNames;
    // A ProxyJump's last hop is made of the settings of the name it is read for ("%h", "%n", ...).
    bool jumpTokens = false;
    // The ProxyJump lines by the host they name last, and how many hold a token there: a reading after an
    // edit counts again only the spans that differ, and copies only the counts edits changed.
    struct JumpHostLines {
        SharedCounts hosts;
        int tokens = 0;
    };
    std::optional<JumpHostLines> jumpHostLines;
    // jumpHostNames sorted, as SshReading::jumpHosts gives them (shared as literalNames is), and by
    // their ends.
    std::optional<SharedList<QString>> jumpHostsSorted;
    std::shared_ptr<const NameEnds> jumpHostEnds;
    std::optional<bool> hostNameJumps;
    // A CanonicalDomains line stands in the files.
    std::optional<bool> canonicalDomains;
    // What a pattern reaches in a second pass through HostName lines (patternReachingInSecondPass),
    // by the pattern; none where a HostName any name may read can come to it otherwise.
    QHash<QString, std::optional<SecondPassReach>> reachingPattern;
    // The host names the HostName lines of literal Host sections come to, in reading order, each with
    // the name whose section it is, in runs of spans a reading after an edit shares with the one
    // before, making again only the runs of the spans that differ; `others`: the HostName values of the
    // other sections in lower case (with how many lines hold each), which any name may come to, and
    // `tokens`, how many of those hold a token. Gathered once for the many patterns asked of the same files.
    struct Targets {
        // The names of a literal section whose HostName line comes to `lowered`: all its names (the
        // section's patterns, which it shares), or where the line puts the name in, which makes a host
        // name of each, the one name. Most sections name a host or two, and share one target; nearly every
        // literal section has a HostName line, and its host name shares the piece's text where it is
        // written in lower case.
        struct Target {
            SharedText lowered;
            Parsed::Words names;
        };
        // The targets of a run of spans, with their places sorted by their text and by their text read
        // backwards (compared from their ends, not reversed: a copy of every text would take more than the
        // targets): those a pattern with a literal start or end can match are found by it.
        struct Run {
            std::size_t spans = 0;
            std::vector<Target> all;
            std::vector<int> byStart;
            std::vector<int> byEnd;
            // The places, in order, of the targets a pattern with no literal start or end matches, which
            // only a match of every target finds: kept for the last few such patterns asked, as every
            // reading sharing the run asks the same after each edit.
            std::vector<int> matchedEverywhere(const QString& pattern) const;
            // The bytes of its records, without the texts the targets share with the pieces.
            qint64 bytes() const;

        private:
            static constexpr qsizetype patternsKept = 8;
            // Readings on any thread ask the run at once. `matched` and `letters` are read and filled under
            // `matchedMutex`, but made outside it, so that one reader's match of every target keeps no other
            // waiting: two readers may make the same, and the first to fill it is kept. What they hold
            // depends only on the targets, which never change.
            mutable QMutex matchedMutex;
            mutable QHash<QString, std::vector<int>> matched;
            // The characters each target holds, one bit for each class of them (letterBits), made with
            // the first pattern asked: most targets lack one the pattern holds, and are passed over without
            // reading their text. Never changed once made.
            mutable std::shared_ptr<const std::vector<quint64>> letters;
        };
        static constexpr std::size_t spansOfARun = 64;
        std::vector<std::shared_ptr<const Run>> runs;
        QHash<QString, int> others;
        int tokens = 0;
        // Calls `found` with the name of each target `pattern` matches, in reading order.
        void find(const QString& pattern, const std::function<void(const QString& name)>& found) const;
        // The bytes of its runs' records and of its table of other values.
        qint64 bytes() const;
    };
    // What `hostNamesAround` gives: made of the HostName values alone.
    std::optional<QList<std::pair<QString, QString>>> hostNamesAround;
    // What a second pass may make of a host name, from the HostName and CanonicalDomains lines alone: the
    // domains canonicalization may add (each once, with its dot; "none" left out), in the order the lines
    // give them, and the HostName values: how many lines hold each, those that put the name in ("%h", or
    // another `%`) sorted, and the others by their ends, with those added since they were indexed beside
    // them and those indexed that end in a dot. Made once for the many patterns whose second pass is asked
    // of the same files, and taken over by the reading after an edit, changed by the lines it changed: a
    // pattern looks up the values it may meet rather than comparing each.
    struct SecondPassLines {
        QStringList domains;
        SharedCounts counts;
        QStringList expanding;
        std::shared_ptr<const NameEnds> literal;
        QStringList added;
        QStringList dotted;
        // Made of the value of every HostName line.
        static SecondPassLines of(QStringList domains, const QStringList& values);
        // The same after the lines holding the values `gone` were taken out and those holding `come` put in.
        SecondPassLines changed(const QStringList& gone, const QStringList& come) const;
    };
    std::optional<SecondPassLines> secondPassLines;
    // SshReading::namesStandingForThemselves, by whether it holds the capitals (1) and the jump hosts (2).
    QHash<int, SharedNames> standing;
    // Those sets of a reading these facts were taken over from through edits that only dropped names, with
    // the names dropped since: a set first asked here is that one less the names dropped that no longer
    // stand for themselves, shared with it rather than gathered anew.
    struct StandingBefore {
        QHash<int, SharedNames> sets;
        QStringList dropped;
    };
    std::optional<StandingBefore> standingBefore;
};

// What spans write that the facts of names are made of, in reading order: the names (as
// `namesWritten` gives them), the first hop of each ProxyJump, each HostName with the literal names of
// its section, and the words of each CanonicalDomains line. Two readings whose spans that differ write the
// same share their facts of names.
struct WrittenFacts {
    QStringList names;
    QStringList jumps;
    QStringList hostNames;
    QList<QStringList> domains;
    bool operator==(const WrittenFacts&) const = default;
};

// The HostName targets of one reading, in runs of its own spans (readings that share the facts of names
// may have other spans): made when first asked, or taken over from the reading before while this one is
// made. `mutex` guards `made`, filled on first ask and read by the reading after while that one is made
// (SshReading's thread rule keeps this reading from being asked meanwhile). Targets once made never change
// and are shared.
struct OwnTargets {
    QMutex mutex;
    std::shared_ptr<const NameFacts::Targets> made;
};

} // namespace ReadingDetail
