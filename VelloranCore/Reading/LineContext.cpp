#include "VelloranCore/Reading/LineContext.h"

#include "VelloranCore/Foundation/Utils.h"

#include <QHash>

#include <unordered_map>

namespace {

const QString disabledMarker = QStringLiteral("#VELLORAN_DISABLED:");
const QString markerPrefix = QStringLiteral("#VELLORAN_");
const QString applicationPrefix = QStringLiteral("#VELLORAN");

// Keys are ASCII nearly always: lowering those here spares QString::toLower its Unicode tables on
// every line. Same result; any other text goes to QString::toLower.
QString lowerKey(const QString& key)
{
    bool upper = false;
    for (const QChar c : key) {
        if (c.unicode() >= 0x80) {
            return key.toLower();
        }
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (!upper) {
        return key;
    }
    QString lower(key.size(), Qt::Uninitialized);
    QChar* out = lower.data();
    for (const QChar c : key) {
        *out++ = c >= u'A' && c <= u'Z' ? QChar(char16_t(c.unicode() + (u'a' - u'A'))) : c;
    }
    return lower;
}

// A key as written and in lower case. A file repeats a few dozen keys thousands of times: each line
// shares the texts kept here rather than copying and lowering its key again.
struct KeyForms {
    QString origin;
    QString lower;
};

struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(QStringView text) const { return qHash(text); }
};

struct ViewEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const { return a == b; }
};

// Past this many characters a part of a line (its key, its value) stays in the line's buffer, so that a
// text of megabytes is not copied out of its line; a shorter one is copied, so that it does not keep its line.
constexpr qsizetype longPart = 4096;

// `part` of `line`, shared or copied as its length asks.
QString partOf(const QString& line, QStringView part)
{
    return part.size() > longPart ? Utils::sharedPart(line, part) : part.toString();
}

// The key that begins `line` and takes `length` characters of it.
KeyForms keyForms(const QString& line, qsizetype length)
{
    const QStringView text = QStringView(line).left(length);
    // Bounded, so that a file of made-up keys cannot grow it without end; per thread, as files may be
    // read on several. Keys longer than any keyword are not kept: a line of megabytes would stay in
    // memory for as long as the thread.
    constexpr std::size_t maxKept = 512;
    constexpr qsizetype maxKeptLength = 64;
    thread_local std::unordered_map<QString, KeyForms, ViewHash, ViewEqual> kept;
    if (const auto found = kept.find(text); found != kept.end()) {
        return found->second;
    }
    // A line that is all key (ssh refuses it) shares its text with its key, as does a long key.
    QString origin = length == line.size() ? line : partOf(line, text);
    KeyForms forms { origin, lowerKey(origin) };
    if (kept.size() < maxKept && text.size() <= maxKeptLength) {
        kept.emplace(std::move(origin), forms);
    }
    return forms;
}

// Trims the blanks off both ends of a text the caller gave up: an unshared text keeps its buffer
// (dropping leading blanks only moves its start), so an indented line is not copied once more.
QString trimmedInPlace(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && LineContext::isBlank(text.at(end - 1))) {
        --end;
    }
    text.truncate(end);
    qsizetype begin = 0;
    while (begin < text.size() && LineContext::isBlank(text.at(begin))) {
        ++begin;
    }
    text.remove(0, begin);
    return text;
}

} // namespace

QString LineContext::trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin).toString();
}

QString LineContext::trimBlanks(const QString& text)
{
    if (text.isEmpty() || (!isBlank(text.front()) && !isBlank(text.back()))) {
        return text;
    }
    return trimBlanks(QStringView(text));
}

qsizetype LineContext::commentStart(QStringView value)
{
    // The word splitting of ssh: blanks separate words, quotes group, a backslash escapes a quote,
    // a backslash or (outside quotes) a blank; a word that begins with "#" starts a comment.
    qsizetype i = 0;
    const qsizetype size = value.size();
    while (i < size) {
        if (value[i] == u' ' || value[i] == u'\t') {
            ++i;
            continue;
        }
        if (value[i] == u'#') {
            return i;
        }
        QChar quote;
        while (i < size) {
            const QChar c = value[i];
            if (c == u'\\' && i + 1 < size
                && (value[i + 1] == u'\'' || value[i + 1] == u'"' || value[i + 1] == u'\\'
                    || (quote.isNull() && value[i + 1] == u' '))) {
                i += 2;
                continue;
            }
            if (quote.isNull() && (c == u' ' || c == u'\t')) {
                break;
            }
            if (quote.isNull() && (c == u'"' || c == u'\'')) {
                quote = c;
            } else if (!quote.isNull() && c == quote) {
                quote = QChar();
            }
            ++i;
        }
    }
    return -1;
}

LineContext::LineContext(QString line, bool commented)
    : string(trimmedInPlace(std::move(line)))
{
    // Only a line beginning with "#" can hold a marker: most lines need no comparison with one.
    if (commented && !(string.startsWith(u'#') && string.startsWith(markerPrefix))) {
        if (string.startsWith(u'#')) {
            string = trimBlanks(QStringView(string).mid(1));
        } else {
            activeInBlock = !string.isEmpty();
        }
    }
    if (string.startsWith(u'#') && string.startsWith(disabledMarker)) {
        disabled = true;
        split(string.mid(disabledMarker.size()));
        return;
    }
    if (isPlainComment()) {
        return;
    }
    split(string);
}

bool LineContext::isPlainComment() const
{
    return !disabled && string.startsWith(u'#') && !string.startsWith(applicationPrefix);
}

void LineContext::takeKey(qsizetype length)
{
    KeyForms forms = keyForms(raw, length);
    originKey = std::move(forms.origin);
    key = std::move(forms.lower);
}

void LineContext::split(const QString& text)
{
    raw = trimBlanks(text);
    if (raw.isEmpty()) {
        return;
    }
    qsizetype separator = 0;
    while (separator < raw.size() && !isBlank(raw.at(separator)) && raw.at(separator) != u'=') {
        ++separator;
    }
    if (separator == raw.size()) {
        takeKey(separator);
        loneKeyword = true;
        value = QString();
        return;
    }
    // As ssh: the blanks after the key, and one "=" with the blanks around it.
    qsizetype start = separator;
    const bool equalsFirst = raw.at(start) == u'=';
    ++start;
    while (start < raw.size() && isBlank(raw.at(start))) {
        ++start;
    }
    if (!equalsFirst && start < raw.size() && raw.at(start) == u'=') {
        ++start;
        while (start < raw.size() && isBlank(raw.at(start))) {
            ++start;
        }
    }
    // "Key value" is the file's own layout; a value that begins with "=" keeps its spelling, since
    // ssh would skip that "=" after a blank. The value is the end of the line so written. The key is
    // taken after: a long one shares the line's buffer, which would be copied if changed then.
    const bool equalsValue = start < raw.size() && raw.at(start) == u'=';
    if (!equalsValue && start != separator + 1) {
        QString spaced;
        spaced.reserve(separator + 1 + raw.size() - start);
        spaced += QStringView(raw).left(separator);
        spaced += u' ';
        spaced += QStringView(raw).sliced(start);
        raw = std::move(spaced);
        start = separator + 1;
    } else if (!equalsValue && raw.at(separator) != u' ') {
        raw[separator] = u' ';
    }
    takeKey(separator);
    QString rest = partOf(raw, QStringView(raw).sliced(start));
    if (!key->startsWith(u'#') && !ConfigValue::takesRestOfLine(*key)) {
        const qsizetype comment = commentStart(rest);
        if (comment >= 0) {
            trailingComment = partOf(rest, QStringView(rest).sliced(comment));
            rest = trimBlanks(QStringView(rest).left(comment));
        }
    }
    value = rest;
}
