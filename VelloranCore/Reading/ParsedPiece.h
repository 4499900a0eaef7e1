#pragma once

#include "VelloranCore/Foundation/IndexIterator.h"
#include "VelloranCore/Foundation/SharedText.h"
#include "VelloranCore/Reading/CompactList.h"
#include "VelloranCore/Reading/SegmentsByName.h"
#include "VelloranCore/Reading/SshTokenizer.h"

#include <QAtomicInt>
#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

struct KeywordFacts;

// The parsed form of a piece of a configuration file (a run of whole lines), which depends on its
// text alone: readings share it, and a reading after an edit takes the pieces that did not change
// from the reading before. Internal to the reading module: included by its sources only.
namespace Parsed {

// One criterion of a Match line.
struct Criterion {
    using Kind = SshTokenizer::Attribute;
    Kind kind;
    bool negated = false;
    QString list;
};

// A message's quote of a text (a key, a name): one of megabytes by its start and "…", so that the message
// does not take as much again.
QString quoted(QStringView text);

// The words of a line's value as ssh splits them, and where the line stands. A value of ordinary length keeps
// them split; a long one only its text, which shares the piece's buffer, and splits it when asked: its words
// are not held beside the text they are read from, and those written without quotes share that buffer too.
// Every line has a record, which keeps its place here: one word (most lines) is found from it, in the buffer
// this holds, by its distance from the line's start and its length, and so are several words written apart
// by blanks alone (a Host line's names), read from that text as they are asked; other words are a list of
// their own. The record takes 16 bytes for the line's place and its words, where a string alone would take
// 24, and a list of two words 64 more.
class Words {
public:
    Words() = default;
    // The words `words` of the line that starts at `line` in the buffer of `text` (see `line()`): a word of
    // `text`'s buffer near enough to its line is found from the line's place rather than listed.
    Words(QStringList words, quint32 line, const QString& text);
    // The words of a value held by `value`, a string over the text it is read from, of the line at `line`.
    static Words unsplit(QString value, quint32 line);
    // No words, of the line at `line`.
    static Words none(quint32 line);
    // What parts words held apart by blanks: a space or a tab.
    static bool separates(QChar c) { return c == u' ' || c == u'\t'; }
    Words(const Words& other);
    Words(Words&& other) noexcept;
    Words& operator=(Words other) noexcept;
    ~Words();

    qsizetype size() const
    {
        return form() == oneWord       ? 1
            : form() == listed         ? count()
            : form() == blankSeparated ? separatedCount()
                                       : list().size();
    }
    bool isEmpty() const { return form() == listed ? count() == 0 : form() == unsplitText && size() == 0; }
    // The word at `i`, or an empty text past the last.
    QString value(qsizetype i) const
    {
        if (form() == oneWord) {
            return i == 0 ? one() : QString();
        }
        if (form() == listed) {
            return i >= 0 && i < count() ? listedWords()[i] : QString();
        }
        return form() == blankSeparated ? separatedWord(i) : list().value(i);
    }
    // The word at `i` (there is one), without a reference to its buffer: a value split when asked holds no
    // words to view (see splitWhenAsked).
    QStringView viewAt(qsizetype i) const;
    bool contains(const QString& word) const;
    QStringList list() const;
    operator QStringList() const { return list(); }
    // Calls `take` with each word it holds, words apart by blanks as the one text they stand in: none for a
    // value split when asked.
    void forEachHeld(const std::function<void(const QString&)>& take) const;
    // The list it holds (a value of several words), sharing its buffer: empty for one word or a value split
    // when asked.
    QStringList heldList() const;
    // A value longer than a kept one (see longValue), whose words are split each time they are asked.
    bool splitWhenAsked() const { return form() == unsplitText; }
    // Where the line starts, in characters from the start of the buffer its piece's text stands in (from the
    // start of that text where it has no buffer).
    quint32 line() const { return m_line; }

    // Each word in turn, as `value` gives it. Words apart by blanks are read on from the last one's end.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QString;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QString;
        Iterator(const Words& words, qsizetype at)
            : m_words(&words)
            , m_at(at)
        {
            if (at == 0 && words.form() == blankSeparated) {
                m_to = words.separatedEnd(words.separatedText(), 0);
            }
        }
        QString operator*() const
        {
            return m_words->form() == blankSeparated ? m_words->textAt(m_from, m_to - m_from) : m_words->value(m_at);
        }
        // The word without a reference to its buffer, where the words are held (see viewAt).
        QStringView view() const
        {
            return m_words->form() == blankSeparated ? QStringView(m_words->separatedText() + m_from, m_to - m_from)
                                                     : m_words->viewAt(m_at);
        }
        Iterator& operator++()
        {
            if (m_words->form() == blankSeparated) {
                const char16_t* text = m_words->separatedText();
                for (m_from = m_to; m_from < m_words->length() && separates(text[m_from]);) {
                    ++m_from;
                }
                m_to = m_words->separatedEnd(text, m_from);
            }
            ++m_at;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

    private:
        const Words* m_words;
        qsizetype m_at;
        // For words apart by blanks, where the current one starts and ends in their text.
        qsizetype m_from = 0;
        qsizetype m_to = 0;
    };
    Iterator begin() const { return { *this, 0 }; }
    Iterator end() const { return { *this, size() }; }

private:
    using Text = SharedText::Buffer;
    using List = QTypedArrayData<QString>;
    // The forms, in the lowest bits of `m_shape`.
    enum : quint32 {
        listed = 0,
        oneWord = 1,
        unsplitText = 2,
        blankSeparated = 3,
        formBits = 2,
        formMask = (1u << formBits) - 1
    };
    // A word's length (or that of the text from the first of several words apart by blanks to the end of the
    // last) and its distance from the line's start, above the form: a value of ordinary length (see
    // longValue) is far shorter than 2^13 characters; words farther from their line's start are listed.
    // Words apart by blanks hold their number between the two, their distance taking fewer bits: more words
    // are listed too.
    static constexpr int lengthBits = 13;
    static constexpr int distanceBits = 32 - formBits - lengthBits;
    static constexpr int separatedCountBits = 5;
    static constexpr int separatedDistanceBits = distanceBits - separatedCountBits;
    quint32 form() const { return m_shape & formMask; }
    qsizetype count() const { return qsizetype(m_shape >> formBits); }
    qsizetype length() const { return qsizetype((m_shape >> formBits) & ((1u << lengthBits) - 1)); }
    qsizetype distance() const
    {
        return qsizetype(m_shape >> (formBits + lengthBits + (form() == blankSeparated ? separatedCountBits : 0)));
    }
    qsizetype separatedCount() const
    {
        return qsizetype((m_shape >> (formBits + lengthBits)) & ((1u << separatedCountBits) - 1));
    }
    // The one word (or the text of words apart by blanks), sharing the buffer it stands in.
    QString one() const;
    // Words apart by blanks: the text from the first to the end of the last (of one word, the word), and the
    // word at `i`.
    QStringView separated() const { return { separatedText(), length() }; }
    QString separatedWord(qsizetype i) const;
    // The text of `size` characters at `from` in that of the words, sharing its buffer.
    QString textAt(qsizetype from, qsizetype size) const;
    const char16_t* separatedText() const
    {
        return Text::dataStart(static_cast<Text*>(m_at), alignof(Text::AlignmentDummy)) + m_line + distance();
    }
    // The end of the word that starts at `from` in `text`, the text of the words.
    qsizetype separatedEnd(const char16_t* text, qsizetype from) const
    {
        while (from < length() && !separates(text[from])) {
            ++from;
        }
        return from;
    }
    const QString* listedWords() const
    {
        return List::dataStart(static_cast<List*>(m_at), alignof(List::AlignmentDummy));
    }

    // For one word or words apart by blanks, the buffer of text they stand in; for `listed`, the buffer of
    // the list of words, which they begin (none for no words); otherwise a value split when asked: its text,
    // which this owns. Each buffer holds a reference this gives back.
    void* m_at = nullptr;
    quint32 m_line = 0;
    // The form; above it, for one word or words apart by blanks their length and their distance from the
    // line's start, for `listed` the number of words.
    quint32 m_shape = listed;
};

// One line with a keyword, as parsed in its piece.
struct LineRecord {
    // Every line of every piece has this record, in 24 bytes: what the lines of one keyword share (with
    // the flags a line's keyword and refusal give) stands behind one pointer, the line's place is kept with
    // its words, and its number, the end of its text and its section are read from the piece
    // (Piece::numberOf, Piece::textOf, Piece::segmentOf) rather than held.
    Words words;

    // The key in lower case, and its facts (none for an unknown key).
    const QString& key() const { return m_naming->key; }
    const KeywordFacts* facts() const { return m_naming->facts; }
    // The key as written.
    const QString& spelledKey() const { return m_naming->spelledKey; }
    // Why ssh refuses the value where it uses it for a host (none: it takes it).
    const QString& usedRefusal() const { return m_naming->usedRefusal; }
    // The line can change some host's verdict: a keyword that takes part in a verdict, an unknown key,
    // a line ssh refuses.
    bool changesVerdict() const { return m_naming->changesVerdict; }
    bool refused() const { return m_naming->refused; }

    // The key as written and in lower case, its facts and the refusal of its value: the lines of a keyword
    // spelled alike that ssh takes share one, so that a line's record holds a pointer instead of three
    // strings. A line ssh refuses, or refuses where it uses its value, has one of its own.
    struct Naming : QSharedData {
        QString spelledKey;
        QString key;
        const KeywordFacts* facts = nullptr;
        QString usedRefusal;
        bool changesVerdict = false;
        bool refused = false;
    };
    void setNaming(QExplicitlySharedDataPointer<const Naming> naming) { m_naming = std::move(naming); }
    const QExplicitlySharedDataPointer<const Naming>& naming() const { return m_naming; }

private:
    QExplicitlySharedDataPointer<const Naming> m_naming { noNaming() };
    static const QExplicitlySharedDataPointer<const Naming>& noNaming();
};

// The keys of a keyed Match section: the names of its criterion's list that are not negated, in lower
// case, each a part of the list's text in lower case. A list of many short names holds that text alone
// rather than a string for each name; each key is made as it is visited.
class KeyList {
public:
    KeyList() = default;
    explicit KeyList(QString lowered)
        : m_lowered(std::move(lowered))
        , m_keyed(true)
    {
    }
    bool isEmpty() const { return begin() == end(); }
    // The list in lower case, names separated by commas, negated ones among them.
    const QString& text() const { return m_lowered; }

    class Iterator {
    public:
        Iterator(const QString* list, qsizetype at)
            : m_list(list)
            , m_at(at)
        {
            skipNegated();
        }
        QString operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

    private:
        // The end of the name at `m_at`.
        qsizetype nameEnd() const;
        void skipNegated();

        const QString* m_list;
        // The start of the current name; past the list's end for the end.
        qsizetype m_at;
    };
    // A list, even an empty one, holds a name at least, as a list split at its commas does.
    Iterator begin() const { return { &m_lowered, m_keyed ? 0 : m_lowered.size() + 1 }; }
    Iterator end() const { return { &m_lowered, m_lowered.size() + 1 }; }

private:
    QString m_lowered;
    bool m_keyed = false;
};

// The lines a section holds as its own (not its header, its Include lines, nor lines ssh refuses or whose
// key it does not know), by their places in the piece, in order. Nearly every section's lines follow one
// another, and it has no rare part (see PieceSegment::Rare): they are held as that run, not as a list of
// their own in every section. A section with a line left out between two of its own, or with a rare part,
// lists them there, and this holds that part, which its copies share, in the run's place.
class SegmentLines {
public:
    // What lists the lines: the start of the section's rare part.
    struct Listed : QSharedData {
        std::vector<int> lines;
    };
    SegmentLines() = default;
    SegmentLines(const SegmentLines& other);
    SegmentLines(SegmentLines&& other) noexcept
        : m_held(std::exchange(other.m_held, emptyRun))
    {
    }
    SegmentLines& operator=(SegmentLines other) noexcept
    {
        std::swap(m_held, other.m_held);
        return *this;
    }
    ~SegmentLines();

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = const int*;
        using reference = int;
        Iterator() = default;
        Iterator(const int* listed, int line)
            : m_listed(listed)
            , m_line(line)
        {
        }
        int operator*() const { return m_listed ? *m_listed : m_line; }
        Iterator& operator++()
        {
            if (m_listed) {
                ++m_listed;
            } else {
                ++m_line;
            }
            return *this;
        }
        Iterator operator++(int)
        {
            const Iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        // Where the lines are listed, the place of the current one; else none, and the line itself.
        const int* m_listed = nullptr;
        int m_line = 0;
    };
    Iterator begin() const
    {
        const std::vector<int>* list = listed();
        return list ? Iterator(list->data(), 0) : Iterator(nullptr, first());
    }
    Iterator end() const
    {
        const std::vector<int>* list = listed();
        return list ? Iterator(list->data() + list->size(), 0) : Iterator(nullptr, last());
    }
    bool empty() const { return size() == 0; }
    std::size_t size() const
    {
        const std::vector<int>* list = listed();
        return list ? list->size() : std::size_t(last() - first());
    }
    // The list it holds, if any.
    const std::vector<int>* listed() const
    {
        const Listed* held = part();
        return held ? &held->lines : nullptr;
    }
    // Adds `line` after every line it holds.
    void append(int line);
    // The part that lists the lines, where it holds one.
    const Listed* part() const { return (m_held & 1) != 0 ? nullptr : reinterpret_cast<const Listed*>(m_held); }
    // The part that lists the lines, made where it holds none (a section's rare part, listing the run held).
    Listed& makePart();

private:
    static_assert(sizeof(std::uintptr_t) == sizeof(quint64), "a part's address and a run share one word");
    static constexpr quint64 emptyRun = 1;
    // The first line of a run, and the one after its last.
    int first() const { return int(quint32(m_held) >> 1); }
    int last() const { return int(m_held >> 32); }
    void setRun(int first, int end) { m_held = quint64(quint32(end)) << 32 | quint64(quint32(first)) << 1 | 1; }

    // Every section of every piece has this: one word holds the address of the part where the lines are
    // listed (an even number), else the run of lines, as (its end << 32) | (its first << 1) | 1.
    quint64 m_held = emptyRun;
};

// A section as a piece holds it: the piece's lead (its lines before its first section, which belong to
// the section current where the piece begins), a Host or Match section, or the lines after an Include
// (which belong to the section the Include stands in).
struct PieceSegment {
    enum class Kind : quint8 { lead, host, match, continuation };
    enum class Keyed : quint8 { no, hostName, originalName };
    // The small fields stand together in one word: every section of every piece has this record. (A
    // continuation's section before it is found from the piece's Include lines: Piece::parentOf.)
    int header = -1;
    Kind kind = Kind::lead;
    // A Match section with a `host` or `originalhost` criterion that lists literal names only: it can
    // apply only where the host name tested (the name asked, or the HostName ssh has come to) is one of
    // `keys()`, in lower case.
    Keyed keyed = Keyed::no;
    // A Host section whose patterns are all literal names.
    bool literalOnly : 1 = false;
    // What the Match line's criteria test, read with them: the host name (`host` or `originalhost`),
    // the user (`user`), and a `canonical` criterion not negated.
    bool testsHost : 1 = false;
    bool testsUser : 1 = false;
    bool canonical : 1 = false;
    // A Host section's patterns: the words of its Host line, held once by both (a long line's split once).
    Words patterns;
    SegmentLines lines;
    // A section not keyed whose names are bounded all the same: a Host section with wildcards, or a Match
    // section with a `host` or `originalhost` criterion every name must pass, where each pattern a name
    // must match is a literal name or begins or ends with literal text. It can apply only where the name
    // it tests (the name asked, or in a second pass the names of that pass, for a Host section) is one of
    // `names` or begins with one of `starts` or ends with one of `ends`, all in lower case.
    struct Affixes {
        enum class Tested { no, hostLine, hostName, originalName };
        Tested tested = Tested::no;
        QStringList names;
        QStringList starts;
        QStringList ends;
    };

    const KeyList& keys() const { return rareOrNone().keys; }
    const std::vector<Criterion>& criteria() const { return rareOrNone().criteria; }
    // A Host line with an empty pattern after negated ones: ssh refuses it for a name none of these
    // match.
    const QStringList& sparedBy() const { return rareOrNone().sparedBy; }
    const Affixes& affixes() const { return rareOrNone().affixes; }

    // What few sections have: a Match section's criteria and keys, a Host section's bounds by its
    // wildcards or the patterns that spare an empty one, the list of lines of one whose lines do not
    // follow one another (all of them, where it has a rare part). Most sections (the literal Host
    // sections and the leads) have none of it and do not take its room. `lines` holds it, shared by
    // copies: a piece is not changed once parsed.
    struct Rare : SegmentLines::Listed {
        KeyList keys;
        std::vector<Criterion> criteria;
        QStringList sparedBy;
        Affixes affixes;
    };
    bool hasRare() const { return lines.part() != nullptr; }
    // Its rare part, made when the parser first writes to it.
    Rare& rare() { return static_cast<Rare&>(lines.makePart()); }

private:
    const Rare& rareOrNone() const
    {
        static const Rare none;
        const SegmentLines::Listed* held = lines.part();
        return held ? static_cast<const Rare&>(*held) : none;
    }
};

// The sections of a piece, its lead first. Nearly every piece the document gives (an entry each) begins
// with a section's header, its lead empty: such a lead is not stored, the empty lead every piece shares
// standing for it, since every piece has this record. A stored lead is the first section stored, the only
// one of its kind. A section stored alone (an entry's piece) is held in place, not in a list of its own.
class PieceSegments {
public:
    PieceSegments() { new (&m_listed) Listed(); }
    // The sections `all`, the lead first.
    explicit PieceSegments(std::vector<PieceSegment> all);
    PieceSegments(PieceSegments&& other) noexcept;
    PieceSegments& operator=(PieceSegments&& other) noexcept;
    ~PieceSegments();

    std::size_t size() const { return storedCount() + (leadStored() ? 0 : 1); }
    const PieceSegment& operator[](std::size_t i) const
    {
        return leadStored() ? stored()[i] : i == 0 ? emptyLead() : stored()[i - 1];
    }
    const PieceSegment& front() const { return (*this)[0]; }
    const PieceSegment& back() const { return (*this)[size() - 1]; }
    // Whether the lead is stored: it holds lines.
    bool leadStored() const { return storedCount() > 0 && stored()->kind == PieceSegment::Kind::lead; }
    // The bytes of the sections stored apart from this record, without what they hold apart.
    qint64 bytes() const { return m_alone ? 0 : qint64(m_listed.capacity() * sizeof(PieceSegment)); }

    const PieceSegment& at(std::size_t i) const { return (*this)[i]; }
    using Iterator = IndexIterator<PieceSegments, std::size_t>;
    Iterator begin() const { return { this, 0 }; }
    Iterator end() const { return { this, size() }; }

private:
    using Listed = std::vector<PieceSegment>;
    static const PieceSegment& emptyLead();
    const PieceSegment* stored() const { return m_alone ? &m_one : m_listed.data(); }
    std::size_t storedCount() const { return m_alone ? 1 : m_listed.size(); }
    // Ends what it holds, leaving its room unmade.
    void release();

    // The one section stored where `m_alone`, else the list of those stored.
    union {
        PieceSegment m_one;
        Listed m_listed;
    };
    bool m_alone = false;
};

// The parsed form of one piece, which depends on its text alone, so readings share it.
struct Piece {
    // A hash of `text`, made where it is parsed: a reading's key reads it instead of hashing the text of
    // every piece it holds again.
    std::size_t textHash = 0;
    // Its keyword lines, in order, in a list of 16 bytes: every piece holds one.
    CompactList<LineRecord> lines;
    int lineCount() const { return int(lines.size()); }
    // The first is the lead. The room its record leaves unused at its end holds the fields after it: every
    // piece has them.
    [[no_unique_address]] PieceSegments segments;
    // A `final` criterion stands in it (whatever the rest of its Match line says), or a
    // CanonicalizeHostname line that may turn canonicalization on: either can make ssh read the files again.
    bool finalPass : 1 = false;
    bool canonicalizes : 1 = false;
    bool proxyJump : 1 = false;
    bool hostNameAround : 1 = false;
    // A literal Host section holds an IgnoreUnknown line or an Include.
    bool literalIgnores : 1 = false;
    // It holds lines of identity or certificate files.
    bool holdsFiles : 1 = false;
    // Its literal names are the patterns of its first section after the lead, that section's own list
    // (most pieces, an entry each); else the rare part lists them.
    bool namesInFirst : 1 = false;
    // How many hold it (see PieceRef): a count in the room the sections leave rather than a block of its own
    // beside every piece.
    mutable QAtomicInt ref;
    // Its newlines and its lines of identity and of certificate files, which a run of pieces adds up once
    // for the readings that share it: counted when a run is made rather than held by every piece.
    int newlines() const;
    std::array<int, 2> fileLineCounts() const;
    struct Include {
        int line;
        // The section current at the line, and the continuation after it.
        int segment;
        int continuation;
    };
    struct Refusal {
        int line;
        QString reason;
    };
    // Sections visited for every name: all but the literal Host sections and the empty lead and
    // continuations.
    const std::vector<int>& generalSegments() const { return rareOrNone().generalSegments; }
    const std::vector<Include>& includes() const { return rareOrNone().includes; }
    const std::vector<Refusal>& refusals() const { return rareOrNone().refusals; }
    // The piece's section a continuation's Include line stands in.
    int parentOf(int continuation) const;
    // The first line of each unknown key in the piece.
    const std::vector<int>& unknownKeys() const { return rareOrNone().unknownKeys; }
    const QStringList& watched() const { return rareOrNone().watched; }
    // The literal names written in the piece, each once; how many, and the one at `i` without a list made.
    QStringList literalNames() const { return namesInFirst ? segments[1].patterns.list() : rareOrNone().literalNames; }
    qsizetype literalNameCount() const
    {
        return namesInFirst ? segments[1].patterns.size() : rareOrNone().literalNames.size();
    }
    QStringView literalName(qsizetype i) const
    {
        return namesInFirst ? segments[1].patterns.viewAt(i) : QStringView(rareOrNone().literalNames.at(i));
    }
    // The literal sections by name, for a piece of many (a file read whole); a piece of a few is searched.
    const SegmentsByName& literalSegments() const { return rareOrNone().literalSegments; }
    // Calls `take` with the names of each literal Host section (its patterns) and the host name its HostName
    // line (between `firstLine` and `endLine`) comes to, in lower case as a second pass tests it: once for
    // all the names (the section's patterns themselves) where the line comes to one host name, else once for
    // each name, alone. They are made when asked rather than kept: nearly every entry of a file has such
    // a line, and the readings ask them once. The HostName lines are found from the lines (see isHostName) and
    // the lines that can change a verdict from their flag, rather than listed apart: a list in every piece
    // would take more than those lines.
    void forEachHostNameTarget(
        int firstLine, int endLine, const std::function<void(const Words& names, const QString& lowered)>& take) const;
    // How many names `forEachHostNameTarget` tells.
    qsizetype hostNameTargetCount(int firstLine, int endLine) const;
    // Holds the data the piece is known by while any reading keeps it: every piece has it, in 16 bytes.
    SharedText text;

    // What few pieces have: sections other than literal Host sections, Include lines, lines ssh refuses,
    // unknown keys, values refused where they are used, the literal names of several sections, the places
    // of the lines of a long piece. Most pieces
    // of an ordinary file (one literal Host section each) have none of it and do not take its room.
    struct Rare {
        std::vector<int> generalSegments;
        std::vector<Include> includes;
        std::vector<Refusal> refusals;
        std::vector<int> unknownKeys;
        QStringList watched;
        QStringList literalNames;
        SegmentsByName literalSegments;
        // The number and the length of each line's text, in the order of the lines, where the piece is
        // longer than `countedText`: a line's are then not read again from the text.
        struct LinePlace {
            int number;
            int length;
        };
        std::vector<LinePlace> linePlaces;
    };
    // A piece of at most this many characters (an entry, mostly) finds a line's number and the end of its
    // text in its text, for little; a longer one lists them, since looking for them there would cost more.
    static constexpr qsizetype countedText = 1024;
    bool hasRare() const { return bool(m_rare); }
    // Its rare part, made when the parser first writes to it.
    Rare& rare()
    {
        if (!m_rare) {
            m_rare = std::make_unique<Rare>();
        }
        return *m_rare;
    }

    // A HostName line, whose value the second pass tests in lower case.
    static bool isHostName(const LineRecord& line);
    // The line's number in the piece, counted from 1.
    int numberOf(const LineRecord& line) const;
    // The piece's section the line at `line` stands in (its header's own, for a header).
    int segmentOf(int line) const;
    // The line's text: from its keyword, without the blanks after it.
    QStringView textOf(const LineRecord& line) const;
    // Calls `take` with its text and each text it parsed from it.
    void forEachText(const std::function<void(const QString&)>& take) const;
    // The bytes its records take (itself, its lines, its sections, the lists of words and patterns they
    // hold and its other lists), without the texts `forEachText` tells.
    qint64 recordBytes() const;

private:
    const Rare& rareOrNone() const
    {
        static const Rare none;
        return m_rare ? *m_rare : none;
    }
    // Where the line's text starts in the piece: at its keyword.
    qsizetype startOf(const LineRecord& line) const;
    // The line's number and length as listed; none where the piece is short enough to read them from.
    const Rare::LinePlace* listedPlace(const LineRecord& line) const;

    std::unique_ptr<Rare> m_rare;
};

// A parsed piece as the readings that share it hold it.
using PieceRef = QExplicitlySharedDataPointer<const Piece>;

// Parses a piece's text.
PieceRef parse(const QString& text);

// The literal text every name a pattern (in lower case, not negated) matches holds, as a part of the
// pattern's own text: the pattern itself where it has no wildcard; else its longer literal start or end
// (the start where both are as long); else, where `inner` is asked, the longest text between wildcards.
struct PatternBound {
    enum class Kind { none, name, start, end, inner };
    Kind kind = Kind::none;
    QString text;
};
PatternBound boundOf(const QString& lower, bool inner);

} // namespace Parsed
