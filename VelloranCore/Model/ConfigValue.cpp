#include "VelloranCore/Model/ConfigValue.h"

#include "VelloranCore/Model/KeywordFacts.h"

#include <algorithm>

namespace {

// ssh takes these as the raw rest of the line: quotes and backslashes are part of the text.
bool takenWhole(const QString& key)
{
    if (key.startsWith(u'#')) {
        return true;
    }
    const KeywordFacts* facts = KeywordFacts::of(key);
    return facts
        && (facts->arguments == KeywordFacts::Arguments::restOfLine
            || facts->arguments == KeywordFacts::Arguments::firstOfRest);
}

// ssh takes the rest of the line up to its first blank (jump hosts).
bool cutAtBlank(const QString& key)
{
    const KeywordFacts* facts = KeywordFacts::of(key);
    return facts && facts->arguments == KeywordFacts::Arguments::firstOfRest;
}

QString firstOfRest(const QString& text)
{
    const auto blank = std::find_if(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    return text.left(blank - text.begin());
}

// One-word values in which ssh expands "%" tokens.
bool expandsTokens(Keyword keyword)
{
    const KeywordFacts* facts = KeywordFacts::of(keyword.name());
    return facts && facts->expandsTokens();
}

} // namespace

bool ConfigValue::takesRestOfLine(const QString& lowerKey)
{
    const KeywordFacts* facts = KeywordFacts::of(lowerKey);
    return facts && facts->arguments == KeywordFacts::Arguments::restOfLine;
}

namespace {

// What a split makes of the words: copies, QStrings over the characters of `value` for those whose
// characters stand together there, or nothing (it only tells whether the value splits).
enum class Words { copied, borrowed, none };

// Splits as ConfigValue::splitWords, making the words as `made` says.
std::optional<QStringList> split(QStringView value, Words made)
{
    QStringList words;
    const qsizetype size = value.size();
    qsizetype i = 0;
    while (i < size) {
        if (value[i] == u' ' || value[i] == u'\t') {
            ++i;
            continue;
        }
        if (value[i] == u'#') {
            break;
        }
        // Most words are written as they read: those are taken whole, the others built character by
        // character.
        const qsizetype start = i;
        while (i < size && value[i] != u' ' && value[i] != u'\t' && value[i] != u'"' && value[i] != u'\''
            && value[i] != u'\\') {
            ++i;
        }
        if (i == size || value[i] == u' ' || value[i] == u'\t') {
            const QStringView plain = value.mid(start, i - start);
            if (made != Words::none) {
                words.append(
                    made == Words::borrowed ? QString::fromRawData(plain.data(), plain.size()) : plain.toString());
            }
            continue;
        }
        const bool making = made != Words::none;
        // While the word's characters stand together in `value` (a quoted word without escapes, as
        // `"a b"`), it is the run [runStart, runEnd) and is taken as a plain word is: a word of megabytes
        // in quotes is not built again. Only a word of separate runs (a quote inside it, an escape) is built.
        qsizetype runStart = start;
        qsizetype runEnd = i;
        bool together = true;
        QString built;
        const auto add = [&](qsizetype at) {
            if (together && (runEnd == runStart || at == runEnd)) {
                runStart = runEnd == runStart ? at : runStart;
                runEnd = at + 1;
                return;
            }
            if (together && making) {
                built = value.sliced(runStart, runEnd - runStart).toString();
            }
            together = false;
            if (making) {
                built += value[at];
            }
        };
        QChar quote;
        for (; i < size; ++i) {
            const QChar c = value[i];
            if (c == u'\\' && i + 1 < size
                && (value[i + 1] == u'\'' || value[i + 1] == u'"' || value[i + 1] == u'\\'
                    || (quote.isNull() && value[i + 1] == u' '))) {
                ++i;
                add(i);
            } else if (quote.isNull() && (c == u' ' || c == u'\t')) {
                break;
            } else if (quote.isNull() && (c == u'"' || c == u'\'')) {
                quote = c;
            } else if (!quote.isNull() && c == quote) {
                quote = QChar();
            } else {
                add(i);
            }
        }
        if (!quote.isNull()) {
            return std::nullopt;
        }
        if (!making) {
            continue;
        }
        if (!together) {
            words.append(built);
        } else if (made == Words::borrowed && runEnd > runStart) {
            words.append(QString::fromRawData(value.data() + runStart, runEnd - runStart));
        } else {
            words.append(value.sliced(runStart, runEnd - runStart).toString());
        }
    }
    return words;
}

} // namespace

std::optional<QStringList> ConfigValue::splitWords(QStringView value)
{
    return split(value, Words::copied);
}

std::optional<QStringList> ConfigValue::splitWordsOver(QStringView value)
{
    return split(value, Words::borrowed);
}

bool ConfigValue::splits(QStringView value)
{
    return split(value, Words::none).has_value();
}

std::optional<QString> ConfigValue::singleWord(QStringView value)
{
    const auto words = splitWords(value);
    if (!words || words->size() != 1 || words->front().isEmpty()) {
        return std::nullopt;
    }
    return words->front();
}

ConfigValue::ConfigValue(Keyword keyword, QString spelling)
    : m_whole(keyword.isApplicationKeyword() || takenWhole(keyword.rawValue()))
    , m_cut(!keyword.isApplicationKeyword() && cutAtBlank(keyword.rawValue()))
    , m_tokens(expandsTokens(keyword))
    , m_spelling(std::move(spelling))
{
}

ConfigValue::ConfigValue(const QString& key, QString spelling)
    : m_whole(takenWhole(key))
    , m_cut(cutAtBlank(key))
    , m_tokens(expandsTokens(Keyword::forKey(key)))
    , m_spelling(std::move(spelling))
{
}

QString ConfigValue::spelled(const QString& literal)
{
    bool plain = !literal.isEmpty() && literal.front() != u'#' && literal.front() != u'=';
    for (qsizetype i = 0; plain && i < literal.size(); ++i) {
        const QChar c = literal.at(i);
        const QChar next = i + 1 < literal.size() ? literal.at(i + 1) : QChar();
        plain = !ConfigValue::isBlank(c) && c != u'"' && c != u'\''
            && !(c == u'\\' && (next == u'\\' || next == u'"' || next == u'\''));
    }
    if (plain) {
        return literal;
    }
    QString quoted = QStringLiteral("\"");
    for (const QChar c : literal) {
        if (c == u'"' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return quoted + u'"';
}

std::optional<QStringList> ConfigValue::words() const
{
    if (m_whole) {
        return QStringList { m_cut ? firstOfRest(m_spelling) : m_spelling };
    }
    return splitWords(m_spelling);
}

QString ConfigValue::word() const
{
    if (m_whole) {
        return m_cut ? firstOfRest(m_spelling) : m_spelling;
    }
    QString word = m_spelling;
    // Most values are plain words: nothing to split.
    if (m_spelling.contains(u'"') || m_spelling.contains(u'\'') || m_spelling.contains(u'\\')
        || m_spelling.contains(u' ') || m_spelling.contains(u'\t')) {
        if (const std::optional<QStringList> split = splitWords(m_spelling)) {
            word = split->join(u' ');
        }
    }
    return m_tokens ? word.replace(QStringLiteral("%%"), QStringLiteral("%")) : word;
}

std::optional<QString> ConfigValue::word(Keyword keyword, const std::optional<QString>& spelling)
{
    return spelling ? std::optional(ConfigValue(keyword, *spelling).word()) : std::nullopt;
}
