#include "VelloranCore/Reading/SectionMaps.h"

#include "VelloranCore/Reading/ParsedPiece.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace ReadingDetail;

// The sections of the maps of `text`'s sections that `name` (in lower case, as a walk asks) reaches,
// and those the maps visit for every name.
struct Reached {
    std::vector<int> byName;
    std::vector<int> everyName;
};

Reached reachedBy(const Parsed::PieceRef& piece, const QString& name)
{
    SectionMaps maps;
    for (int j = 0; j < int(piece->segments.size()); ++j) {
        if (piece->segments[std::size_t(j)].kind == Parsed::PieceSegment::Kind::host) {
            maps.add(j, piece->segments[std::size_t(j)], false);
        }
    }
    Reached reached { {}, maps.everyName };
    maps.byHostLine.reach(name.toLower(), [&](int index) { reached.byName.push_back(index); });
    // The maps may reach a section more than once.
    std::sort(reached.byName.begin(), reached.byName.end());
    reached.byName.erase(std::unique(reached.byName.begin(), reached.byName.end()), reached.byName.end());
    return reached;
}

// A Host line with a pattern of no literal start or end is reached by the names holding the text between
// its wildcards, wherever they hold it: every name the line matches (in any letter case) is reached, or
// visited with every name; a name without that text is not.
TEST(SectionMapsTest, AWildcardSectionIsReachedByTheTextItsNamesHold)
{
    const struct {
        const char* what;
        QString hostLine;
        QStringList matching;
        QStringList other;
        // The section is visited for every name: no text bounds the names of one of its patterns.
        bool everyName = false;
    } cases[] = {
        { "an infix", QStringLiteral("*166*"), { "c166", "1660", "x1166x", "166" }, { "c16", "c1x66", "" } },
        { "an infix read in any letter case", QStringLiteral("*Web*"), { "Web1", "aWebz", "Web" }, { "we-b" } },
        { "an infix whose first character the name holds before it too", QStringLiteral("*-db-*"),
            { "a--db-b", "x-d-db-", "-db-" }, { "a-d-b", "-db", "db-" } },
        { "an infix beginning beyond ASCII", QStringLiteral("*Ärger*"), { "xÄrgerx", "Ärger" }, { "arger", "rger" } },
        { "the longest text between wildcards", QStringLiteral("*ab?cdef*g*"), { "abxcdefg", "zzabQcdefZg" },
            { "abcdeg", "cdeg" } },
        { "an infix, a prefix and a name", QStringLiteral("*mid* pre* exact"), { "amidb", "pre1", "exact", "premid" },
            { "xexact", "apre" } },
        { "a negated pattern aside", QStringLiteral("*db* !*test*"), { "db1", "mydb" }, { "d-b" } },
        { "infixes beginning with other characters", QStringLiteral("*166* *-db-*"), { "x166y", "a-db-b", "-db-166" },
            { "16-db", "a-d-b" } },
        { "a pattern of wildcards only", QStringLiteral("*166* *?"), { "c166", "anything" }, {}, true },
        { "a single wildcard", QStringLiteral("* *166*"), { "anything" }, {}, true },
    };
    for (const auto& c : cases) {
        const auto piece = Parsed::parse(QStringLiteral("Host %1\n\tUser u\n").arg(c.hostLine));
        const QStringList patterns = c.hostLine.split(u' ');
        for (const QString& name : c.matching) {
            ASSERT_TRUE(
                SshReading::hostLineMatches(patterns, name) || SshReading::hostLineMatches(patterns, name.toLower()))
                << c.what << ": " << qPrintable(name);
            const Reached reached = reachedBy(piece, name);
            EXPECT_EQ(reached.byName.size() + reached.everyName.size(), 1u) << c.what << ": " << qPrintable(name);
            EXPECT_EQ(!reached.everyName.empty(), c.everyName) << c.what << ": " << qPrintable(name);
        }
        for (const QString& name : c.other) {
            const Reached reached = reachedBy(piece, name);
            EXPECT_TRUE(reached.byName.empty()) << c.what << ": " << qPrintable(name);
        }
    }
}

// The maps lower the name asked piece by piece rather than a copy of it whole (a verdict asks the name as
// written): every piece a section is keyed by is found in any letter case, beyond ASCII too, where a
// letter lowers to two characters and moves the pieces, and a name longer than every whole name keyed
// still reaches the sections of its start, end and inner text.
TEST(SectionMapsTest, AHostSectionIsReachedByTheNameAsWritten)
{
    const auto piece
        = Parsed::parse(QStringLiteral("Host exact pre*\n  User u\nHost *.end\n  User u\n"
                                       "Host *mid*\n  User u\nHost \u00e4b?x\n  User u\nHost i\u0307x*\n  User u\n"));
    SectionMaps maps;
    for (int j = 1; j < int(piece->segments.size()); ++j) {
        maps.add(j, piece->segments[std::size_t(j)], false);
    }
    ASSERT_EQ(maps.everyName, std::vector<int> {});
    const QString longName = QString(5000, u'Q');
    const struct {
        QString name;
        std::vector<int> reached;
    } cases[] = {
        { QStringLiteral("EXACT"), { 1 } },
        { QStringLiteral("eXaCt"), { 1 } },
        { QStringLiteral("PRE1"), { 1 } },
        { QStringLiteral("A.END"), { 2 } },
        { QStringLiteral("AMIDB"), { 3 } },
        { QStringLiteral("PRE.MID.END"), { 1, 2, 3 } },
        { QStringLiteral("\u00c4BYX"), { 4 } },
        // U+0130 lowers to "i" and a combining dot: the start is found in the name lowered whole.
        { QStringLiteral("\u0130X1"), { 5 } },
        { QStringLiteral("EXACTLY"), {} },
        { QStringLiteral("PR"), {} },
        { QStringLiteral("PRE") + longName + QStringLiteral("MID.END"), { 1, 2, 3 } },
        { longName, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.left(20).toStdString());
        std::vector<int> reached;
        maps.byHostLine.reach(c.name, [&](int index) { reached.push_back(index); });
        std::sort(reached.begin(), reached.end());
        reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
        EXPECT_EQ(reached, c.reached);
        // The lower-case name reaches the same sections.
        std::vector<int> lowered;
        maps.byHostLine.reach(c.name.toLower(), [&](int index) { lowered.push_back(index); });
        std::sort(lowered.begin(), lowered.end());
        lowered.erase(std::unique(lowered.begin(), lowered.end()), lowered.end());
        EXPECT_EQ(lowered, c.reached);
    }
}

// Match sections keyed by the names their lists give are reached by those names alone, in lower case,
// whether a name keys one section or several, and by the map of the name they test.
TEST(SectionMapsTest, AKeyedMatchSectionIsReachedByItsNames)
{
    const auto piece = Parsed::parse(QStringLiteral("Match host a,B,!c,d\n  User u\nMatch host d,e\n  User u\n"
                                                    "Match originalhost d\n  User u\nMatch host D\n  User u\n"));
    SectionMaps maps;
    for (int j = 1; j < int(piece->segments.size()); ++j) {
        maps.add(j, piece->segments[std::size_t(j)], false);
    }
    EXPECT_TRUE(maps.everyName.empty());
    const auto reached = [](const NameMaps& map, const QString& name) {
        std::vector<int> sections;
        map.reach(name, [&](int index) { sections.push_back(index); });
        return sections;
    };
    const struct {
        const char* name;
        std::vector<int> byHostName;
        std::vector<int> byOriginalName;
    } cases[] = {
        { "a", { 1 }, {} },
        { "b", { 1 }, {} },
        { "c", {}, {} },
        { "d", { 1, 2, 4 }, { 3 } },
        { "e", { 2 }, {} },
        { "f", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reached(maps.byHostName, QString::fromLatin1(c.name)), c.byHostName);
        EXPECT_EQ(reached(maps.byOriginalName, QString::fromLatin1(c.name)), c.byOriginalName);
    }
}

} // namespace
