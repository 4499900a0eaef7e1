#include "VelloranCore/Reading/ParsedPiece.h"

#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "VelloranCore/Reading/NameEnds.h"
#include "VelloranCore/Reading/SshReadingData.h"
#include "VelloranCore/Reading/SshTokenizer.h"

#include <QMutex>
#include <QSet>

#include <algorithm>
#include <functional>

using namespace ReadingDetail;

namespace Parsed {

// A message quotes this many characters of a text at most.
constexpr qsizetype mostQuoted = 200;

QString quoted(QStringView text)
{
    return text.size() <= mostQuoted ? text.toString() : text.left(mostQuoted).toString() + QStringLiteral("…");
}

namespace {

// Where `word`, which shares the buffer of `text`, starts there.
qsizetype startIn(const QString& word)
{
    return word.data_ptr().freeSpaceAtBegin();
}

// Whether `words` are parts of the buffer of `text`: one word, or several that stand there in order apart by
// blanks alone, with no blank within them, so that split at blanks the text from the first to the end of
// the last gives them again.
bool apartByBlanks(const QStringList& words, const QString& text)
{
    if (words.size() == 1) {
        return !words.front().isEmpty() && words.front().data_ptr().d == text.data_ptr().d;
    }
    const QChar* const buffer = text.constData() - startIn(text);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (word.isEmpty() || word.data_ptr().d != text.data_ptr().d
            || std::any_of(word.begin(), word.end(), Words::separates)) {
            return false;
        }
        if (i > 0) {
            const qsizetype gap = startIn(word) - (startIn(words.at(i - 1)) + words.at(i - 1).size());
            const QChar* const between = buffer + startIn(word) - gap;
            if (gap <= 0 || !std::all_of(between, between + gap, Words::separates)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

Words::Words(QStringList words, quint32 line, const QString& text)
    : m_line(line)
{
    if (!words.isEmpty() && text.data_ptr().d && apartByBlanks(words, text)) {
        const qsizetype distance = startIn(words.front()) - qsizetype(line);
        const qsizetype length = startIn(words.back()) + words.back().size() - startIn(words.front());
        const bool one = words.size() == 1;
        if (distance >= 0 && distance < (qsizetype(1) << (one ? distanceBits : separatedDistanceBits))
            && length < (qsizetype(1) << lengthBits) && words.size() < (qsizetype(1) << separatedCountBits)) {
            m_shape = one
                ? oneWord | quint32(length) << formBits | quint32(distance) << (formBits + lengthBits)
                : blankSeparated | quint32(length) << formBits | quint32(words.size()) << (formBits + lengthBits)
                    | quint32(distance) << (formBits + lengthBits + separatedCountBits);
            m_at = SharedText::takeBuffer(std::move(words.first())).buffer;
            return;
        }
    }
    // A word of a buffer of its own (one built, an empty one) is listed, as several others are.
    if (words.isEmpty()) {
        return;
    }
    const auto [data, first] = List::allocate(words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        new (first + i) QString(words.at(i));
    }
    m_at = data;
    m_shape = listed | quint32(words.size()) << formBits;
}

Words Words::unsplit(QString value, quint32 line)
{
    Words words = none(line);
    words.m_at = new QString(std::move(value));
    words.m_shape = unsplitText;
    return words;
}

Words Words::none(quint32 line)
{
    Words words;
    words.m_line = line;
    return words;
}

Words::Words(const Words& other)
    : m_line(other.m_line)
    , m_shape(other.m_shape)
{
    if (form() == unsplitText) {
        m_at = new QString(*static_cast<const QString*>(other.m_at));
        return;
    }
    m_at = other.m_at;
    if (form() == oneWord || form() == blankSeparated) {
        static_cast<Text*>(m_at)->ref();
    } else if (m_at) {
        static_cast<List*>(m_at)->ref();
    }
}

Words::Words(Words&& other) noexcept
    : m_at(std::exchange(other.m_at, nullptr))
    , m_line(other.m_line)
    , m_shape(std::exchange(other.m_shape, listed))
{
}

Words& Words::operator=(Words other) noexcept
{
    std::swap(m_at, other.m_at);
    std::swap(m_line, other.m_line);
    std::swap(m_shape, other.m_shape);
    return *this;
}

Words::~Words()
{
    // A pointer to a buffer gives back the reference as it ends, and the buffer (and the words it lists)
    // with the last.
    if (form() == oneWord || form() == blankSeparated) {
        const QString::DataPointer dropped(static_cast<Text*>(m_at), nullptr);
    } else if (form() == listed) {
        const QArrayDataPointer<QString> dropped(
            static_cast<List*>(m_at), m_at ? const_cast<QString*>(listedWords()) : nullptr, count());
    } else {
        delete static_cast<QString*>(m_at);
    }
}

QString Words::one() const
{
    return textAt(0, length());
}

QString Words::textAt(qsizetype from, qsizetype size) const
{
    return SharedText::textAt(static_cast<Text*>(m_at), qsizetype(m_line) + distance() + from, size);
}

QString Words::separatedWord(qsizetype i) const
{
    if (i < 0 || i >= size()) {
        return {};
    }
    const QStringView word = viewAt(i);
    return textAt(word.utf16() - separatedText(), word.size());
}

QStringView Words::viewAt(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size() && form() != unsplitText);
    if (form() == listed) {
        return listedWords()[i];
    }
    // One word may hold a blank (written in quotes): it is the whole text.
    if (form() == oneWord) {
        return separated();
    }
    Iterator word = begin();
    for (; i > 0; --i) {
        ++word;
    }
    return word.view();
}

bool Words::contains(const QString& word) const
{
    // A word held in the text has characters.
    if (word.isEmpty() && (form() == oneWord || form() == blankSeparated)) {
        return false;
    }
    return std::any_of(begin(), end(), [&](const QString& held) { return held == word; });
}

QStringList Words::heldList() const
{
    if (form() != listed || !m_at) {
        return {};
    }
    auto* data = static_cast<List*>(m_at);
    data->ref();
    return QStringList(QArrayDataPointer<QString>(data, const_cast<QString*>(listedWords()), count()));
}

QString KeyList::Iterator::operator*() const
{
    return Utils::sharedPart(*m_list, QStringView(*m_list).sliced(m_at, nameEnd() - m_at));
}

KeyList::Iterator& KeyList::Iterator::operator++()
{
    m_at = nameEnd() + 1;
    skipNegated();
    return *this;
}

qsizetype KeyList::Iterator::nameEnd() const
{
    const qsizetype comma = m_list->indexOf(u',', m_at);
    return comma < 0 ? m_list->size() : comma;
}

void KeyList::Iterator::skipNegated()
{
    while (m_at < m_list->size() && m_list->at(m_at) == u'!') {
        m_at = nameEnd() + 1;
    }
}

const QExplicitlySharedDataPointer<const LineRecord::Naming>& LineRecord::noNaming()
{
    static const QExplicitlySharedDataPointer<const Naming> none(new Naming);
    return none;
}

namespace {

// `word` as a part of `text` where it borrows characters of `over` (a view into `text`), so that it keeps
// the text's buffer rather than borrowing it; as it is otherwise (a word built, or empty).
QString sharedWhereOver(const QString& text, QStringView over, const QString& word)
{
    const QChar* at = word.constData();
    const bool borrowed = !word.isEmpty() && at >= over.data() && at < over.data() + over.size();
    return borrowed ? Utils::sharedPart(text, word) : word;
}

// The words of `value`, which stands in `text`, as ssh splits them; none when a quote is left open. A word
// over the value's characters (one that stands together there) shares the text's buffer rather than
// borrowing it, so that the words of a piece's lines take no copy of what the piece holds.
std::optional<QStringList> sharedWords(const QString& text, QStringView value)
{
    std::optional<QStringList> words = ConfigValue::splitWordsOver(value);
    if (!words) {
        return std::nullopt;
    }
    // Every line of every piece keeps its list: one made to its size takes a third less than one grown
    // word by word.
    QStringList shared;
    shared.reserve(words->size());
    for (const QString& word : std::as_const(*words)) {
        shared.append(sharedWhereOver(text, value, word));
    }
    return shared;
}

} // namespace

QStringList Words::list() const
{
    if (form() == unsplitText) {
        const QString& text = *static_cast<const QString*>(m_at);
        return sharedWords(text, text).value_or(QStringList());
    }
    if (form() == blankSeparated) {
        return QStringList(begin(), end());
    }
    return form() == oneWord ? QStringList { one() } : heldList();
}

void Words::forEachHeld(const std::function<void(const QString&)>& take) const
{
    if (form() == oneWord || form() == blankSeparated) {
        take(one());
    } else if (form() == listed) {
        for (qsizetype i = 0; i < count(); ++i) {
            take(listedWords()[i]);
        }
    }
}

namespace {

// Past this many characters a value's words are split when asked rather than kept, and a key stays in
// the piece's text rather than being copied: the text would be held twice for the few lines that long.
constexpr qsizetype longValue = 4096;

// A keyword as written and in lower case, with its facts. The spellings met are kept, so that each line
// of a file shares the strings of its keyword instead of making its own; the table is the program's, shared
// by the readings parsed on any thread, and guarded by `mutex`.
using Naming = LineRecord::Naming;

// A line's key as written and in lower case, with its facts.
QExplicitlySharedDataPointer<const Naming> namingOf(QString spelled, QString key, const KeywordFacts* facts)
{
    auto* naming = new Naming;
    naming->spelledKey = std::move(spelled);
    naming->key = std::move(key);
    naming->facts = facts;
    naming->changesVerdict = !facts || facts->changesVerdict;
    return QExplicitlySharedDataPointer<const Naming>(naming);
}

// The key as written, without a refusal: the lines ssh takes share it.
QExplicitlySharedDataPointer<const Naming> keyName(QStringView spelled)
{
    // A file of many invented keys does not grow the table past this; those are made per line. Keys
    // longer than any keyword are not kept: a line of megabytes would stay for as long as the program.
    constexpr qsizetype maxKept = 4096;
    constexpr qsizetype maxKeptLength = 64;
    static QMutex mutex;
    static QHash<QString, QExplicitlySharedDataPointer<const Naming>> kept;
    const QMutexLocker lock(&mutex);
    const auto found = kept.constFind(QString::fromRawData(spelled.data(), spelled.size()));
    if (found != kept.constEnd()) {
        return *found;
    }
    QString key = spelled.toString().toLower();
    const KeywordFacts* facts = KeywordFacts::of(key);
    auto naming = namingOf(spelled.toString(), std::move(key), facts);
    if (kept.size() < maxKept && spelled.size() <= maxKeptLength) {
        kept.insert(naming->spelledKey, naming);
    }
    return naming;
}

// The key `spelled` of the piece's `text`. A key far longer than any keyword (it has no facts) is not
// copied: written in lower case, it shares the piece's buffer as it is written and as it is compared;
// one in capitals is known by its quoted start in both forms, since its lower case would be a copy.
QExplicitlySharedDataPointer<const Naming> keyNameIn(const QString& text, QStringView spelled)
{
    if (spelled.size() <= longValue) {
        return keyName(spelled);
    }
    if (std::any_of(spelled.begin(), spelled.end(), [](QChar c) { return c.toLower() != c; })) {
        return namingOf(quoted(spelled), quoted(spelled).toLower(), nullptr);
    }
    const QString shared = Utils::sharedPart(text, spelled);
    return namingOf(shared, shared, nullptr);
}

// The keywords whose words the reading looks at; the words of other lines are only checked.
bool wordsRead(const KeywordFacts* facts)
{
    // A jump host's "%k" is the HostKeyAlias of the host it is read for.
    static const KeywordFacts* const keyAlias = KeywordFacts::of(u"hostkeyalias");
    return slotOf(facts) != ReadingSlot::none || (facts && facts->reading == KeywordFacts::Reading::section)
        || (facts && facts == keyAlias);
}

// The criteria of the Match line whose `arguments` stand in `text`: a list written without quotes shares
// the piece's buffer rather than being copied.
std::vector<Criterion> criteriaOf(const QString& text, QStringView arguments, QString& refusal)
{
    const SshTokenizer::Criteria read = SshTokenizer::matchCriteria(arguments);
    if (!read.refusal.isEmpty()) {
        refusal = read.refusal;
        return {};
    }
    std::vector<Criterion> criteria;
    for (const SshTokenizer::Criterion& word : read.criteria) {
        criteria.push_back({ word.kind, word.negated, sharedWhereOver(text, arguments, word.argument) });
    }
    return criteria;
}

// The patterns of a list separated by commas, each sharing the list's buffer.
QStringList commaList(const QString& list)
{
    QStringList patterns;
    for (const QStringView pattern : QStringView(list).tokenize(u',')) {
        patterns.append(Utils::sharedPart(list, pattern));
    }
    return patterns;
}

// Where the names a list of patterns can match are bounded by literal text (see PieceSegment::Affixes):
// false when a pattern that is not negated has none, nor is a name.
bool affixesOf(const QStringList& patterns, PieceSegment::Affixes& affixes)
{
    bool any = false;
    for (const QString& pattern : patterns) {
        if (pattern.isEmpty()) {
            return false;
        }
        if (pattern.startsWith(u'!')) {
            continue;
        }
        PatternBound bound = boundOf(pattern.toLower(), false);
        switch (bound.kind) {
        case PatternBound::Kind::name:
            affixes.names.append(std::move(bound.text));
            break;
        case PatternBound::Kind::start:
            affixes.starts.append(std::move(bound.text));
            break;
        case PatternBound::Kind::end:
            affixes.ends.append(std::move(bound.text));
            break;
        case PatternBound::Kind::none:
        case PatternBound::Kind::inner:
            return false;
        }
        any = true;
    }
    return any;
}

// Where a wildcard Host line's names are bounded by the literal text of its patterns.
void affixHostSection(PieceSegment& segment)
{
    PieceSegment::Affixes affixes;
    if (!segment.literalOnly && segment.sparedBy().isEmpty() && affixesOf(segment.patterns.list(), affixes)) {
        affixes.tested = PieceSegment::Affixes::Tested::hostLine;
        segment.rare().affixes = std::move(affixes);
    }
}

// What a Match line's criteria tell, in one walk over them: the first `host` or `originalhost` criterion
// every name must pass that lists literal names only keys the section (a negated name in the list only
// excludes, so the names it does not negate are the keys); where none does, the first such criterion
// whose patterns have literal text bounds its names (see PieceSegment::Affixes); and what the criteria
// test. True when a `final` criterion stands in it.
bool readCriteria(PieceSegment& segment)
{
    using Tested = PieceSegment::Affixes::Tested;
    bool final = false;
    std::optional<PieceSegment::Affixes> bounded;
    for (const Criterion& criterion : segment.criteria()) {
        final = final || criterion.kind == Criterion::Kind::final;
        segment.testsHost = segment.testsHost || criterion.kind == Criterion::Kind::host
            || criterion.kind == Criterion::Kind::originalHost;
        segment.testsUser = segment.testsUser || criterion.kind == Criterion::Kind::user;
        segment.canonical = segment.canonical || (criterion.kind == Criterion::Kind::canonical && !criterion.negated);
        if (segment.keyed != PieceSegment::Keyed::no || criterion.negated
            || (criterion.kind != Criterion::Kind::host && criterion.kind != Criterion::Kind::originalHost)) {
            continue;
        }
        const bool host = criterion.kind == Criterion::Kind::host;
        // The keys are the list itself in lower case, without the list's patterns apart: a list of many
        // names is held once, and shares its text where it is in lower case.
        bool literal = true;
        for (const QStringView pattern : QStringView(criterion.list).tokenize(u',')) {
            if (!pattern.startsWith(u'!') && hasWildcard(pattern)) {
                literal = false;
                break;
            }
        }
        if (literal) {
            segment.keyed = host ? PieceSegment::Keyed::hostName : PieceSegment::Keyed::originalName;
            segment.rare().keys = KeyList(criterion.list.toLower());
            continue;
        }
        if (PieceSegment::Affixes affixes; !bounded && affixesOf(commaList(criterion.list), affixes)) {
            affixes.tested = host ? Tested::hostName : Tested::originalName;
            bounded = std::move(affixes);
        }
    }
    if (segment.keyed == PieceSegment::Keyed::no && bounded) {
        segment.rare().affixes = *std::move(bounded);
    }
    return final;
}

// A Host line opens a section of its patterns; ssh stops at an empty pattern, unless a negated one
// before it matched the name.
PieceSegment hostSection(int header, Words words, const std::function<void(const QString&)>& refuse)
{
    PieceSegment segment;
    segment.header = header;
    segment.kind = PieceSegment::Kind::host;
    if (words.contains(QString())) {
        for (const QString& word : words) {
            if (word.isEmpty()) {
                break;
            }
            if (word.startsWith(u'!')) {
                segment.rare().sparedBy.append(word.mid(1));
            }
        }
        if (segment.sparedBy().isEmpty()) {
            refuse(hostEmptyArgument());
        }
    }
    segment.patterns = std::move(words);
    segment.literalOnly = !segment.patterns.isEmpty();
    for (auto at = segment.patterns.begin(); at != segment.patterns.end() && segment.literalOnly; ++at) {
        const QStringView pattern = at.view();
        segment.literalOnly = !pattern.startsWith(u'!') && !hasWildcard(pattern);
    }
    affixHostSection(segment);
    return segment;
}

// Reads the lines of a piece in order: each keyword line is recorded, refused where ssh refuses it while
// reading, and opens a section (Host, Match) or a continuation after an Include.
class LineReader {
public:
    // Reads `text`, the text of `piece`.
    LineReader(Piece& piece, const QString& text)
        : m_piece(piece)
        , m_text(text)
        , m_base(text.data_ptr().d ? text.data_ptr().freeSpaceAtBegin() : 0)
    {
    }

    void read()
    {
        const QString& text = m_text;
        for (qsizetype from = 0; from <= text.size();) {
            qsizetype end = text.indexOf(u'\n', from);
            if (end < 0) {
                end = text.size();
            }
            const QStringView rawLine = QStringView(text).mid(from, end - from);
            from = end + 1;
            ++m_number;
            if (const std::optional<SshTokenizer::Line> parsed = SshTokenizer::line(rawLine)) {
                line(rawLine, *parsed);
            }
        }
        // The piece is kept as long as a reading takes it: it holds no room for records it did not make
        // (the sections grew by doubling). The lines were counted closely enough (see keywordLineEstimate)
        // that their room is given back only where much of it is left: a copy of a file's records would
        // take as much again while it is made.
        if (m_piece.lines.capacity() - m_piece.lines.size() > m_piece.lines.size() / 16) {
            m_piece.lines.shrink_to_fit();
        }
        m_piece.segments = PieceSegments(std::move(m_segments));
    }

private:
    void line(QStringView rawLine, const SshTokenizer::Line& parsed)
    {
        const QString& text = m_text;
        const QStringView value = parsed.arguments;
        const qsizetype keyStart = (rawLine.data() - text.constData()) + parsed.keywordStart;
        // ssh refuses a keyword without a value before it looks the keyword up: of a key longer than any
        // keyword such a line keeps the start, which is all its message quotes.
        const bool overlong = value.isEmpty() && parsed.keyword.size() > mostQuoted;
        QExplicitlySharedDataPointer<const Naming> naming = overlong
            ? namingOf(quoted(parsed.keyword), quoted(parsed.keyword).toLower(), nullptr)
            : keyNameIn(text, parsed.keyword);
        // A piece's buffer is far shorter than 2^32 characters (see SharedText).
        const auto lineAt = quint32(m_base + keyStart);
        LineRecord record;
        record.words = Words::none(lineAt);
        record.setNaming(std::move(naming));
        if (text.size() > Piece::countedText) {
            const auto length = int((value.data() + value.size() - text.constData()) - keyStart);
            m_piece.rare().linePlaces.push_back({ m_number, length });
        }
        const int index = int(m_piece.lines.size());
        m_piece.lines.push_back(record);
        LineRecord& added = m_piece.lines.back();
        const auto refuse = [&](const QString& reason) { m_piece.rare().refusals.push_back({ index, reason }); };
        if (value.isEmpty()) {
            refuse(translated("no argument after keyword \"%1\"").arg(quoted(added.key())));
            return;
        }
        // Only a quote can leave a value's words open.
        if (wordsRead(added.facts()) || value.contains(u'"') || value.contains(u'\'')) {
            const bool kept = value.size() <= longValue;
            std::optional<QStringList> words = kept ? sharedWords(text, value) : std::nullopt;
            if (kept ? !words : !ConfigValue::splits(value)) {
                refuse(translated("invalid quotes"));
                return;
            }
            added.words = kept ? Words(*std::move(words), lineAt, text)
                               : Words::unsplit(Utils::sharedPart(text, value), lineAt);
        }
        if (!added.facts()) {
            if (!m_unknown.contains(added.key())) {
                m_unknown.append(added.key());
                m_piece.rare().unknownKeys.push_back(index);
            }
            return;
        }
        if (const auto refusal = ConfigValueCheck::sshRefusal(added.key(), value)) {
            if (refusal->when == ConfigValueCheck::SshRefusal::When::reading) {
                refuse(refusal->reason);
                return;
            }
            auto* refused = new Naming(*added.naming());
            refused->usedRefusal = refusal->reason;
            added.setNaming(QExplicitlySharedDataPointer<const Naming>(refused));
            if (!m_piece.watched().contains(added.key())) {
                m_piece.rare().watched.append(added.key());
            }
        }
        if (added.key() == u"host" || added.key() == u"match") {
            // The words of a long Host line are split once for the section, rather than each time they are read.
            open(added.key() == u"host" ? hostSection(index,
                     added.words.splitWhenAsked() ? Words(added.words.list(), lineAt, text) : added.words, refuse)
                                        : matchSection(index, value, refuse));
            return;
        }
        if (added.key() == u"include") {
            PieceSegment continuation;
            continuation.kind = PieceSegment::Kind::continuation;
            const int before = m_current;
            open(std::move(continuation));
            m_piece.rare().includes.push_back({ index, before, m_current });
            return;
        }
        m_segments[std::size_t(m_current)].lines.append(index);
    }

    PieceSegment matchSection(int header, QStringView value, const std::function<void(const QString&)>& refuse)
    {
        PieceSegment segment;
        segment.header = header;
        segment.kind = PieceSegment::Kind::match;
        QString refusal;
        if (std::vector<Criterion> criteria = criteriaOf(m_text, value, refusal); !criteria.empty()) {
            segment.rare().criteria = std::move(criteria);
        }
        if (!refusal.isEmpty()) {
            refuse(refusal);
        }
        m_piece.finalPass = readCriteria(segment) || m_piece.finalPass;
        return segment;
    }

    void open(PieceSegment segment)
    {
        m_segments.push_back(std::move(segment));
        m_current = int(m_segments.size()) - 1;
    }

    Piece& m_piece;
    const QString& m_text;
    // Where the text starts in its buffer.
    const qsizetype m_base;
    // The sections read so far, the lead first.
    std::vector<PieceSegment> m_segments { PieceSegment() };
    int m_current = 0;
    int m_number = 0;
    QStringList m_unknown;
};

// Whether each of a few `words` is written once among them.
bool writtenOnce(const Words& words)
{
    for (auto word = words.begin(); word != words.end(); ++word) {
        auto other = word;
        for (++other; other != words.end(); ++other) {
            if (other.view() == word.view()) {
                return false;
            }
        }
    }
    return true;
}

// The general sections, and the literal names written in the piece: a piece of a few names is searched,
// one of many (a file read whole) looked up by name.
void indexSections(Piece& piece)
{
    constexpr qsizetype searched = 16;
    QStringList names;
    QSet<QString> literalNames;
    int first = -1;
    for (int s = 0; s < int(piece.segments.size()); ++s) {
        const PieceSegment& segment = piece.segments[std::size_t(s)];
        if (!segment.literalOnly && (segment.header >= 0 || !segment.lines.empty())) {
            piece.rare().generalSegments.push_back(s);
        }
        if (!segment.literalOnly) {
            continue;
        }
        // The names of the first literal section, written once each, are its own, not held again: most
        // pieces (an entry each) have that one section alone. Its list is made only where another adds to it.
        const Words& patterns = segment.patterns;
        if (first < 0 && names.isEmpty() && patterns.size() < searched && writtenOnce(patterns)) {
            first = s;
            continue;
        }
        if (first >= 0 && names.isEmpty()) {
            names = piece.segments[std::size_t(first)].patterns.list();
        }
        for (const QString& pattern : patterns) {
            if (names.size() < searched ? names.contains(pattern) : literalNames.contains(pattern)) {
                continue;
            }
            names.append(pattern);
            if (names.size() == searched) {
                literalNames = QSet<QString>(names.cbegin(), names.cend());
            } else if (names.size() > searched) {
                literalNames.insert(pattern);
            }
        }
    }
    const bool own
        = first >= 0 && (names.isEmpty() || names.size() == piece.segments[std::size_t(first)].patterns.size());
    if (own && first == 1) {
        piece.namesInFirst = true;
    } else if (own) {
        // The own names of a section after others are listed as they are.
        piece.rare().literalNames = piece.segments[std::size_t(first)].patterns.list();
    } else if (!names.isEmpty()) {
        // Made at its size before the index shares it: a shared list would be copied to be made so.
        names.squeeze();
        piece.rare().literalNames = std::move(names);
    }
    if (piece.literalNameCount() >= searched) {
        piece.rare().literalSegments.build(piece.literalNames(), piece.segments);
    }
}

// The lines ssh refuses, which can change a verdict whatever their keyword: each takes a naming of its own.
void markRefusedLines(Piece& piece)
{
    for (const Piece::Refusal& refusal : piece.refusals()) {
        LineRecord& line = piece.lines[std::size_t(refusal.line)];
        if (line.refused()) {
            continue;
        }
        auto* refused = new Naming(*line.naming());
        refused->changesVerdict = true;
        refused->refused = true;
        line.setNaming(QExplicitlySharedDataPointer<const Naming>(refused));
    }
}

// What the reading asks of a piece before looking at its lines.
void summarize(Piece& piece)
{
    const auto any = [&](auto&& test) { return std::any_of(piece.lines.begin(), piece.lines.end(), test); };
    piece.proxyJump = any([](const LineRecord& line) {
        return line.facts() && line.facts()->value.form == KeywordFacts::Form::jumpHosts;
    });
    piece.canonicalizes = any([](const LineRecord& line) {
        return slotOf(line.facts()) == ReadingSlot::canonicalizeHostname && line.words.value(0).toLower() != u"no";
    });
    piece.literalIgnores = false;
    for (int l = 0; l < piece.lineCount() && !piece.literalIgnores; ++l) {
        const LineRecord& line = piece.lines[std::size_t(l)];
        piece.literalIgnores = (slotOf(line.facts()) == ReadingSlot::ignoreUnknown || line.key() == u"include")
            && piece.segments[std::size_t(piece.segmentOf(l))].literalOnly;
    }
    piece.holdsFiles = any([](const LineRecord& line) { return fileListOf(line.facts()) >= 0; });
    piece.hostNameAround = any([](const LineRecord& line) {
        return slotOf(line.facts()) == ReadingSlot::hostName && line.words.value(0).contains(u"%h");
    });
}

// About as many lines as `text` has with a keyword: all but those blank or a comment (a line the tokenizer
// reads otherwise is rare; the count only sizes the records' room).
std::size_t keywordLineEstimate(const QString& text)
{
    std::size_t count = 0;
    bool lineStart = true;
    for (const QChar c : text) {
        if (c == u'\n') {
            lineStart = true;
        } else if (lineStart && !ConfigValue::isBlank(c) && c != u'\f') {
            count += c == u'#' ? 0 : 1;
            lineStart = false;
        }
    }
    return count;
}

// The piece is kept as long as a reading takes it: its lists of a file read whole, grown by doubling, give
// back the room past their last record.
void trimLists(Piece& piece)
{
    if (piece.hasRare()) {
        Piece::Rare& rare = piece.rare();
        rare.generalSegments.shrink_to_fit();
        rare.includes.shrink_to_fit();
        rare.refusals.shrink_to_fit();
        rare.unknownKeys.shrink_to_fit();
        rare.linePlaces.shrink_to_fit();
        rare.watched.squeeze();
    }
}

} // namespace

PieceSegments::PieceSegments(std::vector<PieceSegment> all)
{
    if (!all.empty() && all.front().lines.empty() && !all.front().hasRare()) {
        all.erase(all.begin());
    }
    m_alone = all.size() == 1;
    if (m_alone) {
        new (&m_one) PieceSegment(std::move(all.front()));
        return;
    }
    all.shrink_to_fit();
    new (&m_listed) Listed(std::move(all));
}

PieceSegments::PieceSegments(PieceSegments&& other) noexcept
    : m_alone(other.m_alone)
{
    if (m_alone) {
        new (&m_one) PieceSegment(std::move(other.m_one));
    } else {
        new (&m_listed) Listed(std::move(other.m_listed));
    }
}

PieceSegments& PieceSegments::operator=(PieceSegments&& other) noexcept
{
    if (this != &other) {
        release();
        m_alone = other.m_alone;
        if (m_alone) {
            new (&m_one) PieceSegment(std::move(other.m_one));
        } else {
            new (&m_listed) Listed(std::move(other.m_listed));
        }
    }
    return *this;
}

PieceSegments::~PieceSegments()
{
    release();
}

void PieceSegments::release()
{
    if (m_alone) {
        m_one.~PieceSegment();
    } else {
        m_listed.~Listed();
    }
}

const PieceSegment& PieceSegments::emptyLead()
{
    static const PieceSegment lead;
    return lead;
}

SegmentLines::SegmentLines(const SegmentLines& other)
    : m_held(other.m_held)
{
    if (const Listed* held = part()) {
        held->ref.ref();
    }
}

SegmentLines::~SegmentLines()
{
    // The part is always a section's rare part.
    if (const Listed* held = part(); held && !held->ref.deref()) {
        delete static_cast<const PieceSegment::Rare*>(held);
    }
}

void SegmentLines::append(int line)
{
    if (!part() && (last() == first() || line == last())) {
        setRun(last() == first() ? line : first(), line + 1);
        return;
    }
    makePart().lines.push_back(line);
}

SegmentLines::Listed& SegmentLines::makePart()
{
    if (!part()) {
        auto* made = new PieceSegment::Rare;
        made->ref.ref();
        for (int held = first(); held < last(); ++held) {
            made->lines.push_back(held);
        }
        m_held = quint64(reinterpret_cast<std::uintptr_t>(static_cast<Listed*>(made)));
    }
    return *reinterpret_cast<Listed*>(m_held);
}

void Piece::forEachText(const std::function<void(const QString&)>& take) const
{
    const auto takeAll = [&](const QStringList& texts) {
        for (const QString& text : texts) {
            take(text);
        }
    };
    take(text.text());
    for (const LineRecord& line : lines) {
        take(line.key());
        take(line.spelledKey());
        line.words.forEachHeld(take);
        take(line.usedRefusal());
    }
    for (const PieceSegment& segment : segments) {
        segment.patterns.forEachHeld(take);
        takeAll(segment.sparedBy());
        take(segment.keys().text());
        takeAll(segment.affixes().names);
        takeAll(segment.affixes().starts);
        takeAll(segment.affixes().ends);
        for (const Criterion& criterion : segment.criteria()) {
            take(criterion.list);
        }
    }
    for (const Refusal& refusal : refusals()) {
        take(refusal.reason);
    }
}

void Piece::forEachHostNameTarget(
    int firstLine, int endLine, const std::function<void(const Words& names, const QString& lowered)>& take) const
{
    for (int l = firstLine; l < endLine; ++l) {
        const LineRecord& line = lines[std::size_t(l)];
        if (!isHostName(line)) {
            continue;
        }
        const PieceSegment& segment = segments[std::size_t(segmentOf(l))];
        if (!segment.literalOnly) {
            continue;
        }
        // A value without "%" comes to itself for every name: it is not built again for each.
        const QString value = line.words.value(0);
        if (!value.contains(u'%')) {
            take(segment.patterns, value.toLower());
            continue;
        }
        // Each name alone, as its Host line's words would hold it.
        const quint32 header = lines[std::size_t(segment.header)].words.line();
        for (const QString& name : segment.patterns) {
            take(Words({ name }, header, text.text()), expandHostName(value, name).toLower());
        }
    }
}

qsizetype Piece::hostNameTargetCount(int firstLine, int endLine) const
{
    qsizetype count = 0;
    for (int l = firstLine; l < endLine; ++l) {
        if (!isHostName(lines[std::size_t(l)])) {
            continue;
        }
        if (const PieceSegment& segment = segments[std::size_t(segmentOf(l))]; segment.literalOnly) {
            count += segment.patterns.size();
        }
    }
    return count;
}

int Piece::newlines() const
{
    // Counted over the characters themselves, as numberOf counts: a run made again after an edit counts
    // those of each of its pieces.
    const QStringView all = text.view();
    return int(std::count(all.utf16(), all.utf16() + all.size(), u'\n'));
}

std::array<int, 2> Piece::fileLineCounts() const
{
    std::array<int, 2> counts { 0, 0 };
    if (holdsFiles) {
        for (const LineRecord& line : lines) {
            if (const int list = fileListOf(line.facts()); list >= 0) {
                ++counts[std::size_t(list)];
            }
        }
    }
    return counts;
}

int Piece::parentOf(int continuation) const
{
    // The Include lines stand in the order of the continuations they open.
    const auto found = std::lower_bound(includes().begin(), includes().end(), continuation,
        [](const Include& include, int segment) { return include.continuation < segment; });
    return found->segment;
}

int Piece::segmentOf(int line) const
{
    // The sections open in the order of the lines: a Host or Match section at its header, a continuation
    // after its Include line, which stands in the section before. Nearly every piece has one section after
    // its lead.
    const auto opens = [&](std::size_t s) {
        const PieceSegment& segment = segments[s];
        if (segment.kind != PieceSegment::Kind::continuation) {
            return segment.header;
        }
        const auto include = std::lower_bound(includes().begin(), includes().end(), int(s),
            [](const Include& held, int continuation) { return held.continuation < continuation; });
        return include->line + 1;
    };
    std::size_t low = 1;
    std::size_t high = segments.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (opens(middle) <= line) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return int(low) - 1;
}

bool Piece::isHostName(const LineRecord& line)
{
    return slotOf(line.facts()) == ReadingSlot::hostName;
}

qsizetype Piece::startOf(const LineRecord& line) const
{
    // The line's place counts from the start of the buffer the piece's text stands in.
    const QString held = text.text();
    return qsizetype(line.words.line()) - (held.data_ptr().d ? held.data_ptr().freeSpaceAtBegin() : 0);
}

const Piece::Rare::LinePlace* Piece::listedPlace(const LineRecord& line) const
{
    if (text.view().size() <= countedText) {
        return nullptr;
    }
    // The line may be a copy of the piece's record: it is found by where it starts.
    const auto found = std::lower_bound(lines.begin(), lines.end(), line.words.line(),
        [](const LineRecord& held, quint32 start) { return held.words.line() < start; });
    return &m_rare->linePlaces[std::size_t(found - lines.begin())];
}

int Piece::numberOf(const LineRecord& line) const
{
    if (const Rare::LinePlace* place = listedPlace(line)) {
        return place->number;
    }
    // Counted over the characters themselves, which the compiler does several at a time.
    const char16_t* start = text.view().utf16();
    return int(std::count(start, start + startOf(line), u'\n')) + 1;
}

QStringView Piece::textOf(const LineRecord& line) const
{
    if (const Rare::LinePlace* place = listedPlace(line)) {
        return text.view().sliced(startOf(line), place->length);
    }
    // As the tokenizer reads a line: to its end, without the blanks and form feeds there.
    const QStringView all = text.view();
    const qsizetype start = startOf(line);
    const qsizetype feed = all.indexOf(u'\n', start);
    QStringView rest = all.sliced(start, (feed < 0 ? all.size() : feed) - start);
    while (!rest.isEmpty()
        && (rest.back() == u' ' || rest.back() == u'\t' || rest.back() == u'\r' || rest.back() == u'\f')) {
        rest.chop(1);
    }
    return rest;
}

qint64 Piece::recordBytes() const
{
    // By buffer: a Host line's patterns share its list of words.
    QSet<const void*> counted;
    qint64 bytes = sizeof(Piece);
    const auto vector = [&](const auto& records) { bytes += qint64(records.capacity() * sizeof(records.front())); };
    const auto list = [&](const QStringList& texts) {
        if (texts.capacity() > 0 && !counted.contains(texts.constData())) {
            counted.insert(texts.constData());
            bytes += qint64(sizeof(QArrayData) + texts.capacity() * sizeof(QString));
        }
    };
    vector(lines);
    for (const LineRecord& line : lines) {
        list(line.words.heldList());
    }
    bytes += segments.bytes();
    for (const PieceSegment& segment : segments) {
        list(segment.patterns.heldList());
        if (const std::vector<int>* listed = segment.lines.listed()) {
            vector(*listed);
        }
        if (segment.hasRare()) {
            bytes += qint64(sizeof(PieceSegment::Rare));
            vector(segment.criteria());
            list(segment.sparedBy());
            list(segment.affixes().names);
            list(segment.affixes().starts);
            list(segment.affixes().ends);
        }
    }
    if (m_rare) {
        bytes += qint64(sizeof(Rare));
        vector(m_rare->generalSegments);
        vector(m_rare->includes);
        vector(m_rare->refusals);
        vector(m_rare->unknownKeys);
        vector(m_rare->linePlaces);
        list(m_rare->watched);
        list(m_rare->literalNames);
    }
    return bytes + literalSegments().bytes();
}

PatternBound boundOf(const QString& lower, bool inner)
{
    const auto [first, last] = NameEnds::literalEnds(lower);
    if (first == lower.size()) {
        return { PatternBound::Kind::name, lower };
    }
    // Parts of the pattern's own text, which a pattern of megabytes does not take again; the longer text
    // leaves fewer names.
    const qsizetype ends = lower.size() - last;
    if (first > 0 || ends > 0) {
        return first >= ends
            ? PatternBound { PatternBound::Kind::start, Utils::sharedPart(lower, QStringView(lower).left(first)) }
            : PatternBound { PatternBound::Kind::end, Utils::sharedPart(lower, QStringView(lower).sliced(last)) };
    }
    if (!inner) {
        return {};
    }
    const auto wild = [](QChar c) { return c == u'*' || c == u'?'; };
    QStringView longest;
    for (auto at = lower.cbegin() + first; at != lower.cend();) {
        const auto from = std::find_if_not(at, lower.cend(), wild);
        at = std::find_if(from, lower.cend(), wild);
        if (at - from > longest.size()) {
            longest = QStringView(from, at);
        }
    }
    return longest.isEmpty() ? PatternBound {}
                             : PatternBound { PatternBound::Kind::inner, Utils::sharedPart(lower, longest) };
}

PieceRef parse(const QString& text)
{
    auto* piece = new Piece;
    piece->text = SharedText(text);
    piece->textHash = qHashBits(text.data(), std::size_t(text.size()) * sizeof(QChar), 1);
    piece->lines.reserve(keywordLineEstimate(text));
    // Read over the piece's own text, whose buffer its lines' places count in.
    LineReader(*piece, piece->text.text()).read();
    indexSections(*piece);
    markRefusedLines(*piece);
    summarize(*piece);
    trimLists(*piece);
    return PieceRef(piece);
}
} // namespace Parsed
