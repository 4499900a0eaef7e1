#pragma once

#include "VelloranCore/Foundation/SharedText.h"
#include "VelloranCore/Reading/PiecesByPath.h"
#include "VelloranCore/Reading/SharedNames.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NameKindCache;

// How the OpenSSH 9.2 client reads a whole configuration for a host name, worked out from the text
// of its files without running ssh:
// - sections in file order, an included file at the place of its `Include` line (and never matching
//   when that line stands in a section that does not apply);
// - which `Host` and `Match` sections apply; a `Match` that ssh decides by running a command counts
//   both ways;
// - the second pass ssh makes when a `final` criterion stands anywhere or the first CanonicalizeHostname
//   that applies is not `no`: `Host` and `Match host` then test the host name the first pass came to (in
//   lower case; undecided where DNS canonicalization may change it), `canonical` and `final` hold;
// - each host's chain of jump hosts, hop by hop, where it comes back to a hop already in it;
// - the first value of each keyword, and the `IgnoreUnknown` value in effect at each line;
// - the lines ssh refuses: an unknown key no `IgnoreUnknown` in effect lets through (in any section:
//   ssh refuses the whole file), quotes left open, a value ssh refuses (ConfigValueCheck's judge, when
//   it reads the line or only where it uses the value), an included file it cannot open, includes
//   nested too deep, and a ProxyJump to the host itself.
//
// Undecided sections are not unfolded into worlds: for each setting the reading keeps the lines that
// can come first, each with the undecided section whose outcome gives it, so its cost grows with the
// sections, never with the combinations of their outcomes.
//
// Comment lines (disabled entries and templates among them) are comments here as they are to ssh.
// Sections are indexed by their literal patterns, so one name's reading visits only the sections that
// can apply to it.
//
// Each piece of a file is parsed on its own into an immutable form shared between readings: a reading
// after an edit parses the pieces that changed and takes the others from the reading before, and the
// change between two readings is found from the pieces that differ.
//
// A reading does not change once made: each question has the same answer every time it is asked. What it
// works out beyond reading the files it computes on the first question that needs it and keeps, so its
// const functions fill caches. Those it keeps for itself alone (the verdicts given, the indexes of its
// sections, the dividing patterns and representative names, the texts of its files, and the like) are
// filled without a lock: a reading made on one thread may be handed to another, but is not to be asked
// from two threads at once; nor, while another thread asks it, be the `previous` of a reading being made
// (which takes over its indexes and counts) or the reading `namesChangedFrom` is given (which it asks
// too). What readings share is filled under a lock, so that two readings may be asked on two threads at
// once: the facts of the names the files write (shared by the readings whose files write the same
// names), the kinds of names, the paths Include patterns reached and the texts of the files they reached
// (shared by the readings made one after another, or given the same `Source::keptFiles`, and filled
// while a reading is made: two readings sharing them may be made on two threads at once), the base of the
// index of literal names, and the counts of keyword lines and the sections that read each part, which a
// reading made after an edit may take from the one before once made. What readings share that never
// changes once made (the parsed pieces and their runs, the maps of sections, the names by their ends, the
// HostName targets) is read without a lock; what those make of themselves on first use (the names of the
// maps by their ends, the tails of the names by their ends) is made under a lock of their own. Each says
// where it is declared what it shares and which lock guards it.
class SshReading {
public:
    // Why `Source::read` gave no text: ssh skips a missing file and stops at one it cannot open; a file
    // the reader would not read (past one of its bounds) leaves what ssh makes of it unknown.
    enum class ReadFailure { none, missing, unopened, notRead };
    // What readings share of the files Include lines reach that a source does not give: the paths of their
    // patterns and the texts of the files, kept while the folders and files stand as they were
    // (IncludeReader).
    struct KeptFiles;
    static std::shared_ptr<KeptFiles> makeKeptFiles();
    // What a reading reads. The contract with the writer of the texts:
    // - `pieces` (or `texts`) holds every file the writer renders; a file neither holds is read with
    //   `read`;
    // - a piece is a run of whole lines (every piece but a file's last ends in '\n'), and the
    //   concatenation of a file's pieces is its text;
    // - a piece handed on untouched (the same implicitly shared QString, not an equal one) is taken as
    //   unchanged: the reading takes its parsed form from `previous` instead of parsing it again, so the
    //   writer hands a new string for every entry that changed;
    // - `previous` is any earlier reading of the same files (the one before the edit); the reading takes
    //   parsed pieces from it, with what it worked out that the spans that differ leave as it was (its
    //   index of literal Host sections (LiteralIndex), the maps of its sections, the facts and kinds of
    //   names (NameKindCache), counts of lines). It keeps a reference to it only where that one has not
    //   counted its keyword lines yet, until they are asked (a few readings back at most).
    struct Source {
        QString mainPath;
        // The text of each file by absolute path (the main file's included); what ssh would read if
        // these were written. Read as one piece.
        QHash<QString, QString> texts;
        // The same texts in pieces, by path, one per entry's rendering, in runs (the pieces of a file are
        // those of its runs in order; a writer hands on untouched the runs no change reached). A file given
        // in pieces needs no entry in `texts`. A source made after an edit shares with the one before the
        // blocks of the files no edit reached (PiecesByPath), and ssh's reading then finds them without a
        // look-up of their paths.
        PiecesByPath pieces;
        std::shared_ptr<const SshReading> previous;
        // The paths an `Include` pattern reaches, sorted (relative patterns are taken in ~/.ssh);
        // the file system's by default.
        std::function<QStringList(const QString& pattern)> glob;
        // The text of a file `texts` does not hold; none (with the reason in `error`, and why in
        // `failure`) when it is not read. The reading opens no file itself: the writer of the texts reads
        // them with its own rules (the document's reader, which reads regular files only, within its
        // bounds). Without one, such a file counts as one ssh cannot open.
        std::function<std::optional<QString>(const QString& path, QString& error, ReadFailure& failure)> read;
        // The files `pieces` or `texts` hold only in part (the document stopped reading them), with why.
        QHash<QString, QString> unread;
        // Where the reading keeps what it reads of the files `pieces` and `texts` do not hold, shared with
        // the other readings given the same (made on any thread), so that it opens no file another read
        // that stands as it was; none: those of `previous`, or its own.
        std::shared_ptr<KeptFiles> keptFiles;
    };

    struct Line {
        QString file;
        int number = 0;
        // As written; where a verdict names the line, one of more than 4096 characters by its start and "…".
        QString text;
        bool operator==(const Line& other) const { return file == other.file && number == other.number; }
    };
    // A file included somewhere the reading holds no whole text of, and why: the reading cannot say what
    // ssh makes of it.
    struct UnreadFile {
        // Its path, or the Include pattern whose files were not looked at.
        QString file;
        QString reason;
        // The Include line that reaches it.
        Line include;
        // The patterns of the Host section that Include line stands in, which a name's host name must
        // match for ssh to obey the file; none where it may obey it for any name.
        std::optional<QStringList> hostPatterns;
    };
    // The files the reading did not read, in reading order.
    QList<UnreadFile> unreadFiles() const;
    // Calls `take` with each text the reading holds of its files: their pieces and what it parsed of them
    // (keys, words, patterns, reasons) and its indexes of names, so that what it keeps of a file can be
    // counted.
    void forEachText(const std::function<void(const QString&)>& take) const;
    // The bytes of the reading's own records, without the texts `forEachText` tells: its pieces' records,
    // the runs they stand in, and its tables of names (the literal names, how many times each is written,
    // the names standing for themselves, the indexes by name and by ends, the HostName targets), as far as
    // they are made.
    qint64 recordBytes() const;

    enum class Outcome { accepted, refused, undecided };
    // An outcome of the undecided sections: the setting it decides, and the section whose outcome gives
    // the setting its line, named by its header and how many sections before it have the same one
    // (none: the outcome where every undecided section before the line does not apply). Named so, the
    // same outcome is found in the readings of two versions of a file.
    struct UndecidedOutcome {
        QString setting;
        std::optional<QString> section;
        int sameBefore = 0;
        bool operator==(const UndecidedOutcome& other) const = default;
        // The outcome of the same setting where no undecided section decides it.
        UndecidedOutcome settingAlone() const { return { setting, std::nullopt, 0 }; }
        QString text() const
        {
            return section ? setting + u'|' + *section + u'#' + QString::number(sameBefore) : setting;
        }
    };
    struct Verdict {
        Outcome outcome = Outcome::accepted;
        // The first line ssh stops at, and why (none when accepted).
        std::optional<Line> line;
        QString reason;
        // The keys ssh would refuse as unknown.
        QStringList unknownKeys;
        // What ssh comes to in each outcome of the undecided sections. Readings of two versions of a
        // file are compared world by world.
        struct World {
            UndecidedOutcome world;
            bool refused = false;
            std::optional<Line> line;
            QString reason;
            QStringList unknownKeys;
            // The hops of a jump chain that comes back to one of them, when that is why.
            int jumpLoop = 0;
            // The reading stopped following ssh at one of its limits (`reason` names it): what ssh does
            // there is not known, and the outcome counts as undecided.
            bool cutShort = false;
        };
        QList<World> worlds;
        // Refused whatever the undecided sections do (a line refused for every host).
        bool everywhere = false;
        bool accepted() const { return outcome == Outcome::accepted; }
    };

    explicit SshReading(const Source& source);
    ~SshReading();
    SshReading(const SshReading&) = delete;
    SshReading& operator=(const SshReading&) = delete;

    Verdict verdict(const QString& host) const;
    // Tells the reading that the verdicts of `count` names are about to be asked: where asking them would
    // take over the verdicts of the readings of the same files before the last, it takes them over at once
    // rather than after working out some of its own.
    void expectVerdicts(qsizetype count) const;
    // The line whose value ssh uses for `keyword` (lower case) when connecting to `host`, when that
    // line is certain (no undecided `Match` changes it); none when no line gives one, or it is not certain.
    std::optional<Line> valueLine(const QString& host, const QString& keyword) const;
    // True when ssh surely reads no line of `keyword` for `host` (whatever an undecided `Match` does).
    bool surelyUnset(const QString& host, const QString& keyword) const;
    // True when a line other than those of `keyword` in lines `first` to `last` of `file` fills the
    // setting of `keyword` (a line of a keyword sharing the setting counts wherever it stands).
    bool filledElsewhere(const QString& keyword, const QString& file, int first, int last) const;
    // True when ssh would let a line of `key`, a keyword it does not know, through at line `line` of
    // `file` (a new line put before the line that has that number now; past the last line, at the end
    // of the file): for every name it can be asked for, in every outcome of the undecided sections, an
    // `IgnoreUnknown` read before that place is the one in effect there, and it names the key. False
    // also where ssh never reads the file, or where the kinds of names are too many to tell apart.
    bool letsThrough(const QString& key, const QString& file, int line) const;

    // The patterns names are read by: the literal names of `Host` lines (which match only
    // themselves, letter case counting), and the patterns with wildcards or read in any letter case
    // (`Match host` and `originalhost` lists), each with the `HostName` text its name is put into
    // ("%h" and nothing else for a Host pattern).
    struct NamePattern {
        QString pattern;
        bool anyCase = false;
        // The text around the name where a `Match host` tests a HostName holding "%h".
        QString before;
        QString after;
        bool operator==(const NamePattern& other) const = default;
        friend size_t qHash(const NamePattern& pattern, size_t seed = 0)
        {
            return qHashMulti(seed, pattern.pattern, pattern.anyCase, pattern.before, pattern.after);
        }
    };
    // True when ssh applies the section whose header stands first in lines `first` to `last` of `file` to
    // no host: a `Host` line of negated patterns only (or of names they exclude), or a `Match canonical`
    // where ssh surely reads the files once.
    bool neverApplies(const QString& file, int first, int last) const;
    // The host names ssh tests `Host` sections against in its second pass for `host` (several where DNS
    // may answer for it); none when ssh surely reads the files once.
    QStringList secondPassNames(const QString& host) const;
    // A test, made once for the Host line `patterns`, of whether one of the names ssh tests in `host`'s
    // second pass (secondPassNames) matches the line. A name none of whose host names (itself, or any
    // HostName of the files with it put in), in lower case or with any of the files' CanonicalDomains
    // after it, the line matches is told apart without reading the files for it. Asked while the reading
    // lives.
    std::function<bool(const QString& host)> secondPassMatcher(const QStringList& patterns) const;
    // The same test of this reading and of `sameLines` at once, true where either's matches: for two readings
    // of the same lines in another order (a section moved), whose HostName and CanonicalDomains lines tell
    // the same names apart, so that those lines are looked at once for both. Asked while both live.
    std::function<bool(const QString& host)> secondPassMatcher(
        const QStringList& patterns, const SshReading& sameLines) const;
    // The header of the section of `file` whose Include line (directly, or through the files it includes)
    // has ssh read `line`, where `line` stands in a file an Include in a section of `file` reads; the
    // first such section where the file is read more than once. None otherwise.
    std::optional<Line> sectionIncluding(const Line& line, const QString& file) const;
    // Where ssh stops for `host` when it canonicalizes its host name (before a second pass) and
    // `CanonicalizeFallbackLocal no` applies: it tries the host name with each of the CanonicalDomains
    // after it (up to `none`; the name alone where it ends in a dot), and where none resolves it stops
    // with "Could not resolve host". One for each outcome of the undecided sections in which it does so.
    struct CanonicalStop {
        // The names tried, in order, in lower case and without the dot ssh puts at their end.
        QStringList tried;
        // The CanonicalizeFallbackLocal line.
        Line line;
        // No name tried can ever resolve: each lies under .invalid, or none is tried at all.
        bool sure() const;
        bool operator==(const CanonicalStop& other) const = default;
    };
    // Empty where ssh never stops so for `host`; none where the outcomes of the undecided sections
    // the settings depend on are too many to tell apart.
    std::optional<QList<CanonicalStop>> canonicalStops(const QString& host) const;
    // False where ssh stops for no name so: no CanonicalizeHostname line other than `no`, or no
    // `CanonicalizeFallbackLocal no`, stands in the files.
    bool mayStopUnresolved() const;
    // True when ssh can read the files a second time for some name.
    bool secondPassPossible() const;
    // What a Host `pattern` tests in a second pass, for the names it can apply to there: the name in
    // lower case, or put into a HostName; none when ssh surely reads the files once.
    QList<NamePattern> secondPassPatterns(const QString& pattern) const;
    // The names other than `literal` whose second pass can reach a `Host literal` section: the name in
    // other letter cases (one stands for all) and the names of the literal sections whose HostName comes
    // to it. None when any name's can (a HostName read for every name comes to it).
    std::optional<QStringList> namesReachingInSecondPass(const QString& literal) const;
    // The names the files write (jump hosts included) whose host name in a second pass can be one the
    // wildcard `pattern` takes, through a HostName line of their own sections or one that puts the name
    // in. None when another HostName read for any name, or a CanonicalDomains line, may bring a name to it.
    std::optional<QStringList> namesReachingPatternInSecondPass(const QString& pattern) const;
    QStringList literalNames() const;
    // The same names as the texts they share with the files' lines: the list the reading keeps, shared.
    QList<SharedText> literalNameTexts() const;
    // The literal names written in lower case only that capitals change, each after its capitals: in a
    // second pass ssh tests names in lower case, where the capitals become the name.
    QList<std::pair<QString, QString>> literalNamesInCapitals() const;
    // The names of literalNames() a Host line of `patterns` may match, as written or in lower case, and
    // those of `more` the files write, in the order of literalNames(): looked up by the literal text each
    // pattern that is not negated begins and ends with, without visiting the other names. Some the
    // patterns do not match may be among them. None where such a pattern has no literal text at either
    // end (`*1001*`, `*`); where `byInfixes`, such a pattern is looked up by the longest text between its
    // wildcards, and none only where it has none (`*`) or is not ASCII.
    std::optional<QStringList> literalNamesByEnds(
        const QStringList& patterns, const QStringList& more, bool byInfixes = false) const;
    // Makes what a reading made after an edit takes over from this one, patched by the lines that differ,
    // and what the first edits' checks ask of every line: the counts of keyword lines, the texts around
    // `%h`, whether jump chains end at the jump hosts, the HostName targets and values a second pass may
    // test (where one may), the sections reading unknown keys and the literal sections holding one, the names
    // standing for themselves, and the indexes the checks look names up in (the jump hosts and hops by
    // their ends, every tail of short names where a pattern holds text only between its wildcards). Called
    // where the reading is made ahead (on a worker, as the document opens), the first edit makes none of
    // them.
    void makeWhatEditsTakeOver() const;

    // The parts of a verdict, by the lines each reads: the IgnoreUnknown in effect where an unknown key
    // stands, the identity and certificate files counted against ssh's limit, a jump host that comes
    // back to the host itself (ProxyJump with the HostName, User and Port it is compared with), and
    // values ssh refuses where it uses them.
    enum Part : unsigned { unknownKeys = 1, fileCount = 2, jumpLoop = 4, usedValues = 8, everyPart = 15 };
    // The patterns that tell apart names whose verdicts can differ in `parts`: those of the sections
    // (and `Match host` lists) whose lines those parts read, or that include a file. A section of only
    // other lines divides no names.
    QList<NamePattern> dividingPatterns(unsigned parts) const;
    // A section `dividingPatterns` takes patterns from, as far as telling names apart by what ssh reads
    // for them goes: ssh takes each setting of a first-value line from the first section that applies
    // and gives it, so a section whose settings all come from an earlier one that surely applies tells
    // no name apart.
    struct DividingSection {
        // A Host section of the main reading (not in an included file, no empty pattern): it applies to a
        // name that one of `positive` matches (any name where `everyName`) and none of `negated` does,
        // literal names aside (they stand for themselves). Otherwise it applies in ways `positive` (every
        // pattern it depends on) does not tell alone.
        bool hostLine = false;
        bool everyName = false;
        QList<NamePattern> positive;
        QList<NamePattern> negated;
        // The settings of its first-value lines that `parts` read.
        QStringList settings;
        // It holds another line `parts` read (a list that adds up, an unknown key, a line ssh refuses or
        // that decides which sections apply, an Include): it counts wherever it applies.
        bool cumulative = false;
        bool operator==(const DividingSection& other) const = default;
    };
    // The sections of `dividingPatterns(parts)`, in reading order. Kept with the reading with their key.
    QList<DividingSection> dividingSections(unsigned parts) const;
    // The key of those sections in the cache of the kinds of names: NameRegions::appendSectionKey of each in
    // turn. Kept with the reading; a reading after an edit makes both from those of the reading before where
    // it has them, making anew only the sections of the spans that differ.
    QByteArray dividingSectionsKey(unsigned parts) const;
    // Finds the sections reading each combination of parts the reading before this one found them for,
    // from those (the spans that differ walked alone), where this reading has counted the lines deciding
    // the parts already: the reading after this one, whose check may ask for parts this one's did not,
    // then takes them over too instead of walking every section.
    void keepDividingOfBefore() const;
    // The names that stand for every name in `parts` of its verdict: those the file writes, and one of
    // each other kind the dividing patterns tell apart (NameRegions). None when a search for the kinds
    // passed its bound.
    std::optional<QStringList> representativeNames(unsigned parts = everyPart) const;
    // The patterns of the sections that hold a line filling the setting of `keyword`, but for the
    // section at lines `first` to `last` of `file`: the Host patterns, and the lists of `Match host`
    // and `originalhost`.
    QList<NamePattern> patternsFilling(const QString& keyword, const QString& file, int first, int last) const;
    // A name of the kind `pattern` takes, made of letters no pattern of the kind holds: each wildcard, "*"
    // or "?", as the first of "qzjkvwxy0123456789" the pattern does not hold (the name has the pattern's
    // length); none where it holds every one.
    static QString nameOfKind(const QString& pattern);
    // The first line of the setting of `keyword` ssh reads before the section whose header stands in
    // lines `first` to `last` of `file` for every name the Host line `patterns` takes: a line of a Host
    // section whose patterns take every such name (NameRegions::covers), with no Include line's section
    // around it. None where no such line stands, or ssh never reads the section.
    std::optional<Line> coveringLine(
        const QStringList& patterns, const QString& keyword, const QString& file, int first, int last) const;
    // True when no name but the jump hosts (jumpHosts) can have a jump chain that comes back to a hop:
    // no HostName can come to a jump host, no ProxyJump puts a name in or names more than four hops, no
    // Match tests the user a jump hands on, no hop reads a ProxyJump of its own, and each hop a list gives
    // the hops before it is read one way. A name's chain then ends at the first hop of its list.
    bool chainsEndAtJumpHosts() const;
    // The hosts the ProxyJump lines name as their last hop, in lower case: a name with no HostName is a
    // jump host of its own only where it is one of them, so they are asked by name.
    QStringList jumpHosts() const;
    // True when a literal Host section of `name` holds a line that `parts` of a verdict read (an unknown
    // key aside, which counts for every name), or includes a file.
    bool readsOwn(const QString& name, unsigned parts) const;
    // False where `readsOwn` is false for every name.
    bool readsOwnAny(unsigned parts) const;
    // The names that stand for themselves where every name is reached: those the files write, with their
    // capitals where ssh may read the files twice (literalNamesInCapitals), and the jump hosts where
    // `jumps`. Kept with the facts of names, and shared with the readings after edits that only drop names.
    SharedNames namesStandingForThemselves(bool jumps) const;
    // The kinds of names found so far, shared by this reading and those made after it.
    NameKindCache& kindCache() const;
    // The text of the file at `path` as read, joined from its pieces for the caller; empty for a file not
    // read. The reading keeps no copy of it: the pieces hold the text already.
    QString textOf(const QString& path) const;
    // The pieces of that file as the source gave them, in runs (Source::pieces); none for a file not read.
    QList<QStringList> piecesOf(const QString& path) const;
    // The same pieces, for one who keeps them no longer than the reading lives: empty for a file not read.
    std::weak_ptr<const QList<QStringList>> piecesHeld(const QString& path) const;
    // The line breaks in the first `count` of those pieces, from the counts kept with their parsed forms.
    int newlinesBefore(const QString& path, qsizetype count) const;
    // The names whose verdict can differ between two readings, and in which parts.
    struct Reach {
        // Any name.
        bool everyName = false;
        // Names the files write literally.
        QStringList literals;
        // The names these match.
        QList<NamePattern> patterns;
        unsigned parts = 0;
        bool isEmpty() const { return !everyName && literals.isEmpty() && patterns.isEmpty(); }
        bool covers(const QString& name) const;
    };
    // Found from the pieces that differ and, within them, the lines some verdict reads: none when no
    // such line differs, the names of the sections they stand in where those sections tell which, and
    // every name otherwise.
    Reach namesChangedFrom(const SshReading& other) const;
    // The names of `literalNames`, in its order, that `reach` can cover: every one it covers (and every
    // one whose capitals it covers), and perhaps others; found without a look at the names no literal
    // start or end of its patterns can reach.
    QStringList literalNamesNear(const Reach& reach) const;
    // The same, or fewer where a pattern of `reach` has no literal text at either end (`*-311-*`): only the
    // names whose lower case holds the longest text between its wildcards are looked at for it, where the
    // text it puts around the name can hold none of that text. Every name the reach covers, or whose
    // capitals it covers, is among them.
    QStringList literalNamesNearInfixes(const Reach& reach) const;
    // The same of `jumpHosts`, in its order.
    QStringList jumpHostsNear(const Reach& reach) const;
    // A reach whose names near (literalNamesNear, jumpHostsNear) hold every name the Host line `patterns`
    // matches, as written, or in a second pass as secondPassMatcher tells by their ends: each pattern that
    // is not negated, in any letter case, alone and with the text each host name the second pass may test
    // puts around the name, and every name that ends with a dot. None where that test tells no name apart
    // (a HostName the same for every name may match).
    std::optional<Reach> reachInEitherPass(const QStringList& patterns) const;
    // The patterns of dividingPatterns(parts) that can share a name with a pattern of `reach`, in the same
    // order (every one where it reaches every name): the others tell apart no name it reaches. Found
    // without making the patterns of the sections whose Host line shows they cannot.
    QList<NamePattern> dividingPatterns(unsigned parts, const Reach& reach) const;
    // The patterns of patternsFilling whose nameOfKind `reach` can cover, in the same order, and perhaps
    // others: found without a look at the sections whose patterns' names of their kind the literal ends of
    // its patterns (or the text between the wildcards of one with neither) keep away.
    QList<NamePattern> patternsFillingNear(
        const QString& keyword, const QString& file, int first, int last, const Reach& reach) const;
    // How many pieces this reading parsed, and how many it took parsed from `previous`; how many Include
    // patterns it looked up on disk, how many files it had read with `Source::read`, and how many files
    // and folders it looked at on disk to tell whether they changed.
    struct Reuse {
        int parsed = 0;
        int reused = 0;
        int globbed = 0;
        int opened = 0;
        int statesTaken = 0;
        // The files whose pieces were looked at one by one: every other file was given as the reading
        // before was, and taken over whole.
        int filesLookedAt = 0;
    };
    Reuse reuse() const;

    // The lengths of the runs two sequences share at their start and, after that, at their end;
    // `same(i, j)` compares element i of the first with element j of the second.
    struct SharedEnds {
        qsizetype prefix = 0;
        qsizetype suffix = 0;
    };
    template <typename Same> static SharedEnds sharedEnds(qsizetype sizeA, qsizetype sizeB, Same same)
    {
        SharedEnds ends;
        while (ends.prefix < sizeA && ends.prefix < sizeB && same(ends.prefix, ends.prefix)) {
            ++ends.prefix;
        }
        while (ends.suffix < sizeA - ends.prefix && ends.suffix < sizeB - ends.prefix
            && same(sizeA - 1 - ends.suffix, sizeB - 1 - ends.suffix)) {
            ++ends.suffix;
        }
        return ends;
    }
    // The pieces of the same text two files given in runs (Source::pieces) share at their start and then at
    // their end. Most are the same strings: a run both hold at the same place is passed over whole, and only
    // pieces of other strings are compared.
    static SharedEnds sharedPieces(const QList<QStringList>& a, const QList<QStringList>& b);
    // ssh's match of a name against one pattern ("*", "?").
    static bool matchPattern(QStringView text, QStringView pattern);
    // The same match of both in lower case.
    static bool matchPatternInLowerCase(QStringView text, QStringView pattern);
    // ssh's match of a name against the patterns of a Host line: a pattern matches and no negated one does.
    static bool hostLineMatches(const QStringList& patterns, const QString& name);

    struct Data;

private:
    // Shared only so that piecesHeld can tell when the reading is gone.
    std::shared_ptr<Data> d;
};
