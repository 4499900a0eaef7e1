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
    QList<QChar> alphabet;
    auto letter = [&](QChar c) {
        if (c != u'*' && c != u'?' && !alphabet.contains(c)) {
            alphabet.append(c);
        }
    };
    for (const SshReading::NamePattern& pattern : patterns) {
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
    State start;
    for (const Automaton& automaton : automata) {
        start.push_back(automaton.start);
    }
    // The empty name stands for nothing: the start's kind is seen again at a name one character long,
    // the only one there is where no pattern tells names apart.
    QSet<QByteArray> visited;
    QSet<QByteArray> witnessed;
    std::deque<std::pair<State, QString>> queue { { start, QString() } };
    while (!queue.empty()) {
        auto [state, name] = std::move(queue.front());
        queue.pop_front();
        if (!name.isEmpty() && !taken.contains(name)) {
            QByteArray signature(qsizetype(automata.size()), '0');
            for (std::size_t i = 0; i < automata.size(); ++i) {
                if (automata[i].accepts(state[i])) {
                    signature[qsizetype(i)] = '1';
                }
            }
            if (!witnessed.contains(signature)) {
                witnessed.insert(signature);
                result.witnesses.append(name);
            }
        }
        for (const QChar c : std::as_const(alphabet)) {
            State next(state.size());
            for (std::size_t i = 0; i < automata.size(); ++i) {
                next[i] = automata[i].step(state[i], c);
            }
            const QString longer = name + c;
            // A name the file writes does not stand for its kind: the walk goes on past it.
            if (taken.contains(longer)) {
                queue.emplace_back(std::move(next), longer);
                continue;
            }
            const QByteArray key = keyOf(next);
            if (visited.contains(key)) {
                continue;
            }
            if (visited.size() >= maxStates) {
                result.complete = false;
                return result;
            }
            visited.insert(key);
            queue.emplace_back(std::move(next), longer);
        }
    }
    return result;
}
