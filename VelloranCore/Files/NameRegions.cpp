#include "VelloranCore/Files/NameRegions.h"

#include <QHash>

#include <deque>
#include <vector>

namespace {

// A pattern's automaton: bit i of a state is set when the name read so far can match the pattern's
// first i characters. Patterns longer than this fit no state and are read by `matches` alone.
constexpr qsizetype maxPatternLength = 63;

struct Automaton {
    QString pattern;
    bool anyCase = false;
    QString after;
    quint64 start = 0;

    quint64 closure(quint64 state) const
    {
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if ((state >> i & 1) && pattern[i] == u'*') {
                state |= quint64(1) << (i + 1);
            }
        }
        return state;
    }
    quint64 step(quint64 state, QChar c) const
    {
        quint64 next = 0;
        const QChar read = anyCase ? c.toLower() : c;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (!(state >> i & 1)) {
                continue;
            }
            const QChar p = pattern[i];
            if (p == u'*') {
                next |= quint64(1) << i;
            } else if (p == u'?' || p == read) {
                next |= quint64(1) << (i + 1);
            }
        }
        return closure(next);
    }
    bool accepts(quint64 state) const
    {
        for (const QChar c : after) {
            state = step(state, c);
        }
        return state >> pattern.size() & 1;
    }
};

Automaton automatonOf(const SshReading::NamePattern& pattern)
{
    Automaton automaton;
    automaton.pattern = pattern.anyCase ? pattern.pattern.toLower() : pattern.pattern;
    automaton.anyCase = pattern.anyCase;
    automaton.after = pattern.after;
    automaton.start = automaton.closure(1);
    for (const QChar c : pattern.before) {
        automaton.start = automaton.step(automaton.start, c);
    }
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

} // namespace

bool NameRegions::matches(const SshReading::NamePattern& pattern, const QString& name)
{
    const QString text = pattern.before + name + pattern.after;
    return pattern.anyCase ? SshReading::matchPattern(text.toLower(), pattern.pattern.toLower())
                           : SshReading::matchPattern(text, pattern.pattern);
}

NameRegions::Result NameRegions::of(const QList<SshReading::NamePattern>& patterns, const QSet<QString>& taken)
{
    Result result;
    std::vector<Automaton> automata;
    // A literal name read in any letter case matches its own case variants alone: they are told apart
    // by the other patterns, one name at a time, instead of walking thousands of such names together.
    QStringList anyCaseNames;
    QSet<QString> anyCaseSet;
    QList<QChar> alphabet;
    auto letter = [&](QChar c) {
        if (c != u'*' && c != u'?' && !alphabet.contains(c)) {
            alphabet.append(c);
        }
    };
    for (const SshReading::NamePattern& pattern : patterns) {
        if (pattern.anyCase && pattern.before.isEmpty() && pattern.after.isEmpty() && !pattern.pattern.contains(u'*')
            && !pattern.pattern.contains(u'?')) {
            const QString lower = pattern.pattern.toLower();
            if (!lower.isEmpty() && !anyCaseSet.contains(lower)) {
                anyCaseSet.insert(lower);
                anyCaseNames.append(lower);
            }
            continue;
        }
        if (pattern.pattern.size() > maxPatternLength) {
            result.complete = false;
            continue;
        }
        automata.push_back(automatonOf(pattern));
        for (const QChar c : pattern.pattern) {
            letter(c);
            if (pattern.anyCase) {
                letter(c.toUpper());
            }
        }
    }
    // One character no pattern names stands for all of them.
    for (const QChar c : QStringLiteral("xqzjkvw0123456789_")) {
        if (!alphabet.contains(c)) {
            alphabet.append(c);
            break;
        }
    }
    using State = std::vector<quint64>;
    auto keyOf = [](const State& state) {
        return QByteArray(reinterpret_cast<const char*>(state.data()), qsizetype(state.size() * sizeof(quint64)));
    };
    auto stepped = [&](const State& state, QChar c) {
        State next(state.size());
        for (std::size_t i = 0; i < automata.size(); ++i) {
            next[i] = automata[i].step(state[i], c);
        }
        return next;
    };
    auto signatureOf = [&](const State& state) {
        QByteArray signature(qsizetype(automata.size()), '0');
        for (std::size_t i = 0; i < automata.size(); ++i) {
            if (automata[i].accepts(state[i])) {
                signature[qsizetype(i)] = '1';
            }
        }
        return signature;
    };
    State start;
    for (const Automaton& automaton : automata) {
        start.push_back(automaton.start);
    }
    // A name the file writes, literally or in any case, stands for itself. Only names of the alphabet's
    // characters can be met.
    WrittenNames literal;
    WrittenNames anyCase;
    QSet<QChar> lowerAlphabet;
    for (const QChar c : std::as_const(alphabet)) {
        lowerAlphabet.insert(c.toLower());
    }
    for (const QString& name : taken) {
        if (std::all_of(name.begin(), name.end(), [&](QChar c) { return alphabet.contains(c); })) {
            literal.add(name);
        }
    }
    for (const QString& name : std::as_const(anyCaseNames)) {
        if (std::all_of(name.begin(), name.end(), [&](QChar c) { return lowerAlphabet.contains(c); })) {
            anyCase.add(name);
        }
    }
    struct Walked {
        State state;
        QString name;
        int literalNode = 0;
        int anyCaseNode = 0;
    };
    auto keyOfWalked = [&](const Walked& walked) {
        QByteArray key = keyOf(walked.state);
        key.append(reinterpret_cast<const char*>(&walked.literalNode), sizeof(int));
        key.append(reinterpret_cast<const char*>(&walked.anyCaseNode), sizeof(int));
        return key;
    };
    // The empty name stands for nothing: the start's kind is seen again at a name one character long,
    // the only one there is where no pattern tells names apart.
    QSet<QByteArray> visited;
    int free = 0;
    QSet<QByteArray> witnessed;
    std::deque<Walked> queue { { start, QString(), 0, 0 } };
    while (!queue.empty()) {
        const Walked walked = std::move(queue.front());
        queue.pop_front();
        if (!walked.name.isEmpty() && !literal.isWritten(walked.literalNode)
            && !anyCase.isWritten(walked.anyCaseNode)) {
            const QByteArray signature = signatureOf(walked.state);
            if (!witnessed.contains(signature)) {
                witnessed.insert(signature);
                result.witnesses.append(walked.name);
            }
        }
        for (const QChar c : std::as_const(alphabet)) {
            Walked next { stepped(walked.state, c), walked.name + c, literal.step(walked.literalNode, c),
                anyCase.step(walked.anyCaseNode, c.toLower()) };
            const QByteArray key = keyOfWalked(next);
            if (visited.contains(key)) {
                continue;
            }
            // States along written names are as many as their characters; the others are bounded.
            if (next.literalNode < 0 && next.anyCaseNode < 0 && ++free > maxStates) {
                result.complete = false;
                return result;
            }
            visited.insert(key);
            queue.push_back(std::move(next));
        }
    }
    if (anyCaseNames.isEmpty()) {
        return result;
    }
    // The case variants of each name read in any case, one per kind the other patterns tell apart. Where
    // the file writes some variants literally, as many more are kept per kind, so that one is left.
    QHash<QString, int> takenVariants;
    for (const QString& name : taken) {
        const QString lower = name.toLower();
        if (anyCaseSet.contains(lower)) {
            ++takenVariants[lower];
        }
    }
    QList<std::pair<qsizetype, QString>> variants;
    for (const QString& name : std::as_const(anyCaseNames)) {
        const int kept = 1 + takenVariants.value(name);
        QHash<QByteArray, std::pair<State, QStringList>> layer { { keyOf(start), { start, { QString() } } } };
        for (const QChar c : name) {
            QList<QChar> cases { c };
            if (const QChar upper = c.toUpper(); upper != c && upper.toLower() == c) {
                cases.append(upper);
            }
            QHash<QByteArray, std::pair<State, QStringList>> next;
            for (const auto& [state, names] : std::as_const(layer)) {
                for (const QChar variant : std::as_const(cases)) {
                    State after = stepped(state, variant);
                    auto& [keptState, keptNames] = next[keyOf(after)];
                    if (keptNames.isEmpty()) {
                        keptState = std::move(after);
                    }
                    for (const QString& prefix : names) {
                        if (keptNames.size() < kept) {
                            keptNames.append(prefix + variant);
                        }
                    }
                }
            }
            if (next.size() > maxStates) {
                result.complete = false;
                return result;
            }
            layer = std::move(next);
        }
        QSet<QByteArray> kinds;
        for (const auto& [state, names] : std::as_const(layer)) {
            const QByteArray signature = signatureOf(state);
            for (const QString& variant : names) {
                if (!taken.contains(variant) && !kinds.contains(signature)) {
                    kinds.insert(signature);
                    variants.append({ variant.size(), variant });
                }
            }
        }
    }
    // Shortest first, as the walk above finds them.
    std::stable_sort(variants.begin(), variants.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList merged;
    merged.reserve(result.witnesses.size() + variants.size());
    qsizetype v = 0;
    for (const QString& witness : std::as_const(result.witnesses)) {
        while (v < variants.size() && variants[v].first < witness.size()) {
            merged.append(variants[v++].second);
        }
        merged.append(witness);
    }
    while (v < variants.size()) {
        merged.append(variants[v++].second);
    }
    result.witnesses = std::move(merged);
    return result;
}
