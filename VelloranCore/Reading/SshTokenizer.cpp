#include "VelloranCore/Reading/SshTokenizer.h"

#include "VelloranCore/Model/ConfigValue.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("SshTokenizer", text);
}

// The characters that end a word of a keyword or a Match line.
bool isWhitespace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

qsizetype skipWhitespace(QStringView text, qsizetype from)
{
    while (from < text.size() && isWhitespace(text[from])) {
        ++from;
    }
    return from;
}

} // namespace

SshTokenizer::SshTokenizer(QStringView text)
    : m_rest(text)
{
}

std::optional<QString> SshTokenizer::next()
{
    return next(false);
}

std::optional<QString> SshTokenizer::next(bool borrow)
{
    // A word written without quotes is the text itself: borrowed, it is a QString over those characters.
    const auto plain = [borrow](QStringView word) {
        return borrow ? QString::fromRawData(word.data(), word.size()) : word.toString();
    };
    if (!m_rest) {
        return std::nullopt;
    }
    const QStringView text = *m_rest;
    qsizetype end = 0;
    while (end < text.size() && !isWhitespace(text[end]) && text[end] != u'"' && text[end] != u'=') {
        ++end;
    }
    if (end == text.size()) {
        m_rest.reset();
        return plain(text);
    }
    if (text[end] == u'"') {
        const qsizetype close = text.indexOf(u'"', end + 1);
        if (close < 0) {
            m_rest.reset();
            return std::nullopt;
        }
        QString word = text.left(end).toString();
        word += text.mid(end + 1, close - end - 1);
        m_rest = text.mid(skipWhitespace(text, close + 1));
        return word;
    }
    QString word = plain(text.left(end));
    qsizetype after = skipWhitespace(text, end + 1);
    // One "=" separates, with blanks on either side: a blank followed by "=" skips that too.
    if (text[end] != u'=' && after < text.size() && text[after] == u'=') {
        after = skipWhitespace(text, after + 1);
    }
    m_rest = text.mid(after);
    return word;
}

std::optional<SshTokenizer::Line> SshTokenizer::line(QStringView text)
{
    // ssh drops blanks and form feeds at the end of a line.
    while (!text.isEmpty() && (isWhitespace(text.back()) || text.back() == u'\f')) {
        text.chop(1);
    }
    SshTokenizer words(text);
    std::optional<QString> keyword = words.next(true);
    // Blanks (or an "=") before the keyword make an empty first word.
    if (keyword && keyword->isEmpty()) {
        keyword = words.next(true);
    }
    if (!keyword || keyword->isEmpty() || keyword->startsWith(u'#')) {
        return std::nullopt;
    }
    Line line;
    line.keyword = *keyword;
    line.keywordStart = skipWhitespace(text, 0);
    if (const std::optional<QStringView> rest = words.rest()) {
        line.arguments = rest->mid(skipWhitespace(*rest, 0));
    } else {
        line.arguments = text.mid(text.size());
    }
    return line;
}

std::optional<QStringList> SshTokenizer::arguments(QStringView text)
{
    // The model's values split the same way; the splitting lives with them.
    return ConfigValue::splitWords(text);
}

std::optional<SshTokenizer::Attribute> SshTokenizer::attributeNamed(QStringView name)
{
    static const QHash<QString, Attribute> attributes
        = { { QStringLiteral("all"), Attribute::all }, { QStringLiteral("exec"), Attribute::exec },
              { QStringLiteral("final"), Attribute::final }, { QStringLiteral("canonical"), Attribute::canonical },
              { QStringLiteral("host"), Attribute::host }, { QStringLiteral("originalhost"), Attribute::originalHost },
              { QStringLiteral("user"), Attribute::user }, { QStringLiteral("localuser"), Attribute::localUser } };
    const auto found = attributes.constFind(name.toString().toLower());
    return found == attributes.constEnd() ? std::nullopt : std::optional(*found);
}

bool SshTokenizer::takesArgument(Attribute attribute)
{
    return attribute != Attribute::all && attribute != Attribute::canonical && attribute != Attribute::final;
}

SshTokenizer::Criteria SshTokenizer::matchCriteria(QStringView arguments)
{
    Criteria result;
    // Told without splitting the arguments: a list of megabytes is not copied to be looked at.
    if (!ConfigValue::splits(arguments)) {
        result.refusal = translated("invalid quotes");
        return result;
    }
    // The arguments split into at least one word: past the blanks the split skips, one that is no comment.
    const auto first
        = std::find_if(arguments.begin(), arguments.end(), [](QChar c) { return c != u' ' && c != u'\t'; });
    const bool anyArgument = first != arguments.end() && *first != u'#';
    SshTokenizer words(arguments);
    int attributes = 0;
    bool all = false;
    for (;;) {
        const std::optional<QString> word = words.next(true);
        if (!word || word->isEmpty()) {
            break;
        }
        if (word->startsWith(u'#')) {
            words.m_rest.reset();
            break;
        }
        Criterion criterion;
        criterion.spelled = *word;
        criterion.negated = word->startsWith(u'!');
        const QString name = criterion.negated ? word->mid(1) : *word;
        criterion.attribute = name.toLower();
        const std::optional<Attribute> kind = attributeNamed(criterion.attribute);
        criterion.kind = kind.value_or(Attribute::all);
        if (kind == Attribute::all) {
            const std::optional<QString> after = words.next(true);
            if (attributes > 1 || (after && !after->isEmpty() && !after->startsWith(u'#'))) {
                result.refusal
                    = translated("'%1' cannot be combined with other Match attributes").arg(criterion.spelled);
                return result;
            }
            if (after && after->startsWith(u'#')) {
                words.m_rest.reset();
            }
            result.criteria.append(criterion);
            all = true;
            break;
        }
        ++attributes;
        if (kind && !takesArgument(*kind)) {
            result.criteria.append(criterion);
            continue;
        }
        const std::optional<QString> argument = words.next(true);
        if (!argument || argument->isEmpty() || argument->startsWith(u'#')) {
            result.refusal = translated("Missing Match criteria for %1").arg(name);
            return result;
        }
        if (!kind) {
            result.refusal = translated("Unsupported Match attribute %1").arg(name);
            return result;
        }
        criterion.argument = *argument;
        result.criteria.append(criterion);
    }
    if (!all && attributes == 0) {
        result.refusal = translated("One or more attributes required for Match");
        return result;
    }
    // Text the criteria left over (after an empty word) makes ssh refuse the line.
    const std::optional<QStringView> rest = words.rest();
    if (rest && !rest->isEmpty() && anyArgument) {
        result.refusal = translated("keyword match extra arguments at end of line");
    }
    return result;
}
