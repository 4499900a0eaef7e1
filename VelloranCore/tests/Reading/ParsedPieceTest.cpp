#include "VelloranCore/Reading/ParsedPiece.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The record of the piece's line whose key is `key`.
const Parsed::LineRecord* lineWithKey(const Parsed::Piece& piece, const QString& key)
{
    for (const Parsed::LineRecord& line : piece.lines) {
        if (line.key() == key) {
            return &line;
        }
    }
    return nullptr;
}

// The words of a line as the reading asks them (by place, as a list, one by one, as views where they are
// held) agree whatever form the record holds them in: one word alone, words apart by blanks read from the
// text, a list, or a long value split when asked.
TEST(ParsedPieceTest, ALinesWordsReadAlikeInEveryForm)
{
    const QString longWord(5000, u'x');
    const struct {
        const char* name;
        QString line;
        QStringList words;
    } cases[] = {
        { "one word", QStringLiteral("User alice"), { QStringLiteral("alice") } },
        { "one quoted word with a blank", QStringLiteral("IdentityFile \"a b\""), { QStringLiteral("a b") } },
        { "one empty quoted word", QStringLiteral("User \"\""), { QString() } },
        { "several words", QStringLiteral("CanonicalDomains a b c"),
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") } },
        { "words apart by tabs and runs of blanks", QStringLiteral("CanonicalDomains a\t b  \tcc\t"),
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("cc") } },
        { "words before a comment", QStringLiteral("CanonicalDomains a b #c d"),
            { QStringLiteral("a"), QStringLiteral("b") } },
        { "a quoted word among others", QStringLiteral("CanonicalDomains a \"b c\" d"),
            { QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d") } },
        { "a word of a quoted part and others", QStringLiteral("CanonicalDomains a b\"c\"d e"),
            { QStringLiteral("a"), QStringLiteral("bcd"), QStringLiteral("e") } },
        { "a long value of two words", QStringLiteral("CanonicalDomains a ") + longWord,
            { QStringLiteral("a"), longWord } },
        { "a long value of one word", QStringLiteral("User ") + longWord, { longWord } },
        { "one word of the longest value kept", QStringLiteral("User ") + QString(4096, u'y'),
            { QString(4096, u'y') } },
        { "one word far from its line's start", QString(140000, u'k') + QStringLiteral(" \"alice\""),
            { QStringLiteral("alice") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto piece = Parsed::parse(QStringLiteral("Host h\n  ") + c.line + u'\n');
        ASSERT_EQ(piece->lines.size(), 2U);
        const Parsed::Words& words = piece->lines.back().words;
        EXPECT_EQ(words.size(), c.words.size());
        EXPECT_EQ(words.isEmpty(), c.words.isEmpty());
        EXPECT_EQ(words.list(), c.words);
        QStringList oneByOne;
        for (const QString& word : words) {
            oneByOne.append(word);
        }
        EXPECT_EQ(oneByOne, c.words);
        for (qsizetype i = 0; i <= c.words.size(); ++i) {
            EXPECT_EQ(words.value(i), c.words.value(i)) << i;
        }
        for (const QString& word : c.words) {
            EXPECT_TRUE(words.contains(word)) << word.size();
        }
        EXPECT_FALSE(words.contains(QStringLiteral("absent")));
        if (!words.splitWhenAsked()) {
            qsizetype i = 0;
            for (auto word = words.begin(); word != words.end(); ++word, ++i) {
                EXPECT_EQ(word.view(), c.words.at(i)) << i;
                EXPECT_EQ(words.viewAt(i), c.words.at(i)) << i;
            }
            EXPECT_EQ(i, c.words.size());
        }
        // Copies hold the text they read on their own: they read alike once the piece is gone.
        const Parsed::Words copy = words;
        Parsed::Words assigned;
        assigned = words;
        const Parsed::Words moved(std::move(assigned));
        piece.reset();
        for (const Parsed::Words* kept : { &copy, &moved }) {
            EXPECT_EQ(kept->list(), c.words);
            EXPECT_EQ(kept->value(0), c.words.value(0));
        }
    }
}

// A Host section's patterns are the words of its Host line, however they are written, and a literal
// section's names are the piece's literal names, whether read as a list or one by one.
TEST(ParsedPieceTest, AHostSectionsPatternsAreItsLinesWords)
{
    QStringList many;
    for (int i = 0; i < 600; ++i) {
        many.append(QStringLiteral("name%1.example.com").arg(i));
    }
    const struct {
        const char* name;
        QString line;
        QStringList patterns;
        bool literal;
    } cases[] = {
        { "two names", QStringLiteral("Host a b"), { QStringLiteral("a"), QStringLiteral("b") }, true },
        { "names apart by tabs", QStringLiteral("Host a\t  b c"),
            { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }, true },
        { "a quoted name", QStringLiteral("Host \"a b\" c"), { QStringLiteral("a b"), QStringLiteral("c") }, true },
        { "a negated pattern", QStringLiteral("Host a !b"), { QStringLiteral("a"), QStringLiteral("!b") }, false },
        { "a wildcard", QStringLiteral("Host *.x y"), { QStringLiteral("*.x"), QStringLiteral("y") }, false },
        { "a long line of names", QStringLiteral("Host ") + many.join(u' '), many, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto piece = Parsed::parse(c.line + QStringLiteral("\n  User u\n"));
        ASSERT_EQ(piece->segments.size(), 2U);
        const Parsed::Words& patterns = piece->segments.back().patterns;
        EXPECT_EQ(patterns.list(), c.patterns);
        EXPECT_EQ(QStringList(piece->lines.front().words), c.patterns);
        EXPECT_EQ(piece->segments.back().literalOnly, c.literal);
        const QStringList names = c.literal ? c.patterns : QStringList();
        EXPECT_EQ(piece->literalNames(), names);
        ASSERT_EQ(piece->literalNameCount(), names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            EXPECT_EQ(piece->literalName(i), names.at(i)) << i;
        }
    }
}

// A literal section's HostName line tells the host name it comes to for all the section's names at once, or,
// where it puts the name in, for each name alone, in lower case; a wildcard section's tells none.
TEST(ParsedPieceTest, AHostNameLineTellsTheHostItsNamesComeTo)
{
    using Told = std::vector<std::pair<QStringList, QString>>;
    const struct {
        const char* name;
        QString text;
        Told told;
    } cases[] = {
        { "one host for both names", QStringLiteral("Host a B\n  HostName X.example\n"),
            { { { QStringLiteral("a"), QStringLiteral("B") }, QStringLiteral("x.example") } } },
        { "a host for each name", QStringLiteral("Host a B\n  HostName %h.Corp\n"),
            { { { QStringLiteral("a") }, QStringLiteral("a.corp") },
                { { QStringLiteral("B") }, QStringLiteral("b.corp") } } },
        { "a quoted name", QStringLiteral("Host \"a b\" c\n  HostName %h\n"),
            { { { QStringLiteral("a b") }, QStringLiteral("a b") },
                { { QStringLiteral("c") }, QStringLiteral("c") } } },
        { "a wildcard section", QStringLiteral("Host a*\n  HostName x\n"), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto piece = Parsed::parse(c.text);
        Told told;
        piece->forEachHostNameTarget(0, piece->lineCount(),
            [&](const Parsed::Words& names, const QString& lowered) { told.emplace_back(names.list(), lowered); });
        EXPECT_EQ(told, c.told);
        qsizetype names = 0;
        for (const auto& target : c.told) {
            names += target.first.size();
        }
        EXPECT_EQ(piece->hostNameTargetCount(0, piece->lineCount()), names);
    }
}

// Lines of one spelling share what they are known by, but each keeps its own spelling and its own
// refusal: a line whose value ssh refuses where it uses it does not lend that refusal to another.
TEST(ParsedPieceTest, LinesKeepTheirSpellingAndRefusalApart)
{
    const auto piece = Parsed::parse(QStringLiteral(
        "Host a\n  CONNECTIONATTEMPTS 0\nHost b\n  ConnectionAttempts 3\nHost c\n  connectionattempts 0\n"));
    ASSERT_EQ(piece->lines.size(), 6U);
    const struct {
        std::size_t line;
        const char* spelled;
        bool refused;
    } cases[]
        = { { 1, "CONNECTIONATTEMPTS", true }, { 3, "ConnectionAttempts", false }, { 5, "connectionattempts", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spelled);
        const Parsed::LineRecord& line = piece->lines[c.line];
        EXPECT_EQ(line.key(), QStringLiteral("connectionattempts"));
        EXPECT_EQ(line.spelledKey(), QString::fromLatin1(c.spelled));
        EXPECT_EQ(!line.usedRefusal().isEmpty(), c.refused) << line.usedRefusal().toStdString();
    }
    EXPECT_EQ(piece->lines[1].usedRefusal(), piece->lines[5].usedRefusal());
    const Parsed::LineRecord* host = lineWithKey(*piece, QStringLiteral("host"));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->spelledKey(), QStringLiteral("Host"));
    EXPECT_TRUE(host->usedRefusal().isEmpty());
}

// A section's lines are the lines it reads as its own, in order: not its header, an Include line or a
// line ssh refuses or does not know, whether such a line stands between two of its own or not. A copy of
// the piece's sections tells the same lines, even once the piece is gone. The lead is a section as the
// others, stored where it has lines.
TEST(ParsedPieceTest, ASectionsLinesAreItsOwnInOrder)
{
    const struct {
        const char* name;
        QString text;
        std::vector<std::vector<int>> lines;
    } cases[] = {
        { "lines one after another", QStringLiteral("Host a\n  User u\n  Port 2\n"), { {}, { 1, 2 } } },
        { "a lead, and an unknown key between", QStringLiteral("User x\nHost a\n  User u\n  Bogus 1\n  Port 2\n"),
            { { 0 }, { 2, 4 } } },
        { "a line without a value between, an Include",
            QStringLiteral("Host a\n  User u\n  Port\n  Port 2\n  Include x\n  User v\n"), { {}, { 1, 3 }, { 5 } } },
        { "open quotes between, then a Match section",
            QStringLiteral("Host a\n  User u\n  User \"x\n  User w\n  Bogus\nMatch host b\n  Port 2\n"),
            { {}, { 1, 3 }, { 6 } } },
        { "an unknown key last", QStringLiteral("Host a\n  User u\n  Bogus 1\n"), { {}, { 1 } } },
        { "Match sections, a wildcard Host section and an empty pattern spared",
            QStringLiteral("Match host a\n  User u\n  Port 2\nHost *.b\n  User v\n  Bogus\n  Port 3\n"
                           "Match all\nHost !c \"\"\n  User w\n"),
            { {}, { 1, 2 }, { 4, 6 }, {}, { 9 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto piece = Parsed::parse(c.text);
        const std::vector<Parsed::PieceSegment> copies(piece->segments.begin(), piece->segments.end());
        ASSERT_EQ(piece->segments.size(), c.lines.size());
        // A lead without lines is the empty lead every such piece shares, not a record of its own.
        EXPECT_EQ(piece->segments.leadStored(), !c.lines.front().empty());
        EXPECT_EQ(piece->segments.front().kind, Parsed::PieceSegment::Kind::lead);
        EXPECT_EQ(piece->segments.front().header, -1);
        for (std::size_t s = 0; s < c.lines.size(); ++s) {
            for (const Parsed::SegmentLines& lines : { piece->segments[s].lines, copies[s].lines }) {
                EXPECT_EQ(std::vector<int>(lines.begin(), lines.end()), c.lines[s]) << "section " << s;
                EXPECT_EQ(lines.size(), c.lines[s].size()) << "section " << s;
                EXPECT_EQ(lines.empty(), c.lines[s].empty()) << "section " << s;
            }
        }
        piece.reset();
        for (std::size_t s = 0; s < c.lines.size(); ++s) {
            EXPECT_EQ(std::vector<int>(copies[s].lines.begin(), copies[s].lines.end()), c.lines[s]) << "section " << s;
        }
    }
}

// A line's number and text, which the piece reads from its text, are those of the line as written, past
// blank lines and comments, without the blanks, carriage return and form feed after it, whether the piece
// is short (an entry) or long (a file read whole, its lines listed), and for a copy of a line's record.
TEST(ParsedPieceTest, ALinesNumberAndTextAreThoseOfItsLine)
{
    const QString lines = QStringLiteral("# a comment\n"
                                         "\n"
                                         "Host a b   \n"
                                         "\tUser = alice\t \r\n"
                                         "  Port 22\f\n"
                                         "   \n"
                                         "  IdentityFile \"a b\" # note\n"
                                         "  Bogus\n"
                                         "  User x\v\n"
                                         "  ProxyJump j");
    const struct {
        int number;
        QString text;
    } expected[] = {
        { 3, QStringLiteral("Host a b") },
        { 4, QStringLiteral("User = alice") },
        { 5, QStringLiteral("Port 22") },
        { 7, QStringLiteral("IdentityFile \"a b\" # note") },
        { 8, QStringLiteral("Bogus") },
        { 9, QStringLiteral("User x\v") },
        { 10, QStringLiteral("ProxyJump j") },
    };
    const int padding = 100;
    const QString longText = QStringLiteral("# %1\n").arg(QString(60, u'-')).repeated(padding) + lines;
    ASSERT_GT(longText.size(), Parsed::Piece::countedText);
    for (const auto& [text, before] : { std::pair(lines, 0), std::pair(longText, padding) }) {
        SCOPED_TRACE(before);
        const auto piece = Parsed::parse(text);
        ASSERT_EQ(piece->lines.size(), std::size(expected));
        for (std::size_t l = 0; l < piece->lines.size(); ++l) {
            const Parsed::LineRecord copy = piece->lines[l];
            for (const Parsed::LineRecord* line : { &piece->lines[l], &copy }) {
                EXPECT_EQ(piece->numberOf(*line), before + expected[l].number) << l;
                EXPECT_EQ(piece->textOf(*line), expected[l].text) << l;
            }
        }
    }
}

// Each line stands in the section open at its place: the lead before the first header, a Host or Match
// section from its header on, the section after an Include from the line after it (the Include stands in
// the section before), and a Host line ssh refuses, which opens none, in the section before it.
TEST(ParsedPieceTest, EachLineStandsInTheSectionOpenAtItsPlace)
{
    const auto piece = Parsed::parse(QStringLiteral("User lead\nHost a\n  User u\nInclude x\n  Port 1\nHost\n"
                                                    "Match host b\n  User v\n  Include y\n"));
    const struct {
        int section;
        bool refused;
    } expected[] = { { 0, false }, { 1, false }, { 1, false }, { 1, false }, { 2, false }, { 2, true }, { 3, false },
        { 3, false }, { 3, false } };
    ASSERT_EQ(piece->lines.size(), std::size(expected));
    ASSERT_EQ(piece->segments.size(), 5U);
    for (std::size_t l = 0; l < std::size(expected); ++l) {
        EXPECT_EQ(piece->segmentOf(int(l)), expected[l].section) << l;
        EXPECT_EQ(piece->lines[l].refused(), expected[l].refused) << l;
        EXPECT_TRUE(!expected[l].refused || piece->lines[l].changesVerdict()) << l;
    }
}

// The entries of an ordinary file (short Host sections of literal names, a wildcard section now and then),
// each as the text of the piece the document gives for it.
QStringList ordinaryEntries(int hosts)
{
    QStringList entries { QStringLiteral("# an ordinary configuration\n") };
    for (int i = 0; i < hosts; ++i) {
        const QString n = QString::number(i);
        if (i % 100 == 0) {
            entries.append(QStringLiteral("\nHost web-%1-* *.rack%1.example.com\n    User deploy\n").arg(n));
        }
        entries.append(QStringLiteral("Host h%1 h%1.example.com\n    HostName 10.0.%1.1\n    User user%1\n"
                                      "    Port %2\n    IdentityFile ~/.ssh/id_%1\n")
                           .arg(n, QString::number(2000 + i)));
    }
    return entries;
}

// An ordinary file read whole: its lines and sections take small records, which hold no list for a value
// of one word or for a Host line's names, no room for what only Match sections and wildcard Host sections have, no copy
// of what the lines of one keyword share, no list of the lines its records find again (its HostName lines, those that
// can change a verdict), and no list of the lines of a section whose lines follow one another.
TEST(ParsedPieceTest, AnOrdinaryPiecesRecordsStaySmall)
{
    const auto piece = Parsed::parse(ordinaryEntries(200).join(QString()));
    ASSERT_EQ(piece->lineCount(), 200 * 5 + 2 * 2);
    // About 55 bytes a line; records holding each line's key and facts, and a list for every value and
    // room for every kind of section, took about 150, and the lists of HostName and verdict lines beside
    // the lines, with their flags in a word of their own and a list of each section's lines, about 120;
    // lines that held their section and flags beside their place and their words, about 79; sections
    // that held their run of lines beside their rare part, about 71; Host lines that held a list of their
    // names, about 69.
    EXPECT_LE(piece->recordBytes(), 57 * piece->lineCount());
}

// The same file as the reading parses it when the document gives it, a piece for each entry: a piece of
// one literal Host section holds no room for the lists only some pieces fill (Include lines, refusals,
// unknown keys, general sections), no list of its section's names, no list of the host names its
// HostName line gives each name, no list of its HostName line or of the lines that can change a verdict
// (the lines tell them), and no list of its section's lines, which follow one another.
TEST(ParsedPieceTest, AnOrdinaryEntrysPieceStaysSmall)
{
    qint64 bytes = 0;
    qint64 lines = 0;
    for (const QString& entry : ordinaryEntries(200)) {
        const auto piece = Parsed::parse(entry);
        bytes += piece->recordBytes();
        lines += piece->lineCount();
    }
    ASSERT_EQ(lines, 200 * 5 + 2 * 2);
    // About 43 bytes a line; a piece that kept the first lists took about 260, one that listed its
    // HostName, verdict and section lines about 165, one that kept its empty lead about 125, one that
    // held its one section in a list of its own and a list of its names beside it about 94, one whose
    // lines held their numbers and lengths about 86, one whose lines held their section and flags
    // beside their place and their words about 67, one that held its names' section by its number
    // and its section's run of lines beside its rare part about 59, and one whose Host line held a list
    // of its names about 57.
    EXPECT_LE(bytes, 45 * lines);
}

// A piece's literal names are those of its literal Host sections, each once, in their order, whatever
// sections, lead or Include stand before or between them; a Host section with a wildcard or a negated
// name gives none.
TEST(ParsedPieceTest, APiecesLiteralNamesAreThoseOfItsLiteralSections)
{
    const struct {
        const char* name;
        QString text;
        QStringList names;
    } cases[] = {
        { "one section", QStringLiteral("Host a b\n  User u\n"), { "a", "b" } },
        { "a lead before", QStringLiteral("User x\nHost a b\n"), { "a", "b" } },
        { "a Match section before", QStringLiteral("Match host x\n  User u\nHost a b\n"), { "a", "b" } },
        { "a wildcard section before", QStringLiteral("Host *.w\nHost a\n  Port 2\n"), { "a" } },
        { "two sections sharing a name", QStringLiteral("Host a b\nHost b c\n"), { "a", "b", "c" } },
        { "a name twice in a section", QStringLiteral("Host a a b\n"), { "a", "b" } },
        { "an Include between", QStringLiteral("Host a\n  Include f\nHost b\n"), { "a", "b" } },
        { "a negated name", QStringLiteral("Host !a b\n"), {} },
        { "no section", QStringLiteral("User x\n"), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parsed::parse(c.text)->literalNames(), c.names);
    }
}

// A `Match host` or `originalhost` list of literal names keys its section by the names it does not negate,
// in lower case, in its order; a long list of short names is held as its text alone, without a record for
// each name.
TEST(ParsedPieceTest, AMatchSectionIsKeyedByTheNamesItsListGives)
{
    const struct {
        const char* line;
        QStringList keys;
    } cases[] = {
        { "Match host a,B,!c,d", { "a", "b", "d" } },
        { "Match originalhost !x,Y.example.com", { "y.example.com" } },
        { "Match user u host !a,!b", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto piece = Parsed::parse(QString::fromLatin1(c.line) + QStringLiteral("\n  User u\n"));
        ASSERT_EQ(piece->segments.size(), 2U);
        const Parsed::PieceSegment& section = piece->segments.back();
        EXPECT_NE(section.keyed, Parsed::PieceSegment::Keyed::no);
        QStringList keys;
        for (const QString& key : section.keys()) {
            keys.append(key);
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(section.keys().isEmpty(), c.keys.isEmpty());
    }

    QStringList names;
    for (int i = 0; i < 5000; ++i) {
        names.append(QStringLiteral("n%1").arg(i));
    }
    const auto many = Parsed::parse(QStringLiteral("Match host ") + names.join(u',') + QStringLiteral("\n  User u\n"));
    qsizetype keys = 0;
    for (const QString& key : many->segments.back().keys()) {
        EXPECT_EQ(key, names.at(keys++));
    }
    EXPECT_EQ(keys, names.size());
    // A list of a string for each name took 24 bytes a name.
    EXPECT_LE(many->recordBytes(), 2 * names.size());
}

} // namespace

// A piece of many names looks its literal sections up by name: each name finds every literal section that
// lists it, in order and once, and no section of wildcards; a piece of a few names is searched instead.
TEST(ParsedPieceTest, APieceOfManyNamesFindsTheLiteralSectionsOfEach)
{
    QString text = QStringLiteral("Host twice twice\n  User u\nHost *.wild shared\n  User u\n");
    for (int i = 0; i < 20; ++i) {
        text += QStringLiteral("Host n%1 shared\n  User u\n").arg(i);
    }
    text += QStringLiteral("Host last twice\n  User u\n");
    const auto piece = Parsed::parse(text);
    ASSERT_FALSE(piece->literalSegments().isEmpty());
    // The sections by their place in the piece: the lead is the first.
    std::vector<int> shared;
    for (int i = 0; i < 20; ++i) {
        shared.push_back(3 + i);
    }
    const struct {
        const char* name;
        std::vector<int> sections;
    } cases[] = {
        { "twice", { 1, 23 } },
        { "n0", { 3 } },
        { "n19", { 22 } },
        { "last", { 23 } },
        { "shared", shared },
        { "*.wild", {} },
        { "Twice", {} },
        { "unknown", {} },
        { "", {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(piece->literalSegments().value(QString::fromLatin1(c.name)), c.sections) << c.name;
    }

    const auto few = Parsed::parse(QStringLiteral("Host a b\n  User u\nHost c\n  User u\n"));
    EXPECT_TRUE(few->literalSegments().isEmpty());
}
