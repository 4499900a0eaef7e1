#include "VelloranCore/Reading/NameRegions.h"

#include "VelloranCore/Reading/NameKindCache.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace {

using NamePattern = SshReading::NamePattern;

// The states the searches made on this thread have walked (NameRegions::statesWalked).
thread_local quint64 walkedOnThread = 0;

// A pattern's automaton over a state of `words` 64-bit words: bit i is set when the name read so far
// can match the pattern's first i characters. No limit on the pattern's length.
struct Automaton {
    QString pattern;
    bool anyCase = false;
    QString after;
    int words = 1;
    std::vector<int> stars;
    std::vector<quint64> start;
    // The first of the stars that end the pattern (-1: it ends otherwise): a name that reaches it matches
    // whatever follows.
    int endless = -1;

    static bool bit(const quint64* state, qsizetype i) { return state[i / 64] >> (i % 64) & 1; }
    static void set(quint64* state, qsizetype i) { state[i / 64] |= quint64(1) << (i % 64); }

    void closure(quint64* state) const
    {
        // In ascending order, so that a run of stars passes the bit along.
        for (const int i : stars) {
            if (bit(state, i)) {
                set(state, i + 1);
            }
        }
    }
    void step(const quint64* state, QChar c, quint64* next) const
    {
        std::fill(next, next + words, 0);
        const QChar read = anyCase ? c.toLower() : c;
        const qsizetype length = pattern.size();
        for (int w = 0; w < words; ++w) {
            for (quint64 bits = state[w]; bits; bits &= bits - 1) {
                const qsizetype i = qsizetype(w) * 64 + std::countr_zero(bits);
                if (i >= length) {
                    continue;
                }
                const QChar p = pattern[i];
                if (p == u'*') {
                    set(next, i);
                } else if (p == u'?' || p == read) {
                    set(next, i + 1);
                }
            }
        }
        closure(next);
    }
    bool matchesEndlessly(const quint64* state) const
    {
        for (qsizetype i = endless; endless >= 0 && i < pattern.size(); ++i) {
            if (bit(state, i)) {
                return true;
            }
        }
        return false;
    }
    // The one state of the names that match whatever follows.
    void keepEndless(quint64* state) const
    {
        std::fill(state, state + words, 0);
        set(state, endless);
        closure(state);
    }
    bool accepts(const quint64* state) const
    {
        if (after.isEmpty()) {
            return bit(state, pattern.size());
        }
        std::vector<quint64> a(state, state + words);
        std::vector<quint64> b(std::size_t(words), 0);
        for (const QChar c : after) {
            step(a.data(), c, b.data());
            a.swap(b);
        }
        return bit(a.data(), pattern.size());
    }
};

Automaton automatonOf(const NamePattern& pattern)
{
    Automaton automaton;
    automaton.pattern = pattern.anyCase ? pattern.pattern.toLower() : pattern.pattern;
    automaton.anyCase = pattern.anyCase;
    automaton.after = pattern.after;
    automaton.words = int((automaton.pattern.size() + 1 + 63) / 64);
    for (qsizetype i = 0; i < automaton.pattern.size(); ++i) {
        if (automaton.pattern[i] == u'*') {
            automaton.stars.push_back(int(i));
        }
    }
    for (qsizetype i = automaton.pattern.size(); i > 0 && automaton.pattern[i - 1] == u'*'; --i) {
        automaton.endless = int(i - 1);
    }
    std::vector<quint64> state(std::size_t(automaton.words), 0);
    Automaton::set(state.data(), 0);
    automaton.closure(state.data());
    std::vector<quint64> next(std::size_t(automaton.words), 0);
    for (const QChar c : pattern.before) {
        automaton.step(state.data(), c, next.data());
        state.swap(next);
    }
    automaton.start = std::move(state);
    return automaton;
}

// The names the file writes, as a tree of their characters: a walk keeps the node its name has reached
// (-1 once the name left every written name), so names with the same node and the same states of the
// automata have the same future, written or not.
struct WrittenNames {
    std::vector<std::vector<std::pair<QChar, int>>> children { {} };
    std::vector<bool> written { false };

    void add(QStringView name)
    {
        int node = 0;
        for (const QChar c : name) {
            int next = step(node, c);
            if (next < 0) {
                next = int(children.size());
                children[std::size_t(node)].emplace_back(c, next);
                children.emplace_back();
                written.push_back(false);
            }
            node = next;
        }
        written[std::size_t(node)] = true;
    }
    int step(int node, QChar c) const
    {
        if (node < 0) {
            return -1;
        }
        for (const auto& [character, child] : children[std::size_t(node)]) {
            if (character == c) {
                return child;
            }
        }
        return -1;
    }
    bool isWritten(int node) const { return node >= 0 && written[std::size_t(node)]; }
};

QString comparable(const NamePattern& pattern, bool lower)
{
    return lower ? pattern.pattern.toLower() : pattern.pattern;
}

// The characters before the first "*" and after the last one.
QStringView literalStart(const QString& pattern)
{
    const qsizetype star = pattern.indexOf(u'*');
    return QStringView(pattern).left(star < 0 ? pattern.size() : star);
}
QStringView literalEnd(const QString& pattern)
{
    const qsizetype star = pattern.lastIndexOf(u'*');
    return QStringView(pattern).mid(star < 0 ? 0 : star + 1);
}

bool agree(QChar a, QChar b)
{
    return a == b || a == u'?' || b == u'?';
}

// A pattern over the names themselves that takes every name the pattern takes with its text around
// (before + name + after matches it), perhaps more: the part of its literal start and end the text
// around leaves to the name, and a "*" between where it has one. None where it takes no name.
std::optional<QString> namesTaken(const NamePattern& pattern, bool lower)
{
    const QString text = comparable(pattern, lower);
    const QString before = lower ? pattern.before.toLower() : pattern.before;
    const QString after = lower ? pattern.after.toLower() : pattern.after;
    if (before.isEmpty() && after.isEmpty()) {
        return text;
    }
    // The text around stands where the pattern has literal text, or a "?", or within a "*".
    auto fits = [](QStringView literal, QStringView around) {
        return std::equal(
            around.begin(), around.end(), literal.begin(), [](QChar c, QChar p) { return p == u'?' || p == c; });
    };
    if (!text.contains(u'*')) {
        if (text.size() < before.size() + after.size() || !fits(text, before)
            || !fits(QStringView(text).right(after.size()), after)) {
            return std::nullopt;
        }
        return text.mid(before.size(), text.size() - before.size() - after.size());
    }
    const QStringView start = literalStart(text);
    const QStringView end = literalEnd(text);
    QString starts;
    QString ends;
    // Where the text around is the longer, the pattern's literal start (or end) falls within it and must
    // fit there, or no name is taken.
    if (before.size() <= start.size()) {
        if (!fits(start, before)) {
            return std::nullopt;
        }
        starts = start.mid(before.size()).toString();
    } else if (!fits(start, QStringView(before).left(start.size()))) {
        return std::nullopt;
    }
    if (after.size() <= end.size()) {
        if (!fits(end.right(after.size()), after)) {
            return std::nullopt;
        }
        ends = end.left(end.size() - after.size()).toString();
    } else if (!fits(end, QStringView(after).right(end.size()))) {
        return std::nullopt;
    }
    // A name shorter than the literal start left to it ends inside it where the text after can go on
    // with the rest: every name then begins with the shortest such part only (and likewise at the end).
    for (qsizetype k = 0; k < starts.size(); ++k) {
        const QStringView rest = QStringView(starts).mid(k);
        if (rest.size() <= after.size() && fits(rest, QStringView(after).left(rest.size()))) {
            starts.truncate(k);
            break;
        }
    }
    for (qsizetype k = 0; k < ends.size(); ++k) {
        const QStringView rest = QStringView(ends).left(ends.size() - k);
        if (rest.size() <= before.size() && fits(rest, QStringView(before).right(rest.size()))) {
            ends.remove(0, ends.size() - k);
            break;
        }
    }
    return starts + u'*' + ends;
}

// The length of the shortest name a pattern over the names themselves takes.
qsizetype leastLength(const QString& pattern)
{
    return pattern.size() - pattern.count(u'*');
}

// The names a file writes, sorted by their start and by their end, as written and in lower case: the
// names a pattern can match are found among those its literal start (or end) begins (or ends), by a
// binary search, not by a look at every name.
class SortedNames {
public:
    explicit SortedNames(QStringList names)
        : m_names(std::move(names))
    {
    }

    // Calls `visit` with the index of each name the pattern may match (every one it matches, and others).
    // Where text stands around the name, where the name begins or ends in the pattern is not known: each
    // name is visited.
    template <typename Visit> void near(const NamePattern& pattern, Visit visit) const
    {
        const QString text = comparable(pattern, pattern.anyCase);
        // The literal text up to its first "?" (from its last, at the end) stands in every name matched.
        QStringView start = literalStart(text);
        start = start.left(start.indexOf(u'?') < 0 ? start.size() : start.indexOf(u'?'));
        QStringView end = literalEnd(text);
        end = end.mid(end.lastIndexOf(u'?') + 1);
        if ((start.isEmpty() && end.isEmpty()) || !pattern.before.isEmpty() || !pattern.after.isEmpty()) {
            const std::optional<std::bitset<128>> needed = neededCharacters(pattern);
            for (int i = 0; i < int(m_names.size()); ++i) {
                if (!needed || (*needed & ~characters()[std::size_t(i)]).none()) {
                    visit(i);
                }
            }
            return;
        }
        const bool fromEnd = start.isEmpty();
        QString key = (fromEnd ? end : start).toString();
        if (fromEnd) {
            std::reverse(key.begin(), key.end());
        }
        const std::vector<std::pair<QString, int>>& keys = sorted(pattern.anyCase, fromEnd);
        for (auto at = std::lower_bound(keys.begin(), keys.end(), std::pair(key, -1));
             at != keys.end() && at->first.startsWith(key); ++at) {
            visit(at->second);
        }
    }

    const QString& at(int i) const { return m_names[i]; }
    bool isEmpty() const { return m_names.isEmpty(); }

private:
    // The ASCII characters a name must hold to match a pattern read as written with no text around the name
    // (those other than "*" and "?"): a name that lacks one is not visited, so that a pattern of no literal
    // start or end (`*-7-*`) is not matched against every name. None where the pattern holds other text.
    static std::optional<std::bitset<128>> neededCharacters(const NamePattern& pattern)
    {
        if (pattern.anyCase || !pattern.before.isEmpty() || !pattern.after.isEmpty()) {
            return std::nullopt;
        }
        std::bitset<128> needed;
        for (const QChar c : pattern.pattern) {
            if (c.unicode() >= 128) {
                return std::nullopt;
            }
            if (c != u'*' && c != u'?') {
                needed.set(c.unicode());
            }
        }
        return needed;
    }

    // The ASCII characters of each name; made when first asked.
    const std::vector<std::bitset<128>>& characters() const
    {
        if (!m_characters) {
            m_characters.emplace().reserve(std::size_t(m_names.size()));
            for (const QString& name : m_names) {
                std::bitset<128>& held = m_characters->emplace_back();
                for (const QChar c : name) {
                    if (c.unicode() < 128) {
                        held.set(c.unicode());
                    }
                }
            }
        }
        return *m_characters;
    }

    // The names (in lower case, reversed), each with its index, sorted; made when first asked.
    const std::vector<std::pair<QString, int>>& sorted(bool lower, bool fromEnd) const
    {
        std::optional<std::vector<std::pair<QString, int>>>& keys = m_keys[int(lower)][int(fromEnd)];
        if (!keys) {
            keys.emplace().reserve(std::size_t(m_names.size()));
            for (int i = 0; i < int(m_names.size()); ++i) {
                QString key = lower ? m_names[i].toLower() : m_names[i];
                if (fromEnd) {
                    std::reverse(key.begin(), key.end());
                }
                keys->emplace_back(std::move(key), i);
            }
            std::sort(keys->begin(), keys->end());
        }
        return *keys;
    }

    QStringList m_names;
    // By whether in lower case, then by whether reversed.
    mutable std::optional<std::vector<std::pair<QString, int>>> m_keys[2][2];
    mutable std::optional<std::vector<std::bitset<128>>> m_characters;
};

// A text in a key is its length and its UTF-16 code units: no text needs to be converted, and no two lists
// of texts make one key. Keys are written into room made for them at once: a key holds every pattern of a
// search, and the key of one told apart by the sections every section's.
qsizetype sizeInKey(const QString& text)
{
    return qsizetype(sizeof(qsizetype)) + text.size() * qsizetype(sizeof(char16_t));
}
char* writeText(char* to, const QString& text)
{
    const qsizetype length = text.size();
    std::memcpy(to, &length, sizeof(length));
    to += sizeof(length);
    if (length > 0) {
        std::memcpy(to, text.constData(), std::size_t(length) * sizeof(char16_t));
    }
    return to + length * qsizetype(sizeof(char16_t));
}
void appendText(QByteArray& key, const QString& text)
{
    const qsizetype at = key.size();
    key.resize(at + sizeInKey(text));
    writeText(key.data() + at, text);
}

// A pattern in a key: its text, its letter case, and the text around the name.
qsizetype sizeInKey(const NamePattern& pattern)
{
    return sizeInKey(pattern.pattern) + 1 + sizeInKey(pattern.before) + sizeInKey(pattern.after);
}
char* writePattern(char* to, const NamePattern& pattern)
{
    to = writeText(to, pattern.pattern);
    *to++ = pattern.anyCase ? '1' : '0';
    to = writeText(to, pattern.before);
    return writeText(to, pattern.after);
}
void appendKey(QByteArray& key, const NamePattern& pattern)
{
    const qsizetype at = key.size();
    key.resize(at + sizeInKey(pattern));
    writePattern(key.data() + at, pattern);
}

// The key a set of patterns (the reach's first, where there is one) and the written names among their
// matches are kept by, ending with what the search looks for.
QByteArray keyOf(const NamePattern* reach, const QList<NamePattern>& patterns, const QStringList& written, char sought)
{
    qsizetype size = 3 + (reach ? sizeInKey(*reach) : 0);
    for (const NamePattern& pattern : patterns) {
        size += sizeInKey(pattern);
    }
    for (const QString& name : written) {
        size += sizeInKey(name);
    }
    QByteArray key(size, Qt::Uninitialized);
    char* to = key.data();
    *to++ = '\x1d';
    if (reach) {
        to = writePattern(to, *reach);
    }
    for (const NamePattern& pattern : patterns) {
        to = writePattern(to, pattern);
    }
    *to++ = '\x1d';
    for (const QString& name : written) {
        to = writeText(to, name);
    }
    *to = sought;
    return key;
}

// Patterns by their hashes, sorted, each with its index in the list: a pattern is found by a binary search,
// without a set that holds a copy of each. Lists of thousands of patterns are looked through for each edit.
class PatternIndex {
public:
    explicit PatternIndex(const QList<NamePattern>& patterns)
        : m_patterns(patterns)
    {
        m_hashes.reserve(std::size_t(patterns.size()));
        for (qsizetype i = 0; i < patterns.size(); ++i) {
            m_hashes.emplace_back(hashOf(patterns[i]), i);
        }
        std::sort(m_hashes.begin(), m_hashes.end());
    }

    // The index of the first pattern of the list equal to `pattern`; none where none is.
    std::optional<qsizetype> find(const NamePattern& pattern) const
    {
        const std::size_t hash = hashOf(pattern);
        for (auto at = std::lower_bound(m_hashes.begin(), m_hashes.end(), std::pair(hash, qsizetype(0)));
             at != m_hashes.end() && at->first == hash; ++at) {
            if (m_patterns[at->second] == pattern) {
                return at->second;
            }
        }
        return std::nullopt;
    }

    // Per pattern of the list, whether an earlier one is equal to it: among those of its hash.
    std::vector<char> repeated() const
    {
        std::vector<char> again(m_hashes.size(), 0);
        for (auto from = m_hashes.begin(); from != m_hashes.end();) {
            const auto to
                = std::find_if(from, m_hashes.end(), [&](const auto& hashed) { return hashed.first != from->first; });
            for (auto at = from + 1; at != to; ++at) {
                again[std::size_t(at->second)] = std::any_of(from, at,
                    [&](const auto& earlier) { return m_patterns[earlier.second] == m_patterns[at->second]; });
            }
            from = to;
        }
        return again;
    }

private:
    // Most patterns have no text around the name, which is then not hashed.
    static std::size_t hashOf(const NamePattern& pattern)
    {
        const std::size_t hash
            = qHash(QStringView(pattern.pattern), QHashSeed::globalSeed()) ^ std::size_t(pattern.anyCase);
        return pattern.before.isEmpty() && pattern.after.isEmpty() ? hash
                                                                   : qHashMulti(hash, pattern.before, pattern.after);
    }

    const QList<NamePattern>& m_patterns;
    std::vector<std::pair<std::size_t, qsizetype>> m_hashes;
};

// A section names a pattern or two and gives a few settings: their indices are held in place, not each list
// on the heap, as a walk's sections are listed anew for each search.
using Indices = QVarLengthArray<int, 4>;
// A section of a reading as the walk sees it (SshReading::DividingSection): the walked patterns it
// depends on by their index, and whether a negated pattern the walk does not take (one that cannot share
// a name with the walked ones, or with the reach) keeps it from surely applying.
struct Decider {
    bool hostLine = false;
    bool everyName = false;
    Indices positive;
    Indices negated;
    bool otherNegated = false;
    Indices settings;
    bool cumulative = false;
};
struct Deciding {
    std::vector<std::vector<Decider>> readings;
    int settings = 0;
    // The first patterns walked whatever the sections decide (the reach).
    qsizetype fixed = 0;
};

Deciding decidingOf(const NameRegions::Readings& readings, const QList<NamePattern>& walked, qsizetype fixed)
{
    Deciding deciding;
    deciding.fixed = fixed;
    const PatternIndex index(walked);
    QHash<QString, int> settings;
    for (const QList<SshReading::DividingSection>& sections : readings) {
        std::vector<Decider>& deciders = deciding.readings.emplace_back();
        for (const SshReading::DividingSection& section : sections) {
            Decider decider;
            decider.hostLine = section.hostLine;
            decider.everyName = section.everyName;
            decider.cumulative = section.cumulative;
            for (const NamePattern& pattern : section.positive) {
                if (const std::optional<qsizetype> found = index.find(pattern)) {
                    decider.positive.push_back(int(*found));
                }
            }
            for (const NamePattern& pattern : section.negated) {
                if (const std::optional<qsizetype> found = index.find(pattern)) {
                    decider.negated.push_back(int(*found));
                } else {
                    decider.otherNegated = true;
                }
            }
            // A section the walk sees no pattern of decides nothing here unless it surely applies.
            const bool seen = !decider.positive.empty() || !decider.negated.empty();
            if (!seen && !(decider.hostLine && decider.everyName && !decider.otherNegated)) {
                continue;
            }
            for (const QString& setting : section.settings) {
                const auto known = settings.constFind(setting);
                decider.settings.push_back(known != settings.constEnd() ? *known : int(settings.size()));
                if (known == settings.constEnd()) {
                    settings.insert(setting, int(settings.size()));
                }
            }
            deciders.push_back(std::move(decider));
        }
    }
    deciding.settings = int(settings.size());
    return deciding;
}

// The sections, in reading order, that no longer decide anything for names that match whatever follows
// the walked patterns `endless` marks and can no longer match those `dead` marks: a section that counts
// only by its settings, all of which earlier sections that surely apply in ssh's first pass give first
// (whatever a second pass reads). `gone` keeps those found before. A section that does not apply in the
// first pass is kept: a second pass tests another name against it. Marks in `used` the patterns of the
// sections left, in `inSection` those of any section.
void shadow(const Deciding& deciding, const std::vector<char>& endless, const std::vector<char>& dead,
    std::vector<char>& gone, std::vector<char>& used, std::vector<char>& inSection)
{
    std::size_t at = 0;
    for (const std::vector<Decider>& deciders : deciding.readings) {
        std::vector<char> covered(std::size_t(deciding.settings), 0);
        for (const Decider& decider : deciders) {
            char& isGone = gone[at++];
            for (const Indices* list : { &decider.positive, &decider.negated }) {
                for (const int i : *list) {
                    inSection[std::size_t(i)] = 1;
                }
            }
            if (isGone) {
                continue;
            }
            const bool sure = decider.hostLine
                && (decider.everyName
                    || std::any_of(decider.positive.begin(), decider.positive.end(),
                        [&](int i) { return endless[std::size_t(i)] != 0; }))
                && !decider.otherNegated && std::all_of(decider.negated.begin(), decider.negated.end(), [&](int i) {
                       return dead[std::size_t(i)] != 0;
                   });
            const bool shadowed = !decider.cumulative
                && std::all_of(decider.settings.begin(), decider.settings.end(),
                    [&](int setting) { return covered[std::size_t(setting)] != 0; });
            if (shadowed) {
                isGone = 1;
                continue;
            }
            if (sure) {
                for (const int setting : decider.settings) {
                    covered[std::size_t(setting)] = 1;
                }
            }
            for (const Indices* list : { &decider.positive, &decider.negated }) {
                for (const int i : *list) {
                    used[std::size_t(i)] = 1;
                }
            }
        }
    }
}

// Of the sections and patterns, in reading order, those that no longer decide anything for the name
// reached in `state` or any name it begins (shadow()).
void decide(const Deciding& deciding, const std::vector<Automaton>& automata, const std::vector<int>& offsets,
    std::vector<quint64>& state, std::vector<char>& gone)
{
    const std::size_t count = automata.size();
    std::vector<char> endless(count, 0);
    std::vector<char> dead(count, 0);
    bool matched = false;
    for (std::size_t i = 0; i < count; ++i) {
        quint64* own = state.data() + offsets[i];
        dead[i] = std::all_of(own, own + automata[i].words, [](quint64 word) { return word == 0; });
        if (automata[i].matchesEndlessly(own)) {
            endless[i] = 1;
            automata[i].keepEndless(own);
            matched = matched || qsizetype(i) >= deciding.fixed;
        }
    }
    std::vector<char> used(count, 0);
    std::vector<char> inSection(count, 0);
    shadow(deciding, endless, dead, gone, used, inSection);
    // Only where every name from here on matches a walked pattern, the first of those that match whatever
    // follows, which stays walked: a name that matches none is of the kind another walk finds, which a
    // pattern no longer walked would hide.
    if (!matched) {
        return;
    }
    bool marked = false;
    for (std::size_t i = std::size_t(deciding.fixed); i < count; ++i) {
        if (endless[i] && !marked) {
            marked = true;
        } else if (inSection[i] && !used[i]) {
            std::fill(state.data() + offsets[i], state.data() + offsets[i] + automata[i].words, 0);
        }
    }
}

// The literal text of a pattern `*text*` (no "?" or "*" within, no text around the name); none for
// another pattern. Such a pattern matches a name that holds the text anywhere.
std::optional<QString> infixOf(const NamePattern& pattern)
{
    const QString& text = pattern.pattern;
    if (text.size() < 3 || text.front() != u'*' || text.back() != u'*' || !pattern.before.isEmpty()
        || !pattern.after.isEmpty()) {
        return std::nullopt;
    }
    QString inner = text.mid(1, text.size() - 2);
    if (inner.contains(u'*') || inner.contains(u'?')) {
        return std::nullopt;
    }
    return pattern.anyCase ? inner.toLower() : inner;
}

// The characters that may stand between the texts of a name no pattern names.
const QString& betweenCandidates()
{
    static const QString candidates = QStringLiteral("xqzjkvw0123456789_");
    return candidates;
}

// Whether the pattern names `c`, in either case where it is read in any case.
bool namesCharacter(const NamePattern& pattern, QChar c)
{
    return pattern.pattern.contains(c) || (pattern.anyCase && pattern.pattern.contains(c, Qt::CaseInsensitive));
}

// Whether a character no pattern names is left to stand between the texts of the names a walk makes.
bool separable(const QList<NamePattern>& patterns)
{
    const QString& candidates = betweenCandidates();
    return std::any_of(candidates.begin(), candidates.end(), [&](QChar c) {
        return std::none_of(
            patterns.begin(), patterns.end(), [&](const NamePattern& p) { return namesCharacter(p, c); });
    });
}

// For each infix, whether no other infix holds its text. Those that are alone make an antichain: a name
// of the texts of any subset of them, a character no pattern names between, matches exactly that subset
// of them. Each infix's parts of the lengths the infixes have are looked up among the infixes' texts,
// not each text searched for in every other.
std::vector<char> aloneOf(const std::vector<std::optional<QString>>& infixes)
{
    // By text: how many infixes hold it, and the last that did.
    QHash<QStringView, std::pair<int, std::size_t>> holders;
    std::vector<qsizetype> lengths;
    for (const std::optional<QString>& infix : infixes) {
        if (infix) {
            holders.insert(*infix, { 0, infixes.size() });
            lengths.push_back(infix->size());
        }
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    for (std::size_t i = 0; i < infixes.size(); ++i) {
        if (!infixes[i]) {
            continue;
        }
        const QStringView text(*infixes[i]);
        for (const qsizetype length : lengths) {
            for (qsizetype start = 0; start + length <= text.size(); ++start) {
                const auto held = holders.find(text.mid(start, length));
                if (held != holders.end() && held->second != i) {
                    ++held->first;
                    held->second = i;
                }
            }
        }
    }
    std::vector<char> alone(infixes.size(), 0);
    for (std::size_t i = 0; i < infixes.size(); ++i) {
        alone[i] = infixes[i] && holders.value(*infixes[i]).first == 1;
    }
    return alone;
}

// aloneOf of the last infixes asked: the walks of one group without a reach ask it of the same infixes in
// turn (whether a walk of names surely passes its bound, then the sets of infixes walked instead).
class AloneInfixes {
public:
    const std::vector<char>& of(const std::vector<std::optional<QString>>& infixes)
    {
        if (!m_infixes || *m_infixes != infixes) {
            m_alone = aloneOf(infixes);
            m_infixes = infixes;
        }
        return m_alone;
    }

private:
    std::optional<std::vector<std::optional<QString>>> m_infixes;
    std::vector<char> m_alone;
};

// True where a walk of every combination of matches surely passes NameRegions::maxStates: more infixes
// of case-sensitive patterns that are alone than the bound's bits make more combinations than states.
bool surelyPastBound(const QList<NamePattern>& patterns, AloneInfixes& aloneInfixes)
{
    std::vector<std::optional<QString>> infixes;
    for (const NamePattern& pattern : patterns) {
        infixes.push_back(pattern.anyCase ? std::nullopt : infixOf(pattern));
    }
    const std::vector<char>& alone = aloneInfixes.of(infixes);
    const auto count = std::count(alone.begin(), alone.end(), 1);
    return count >= std::bit_width(unsigned(NameRegions::maxStates)) && separable(patterns);
}

// Walks the names from the shortest, as NameRegions::search does. With `deciding`, a name's kind is what
// the sections read for it: once a walked pattern matches whatever follows (so every name from there on
// matches one), the patterns of the sections that no longer decide anything are no longer walked, and
// names are one kind where the patterns left and the sections left are the same.
class NameWalk {
public:
    NameWalk(const QList<NamePattern>& patterns, const QSet<QString>& taken, const Deciding* deciding)
        : m_deciding(deciding)
    {
        addAutomata(patterns);
        addWritten(taken);
        if (m_deciding) {
            prepareCut(patterns);
        }
    }

    // Calls `visit` with the first name of each kind, breadth first, until it returns true. False when the
    // walk passed NameRegions::maxStates first.
    bool run(const std::function<bool(const QString& name, const QByteArray& matched)>& visit) const
    {
        // The empty name stands for nothing: the start's kind is seen again at a name one character long,
        // the only one there is where no pattern tells names apart.
        QSet<QByteArray> visited;
        QSet<QByteArray> witnessed;
        int free = 0;
        std::deque<Walked> queue;
        queue.push_back(start());
        while (!queue.empty()) {
            const Walked walked = std::move(queue.front());
            queue.pop_front();
            if (!walked.name.isEmpty() && !m_written.isWritten(walked.node)) {
                const QByteArray signature = signatureOf(walked.state);
                // Names whose walked patterns match alike are one kind where the same sections still decide.
                QByteArray kind = signature;
                kind.append(walked.gone.data(), qsizetype(walked.gone.size()));
                if (!witnessed.contains(kind)) {
                    witnessed.insert(kind);
                    if (visit(walked.name, signature)) {
                        return true;
                    }
                }
                if (overridden(walked.state)) {
                    continue;
                }
            }
            for (const QChar c : m_alphabet) {
                Walked next = nextOf(walked, c);
                QByteArray key = keyOf(next);
                if (visited.contains(key)) {
                    continue;
                }
                // States along written names are as many as their characters; the others are bounded.
                if (next.node < 0 && ++free > NameRegions::maxStates) {
                    return false;
                }
                ++walkedOnThread;
                visited.insert(std::move(key));
                queue.push_back(std::move(next));
            }
        }
        return true;
    }

private:
    using State = std::vector<quint64>;
    struct Walked {
        State state;
        QString name;
        int node = 0;
        // With `deciding`: the sections that decide nothing any more, of each reading in turn.
        std::vector<char> gone;
    };

    // The patterns' automata, side by side in one state, and the characters their names are made of.
    void addAutomata(const QList<NamePattern>& patterns)
    {
        auto letter = [&](QChar c) {
            if (c != u'*' && c != u'?' && !m_alphabet.contains(c)) {
                m_alphabet.append(c);
            }
        };
        for (const NamePattern& pattern : patterns) {
            m_automata.push_back(automatonOf(pattern));
            m_offsets.push_back(m_words);
            m_words += m_automata.back().words;
            for (const QChar c : pattern.pattern) {
                letter(c);
                if (pattern.anyCase) {
                    letter(c.toLower());
                    letter(c.toUpper());
                }
            }
        }
        // One character no pattern names stands for all of them.
        for (const QChar c : QStringLiteral("xqzjkvw0123456789_")) {
            if (!m_alphabet.contains(c)) {
                m_alphabet.append(c);
                break;
            }
        }
    }

    // Where every walked pattern is an infix of one letter case, the names that matter are those that
    // string texts of patterns together: which patterns' sections can override which is found here.
    void prepareCut(const QList<NamePattern>& patterns)
    {
        std::vector<std::optional<QString>> infixes;
        for (const NamePattern& pattern : patterns) {
            if (pattern.anyCase != patterns.front().anyCase) {
                return;
            }
            infixes.push_back(infixOf(pattern));
            if (!infixes.back()) {
                return;
            }
        }
        if (!separable(patterns)) {
            return;
        }
        m_alone = aloneOf(infixes);
        const std::size_t count = m_automata.size();
        m_shadowable.assign(count, 1);
        m_named.assign(count, {});
        m_sure.assign(count, {});
        for (std::size_t r = 0; r < m_deciding->readings.size(); ++r) {
            const std::vector<Decider>& deciders = m_deciding->readings[r];
            for (std::size_t at = 0; at < deciders.size(); ++at) {
                const Decider& decider = deciders[at];
                const bool shadowable = decider.hostLine && !decider.everyName && !decider.cumulative;
                const bool sure = decider.hostLine && decider.negated.empty() && !decider.otherNegated;
                for (const int i : decider.positive) {
                    m_named[std::size_t(i)].push_back({ r, at });
                    m_shadowable[std::size_t(i)] = m_shadowable[std::size_t(i)] && shadowable;
                    if (sure) {
                        m_sure[std::size_t(i)].push_back({ r, at });
                    }
                }
                for (const int i : decider.negated) {
                    m_shadowable[std::size_t(i)] = 0;
                }
            }
        }
        m_cut = true;
    }

    // Whether every section of pattern `b` gives only settings an earlier section that surely applies to
    // a name `d` matches gives too, in every reading: where `d` matches too, `b` then decides nothing.
    bool dominates(std::size_t d, std::size_t b) const
    {
        return std::all_of(m_named[b].begin(), m_named[b].end(), [&](const Place& own) {
            const Decider& shadowed = m_deciding->readings[own.reading][own.at];
            return std::any_of(m_sure[d].begin(), m_sure[d].end(), [&](const Place& earlier) {
                const Indices& given = m_deciding->readings[earlier.reading][earlier.at].settings;
                return earlier.reading == own.reading && earlier.at < own.at
                    && std::all_of(shadowed.settings.begin(), shadowed.settings.end(),
                        [&](int setting) { return std::find(given.begin(), given.end(), setting) != given.end(); });
            });
        });
    }

    // True where nothing after the name reached in `state` makes a kind the walk does not find by another
    // name: it matches an infix `b` that no other infix holds, and every pattern it may still match
    // (beside the reach) has sections that override all of b's. A name that goes on to match one of those
    // is read as the same name without `b` is; the walk finds such a kind by a name made of the texts of
    // the patterns that decide it, the reach's first, a character no pattern names between them, and
    // no name on the way there matches such a `b` and yet another pattern that does not override it.
    bool overridden(const State& state) const
    {
        if (!m_cut) {
            return false;
        }
        const std::size_t first = std::size_t(m_deciding->fixed);
        std::vector<std::size_t> live;
        std::vector<std::size_t> matched;
        for (std::size_t i = first; i < m_automata.size(); ++i) {
            const quint64* own = state.data() + m_offsets[i];
            if (m_automata[i].matchesEndlessly(own)) {
                if (m_alone[i] && m_shadowable[i]) {
                    matched.push_back(i);
                }
            } else if (std::any_of(own, own + m_automata[i].words, [](quint64 word) { return word != 0; })) {
                live.push_back(i);
            }
        }
        return std::any_of(matched.begin(), matched.end(), [&](std::size_t b) {
            return std::all_of(live.begin(), live.end(), [&](std::size_t d) { return dominates(d, b); });
        });
    }

    // A name the file writes stands for itself. Only names of the alphabet's characters can be met.
    void addWritten(const QSet<QString>& taken)
    {
        for (const QString& name : taken) {
            if (std::all_of(name.begin(), name.end(), [&](QChar c) { return m_alphabet.contains(c); })) {
                m_written.add(name);
            }
        }
    }

    Walked start() const
    {
        std::size_t sections = 0;
        for (const std::vector<Decider>& deciders :
            m_deciding ? m_deciding->readings : std::vector<std::vector<Decider>>()) {
            sections += deciders.size();
        }
        Walked start { State(std::size_t(m_words), 0), QString(), 0, std::vector<char>(sections, 0) };
        for (std::size_t i = 0; i < m_automata.size(); ++i) {
            std::copy(m_automata[i].start.begin(), m_automata[i].start.end(), start.state.begin() + m_offsets[i]);
        }
        if (m_deciding) {
            decide(*m_deciding, m_automata, m_offsets, start.state, start.gone);
        }
        return start;
    }

    // The name `walked` with `c` after it.
    Walked nextOf(const Walked& walked, QChar c) const
    {
        Walked next { State(std::size_t(m_words), 0), walked.name + c, m_written.step(walked.node, c), walked.gone };
        for (std::size_t i = 0; i < m_automata.size(); ++i) {
            m_automata[i].step(walked.state.data() + m_offsets[i], c, next.state.data() + m_offsets[i]);
        }
        if (m_deciding) {
            decide(*m_deciding, m_automata, m_offsets, next.state, next.gone);
        }
        return next;
    }

    // Names with the same key have the same future.
    static QByteArray keyOf(const Walked& walked)
    {
        QByteArray key(
            reinterpret_cast<const char*>(walked.state.data()), qsizetype(walked.state.size() * sizeof(quint64)));
        key.append(reinterpret_cast<const char*>(&walked.node), sizeof(int));
        key.append(walked.gone.data(), qsizetype(walked.gone.size()));
        return key;
    }

    // Which patterns a name in `state` matches: '1' for each that does, '0' for the others.
    QByteArray signatureOf(const State& state) const
    {
        QByteArray signature(qsizetype(m_automata.size()), '0');
        for (std::size_t i = 0; i < m_automata.size(); ++i) {
            if (m_automata[i].accepts(state.data() + m_offsets[i])) {
                signature[qsizetype(i)] = '1';
            }
        }
        return signature;
    }

    const Deciding* m_deciding;
    std::vector<Automaton> m_automata;
    // Where each automaton's words begin in a state, and the words of a state.
    std::vector<int> m_offsets;
    int m_words = 0;
    QList<QChar> m_alphabet;
    WrittenNames m_written;
    // Where a section stands: its reading, and its place in it.
    struct Place {
        std::size_t reading = 0;
        std::size_t at = 0;
    };
    // With `deciding` and infixes only: names ending a walk early where other patterns override a match.
    bool m_cut = false;
    std::vector<char> m_alone;
    // Per pattern: whether each of its sections can be shadowed, where it is named, where it surely applies.
    std::vector<char> m_shadowable;
    std::vector<std::vector<Place>> m_named;
    std::vector<std::vector<Place>> m_sure;
};

// A pattern as InfixSets reads it: a literal start, at most one text between and a literal end
// (`db-*-x-*1`: "db-", "-x-", "1"; `*-x-*`: only the text), in lower case where read in any case. None
// for another pattern, or one with a "?". Text around the name is taken only beside a text between alone
// where no part of that text can stand in it (`*-x-*` with ".corp.example" after the name): the pattern
// then matches the names that hold the text, as it does without.
struct Pieces {
    QString start;
    QString between;
    QString end;
};
std::optional<Pieces> piecesOf(const NamePattern& pattern)
{
    if (pattern.pattern.contains(u'?') || !pattern.pattern.contains(u'*')) {
        return std::nullopt;
    }
    const QString read = pattern.anyCase ? pattern.pattern.toLower() : pattern.pattern;
    const qsizetype first = read.indexOf(u'*');
    const qsizetype last = read.lastIndexOf(u'*');
    Pieces pieces { read.left(first), {}, read.mid(last + 1) };
    // The texts between the stars, read in place: asked of every pattern of each search.
    const QStringView middle = first < last ? QStringView(read).mid(first + 1, last - first - 1) : QStringView();
    for (qsizetype from = 0; first < last && from <= middle.size();) {
        const qsizetype star = middle.indexOf(u'*', from);
        const qsizetype to = star < 0 ? middle.size() : star;
        if (to > from) {
            if (!pieces.between.isEmpty()) {
                return std::nullopt;
            }
            pieces.between = middle.mid(from, to - from).toString();
        }
        from = to + 1;
    }
    if (pieces.start.isEmpty() && pieces.between.isEmpty() && pieces.end.isEmpty()) {
        return std::nullopt;
    }
    if (pattern.before.isEmpty() && pattern.after.isEmpty()) {
        return pieces;
    }
    const QString before = pattern.anyCase ? pattern.before.toLower() : pattern.before;
    const QString after = pattern.anyCase ? pattern.after.toLower() : pattern.after;
    const QStringView text(pieces.between);
    if (!pieces.start.isEmpty() || !pieces.end.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype k = 1; k <= text.size(); ++k) {
        if (before.endsWith(text.left(k)) || after.startsWith(text.right(k))) {
            return std::nullopt;
        }
    }
    if (before.contains(text) || after.contains(text)) {
        return std::nullopt;
    }
    return pieces;
}

// At most this many letters of a reach's text, those the texts it may hold cover, are written in each letter
// case (reachWritings); past them, the ways are grown a character at a time (heldWays).
constexpr std::size_t maxLettersWritten = 12;

// Whether ASCII characters other than letters make the pattern's text, which it then reads alike in any
// letter case.
bool caseless(const NamePattern& pattern)
{
    return std::all_of(pattern.pattern.begin(), pattern.pattern.end(),
        [](QChar c) { return c.unicode() < 0x80 && !(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z'); });
}

// At most this many writings begun are kept while the ways of a long text are told apart (heldWays).
constexpr std::size_t maxWaysBegun = 4096;

// One writing of `text` (in lower case) for each way of holding `held` that its writings have, with its
// letters other than `letters` in lower case: grown a character at a time, keeping the first writing
// begun for each way of the texts held so far and the places of a text begun and not yet left. None where
// the ways begun are too many.
std::optional<std::vector<QString>> heldWays(
    const QString& text, const QStringList& held, const std::vector<qsizetype>& letters)
{
    struct Place {
        qsizetype held;
        qsizetype from;
    };
    std::vector<Place> places;
    for (qsizetype h = 0; h < held.size(); ++h) {
        const QString lower = held[h].toLower();
        if (lower.size() != held[h].size()) {
            return std::nullopt;
        }
        for (qsizetype at = text.indexOf(lower); at >= 0; at = text.indexOf(lower, at + 1)) {
            places.push_back({ h, at });
        }
    }
    if (held.size() > 64 || places.size() > 64) {
        return std::nullopt;
    }
    std::vector<char> cased(text.size(), 0);
    for (const qsizetype k : letters) {
        cased[std::size_t(k)] = 1;
    }
    struct Begun {
        QString text;
        quint64 held = 0;
        quint64 open = 0;
    };
    std::vector<Begun> begun { { text, 0, 0 } };
    for (qsizetype k = 0; k < text.size(); ++k) {
        const std::array<QChar, 2> ways { text[k], text[k].toUpper() };
        std::vector<Begun> grown;
        QSet<std::pair<quint64, quint64>> kept;
        for (const Begun& before : begun) {
            for (std::size_t w = 0; w < (cased[std::size_t(k)] ? 2 : 1); ++w) {
                Begun next { before.text, before.held, 0 };
                next.text[k] = ways[w];
                for (std::size_t p = 0; p < places.size(); ++p) {
                    const Place& place = places[p];
                    const QString& piece = held[place.held];
                    if ((place.from != k && !(before.open >> p & 1)) || piece[k - place.from] != ways[w]) {
                        continue;
                    }
                    if (k + 1 == place.from + piece.size()) {
                        next.held |= quint64(1) << place.held;
                    } else {
                        next.open |= quint64(1) << p;
                    }
                }
                if (!kept.contains({ next.held, next.open })) {
                    kept.insert({ next.held, next.open });
                    grown.push_back(std::move(next));
                }
            }
        }
        if (grown.size() > maxWaysBegun) {
            return std::nullopt;
        }
        begun = std::move(grown);
    }
    std::vector<QString> ways;
    QSet<quint64> told;
    for (const Begun& one : begun) {
        if (!told.contains(one.held)) {
            told.insert(one.held);
            ways.push_back(one.text);
        }
    }
    return ways;
}

// The patterns with the reach (the first pattern, where `first` is 1) written in each way of its pieces
// that the others tell apart, for a reach `s*t*e` (any of them perhaps empty) read in any case beside
// patterns read as written whose texts hold letters: a name of the reach begins with s, holds t and ends
// with e, each in some letter case, and only which of those patterns' texts a writing holds, which of
// their starts a name beginning with its s may begin with and which of their ends one ending with its e
// may end with tell the ways apart. Each way is a reach read as written, its text around the name left
// out where it can hold no part of t (piecesOf). The patterns as they are otherwise, or where the ways of
// holding those texts are too many to tell apart.
QList<QList<NamePattern>> reachWritings(const QList<NamePattern>& patterns, qsizetype first)
{
    const QList<QList<NamePattern>> asTheyAre { patterns };
    if (first != 1 || !patterns.front().anyCase || caseless(patterns.front())) {
        return asTheyAre;
    }
    const std::optional<Pieces> reach = piecesOf(patterns.front());
    if (!reach) {
        return asTheyAre;
    }
    // The reach's pieces one after another, apart by a character no pattern's text holds, so that a text
    // found in them stands within one piece.
    constexpr QChar apart(u'\0');
    const QString text = reach->start + apart + reach->between + apart + reach->end;
    const qsizetype endAt = reach->start.size() + reach->between.size() + 2;
    // The texts of the patterns read as written that some writing of the pieces may hold, and their starts
    // and ends that a name of the reach may begin or end with: those that agree with the reach's start or
    // end in lower case as far as both go, each with the letters of the reach's start or end they cover.
    QStringList held;
    QList<std::pair<QString, qsizetype>> starts;
    QList<std::pair<QString, qsizetype>> ends;
    for (qsizetype i = 1; i < patterns.size(); ++i) {
        if (patterns[i].anyCase || caseless(patterns[i])) {
            continue;
        }
        const std::optional<Pieces> pieces = piecesOf(patterns[i]);
        if (!pieces) {
            return asTheyAre;
        }
        for (const QString* piece : { &pieces->start, &pieces->between, &pieces->end }) {
            if (!piece->isEmpty() && text.contains(piece->toLower()) && !held.contains(*piece)) {
                held.append(*piece);
            }
        }
        const qsizetype atStart = std::min(pieces->start.size(), reach->start.size());
        if (atStart > 0 && pieces->start.left(atStart).toLower() == reach->start.left(atStart)
            && !starts.contains(std::pair(pieces->start.left(atStart), atStart))) {
            starts.append({ pieces->start.left(atStart), atStart });
        }
        const qsizetype atEnd = std::min(pieces->end.size(), reach->end.size());
        if (atEnd > 0 && pieces->end.right(atEnd).toLower() == reach->end.right(atEnd)
            && !ends.contains(std::pair(pieces->end.right(atEnd), atEnd))) {
            ends.append({ pieces->end.right(atEnd), atEnd });
        }
    }
    // Only the letters where the pieces hold such a text (in lower case), or where such a start or end
    // covers them, change what a writing tells apart; the others are left in lower case.
    std::vector<char> within(text.size(), 0);
    for (const QString& piece : std::as_const(held)) {
        const QString lower = piece.toLower();
        for (qsizetype at = text.indexOf(lower); at >= 0; at = text.indexOf(lower, at + 1)) {
            std::fill_n(within.begin() + at, lower.size(), 1);
        }
    }
    for (const auto& [piece, size] : std::as_const(starts)) {
        std::fill_n(within.begin(), size, 1);
    }
    for (const auto& [piece, size] : std::as_const(ends)) {
        std::fill_n(within.begin() + text.size() - size, size, 1);
    }
    std::vector<qsizetype> letters;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k].unicode() >= 0x80) {
            return asTheyAre;
        }
        if (within[k] && text[k] >= u'a' && text[k] <= u'z') {
            letters.push_back(k);
        }
    }
    // A way written: its pieces put back around the stars.
    const auto writtenReach = [&](const QString& written) {
        const QString between = written.mid(reach->start.size() + 1, reach->between.size());
        return NamePattern { written.left(reach->start.size()) + u'*' + (between.isEmpty() ? QString() : between + u'*')
                + written.mid(endAt),
            false, {}, {} };
    };
    QList<QList<NamePattern>> writings;
    if (letters.size() > maxLettersWritten) {
        // Grown a character at a time, the ways tell apart only the texts held.
        const std::optional<std::vector<QString>> ways
            = starts.isEmpty() && ends.isEmpty() ? heldWays(text, held, letters) : std::nullopt;
        if (!ways) {
            return asTheyAre;
        }
        for (const QString& written : *ways) {
            writings.emplaceBack(patterns).front() = writtenReach(written);
        }
        return writings;
    }
    const quint32 ways = quint32(1) << letters.size();
    QSet<QByteArray> told;
    for (quint32 way = 0; way < ways; ++way) {
        QString written = text;
        for (std::size_t b = 0; b < letters.size(); ++b) {
            if (way >> b & 1) {
                written[letters[b]] = written[letters[b]].toUpper();
            }
        }
        QByteArray holds(held.size() + starts.size() + ends.size(), '0');
        for (qsizetype h = 0; h < held.size(); ++h) {
            holds[h] = written.contains(held[h]) ? '1' : '0';
        }
        for (qsizetype h = 0; h < starts.size(); ++h) {
            holds[held.size() + h] = written.startsWith(starts[h].first) ? '1' : '0';
        }
        for (qsizetype h = 0; h < ends.size(); ++h) {
            holds[held.size() + starts.size() + h] = written.endsWith(ends[h].first) ? '1' : '0';
        }
        if (!told.contains(holds)) {
            told.insert(holds);
            writings.emplaceBack(patterns).front() = writtenReach(written);
        }
    }
    return writings;
}

// Whether `text` can stand in a name that begins with `start` so that the two overlap: from some place
// within `start` on, the two agree as far as both go.
bool overlapsStart(QStringView start, QStringView text)
{
    for (qsizetype i = 0; i < start.size(); ++i) {
        const qsizetype common = std::min(start.size() - i, text.size());
        if (start.mid(i, common) == text.left(common)) {
            return true;
        }
    }
    return false;
}
QString reversed(QStringView text)
{
    QString turned = text.toString();
    std::reverse(turned.begin(), turned.end());
    return turned;
}

// Texts counted as they are added and taken away, each with how many of those added hold it: which are
// alone, held by no other (aloneOf), is known at once after a few are added or taken away, without a look
// at each text again. A text is found among the parts of another of the lengths the texts have.
class HeldTexts {
public:
    HeldTexts() = default;
    // Made of many texts at once: each text's parts are looked up once, as aloneOf does.
    explicit HeldTexts(const std::vector<QString>& texts);

    void add(const QString& text);
    void remove(const QString& text);

    // How many of the texts added are alone: no other text added holds theirs (aloneOf of them all).
    qsizetype alone() const { return m_alone; }
    // Whether each text, taken once however often it was added, is alone among them (aloneOf of each once).
    bool eachAlone() const { return m_shared == 0; }
    bool contains(QStringView text) const { return m_counts.contains(text); }
    // The texts `text` holds (itself, where it is one), each once.
    QVarLengthArray<QStringView, 16> within(QStringView text) const;
    // Whether a text added holds `text` (is it or has it within).
    bool holds(QStringView text) const;
    // Whether `text`, where not one of them, holds none of them and none holds it.
    bool apartFrom(QStringView text) const;
    // Calls `visit` with the number of times each text `text` holds was added and the number of texts
    // added that hold it, each text once.
    template <typename Visit> void forEachWithin(QStringView text, Visit visit) const
    {
        for (const QStringView held : within(text)) {
            const Count& count = *m_counts.constFind(held);
            visit(count.entries, count.holders);
        }
    }
    // The lengths of the texts, each once, shortest first.
    std::vector<qsizetype> lengths() const;

private:
    struct Count {
        // The text, whose characters the key views: those of the text added first, which its copies share
        // and which never move (the texts are made by the search, none of characters another owns).
        QString text;
        int entries = 0;
        // The texts added that hold it (itself among them), each as often as it was added, and each once.
        int holders = 0;
        int distinctHolders = 0;
        // The last look for the texts a text holds that met it (eachHeld).
        quint64 met = 0;
    };
    // Calls `change` with the count of each text `text` holds (itself, where it is one), each once, keeping
    // the numbers of texts alone and of texts held by another up to date.
    template <typename Change> void eachHeld(QStringView text, Change change)
    {
        const quint64 look = ++m_looks;
        for (const auto& length : m_lengths) {
            for (qsizetype start = 0; start + length.first <= text.size(); ++start) {
                const auto held = m_counts.find(text.mid(start, length.first));
                if (held != m_counts.end() && held->met != look) {
                    held->met = look;
                    update(*held, change);
                }
            }
        }
    }
    // Counts a text of `length` once more (`sign` 1) or once less (-1).
    void countLength(qsizetype length, int sign)
    {
        auto at = std::lower_bound(m_lengths.begin(), m_lengths.end(), std::pair(length, 0));
        if (at == m_lengths.end() || at->first != length) {
            at = m_lengths.insert(at, { length, 0 });
        }
        at->second += sign;
        if (at->second == 0) {
            m_lengths.erase(at);
        }
    }
    // Changes a count, keeping the numbers of texts alone and of texts held by another up to date.
    template <typename Change> void update(Count& count, Change change)
    {
        m_alone -= aloneIn(count);
        m_shared -= sharedIn(count);
        change(count);
        m_alone += aloneIn(count);
        m_shared += sharedIn(count);
    }
    static int aloneIn(const Count& count) { return count.entries > 0 && count.holders == 1 ? 1 : 0; }
    static int sharedIn(const Count& count) { return count.entries > 0 && count.distinctHolders > 1 ? 1 : 0; }

    QHash<QStringView, Count> m_counts;
    // The lengths of the texts, each with how many texts of it there are, shortest first: a few.
    std::vector<std::pair<qsizetype, int>> m_lengths;
    qsizetype m_alone = 0;
    qsizetype m_shared = 0;
    quint64 m_looks = 0;
};

HeldTexts::HeldTexts(const std::vector<QString>& texts)
{
    m_counts.reserve(qsizetype(texts.size()));
    for (const QString& text : texts) {
        Count& count = m_counts[QStringView(text)];
        if (count.entries++ == 0) {
            count.text = text;
            countLength(text.size(), 1);
        }
    }
    for (auto own = m_counts.begin(); own != m_counts.end(); ++own) {
        const int entries = own->entries;
        eachHeld(own.key(), [&](Count& count) {
            count.holders += entries;
            ++count.distinctHolders;
        });
    }
}

QVarLengthArray<QStringView, 16> HeldTexts::within(QStringView text) const
{
    QVarLengthArray<QStringView, 16> found;
    for (const auto& length : m_lengths) {
        for (qsizetype start = 0; start + length.first <= text.size(); ++start) {
            const auto held = m_counts.constFind(text.mid(start, length.first));
            if (held != m_counts.cend() && !found.contains(held.key())) {
                found.append(held.key());
            }
        }
    }
    return found;
}

void HeldTexts::add(const QString& text)
{
    const bool first = !m_counts.contains(text);
    if (first) {
        Count& count = m_counts[QStringView(text)];
        count.text = text;
        for (const Count& other : std::as_const(m_counts)) {
            if (other.text.size() > text.size() && other.text.contains(text)) {
                count.holders += other.entries;
                ++count.distinctHolders;
            }
        }
        countLength(text.size(), 1);
    }
    eachHeld(text, [&](Count& count) {
        ++count.holders;
        count.distinctHolders += first ? 1 : 0;
    });
    update(*m_counts.find(text), [](Count& count) { ++count.entries; });
}

void HeldTexts::remove(const QString& text)
{
    Count& own = *m_counts.find(text);
    update(own, [](Count& count) { --count.entries; });
    const bool last = own.entries == 0;
    eachHeld(text, [&](Count& count) {
        --count.holders;
        count.distinctHolders -= last ? 1 : 0;
    });
    if (last) {
        m_counts.remove(text);
        countLength(text.size(), -1);
    }
}

bool HeldTexts::holds(QStringView text) const
{
    return m_counts.contains(text) || std::any_of(m_counts.cbegin(), m_counts.cend(), [&](const Count& other) {
        return other.text.size() > text.size() && other.text.contains(text);
    });
}

bool HeldTexts::apartFrom(QStringView text) const
{
    return within(text).isEmpty() && !holds(text);
}

std::vector<qsizetype> HeldTexts::lengths() const
{
    std::vector<qsizetype> lengths;
    for (const auto& length : m_lengths) {
        lengths.push_back(length.first);
    }
    return lengths;
}

// Where no piece of a pattern can overlap another of it in a name, a name that begins with its start,
// ends with its end and holds its text matches it.
bool piecesApart(const Pieces& pieces)
{
    const QStringView start(pieces.start);
    const QStringView end(pieces.end);
    for (qsizetype o = std::max<qsizetype>(0, start.size() - end.size()); !end.isEmpty() && o < start.size(); ++o) {
        if (start.mid(o) == end.left(start.size() - o)) {
            return false;
        }
    }
    return pieces.between.isEmpty()
        || (!overlapsStart(start, pieces.between) && !overlapsStart(reversed(end), reversed(pieces.between)));
}

// The patterns one list drops and adds against another, where they are few: the lists are walked
// together, and where they part, the place they meet again is looked for a few patterns on in each.
struct PatternChanges {
    QList<NamePattern> dropped;
    QList<NamePattern> added;
};
std::optional<PatternChanges> changesBetween(const QList<NamePattern>& from, const QList<NamePattern>& to)
{
    constexpr qsizetype mostChanges = 8;
    constexpr qsizetype lookedAhead = 4;
    PatternChanges changes;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < from.size() || j < to.size()) {
        if (i < from.size() && j < to.size() && from[i] == to[j]) {
            ++i;
            ++j;
            continue;
        }
        qsizetype dropped = 0;
        qsizetype added = 0;
        for (qsizetype d = 1; d <= lookedAhead && dropped == 0 && added == 0; ++d) {
            if (i + d < from.size() && j < to.size() && from[i + d] == to[j]) {
                dropped = d;
            } else if (j + d < to.size() && i < from.size() && from[i] == to[j + d]) {
                added = d;
            }
        }
        // Where they do not meet so near, one pattern of each is taken as changed (or the rest of one).
        if (dropped == 0 && added == 0) {
            dropped = i < from.size() ? 1 : 0;
            added = j < to.size() ? 1 : 0;
        }
        if (changes.dropped.size() + changes.added.size() + dropped + added > mostChanges) {
            return std::nullopt;
        }
        changes.dropped += from.mid(i, dropped);
        changes.added += to.mid(j, added);
        i += dropped;
        j += added;
    }
    return changes;
}

// What InfixSets::of, surelyPastBound and unmatchedBesideInfixes ask of the patterns walked beside a
// reach, counted over the list `patterns`: the searches of an edit's check walk the same patterns beside
// reaches of their own, and the checks of the edits after it lists that differ from it by a few patterns
// (a reach left out, a pattern the edit changed), whose counts are found from these by those patterns.
struct BesideReach {
    explicit BesideReach(const QList<NamePattern>& of);
    // Those of `of`, which differs from the list `near` was made of by `changes`.
    BesideReach(const BesideReach& near, const QList<NamePattern>& of, const PatternChanges& changes);

    QList<NamePattern> patterns;
    // Per character that may stand between texts (separable), how many of the patterns name it.
    std::vector<int> named;
    // As InfixSets::of reads them: how many patterns have no pieces, how many a literal start or end and
    // how many of those their pieces not apart; how many read as written, and read in any case, hold
    // letters; their texts between.
    struct Sets {
        int unpieced = 0;
        int framed = 0;
        int notApart = 0;
        int lettersAsWritten = 0;
        int lettersInAnyCase = 0;
        HeldTexts texts;
    };
    Sets sets;
    // As surelyPastBound reads them: the infixes of the patterns read as written. As unmatchedBesideInfixes
    // reads them: those of the patterns read in any case too, and how many patterns are no infix of ASCII
    // text.
    HeldTexts infixes;
    HeldTexts infixesInAnyCase;
    int notAsciiInfixes = 0;

private:
    // What is counted of one pattern.
    struct Facts {
        std::optional<Pieces> pieces;
        bool framed = false;
        bool letters = false;
        std::optional<QString> infix;
        bool asciiInfix = false;
    };
    static Facts factsOf(const NamePattern& pattern);
    // Counts the pattern once more (`sign` 1) or once less (-1), but for its texts.
    void count(const NamePattern& pattern, const Facts& facts, int sign);
};

BesideReach::Facts BesideReach::factsOf(const NamePattern& pattern)
{
    Facts facts;
    facts.pieces = piecesOf(pattern);
    facts.framed = facts.pieces && (!facts.pieces->start.isEmpty() || !facts.pieces->end.isEmpty());
    facts.letters = !caseless(pattern);
    facts.infix = infixOf(pattern);
    facts.asciiInfix = facts.infix
        && std::all_of(facts.infix->begin(), facts.infix->end(), [](QChar c) { return c.unicode() < 0x80; });
    return facts;
}

void BesideReach::count(const NamePattern& pattern, const Facts& facts, int sign)
{
    // A pattern read in any case names a character any of whose cases it holds.
    QVarLengthArray<qsizetype, 8> names;
    for (const QChar c : pattern.pattern) {
        const qsizetype k = betweenCandidates().indexOf(pattern.anyCase ? c.toCaseFolded() : c);
        if (k >= 0 && !names.contains(k)) {
            names.append(k);
        }
    }
    for (const qsizetype k : names) {
        named[std::size_t(k)] += sign;
    }
    (pattern.anyCase ? sets.lettersInAnyCase : sets.lettersAsWritten) += facts.letters ? sign : 0;
    sets.unpieced += facts.pieces ? 0 : sign;
    sets.framed += facts.framed ? sign : 0;
    sets.notApart += facts.framed && !piecesApart(*facts.pieces) ? sign : 0;
    notAsciiInfixes += facts.asciiInfix ? 0 : sign;
}

BesideReach::BesideReach(const QList<NamePattern>& of)
    : patterns(of)
    , named(std::size_t(betweenCandidates().size()), 0)
{
    std::vector<QString> texts;
    std::vector<QString> asWritten;
    std::vector<QString> inAnyCase;
    for (const NamePattern& pattern : patterns) {
        const Facts facts = factsOf(pattern);
        count(pattern, facts, 1);
        if (facts.pieces && !facts.pieces->between.isEmpty()) {
            texts.push_back(facts.pieces->between);
        }
        if (facts.infix) {
            (pattern.anyCase ? inAnyCase : asWritten).push_back(*facts.infix);
        }
    }
    sets.texts = HeldTexts(texts);
    infixes = HeldTexts(asWritten);
    infixesInAnyCase = HeldTexts(inAnyCase);
}

BesideReach::BesideReach(const BesideReach& near, const QList<NamePattern>& of, const PatternChanges& changes)
    : BesideReach(near)
{
    patterns = of;
    for (const auto& [list, sign] : { std::pair(&changes.dropped, -1), std::pair(&changes.added, 1) }) {
        for (const NamePattern& pattern : *list) {
            const Facts facts = factsOf(pattern);
            count(pattern, facts, sign);
            const auto change = [&](HeldTexts& texts, const QString& text) {
                if (sign > 0) {
                    texts.add(text);
                } else {
                    texts.remove(text);
                }
            };
            if (facts.pieces && !facts.pieces->between.isEmpty()) {
                change(sets.texts, facts.pieces->between);
            }
            if (facts.infix) {
                change(pattern.anyCase ? infixesInAnyCase : infixes, *facts.infix);
            }
        }
    }
}

// separable of `reach` followed by the patterns `beside` tells of.
bool separableBeside(const NamePattern& reach, const BesideReach& beside)
{
    const QString& candidates = betweenCandidates();
    for (qsizetype k = 0; k < candidates.size(); ++k) {
        if (beside.named[std::size_t(k)] == 0 && !namesCharacter(reach, candidates[k])) {
            return true;
        }
    }
    return false;
}

// Whether `text` (none where empty) and `texts` are all alone among them: aloneOf of them all, read by
// holding.
bool aloneBeside(const QString& text, const HeldTexts& texts)
{
    if (!texts.eachAlone()) {
        return false;
    }
    return text.isEmpty() || texts.contains(text) || texts.apartFrom(text);
}

// Per text of `texts` (each at its place in `index`), whether the reach's, at `reach` (-1 for none), holds
// it. The reach's text is in each of its names, and so is every text it holds: such a text matches every
// name of the reach, whatever other text holds it, and need not be alone to be walked as sets (a renamed
// `*-7-*` beside `*-7-b*`). The others are the texts of the patterns `beside` the reach, which finds those
// it holds by their lengths.
std::vector<char> heldByReach(
    const QStringList& texts, const QHash<QString, int>& index, int reach, const HeldTexts& beside)
{
    std::vector<char> held(std::size_t(texts.size()), 0);
    if (reach >= 0) {
        held[std::size_t(reach)] = 1;
        // A text of the patterns beside that is none of `texts` marks nothing: it is not walked here.
        for (const QStringView text : beside.within(texts[reach])) {
            if (const auto at = index.constFind(text.toString()); at != index.constEnd()) {
                held[std::size_t(*at)] = 1;
            }
        }
    }
    return held;
}

// Where the first pattern, the reach, is an infix `*t*` (text around the name allowed) and every other, those
// `beside` tells of, an infix of literal text, a name of the reach matches none of the others exactly where a
// part of t, written in some letter case the reach reads alike, holds none of their texts, t's rest standing
// in the text around: that part, a character no pattern names at each end the text around does not take, is
// such a name. The ways of writing each part are tried letter by letter, each given up once it holds a text,
// so that a reach whose text holds another's in every case (`*-29-*` read in any case beside `*-29-*`) is
// told to have no such name without a walk of every combination of matches. Calls `visit` with the name
// found, where one is. None where the patterns are not such (or not ASCII); false past
// NameRegions::maxStates ways.
std::optional<bool> unmatchedBesideInfixes(const NamePattern& reachPattern, const BesideReach& beside,
    const QSet<QString>& written, const std::function<bool(const QString& name, const QByteArray& matched)>& visit)
{
    const auto ascii = [](const QString& text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    };
    QChar between;
    const QString& candidates = betweenCandidates();
    for (qsizetype k = 0; k < candidates.size() && between.isNull(); ++k) {
        if (beside.named[std::size_t(k)] == 0
            && !reachPattern.pattern.contains(
                candidates[k], reachPattern.anyCase ? Qt::CaseInsensitive : Qt::CaseSensitive)) {
            between = candidates[k];
        }
    }
    if (between.isNull()) {
        return std::nullopt;
    }
    const std::optional<QString> reachText
        = infixOf({ reachPattern.pattern, reachPattern.anyCase, QString(), QString() });
    if (!reachText || !ascii(*reachText) || !ascii(reachPattern.before) || !ascii(reachPattern.after)
        || beside.notAsciiInfixes > 0) {
        return std::nullopt;
    }
    // The other patterns' texts as each reads a name: as written, or in lower case.
    const HeldTexts& exact = beside.infixes;
    const HeldTexts& lower = beside.infixesInAnyCase;
    std::vector<qsizetype> lengths = exact.lengths();
    for (const qsizetype length : lower.lengths()) {
        lengths.push_back(length);
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    const bool anyCase = reachPattern.anyCase;
    const QString& reach = *reachText;
    const QString before = anyCase ? reachPattern.before.toLower() : reachPattern.before;
    const QString after = anyCase ? reachPattern.after.toLower() : reachPattern.after;
    QByteArray matched(1 + beside.patterns.size(), '0');
    matched[0] = '1';
    // A name the file writes stands for itself: another is made with the character between once more at
    // an end the text around does not take.
    const auto found = [&](QString name, bool openStart, bool openEnd) {
        while ((openStart || openEnd) && written.contains(name)) {
            name = openEnd ? name + between : between + name;
        }
        if (!written.contains(name)) {
            visit(name, matched);
            return true;
        }
        return false;
    };
    // The text around holding all of t takes every name: one of the character between holds no text.
    if (before.contains(reach) || after.contains(reach)) {
        found(between, true, true);
        return true;
    }
    int tried = 0;
    QString way;
    // Whether the part written so far ends with one of the other patterns' texts.
    const auto holdsText = [&] {
        return std::any_of(lengths.begin(), lengths.end(), [&](qsizetype length) {
            if (length > way.size()) {
                return false;
            }
            const QString end = way.right(length);
            return exact.contains(end) || lower.contains(end.toLower());
        });
    };
    // Writes t's part from `from` to `to` on from where `way` ends; true once a name is found.
    const std::function<std::optional<bool>(qsizetype, qsizetype)> extend
        = [&](qsizetype from, qsizetype to) -> std::optional<bool> {
        ++walkedOnThread;
        if (++tried > NameRegions::maxStates) {
            return false;
        }
        if (from + way.size() == to) {
            const bool openStart = from == 0;
            const bool openEnd = to == reach.size();
            const QString name
                = (openStart ? QString(between) : QString()) + way + (openEnd ? QString(between) : QString());
            return found(name, openStart, openEnd) ? std::optional<bool>(true) : std::nullopt;
        }
        const QChar c = reach[from + way.size()];
        const QList<QChar> variants
            = anyCase && c.toUpper() != c ? QList<QChar> { c, c.toUpper() } : QList<QChar> { c };
        for (const QChar variant : variants) {
            way.append(variant);
            const std::optional<bool> done = holdsText() ? std::nullopt : extend(from, to);
            way.chop(1);
            if (done) {
                return done;
            }
        }
        return std::nullopt;
    };
    // t's first `from` characters end the text before, its last after `to` begin the text after.
    for (qsizetype from = 0; from < reach.size(); ++from) {
        if (from > 0 && !before.endsWith(QStringView(reach).left(from))) {
            continue;
        }
        for (qsizetype to = reach.size(); to > from; --to) {
            if (to < reach.size() && !after.startsWith(QStringView(reach).mid(to))) {
                continue;
            }
            if (const std::optional<bool> done = extend(from, to)) {
                return done;
            }
        }
    }
    // Without a part that holds none of the texts, every name of the reach matches another pattern.
    return true;
}

// Values by place, kept as a tree of their minima: the first place from one on whose value is at most a
// bound is found without a look at each place between.
class Minima {
public:
    explicit Minima(const std::vector<std::size_t>& values)
        : m_leaves(std::bit_ceil(std::max<std::size_t>(1, values.size())))
        , m_tree(2 * m_leaves, std::numeric_limits<std::size_t>::max())
    {
        std::copy(values.begin(), values.end(), m_tree.begin() + std::ptrdiff_t(m_leaves));
        for (std::size_t node = m_leaves - 1; node > 0; --node) {
            m_tree[node] = std::min(m_tree[2 * node], m_tree[2 * node + 1]);
        }
    }

    // The first place from `from` on, before `until`, whose value is at most `bound`; `until` where none is.
    std::size_t first(std::size_t from, std::size_t until, std::size_t bound) const
    {
        return first(1, 0, m_leaves, from, until, bound);
    }

private:
    std::size_t first(std::size_t node, std::size_t low, std::size_t high, std::size_t from, std::size_t until,
        std::size_t bound) const
    {
        if (high <= from || low >= until || m_tree[node] > bound) {
            return until;
        }
        if (high - low == 1) {
            return low;
        }
        const std::size_t middle = low + (high - low) / 2;
        const std::size_t left = first(2 * node, low, middle, from, until, bound);
        return left != until ? left : first(2 * node + 1, middle, high, from, until, bound);
    }

    std::size_t m_leaves;
    std::vector<std::size_t> m_tree;
};

// Where every walked pattern is an infix of one letter case that no other holds, a character no pattern
// names is left, and no section negates a walked pattern, a name matches exactly the infixes it holds, and
// the texts of any set of them, that character between, make a name that holds exactly that set. The
// kinds are then found among sets of infixes, not among names: a walk of names would meet every prefix of
// every infix once for each set of sections still deciding, which past a few hundred infixes is far more
// states than sets. Each set is grown by infixes later in the patterns' order, an infix added only where
// one of its sections still decides something (sections are gone only as more patterns match), so the
// sets walked are those whose every infix counts, and the kinds those sets have.
// An infix the reach's text holds is held by every name of the reach (heldByReach): it need not be alone.
// A few patterns may have a literal start or end, and at most one text between (`*-x-*1`, `db-*`,
// `db-*-x-*`), where neither piece of one can overlap another of it in a name: such a pattern matches a
// name that begins with its start, ends with its end and holds its text. A name's kind is then the longest
// of the patterns' starts it begins with, the longest of their ends it ends with, and the texts it holds
// (none of which holds another): the sets are grown once for each such frame of a start and an end, the
// name made of the start, the texts, the end, the character between each.
// Patterns of the other letter case are taken where their texts hold no letters, which every case reads
// alike; an infix with text around the name where that text can hold no part of the infix's (piecesOf).
class InfixSets {
public:
    // None where the patterns are not all such. With `changedOnly`, the sets the reach's sections decide
    // nothing for are left out (reachGone). Where `beside` tells of the patterns after the first, the reach
    // (walked whatever the sections decide), whether the texts are alone and which the reach's holds are
    // read there; without it there is no reach.
    static std::optional<InfixSets> of(const QList<NamePattern>& patterns, const Deciding& deciding, bool changedOnly,
        AloneInfixes& aloneInfixes, const BesideReach* beside = nullptr)
    {
        if (patterns.isEmpty() || !separable(patterns)) {
            return std::nullopt;
        }
        InfixSets sets(deciding, changedOnly);
        QHash<QString, int> textIndex;
        int framed = 0;
        // Patterns read in either letter case are read alike where those of one case hold no letters.
        const auto allCaseless = [&](bool anyCase) {
            return std::all_of(patterns.begin(), patterns.end(),
                [&](const NamePattern& p) { return p.anyCase != anyCase || caseless(p); });
        };
        if (!allCaseless(false) && !allCaseless(true)) {
            return std::nullopt;
        }
        for (const NamePattern& pattern : patterns) {
            const std::optional<Pieces> pieces = piecesOf(pattern);
            if (!pieces) {
                return std::nullopt;
            }
            Part part { pieces->start, -1, pieces->end };
            if (!part.start.isEmpty() || !part.end.isEmpty()) {
                if (++framed > maxFramed || !piecesApart(*pieces)) {
                    return std::nullopt;
                }
                for (auto [piece, list] :
                    { std::pair(&part.start, &sets.m_starts), std::pair(&part.end, &sets.m_ends) }) {
                    if (!piece->isEmpty() && !list->contains(*piece)) {
                        list->append(*piece);
                    }
                }
            }
            if (!pieces->between.isEmpty()) {
                const auto known = textIndex.constFind(pieces->between);
                part.text = known != textIndex.constEnd() ? *known : int(sets.m_texts.size());
                if (known == textIndex.constEnd()) {
                    textIndex.insert(pieces->between, part.text);
                    sets.m_texts.append(pieces->between);
                    sets.m_patternsOf.emplace_back();
                    sets.m_framedText.push_back(0);
                }
                sets.m_patternsOf[std::size_t(part.text)].push_back(int(sets.m_parts.size()));
                if (!part.start.isEmpty() || !part.end.isEmpty()) {
                    sets.m_framedText[std::size_t(part.text)] = 1;
                }
            }
            sets.m_parts.push_back(std::move(part));
        }
        const int first = sets.m_parts.front().text;
        sets.m_inReach = beside ? heldByReach(sets.m_texts, textIndex, first, beside->sets.texts)
                                : std::vector<char>(std::size_t(sets.m_texts.size()), 0);
        if (!beside || !aloneBeside(first >= 0 ? sets.m_texts[first] : QString(), beside->sets.texts)) {
            std::vector<std::optional<QString>> texts(sets.m_texts.cbegin(), sets.m_texts.cend());
            const std::vector<char>& alone = aloneInfixes.of(texts);
            for (std::size_t k = 0; k < alone.size(); ++k) {
                if (!alone[k] && !sets.m_inReach[k]) {
                    return std::nullopt;
                }
            }
        }
        sets.m_sections.assign(std::size_t(patterns.size()), {});
        std::size_t at = 0;
        for (std::size_t r = 0; r < deciding.readings.size(); ++r) {
            for (const Decider& decider : deciding.readings[r]) {
                if (!decider.negated.empty()) {
                    return std::nullopt;
                }
                for (const int i : decider.positive) {
                    sets.m_sections[std::size_t(i)].push_back(at);
                }
                sets.m_deciders.push_back(&decider);
                sets.m_readingOf.push_back(r);
                if (decider.hostLine && decider.everyName && !decider.otherNegated) {
                    sets.m_everyName.push_back(at);
                }
                ++at;
            }
        }
        // Per reading, the place of each text's first section; last, 0 for a text that counts whatever
        // covers it: one of its patterns stands in no section, or in one that adds up.
        std::vector<std::vector<std::size_t>> earliest(
            deciding.readings.size() + 1, std::vector<std::size_t>(std::size_t(sets.m_texts.size()), nowhere));
        for (std::size_t i = 0; i < sets.m_parts.size(); ++i) {
            if (const int k = sets.m_parts[i].text; k >= 0) {
                std::size_t& always = earliest.back()[std::size_t(k)];
                always = sets.m_sections[i].empty() ? 0 : always;
                for (const std::size_t at : sets.m_sections[i]) {
                    std::size_t& first = earliest[sets.m_readingOf[at]][std::size_t(k)];
                    first = std::min(first, at);
                    always = sets.m_deciders[at]->cumulative ? 0 : always;
                }
            }
        }
        for (const std::vector<std::size_t>& places : earliest) {
            sets.m_earliest.emplace_back(places);
        }
        for (const QChar c : QStringLiteral("xqzjkvw0123456789_")) {
            if (std::none_of(patterns.begin(), patterns.end(), [&](const NamePattern& p) {
                    return p.pattern.contains(c) || (p.anyCase && p.pattern.contains(c, Qt::CaseInsensitive));
                })) {
                sets.m_between = c;
                break;
            }
        }
        return sets;
    }

    // Calls `visit` with a name of each kind of the sets that match a pattern beyond the reach (the first
    // `deciding.fixed` patterns, which every set matches), as NameWalk::run does. False past
    // NameRegions::maxStates sets. With `changedOnly`, where the reach's sections all decide nothing for a
    // set (reachGone), neither it nor the sets grown from it are visited.
    bool run(const QSet<QString>& written,
        const std::function<bool(const QString& name, const QByteArray& matched)>& visit) const
    {
        QSet<QByteArray> witnessed;
        int walked = 0;
        bool stopped = false;
        const QStringList starts = QStringList { QString() } + m_starts;
        const QStringList ends = QStringList { QString() } + m_ends;
        for (const QString& start : starts) {
            for (const QString& end : ends) {
                std::optional<Frame> frame = frameOf(start, end);
                if (!frame) {
                    continue;
                }
                // The texts beyond the reach's and the frame's in the set, in their order, and the patterns
                // the set matches.
                std::vector<int> chosen;
                std::vector<int> matched = frame->matched;
                // Visits the kind of the set, then grows it by each text after `last`.
                const std::function<bool(int)> grow = [&](int last) {
                    ++walkedOnThread;
                    if (++walked > NameRegions::maxStates) {
                        return false;
                    }
                    const Covering covering = coveringOf(matched);
                    if (m_changedOnly && reachGone(covering)) {
                        return true;
                    }
                    const bool beyondReach = qsizetype(matched.size()) > m_deciding.fixed;
                    if (beyondReach && witness(*frame, chosen, matched, covering, written, witnessed, visit)) {
                        stopped = true;
                        return true;
                    }
                    bool lone = beyondReach;
                    // Once no text is wanted for a lone set, only those that may still count are looked at.
                    const std::vector<std::size_t> bounds = boundsOf(covering);
                    const auto following = [&](int k) { return lone ? mayCount(k + 1, bounds) : k + 1; };
                    for (int k = following(last); k < int(m_texts.size()) && !stopped; k = following(k)) {
                        // A text matches the patterns of it that fit the frame; one that matches none adds nothing.
                        const std::size_t before = matched.size();
                        for (const int i : m_patternsOf[std::size_t(k)]) {
                            if (!frame->held[std::size_t(k)] && frame->fits[std::size_t(i)]) {
                                matched.push_back(i);
                            }
                        }
                        if (matched.size() == before) {
                            continue;
                        }
                        chosen.push_back(k);
                        const bool counted = std::any_of(matched.begin() + qsizetype(before), matched.end(),
                            [&](int i) { return counts(std::size_t(i), covering); });
                        if (counted) {
                            if (!grow(k)) {
                                return false;
                            }
                        } else if (!lone) {
                            // A text whose sections are all gone reads as none; it still makes a set beyond the
                            // reach, once.
                            lone = true;
                            if (witness(*frame, chosen, matched, covering, written, witnessed, visit)) {
                                stopped = true;
                            }
                        }
                        chosen.pop_back();
                        matched.resize(before);
                    }
                    return true;
                };
                if (!grow(-1)) {
                    return false;
                }
                if (stopped) {
                    return true;
                }
            }
        }
        return true;
    }

    // Runs each of `sets`, made of the same patterns but for the reach's way of writing its text
    // (reachWritings), as one: a combination of matches is visited once.
    static bool runEach(const std::vector<InfixSets>& sets, const QSet<QString>& written,
        const std::function<bool(const QString& name, const QByteArray& matched)>& visit)
    {
        QSet<QByteArray> visited;
        bool stopped = false;
        const auto once = [&](const QString& name, const QByteArray& matched) {
            if (visited.contains(matched)) {
                return false;
            }
            visited.insert(matched);
            stopped = visit(name, matched);
            return stopped;
        };
        for (const InfixSets& each : sets) {
            if (!each.run(written, once)) {
                return false;
            }
            if (stopped) {
                return true;
            }
        }
        return true;
    }

    // Whether a pattern has a literal start or end.
    bool framed() const { return !m_starts.isEmpty() || !m_ends.isEmpty(); }

    // Whether `of` makes sets of `reach` followed by the patterns `beside` tells of, with sections that
    // negate none of them: as `of` finds it, without a look at each of those patterns.
    static bool takes(const NamePattern& reach, const BesideReach& beside);

    // Calls `visit` with a name that matches no pattern beyond the reach, where one does: a name of a frame
    // where only the reach matches, holding no text beyond the reach's and the frame's.
    bool unmatched(const QSet<QString>& written,
        const std::function<bool(const QString& name, const QByteArray& matched)>& visit) const
    {
        for (const QString& start : QStringList { QString() } + m_starts) {
            for (const QString& end : QStringList { QString() } + m_ends) {
                const std::optional<Frame> frame = frameOf(start, end);
                if (frame && qsizetype(frame->matched.size()) == m_deciding.fixed) {
                    QByteArray matched(qsizetype(m_parts.size()), '0');
                    for (const int i : frame->matched) {
                        matched[i] = '1';
                    }
                    if (visit(nameOf(*frame, {}, written), matched)) {
                        return true;
                    }
                }
            }
        }
        return true;
    }

private:
    // At most this many patterns with a literal start or end: each start and end makes more frames.
    static constexpr int maxFramed = 4;

    InfixSets(const Deciding& deciding, bool changedOnly)
        : m_deciding(deciding)
        , m_changedOnly(changedOnly)
    {
    }

    // A pattern by its pieces: its text by index among the texts (-1 for none).
    struct Part {
        QString start;
        int text = -1;
        QString end;
    };

    // The names that begin with `start` (none of the patterns' starts where empty) and end with `end`:
    // per pattern whether its start and end fit them, per text whether they hold it (the reach's held
    // too), the patterns every such name matches, the reach's first, and the texts its names hold
    // between (nameOf).
    struct Frame {
        QString start;
        QString end;
        std::vector<char> fits;
        std::vector<char> held;
        std::vector<int> matched;
        std::vector<int> between;
    };
    std::optional<Frame> frameOf(const QString& start, const QString& end) const
    {
        Frame frame { start, end, std::vector<char>(m_parts.size(), 0), m_inReach, {}, {} };
        for (std::size_t i = 0; i < m_parts.size(); ++i) {
            // By size and text: a null start or end begins or ends with nothing as Qt reads it.
            const QString& own = m_parts[i].start;
            const QString& ownEnd = m_parts[i].end;
            frame.fits[i] = start.size() >= own.size() && QStringView(start).left(own.size()) == own
                && end.size() >= ownEnd.size() && QStringView(end).right(ownEnd.size()) == ownEnd;
            if (qsizetype(i) < m_deciding.fixed) {
                if (!frame.fits[i]) {
                    return std::nullopt;
                }
                if (m_parts[i].text >= 0) {
                    frame.held[std::size_t(m_parts[i].text)] = 1;
                }
            }
        }
        for (qsizetype k = 0; (!start.isEmpty() || !end.isEmpty()) && k < m_texts.size(); ++k) {
            if (start.contains(m_texts[k]) || end.contains(m_texts[k])) {
                frame.held[std::size_t(k)] = 1;
            }
        }
        for (std::size_t i = 0; i < m_parts.size(); ++i) {
            if (frame.fits[i] && (m_parts[i].text < 0 || frame.held[std::size_t(m_parts[i].text)])) {
                frame.matched.push_back(int(i));
            }
        }
        // The reach's text, then those of the frame that patterns with a start or end hold between (so
        // that those match).
        for (qsizetype i = 0; i < m_deciding.fixed; ++i) {
            if (m_parts[std::size_t(i)].text >= 0) {
                frame.between.push_back(m_parts[std::size_t(i)].text);
            }
        }
        for (std::size_t k = 0; k < std::size_t(m_texts.size()); ++k) {
            if (frame.held[k] && m_framedText[k]
                && std::find(frame.between.begin(), frame.between.end(), int(k)) == frame.between.end()) {
                frame.between.push_back(int(k));
            }
        }
        return frame;
    }

    // For the names holding the infixes of a set, per reading and setting, the place of the first section
    // that surely applies to them, is not gone and gives the setting (`nowhere` for none). A section is
    // gone, as shadow() finds, where every setting it gives is given so before it: only the sections of
    // the patterns the set matches and those of every name can give one, so a set's are found from those
    // alone.
    using Covering = std::vector<std::vector<std::size_t>>;
    static constexpr std::size_t nowhere = std::numeric_limits<std::size_t>::max();

    Covering coveringOf(const std::vector<int>& matched) const
    {
        std::vector<std::size_t> sure = m_everyName;
        for (const int i : matched) {
            for (const std::size_t at : m_sections[std::size_t(i)]) {
                if (m_deciders[at]->hostLine && !m_deciders[at]->otherNegated) {
                    sure.push_back(at);
                }
            }
        }
        std::sort(sure.begin(), sure.end());
        sure.erase(std::unique(sure.begin(), sure.end()), sure.end());
        Covering covering(
            m_deciding.readings.size(), std::vector<std::size_t>(std::size_t(m_deciding.settings), nowhere));
        for (const std::size_t at : sure) {
            if (gone(at, covering)) {
                continue;
            }
            for (const int setting : m_deciders[at]->settings) {
                std::size_t& first = covering[m_readingOf[at]][std::size_t(setting)];
                first = std::min(first, at);
            }
        }
        return covering;
    }

    // Whether the section at `at` decides nothing for the names `covering` was found for.
    bool gone(std::size_t at, const Covering& covering) const
    {
        const Decider& decider = *m_deciders[at];
        const std::vector<std::size_t>& first = covering[m_readingOf[at]];
        return !decider.cumulative && std::all_of(decider.settings.begin(), decider.settings.end(), [&](int setting) {
            return first[std::size_t(setting)] < at;
        });
    }

    // Whether pattern `i` still decides something: it stands in no section, or in one not gone.
    bool counts(std::size_t i, const Covering& covering) const
    {
        const std::vector<std::size_t>& own = m_sections[i];
        return own.empty() || std::any_of(own.begin(), own.end(), [&](std::size_t at) { return !gone(at, covering); });
    }

    // Per reading, a place past which every section that does not add up is gone for the names `covering`
    // was found for: the last place it gives a setting at (short of `nowhere`, where no section stands);
    // last, 0 for the texts that count whatever covers them.
    static std::vector<std::size_t> boundsOf(const Covering& covering)
    {
        std::vector<std::size_t> bounds(covering.size() + 1, 0);
        for (std::size_t r = 0; r < covering.size(); ++r) {
            const auto last = std::max_element(covering[r].begin(), covering[r].end());
            bounds[r] = last == covering[r].end() ? 0 : std::min(*last, nowhere - 1);
        }
        return bounds;
    }

    // The first text from `from` on one of whose patterns may still count (counts) for the names whose
    // covering gave `bounds`: one with a section at or before its reading's bound. None of the texts passed
    // counts for those names.
    int mayCount(int from, const std::vector<std::size_t>& bounds) const
    {
        std::size_t next = std::size_t(m_texts.size());
        for (std::size_t r = 0; r < bounds.size(); ++r) {
            next = m_earliest[r].first(std::size_t(from), next, bounds[r]);
        }
        return int(next);
    }

    // True where every section that names the reach, in every reading, is gone for the set (or none
    // does): the edit whose reach it is changes only those sections, so both readings read such names
    // alike. A section is gone only as more infixes match, so the sets grown from it are alike too.
    bool reachGone(const Covering& covering) const
    {
        for (qsizetype i = 0; i < m_deciding.fixed; ++i) {
            const std::vector<std::size_t>& own = m_sections[std::size_t(i)];
            if (!std::all_of(own.begin(), own.end(), [&](std::size_t at) { return gone(at, covering); })) {
                return false;
            }
        }
        return m_deciding.fixed > 0;
    }

    // Visits a name of the frame holding the texts of `chosen` (nameOf) where its kind is new: the patterns
    // that count, which decide the sections gone too. True where `visit` asks to stop.
    bool witness(const Frame& frame, const std::vector<int>& chosen, const std::vector<int>& matchedNow,
        const Covering& covering, const QSet<QString>& written, QSet<QByteArray>& witnessed,
        const std::function<bool(const QString& name, const QByteArray& matched)>& visit) const
    {
        // The kind by the places of the patterns that count: a few, where the patterns are thousands.
        std::vector<int> counting;
        for (const int i : matchedNow) {
            if (i < m_deciding.fixed || counts(std::size_t(i), covering)) {
                counting.push_back(i);
            }
        }
        std::sort(counting.begin(), counting.end());
        const QByteArray kind(reinterpret_cast<const char*>(counting.data()), qsizetype(counting.size() * sizeof(int)));
        if (witnessed.contains(kind)) {
            return false;
        }
        witnessed.insert(kind);
        QByteArray matched(qsizetype(m_parts.size()), '0');
        for (const int i : matchedNow) {
            matched[i] = '1';
        }
        return visit(nameOf(frame, chosen, written), matched);
    }

    // A name of the frame holding the reach's text, the texts of `chosen`, and those of the frame that
    // patterns with a start or end hold between (so that those match), not one of `written`.
    QString nameOf(const Frame& frame, const std::vector<int>& chosen, const QSet<QString>& written) const
    {
        QStringList pieces;
        if (!frame.start.isEmpty()) {
            pieces.append(frame.start);
        }
        for (const std::vector<int>* texts : { &frame.between, &chosen }) {
            for (const int k : *texts) {
                pieces.append(m_texts[k]);
            }
        }
        QString name = pieces.join(m_between);
        // Without a start, the name begins with none of the patterns'; without an end, likewise.
        if (frame.start.isEmpty() && !m_starts.isEmpty()) {
            name.prepend(m_between);
        }
        if (!frame.end.isEmpty()) {
            name += (pieces.isEmpty() ? QString() : QString(m_between)) + frame.end;
        } else if (!m_ends.isEmpty()) {
            name += m_between;
        }
        // A name the file writes stands for itself: another is made with the character between once more,
        // before the end.
        if (name.isEmpty()) {
            name = m_between;
        }
        while (written.contains(name)) {
            name.insert(name.size() - frame.end.size(), m_between);
        }
        return name;
    }

    const Deciding& m_deciding;
    bool m_changedOnly;
    // Per pattern, its pieces; the texts the patterns hold between, each once, and per text the patterns
    // that hold it and whether one of them has a start or an end; the patterns' starts and ends, each once.
    std::vector<Part> m_parts;
    QStringList m_texts;
    std::vector<std::vector<int>> m_patternsOf;
    std::vector<char> m_framedText;
    // Per text, whether the reach's holds it: every name of the reach then does (heldByReach).
    std::vector<char> m_inReach;
    QStringList m_starts;
    QStringList m_ends;
    // Per pattern, the sections that name it, by their place among the sections of every reading in turn.
    std::vector<std::vector<std::size_t>> m_sections;
    // Per place: the section and its reading. The places of the sections that surely apply to every name.
    std::vector<const Decider*> m_deciders;
    std::vector<std::size_t> m_readingOf;
    std::vector<std::size_t> m_everyName;
    // Per reading, then for the texts that count whatever covers them, the place of each text's first
    // section (boundsOf).
    std::vector<Minima> m_earliest;
    QChar m_between;
};

bool InfixSets::takes(const NamePattern& reach, const BesideReach& beside)
{
    const std::optional<Pieces> pieces = piecesOf(reach);
    if (!pieces || !separableBeside(reach, beside)) {
        return false;
    }
    const BesideReach::Sets& sets = beside.sets;
    if (sets.unpieced > 0 || sets.notApart > 0) {
        return false;
    }
    const bool reachCaseless = caseless(reach);
    if (!(sets.lettersAsWritten == 0 && (reach.anyCase || reachCaseless))
        && !(sets.lettersInAnyCase == 0 && (!reach.anyCase || reachCaseless))) {
        return false;
    }
    const bool framed = !pieces->start.isEmpty() || !pieces->end.isEmpty();
    if (sets.framed + int(framed) > maxFramed || (framed && !piecesApart(*pieces))) {
        return false;
    }
    return aloneBeside(pieces->between, sets.texts);
}

// What InfixSets::of, surelyPastBound and unmatchedBesideInfixes ask of the patterns beside a reach. Those
// of the last few lists asked on this thread are kept, the last asked last (the checks of the few kinds of
// edits made one after another each find theirs), each with the list it was made of; a list not kept has
// them made from those of a kept list it differs from by a few patterns, where one does (the reach left
// out of the file's patterns is another for each section edited). Held by the thread alone, so unlocked:
// they outlive the readings and checks that asked for them, as they depend on the patterns only.
std::shared_ptr<const BesideReach> besideReach(const QList<NamePattern>& patterns)
{
    constexpr qsizetype keptLists = 4;
    thread_local QList<std::shared_ptr<const BesideReach>> kept;
    for (qsizetype k = kept.size() - 1; k >= 0; --k) {
        if (kept[k]->patterns == patterns) {
            kept.move(k, kept.size() - 1);
            return kept.back();
        }
    }
    std::shared_ptr<const BesideReach> made;
    for (qsizetype k = kept.size() - 1; k >= 0 && !made; --k) {
        if (const std::optional<PatternChanges> changes = changesBetween(kept[k]->patterns, patterns)) {
            made = std::make_shared<const BesideReach>(*kept[k], patterns, *changes);
        }
    }
    if (!made) {
        made = std::make_shared<const BesideReach>(patterns);
    }
    if (kept.size() == keptLists) {
        kept.removeFirst();
    }
    kept.append(made);
    return made;
}

// surelyPastBound of `reach` followed by the patterns `beside` tells of: the infixes alone among those
// stay so unless the reach's holds them, and the reach's is alone where none holds it.
bool surelyPastBoundBeside(const NamePattern& reach, const BesideReach& beside)
{
    const std::optional<QString> infix = reach.anyCase ? std::nullopt : infixOf(reach);
    qsizetype alone = beside.infixes.alone();
    bool reachAlone = infix.has_value();
    if (infix) {
        beside.infixes.forEachWithin(*infix, [&](int entries, int holders) {
            if (holders == 1) {
                alone -= entries;
            }
        });
        reachAlone = !beside.infixes.holds(*infix);
    }
    if (reachAlone) {
        ++alone;
    }
    return alone >= std::bit_width(unsigned(NameRegions::maxStates)) && separableBeside(reach, beside);
}

// Whether `reach` or one of the patterns `beside` tells of has a literal start or end, as InfixSets reads
// them (InfixSets::framed).
bool framedBeside(const NamePattern& reach, const BesideReach& beside)
{
    const std::optional<Pieces> pieces = piecesOf(reach);
    return beside.sets.framed > 0 || (pieces && (!pieces->start.isEmpty() || !pieces->end.isEmpty()));
}

// Whether the sets of infixes an edit's check walks `group` as (InfixSets::of of each way reachWritings
// writes its first pattern, the reach, beside the others `beside` tells of) visit none: no section names
// the reach, so its sections decide nothing for any set (reachGone), and no section negates a pattern of
// the group, which would keep them from being walked as sets. Found without reading what the sections give.
bool noSetChanged(const NameRegions::Readings& readings, const QList<NamePattern>& group, const BesideReach& beside)
{
    std::optional<PatternIndex> index;
    for (const QList<SshReading::DividingSection>& sections : readings) {
        for (const SshReading::DividingSection& section : sections) {
            if (section.positive.contains(group.front())) {
                return false;
            }
            for (const NamePattern& negated : section.negated) {
                if (!index) {
                    index.emplace(group);
                }
                if (index->find(negated)) {
                    return false;
                }
            }
        }
    }
    const QList<QList<NamePattern>> writings = reachWritings(group, 1);
    return std::all_of(writings.begin(), writings.end(),
        [&](const QList<NamePattern>& writing) { return InfixSets::takes(writing.front(), beside); });
}

// NameRegions::canShare of two patterns by the names each takes (namesTaken, in lower case where either is
// read in any case), `takenY` none where it takes none: a reach's are found once for the patterns beside it.
bool takenShare(const QString& x, const std::optional<QString>& takenY)
{
    if (!takenY) {
        return false;
    }
    const QString& y = *takenY;
    const QStringView startX = literalStart(x);
    const QStringView startY = literalStart(y);
    for (qsizetype i = 0; i < std::min(startX.size(), startY.size()); ++i) {
        if (!agree(startX[i], startY[i])) {
            return false;
        }
    }
    const QStringView endX = literalEnd(x);
    const QStringView endY = literalEnd(y);
    for (qsizetype i = 1; i <= std::min(endX.size(), endY.size()); ++i) {
        if (!agree(endX[endX.size() - i], endY[endY.size() - i])) {
            return false;
        }
    }
    // A pattern without "*" matches names of its length only; one with "*" names of at least the rest.
    const bool starX = x.contains(u'*');
    const bool starY = y.contains(u'*');
    const qsizetype leastX = x.size() - x.count(u'*');
    const qsizetype leastY = y.size() - y.count(u'*');
    if (!starX && !starY) {
        return leastX == leastY;
    }
    if (!starX) {
        return leastX >= leastY;
    }
    if (!starY) {
        return leastY >= leastX;
    }
    return true;
}

} // namespace

bool NameRegions::matches(const SshReading::NamePattern& pattern, const QString& name)
{
    if (!pattern.anyCase && pattern.before.isEmpty() && pattern.after.isEmpty()) {
        return SshReading::matchPattern(name, pattern.pattern);
    }
    if (pattern.before.isEmpty() && pattern.after.isEmpty()) {
        return SshReading::matchPatternInLowerCase(name, pattern.pattern);
    }
    // Put together on the stack: a name is matched against such patterns once per name the files write.
    QVarLengthArray<QChar, 256> joined;
    for (const QString* part : { &pattern.before, &name, &pattern.after }) {
        joined.append(part->constData(), part->size());
    }
    const QStringView text(joined.constData(), joined.size());
    return pattern.anyCase ? SshReading::matchPatternInLowerCase(text, pattern.pattern)
                           : SshReading::matchPattern(text, pattern.pattern);
}

void NameRegions::appendSectionKey(QByteArray& key, const SshReading::DividingSection& section)
{
    key += char('0' + (int(section.hostLine) | int(section.everyName) << 1 | int(section.cumulative) << 2));
    key += '\x1d';
    for (const QString& setting : section.settings) {
        appendText(key, setting);
    }
    key += '\x1d';
    for (const QList<NamePattern>* list : { &section.positive, &section.negated }) {
        key += '\x1d';
        for (const NamePattern& pattern : *list) {
            appendKey(key, pattern);
        }
        key += "\x1d\x1d";
    }
}

quint64 NameRegions::statesWalked()
{
    return walkedOnThread;
}

bool NameRegions::matchesEvery(const SshReading::NamePattern& pattern)
{
    return pattern.before.isEmpty() && pattern.after.isEmpty() && !pattern.pattern.isEmpty()
        && std::all_of(pattern.pattern.begin(), pattern.pattern.end(), [](QChar c) { return c == u'*'; });
}

bool NameRegions::isOpen(const SshReading::NamePattern& pattern)
{
    return pattern.before.isEmpty() && pattern.after.isEmpty() && pattern.pattern.size() >= 2
        && pattern.pattern.front() == u'*' && pattern.pattern.back() == u'*';
}

std::optional<QString> NameRegions::namesTakenInAnyCase(const SshReading::NamePattern& pattern)
{
    return namesTaken(pattern, true);
}

bool NameRegions::canShare(const SshReading::NamePattern& a, const SshReading::NamePattern& b)
{
    const bool lower = a.anyCase || b.anyCase;
    const std::optional<QString> takenX = namesTaken(a, lower);
    return takenX && takenShare(*takenX, namesTaken(b, lower));
}

bool NameRegions::search(const QList<SshReading::NamePattern>& patterns, const QSet<QString>& taken,
    const std::function<bool(const QString& name, const QByteArray& matched)>& visit)
{
    return NameWalk(patterns, taken, nullptr).run(visit);
}

bool NameRegions::covers(const QStringList& inner, const QStringList& outer)
{
    // Where one pattern takes the names, the literal start and end of each pattern the other line takes
    // names by must hold its own (unless negated patterns leave that line fewer names): most lines are
    // told apart so, without a search.
    auto negated = [](const QString& pattern) { return pattern.startsWith(u'!'); };
    QStringList positive;
    for (const QString& pattern : outer) {
        if (!negated(pattern)) {
            positive.append(pattern);
        }
    }
    if (positive.size() == 1 && std::none_of(inner.begin(), inner.end(), negated)) {
        const QStringView start = literalStart(positive.front());
        const QStringView end = literalEnd(positive.front());
        auto within = [](QStringView mine, QStringView theirs, bool fromEnd) {
            if (mine.size() > theirs.size()) {
                return false;
            }
            for (qsizetype i = 0; i < mine.size(); ++i) {
                const QChar m = fromEnd ? mine[mine.size() - 1 - i] : mine[i];
                const QChar t = fromEnd ? theirs[theirs.size() - 1 - i] : theirs[i];
                if (m != u'?' && m != t) {
                    return false;
                }
            }
            return true;
        };
        for (const QString& pattern : inner) {
            if (!within(start, literalStart(pattern), false) || !within(end, literalEnd(pattern), true)) {
                return false;
            }
        }
    }
    QList<NamePattern> patterns;
    for (const QStringList* line : { &inner, &outer }) {
        for (const QString& pattern : *line) {
            const QString plain = pattern.startsWith(u'!') ? pattern.mid(1) : pattern;
            if (plain.isEmpty()) {
                return false;
            }
            patterns.append({ plain, false, {}, {} });
        }
    }
    // A Host line takes a name one of its patterns matches and none of its negated ones does.
    auto takes = [](const QStringList& line, const QByteArray& matched, qsizetype offset) {
        bool positive = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (matched[offset + i] == '1') {
                if (line[i].startsWith(u'!')) {
                    return false;
                }
                positive = true;
            }
        }
        return positive;
    };
    bool apart = false;
    const bool finished = search(patterns, {}, [&](const QString&, const QByteArray& matched) {
        apart = takes(inner, matched, 0) && !takes(outer, matched, inner.size());
        return apart;
    });
    return finished && !apart;
}

namespace {

// The patterns that tell names of the reach `within` apart (every name where none is given), each once:
// those that match every name, and those no name of the reach matches, tell nothing apart.
QList<NamePattern> dividingWithin(const QList<NamePattern>& patterns, const NamePattern* within)
{
    // A reach of an infix is compared with every infix without canShare.
    const bool withinOpen = within && NameRegions::isOpen(*within);
    // The names the reach takes are found once for each letter case (canShare finds them for each pattern);
    // canShare of another reach and an open pattern asks of the open one only its letter case and the length
    // of its text.
    std::array<std::optional<std::optional<QString>>, 2> reachTaken;
    const auto sharesWithReach = [&](const NamePattern& pattern) {
        const bool lower = within->anyCase || pattern.anyCase;
        std::optional<std::optional<QString>>& taken = reachTaken[std::size_t(lower)];
        if (!taken) {
            taken = namesTaken(*within, lower);
        }
        if (!NameRegions::isOpen(pattern)) {
            return *taken && takenShare(**taken, namesTaken(pattern, lower));
        }
        return *taken && ((*taken)->contains(u'*') || leastLength(**taken) >= leastLength(pattern.pattern));
    };
    // A pattern met before is taken or left once.
    const std::vector<char> again = PatternIndex(patterns).repeated();
    QList<NamePattern> dividing;
    dividing.reserve(patterns.size());
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const NamePattern& pattern = patterns[i];
        if (!pattern.pattern.isEmpty() && !NameRegions::matchesEvery(pattern) && !again[std::size_t(i)]
            && (!within
                || (((withinOpen && NameRegions::isOpen(pattern)) || sharesWithReach(pattern))
                    && !(pattern == *within)))) {
            dividing.append(pattern);
        }
    }
    return dividing;
}

// The patterns in groups walked together, in the order of their first patterns: patterns that can share a
// name stand in one group (or are joined by others that can), patterns of two groups never share one.
QList<QList<NamePattern>> sharingGroups(const QList<NamePattern>& dividing)
{
    std::vector<int> parent(std::size_t(dividing.size()));
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int i) {
        while (parent[std::size_t(i)] != i) {
            parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
            i = parent[std::size_t(i)];
        }
        return i;
    };
    // A pattern `*text*` of no text around the name shares one with every other pattern of a "*" and no
    // text around, and with each literal name at least as long as its text: such patterns are joined at
    // once, and compared one by one only with patterns that have text around the name, not with each other
    // nor by their literal starts.
    auto plain = [&](int i) { return dividing[i].before.isEmpty() && dividing[i].after.isEmpty(); };
    std::vector<int> opens;
    std::vector<int> aroundText;
    // The patterns of no text around the name that are not open: those with a "*", and the literal names as
    // long as the shortest open text, are joined with the open ones.
    std::vector<int> others;
    for (int i = 0; i < int(dividing.size()); ++i) {
        const QString& text = dividing[i].pattern;
        if (!plain(i)) {
            aroundText.push_back(i);
        } else if (text.startsWith(u'*') && text.endsWith(u'*')) {
            opens.push_back(i);
        } else {
            others.push_back(i);
        }
    }
    // Nothing is joined yet: each pattern is its own root.
    for (const int i : opens) {
        parent[std::size_t(i)] = opens.front();
    }
    if (!opens.empty() && !others.empty()) {
        qsizetype leastOpen = std::numeric_limits<qsizetype>::max();
        for (const int i : opens) {
            const QString& text = dividing[i].pattern;
            leastOpen = std::min(leastOpen, text.size() - text.count(u'*'));
        }
        for (const int i : others) {
            const QString& text = dividing[i].pattern;
            if (text.contains(u'*') || text.size() >= leastOpen) {
                parent[std::size_t(i)] = opens.front();
            }
        }
    }
    // canShare of an open pattern asks only its letter case and the length of its text, the least a name it
    // takes holds: the open pattern of the shortest text of each letter case shares a name with a pattern
    // with text around wherever one of them does.
    std::array<int, 2> shortestOpen { -1, -1 };
    for (std::size_t k = 0; !aroundText.empty() && k < opens.size(); ++k) {
        const int i = opens[k];
        int& shortest = shortestOpen[std::size_t(dividing[i].anyCase)];
        if (shortest < 0 || leastLength(dividing[i].pattern) < leastLength(dividing[shortest].pattern)) {
            shortest = i;
        }
    }
    for (const int i : shortestOpen) {
        for (const int j : aroundText) {
            if (i >= 0 && root(i) != root(j) && NameRegions::canShare(dividing[i], dividing[j])) {
                parent[std::size_t(root(j))] = root(i);
            }
        }
    }
    // Two other patterns share a name only where the literal start of one (in lower case, up to its first
    // "?") begins the other's: each is compared with those its own begins, found among them sorted.
    std::vector<std::pair<QString, int>> starts;
    for (const std::vector<int>* list : { &others, &aroundText }) {
        for (const int i : *list) {
            if (const std::optional<QString> taken = namesTaken(dividing[i], true)) {
                const QStringView start = literalStart(*taken);
                const qsizetype unknown = start.indexOf(u'?');
                starts.emplace_back(start.left(unknown < 0 ? start.size() : unknown).toString(), i);
            }
        }
    }
    std::sort(starts.begin(), starts.end());
    for (auto at = starts.begin(); at != starts.end(); ++at) {
        const int i = at->second;
        for (auto other = at + 1; other != starts.end() && other->first.startsWith(at->first); ++other) {
            const int j = other->second;
            if (root(i) != root(j) && NameRegions::canShare(dividing[i], dividing[j])) {
                parent[std::size_t(root(j))] = root(i);
            }
        }
    }
    // Each root's group by its index, -1 until its first pattern. One group is the list itself, shared.
    std::vector<qsizetype> groupOf(std::size_t(dividing.size()), -1);
    std::vector<std::vector<int>> members;
    for (int i = 0; i < int(dividing.size()); ++i) {
        qsizetype& group = groupOf[std::size_t(root(i))];
        if (group < 0) {
            group = qsizetype(members.size());
            members.emplace_back();
        }
        members[std::size_t(group)].push_back(i);
    }
    if (members.size() == 1) {
        return { dividing };
    }
    QList<QList<NamePattern>> groups;
    for (const std::vector<int>& group : members) {
        QList<NamePattern>& patterns = groups.emplaceBack();
        patterns.reserve(qsizetype(group.size()));
        for (const int i : group) {
            patterns.append(dividing[i]);
        }
    }
    return groups;
}

// A name of the reach `within` (any name where none is given) that none of `dividing` matches and the
// file does not write: a few made of a character no pattern names are tried. None where those are
// written or matched, or where the reach has text around the name.
std::optional<QString> freshName(
    const QList<NamePattern>& dividing, const NamePattern* within, const SharedNames& taken)
{
    // The ASCII characters each pattern names (neither "*" nor "?"), and whether it names another: a pattern
    // read as written with no text around the name matches none of the names that lack one of them, which
    // are told apart so without matching.
    struct Named {
        std::bitset<128> ascii;
        bool other = false;
    };
    const auto namedBy = [](QStringView text) {
        Named named;
        for (const QChar c : text) {
            if (c.unicode() >= 128) {
                named.other = true;
            } else if (c != u'*' && c != u'?') {
                named.ascii.set(c.unicode());
            }
        }
        return named;
    };
    std::vector<Named> named;
    named.reserve(std::size_t(dividing.size()));
    std::bitset<128> any = within ? namedBy(within->pattern).ascii : std::bitset<128>();
    for (const NamePattern& pattern : dividing) {
        named.push_back(namedBy(pattern.pattern));
        any |= named.back().ascii;
    }
    QString fresh;
    for (const QChar c : QStringLiteral("xqzjkvw0123456789_")) {
        if (!any.test(c.unicode())) {
            fresh = c;
            break;
        }
    }
    for (int repeat = within ? 0 : 1; !fresh.isEmpty() && repeat <= 3; ++repeat) {
        QString name = fresh.repeated(repeat);
        if (within) {
            if (!within->before.isEmpty() || !within->after.isEmpty()) {
                break;
            }
            name = QString(within->pattern).replace(u'?', fresh).replace(QStringLiteral("*"), name);
        }
        const std::bitset<128> inName = namedBy(name).ascii;
        const auto matched = [&](qsizetype i) {
            const NamePattern& pattern = dividing[i];
            const Named& own = named[std::size_t(i)];
            const bool apart = !pattern.anyCase && pattern.before.isEmpty() && pattern.after.isEmpty() && !own.other
                && (own.ascii & ~inName).any();
            return !apart && NameRegions::matches(pattern, name);
        };
        if (!name.isEmpty() && !taken.contains(name) && (!within || NameRegions::matches(*within, name))) {
            bool none = true;
            for (qsizetype i = 0; none && i < dividing.size(); ++i) {
                none = !matched(i);
            }
            if (none) {
                return name;
            }
        }
    }
    return std::nullopt;
}

// Whether no section of any reading names the reach, a pattern as written with no text around the name:
// an edit whose changed sections it names then changes none of these, which read its names alike before
// and after. A reach in any letter case or with text around stands for names sections of other patterns
// can name, and is never taken as unnamed.
bool unnamed(const NameRegions::Readings& readings, const NamePattern& reach)
{
    if (reach.anyCase || !reach.before.isEmpty() || !reach.after.isEmpty()) {
        return false;
    }
    return std::none_of(readings.begin(), readings.end(), [&](const QList<SshReading::DividingSection>& sections) {
        return std::any_of(sections.begin(), sections.end(), [&](const SshReading::DividingSection& section) {
            return section.positive.contains(reach) || section.negated.contains(reach);
        });
    });
}

// The walks of NameRegions::of: one per group of patterns, the reach walked with it, each kept in the
// cache by its patterns, the written names it meets and, where told apart by what the sections read,
// those sections.
class KindSearch {
public:
    KindSearch(const SharedNames& taken, const NamePattern* within, NameKindCache* cache,
        const std::function<NameRegions::Readings()>& sectionsOf, bool changedOnly,
        const std::function<QList<QByteArray>()>& keyOfReadings)
        : m_taken(taken)
        , m_within(within)
        , m_cache(cache)
        , m_sectionsOf(sectionsOf)
        , m_keyOfReadings(keyOfReadings)
        , m_changedOnly(changedOnly && within)
    {
    }

    // The written names of the reach a pattern of `group` matches (all of them for no group): only those
    // can hide one of a group's kinds. Each list handed to a walk is sorted, so that the same names make
    // the same walk. Found when a walk needs them: a reach a name no pattern matches shows apart needs none.
    QStringList writtenAmong(const QList<NamePattern>& group)
    {
        if (!m_writtenWithin) {
            QStringList names;
            m_taken.forEach([&](const QString& name) {
                if (!m_within || NameRegions::matches(*m_within, name)) {
                    names.append(name);
                }
            });
            m_writtenWithin.emplace(std::move(names));
        }
        QSet<int> found;
        QStringList names;
        // Most reaches hold no written name: the group's patterns are then not looked at.
        if (!m_writtenWithin->isEmpty()) {
            for (const NamePattern& pattern : group) {
                m_writtenWithin->near(pattern, [&](int i) {
                    if (!found.contains(i) && NameRegions::matches(pattern, m_writtenWithin->at(i))) {
                        found.insert(i);
                        names.append(m_writtenWithin->at(i));
                    }
                });
            }
        }
        if (group.isEmpty()) {
            m_taken.forEach([&](const QString& name) {
                if (!m_within || NameRegions::matches(*m_within, name)) {
                    names.append(name);
                }
            });
        }
        names.sort();
        return names;
    }

    // The kinds `group` tells apart with the reach, among the names `written` leaves: those that match one
    // of the group's patterns, or with `none` the one kind that matches none. Where the walk of the
    // combinations of matches passes its bound, they are told apart by what the sections read instead.
    NameRegions::Result walk(const QList<NamePattern>& group, const QStringList& written, bool none)
    {
        const QByteArray key = keyOf(m_within, group, written, none ? 'n' : 'k');
        NameRegions::Result found = walkOnce(group, written, none, false, key);
        if (!found.complete && !none && m_sectionsOf) {
            found = walkOnce(group, written, none, true, key);
        }
        return found;
    }

private:
    // The key of a walk in the cache, that of its patterns and names `walked` with the sections (`decided`)
    // asked of `sectionsOf` on first use, by the cache's numbers for their keys.
    QByteArray keyOfWalk(const QByteArray& walked, bool decided)
    {
        if (!decided) {
            return walked;
        }
        if (!m_readingsNumbers) {
            m_readingsNumbers.emplace();
            const QList<QByteArray> keys = m_keyOfReadings ? m_keyOfReadings() : keysOf(readings());
            for (const QByteArray& sections : keys) {
                m_readingsNumbers->push_back(m_cache->sectionsNumber(sections));
            }
        }
        QByteArray key;
        key.reserve(walked.size() + 1 + qsizetype(m_readingsNumbers->size() * sizeof(quint64)));
        key += walked;
        // The kinds whose reach's sections decide nothing are left out only of some walks.
        key += m_changedOnly ? 'c' : 'a';
        for (const quint64 number : std::as_const(*m_readingsNumbers)) {
            key.append(reinterpret_cast<const char*>(&number), sizeof(number));
        }
        return key;
    }

    // The sections `sectionsOf` gives, asked once.
    const NameRegions::Readings& readings()
    {
        if (!m_readings) {
            m_readings = m_sectionsOf();
        }
        return *m_readings;
    }

    static QList<QByteArray> keysOf(const NameRegions::Readings& readings)
    {
        QList<QByteArray> keys;
        for (const QList<SshReading::DividingSection>& sections : readings) {
            QByteArray& key = keys.emplaceBack();
            for (const SshReading::DividingSection& section : sections) {
                NameRegions::appendSectionKey(key, section);
            }
        }
        return keys;
    }

    // One walk of the group with the reach first, where there is one: each combination that matches one of
    // the group's patterns (and the reach) is a kind of its own. `decided`: told apart by what the
    // sections read. `walked`: the key of the group and the names, made once for both walks.
    NameRegions::Result walkOnce(const QList<NamePattern>& ofGroup, const QStringList& written, bool none, bool decided,
        const QByteArray& walked)
    {
        const QByteArray key = m_cache ? keyOfWalk(walked, decided) : QByteArray();
        if (m_cache) {
            if (const std::optional<NameRegions::Result> kept = m_cache->find(key)) {
                return *kept;
            }
        }
        QList<NamePattern> group = ofGroup;
        if (m_within) {
            group.prepend(*m_within);
        }
        NameRegions::Result found;
        // What the searches ask of the patterns beside the reach, found once for them.
        std::shared_ptr<const BesideReach> besideKept;
        const auto beside = [&]() -> const BesideReach& {
            if (!besideKept) {
                besideKept = besideReach(ofGroup);
            }
            return *besideKept;
        };
        // Told apart by what the sections read instead, where a walk of every combination surely passes
        // its bound: its witnesses would not be used. Kept as a walk past its bound is, so that the next
        // edit of the same patterns does not look for the infixes that are alone again.
        if (!decided && !none && m_sectionsOf
            && (m_within ? surelyPastBoundBeside(*m_within, beside()) : surelyPastBound(group, m_alone))) {
            found.complete = false;
            for (const NamePattern& pattern : group) {
                found.searched.append(pattern.pattern);
            }
            if (m_cache) {
                m_cache->keep(key, found);
            }
            return found;
        }
        const qsizetype first = m_within ? 1 : 0;
        if (decided && m_changedOnly && noSetChanged(readings(), group, beside())) {
            if (m_cache) {
                m_cache->keep(key, found);
            }
            return found;
        }
        const Deciding deciding = decided ? decidingOf(readings(), group, first) : Deciding();
        const auto visit = [&](const QString& name, const QByteArray& matched) {
            if (m_within && matched[0] != '1') {
                return false;
            }
            const bool any = matched.indexOf('1', first) >= 0;
            if (any != none) {
                found.witnesses.append(name);
            }
            // The kind of no match is one name, wanted alone.
            return none && !any;
        };
        const QSet<QString> writtenNames(written.cbegin(), written.cend());
        // The kind of no match beside patterns with a literal start or end is looked for among their frames
        // too: a walk would meet every combination of the infixes first where no name has it.
        Deciding unread;
        unread.fixed = first;
        std::vector<InfixSets> sets;
        if (decided) {
            for (const QList<NamePattern>& writing : reachWritings(group, first)) {
                std::optional<InfixSets> one
                    = InfixSets::of(writing, deciding, m_changedOnly, m_alone, m_within ? &beside() : nullptr);
                if (!one) {
                    sets.clear();
                    break;
                }
                sets.push_back(std::move(*one));
            }
        } else if (none
            && (!m_within || (InfixSets::takes(*m_within, beside()) && framedBeside(*m_within, beside())))) {
            std::optional<InfixSets> framed
                = InfixSets::of(group, unread, false, m_alone, m_within ? &beside() : nullptr);
            if (framed && framed->framed()) {
                sets.push_back(std::move(*framed));
            }
        }
        // The kind of no match beside infixes only is found among the ways of writing the reach's text.
        const std::optional<bool> amongWays
            = none && m_within ? unmatchedBesideInfixes(*m_within, beside(), writtenNames, visit) : std::nullopt;
        const bool finished = amongWays ? *amongWays
            : sets.empty()              ? NameWalk(group, writtenNames, decided ? &deciding : nullptr).run(visit)
            : none                      ? sets.front().unmatched(writtenNames, visit)
                                        : InfixSets::runEach(sets, writtenNames, visit);
        if (!finished) {
            found.complete = false;
            for (const NamePattern& pattern : group) {
                found.searched.append(pattern.pattern);
            }
        }
        if (m_cache) {
            m_cache->keep(key, found);
        }
        return found;
    }

    const SharedNames& m_taken;
    const NamePattern* m_within;
    NameKindCache* m_cache;
    const std::function<NameRegions::Readings()>& m_sectionsOf;
    const std::function<QList<QByteArray>()>& m_keyOfReadings;
    // The kinds of names the readings read alike (NameRegions::of) may be left out.
    bool m_changedOnly;
    // The sections `sectionsOf` gives, asked once a walk is told apart by them, and the cache's numbers for
    // their keys.
    std::optional<NameRegions::Readings> m_readings;
    std::optional<std::vector<quint64>> m_readingsNumbers;
    std::optional<SortedNames> m_writtenWithin;
    AloneInfixes m_alone;
};

} // namespace

NameRegions::Result NameRegions::of(const QList<SshReading::NamePattern>& patterns, const SharedNames& taken,
    const std::optional<SshReading::NamePattern>& reach, NameKindCache* cache,
    const std::function<Readings()>& sectionsOf, bool changedOnly,
    const std::function<QList<QByteArray>()>& readingsKey)
{
    Result result;
    const NamePattern* within = reach && !matchesEvery(*reach) ? &*reach : nullptr;
    if (changedOnly && within && sectionsOf && unnamed(sectionsOf(), *within)) {
        return result;
    }
    const std::optional<NamePattern> withinKept = within ? std::optional<NamePattern>(*within) : std::nullopt;
    std::optional<NameKindCache::Groups> grouped = cache ? cache->groupsOf(patterns, withinKept) : std::nullopt;
    if (!grouped) {
        QList<NamePattern> dividing = dividingWithin(patterns, within);
        QList<QList<NamePattern>> groups = sharingGroups(dividing);
        grouped = NameKindCache::Groups { patterns, withinKept, std::move(dividing), std::move(groups) };
        if (cache) {
            cache->keepGroups(*grouped);
        }
    }
    const QList<NamePattern>& dividing = grouped->dividing;
    KindSearch search(taken, within, cache, sectionsOf, changedOnly, readingsKey);
    auto merge = [&](const Result& part) {
        result.witnesses += part.witnesses;
        if (!part.complete && result.complete) {
            result.complete = false;
            result.searched = part.searched;
        }
    };
    // Patterns that can share a name are walked together; the others never.
    for (const QList<NamePattern>& group : std::as_const(grouped->groups)) {
        merge(search.walk(group, search.writtenAmong(group), false));
        if (!result.complete) {
            return result;
        }
    }
    // A name of the reach no pattern matches: a few made of a character no pattern names are tried
    // first; where they are written or matched, all the patterns are walked at once.
    if (const std::optional<QString> fresh = freshName(dividing, within, taken)) {
        result.witnesses.append(*fresh);
        return result;
    }
    merge(search.walk(dividing, search.writtenAmong({}), true));
    return result;
}
