#include "VelloranCore/Reading/LiteralIndex.h"

#include "VelloranCore/Reading/ParsedPiece.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Pieces = std::vector<Parsed::PieceRef>;

// The pieces as a reading reads them: one file's runs of them, each full but the last.
LiteralIndex::FileRuns runsOf(const Pieces& pieces)
{
    auto runs = std::make_shared<std::vector<std::shared_ptr<const ReadingDetail::PieceRun>>>();
    for (std::size_t from = 0; from < pieces.size(); from += ReadingDetail::PieceRun::maxPieces) {
        auto run = std::make_shared<ReadingDetail::PieceRun>();
        const std::size_t to = std::min(pieces.size(), from + ReadingDetail::PieceRun::maxPieces);
        run->kept.assign(pieces.begin() + std::ptrdiff_t(from), pieces.begin() + std::ptrdiff_t(to));
        runs->push_back(std::move(run));
    }
    return { std::move(runs) };
}

// A file of many literal sections, as a reading parses it into pieces of a section each, with a name
// written in two pieces, one written in capitals, a section of several names and one of a wildcard.
Pieces manyPieces(int sections)
{
    Pieces pieces;
    for (int i = 0; i < sections; ++i) {
        pieces.push_back(Parsed::parse(QStringLiteral("Host h%1 h%1.example.com\n  User u\n").arg(i)));
    }
    pieces.push_back(Parsed::parse(QStringLiteral("Host h7 Twice\n  Port 2\nHost Twice\n  User v\n")));
    pieces.push_back(Parsed::parse(QStringLiteral("Host web-*\n  User w\n")));
    return pieces;
}

// The pieces at `places` in `pieces`, sorted by address and each once, as the index finds them.
std::vector<const Parsed::Piece*> piecesAt(const Pieces& pieces, const std::vector<std::size_t>& places)
{
    std::vector<const Parsed::Piece*> found;
    for (const std::size_t place : places) {
        found.push_back(pieces[place].get());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The pieces holding a literal section of a name, looked up in the index made of every piece: a name's
// pieces whether written once or in several pieces, the name as written, and none for a name no literal
// section holds. The index keeps the place of each name and a pointer to each piece, the runs holding them
// keeping them alive, not a string and a table's node for each name nor an owner of each piece.
TEST(LiteralIndexTest, TheIndexFindsEachNamesPiecesAndKeepsAViewOfEachName)
{
    constexpr int sections = 2000;
    const Pieces pieces = manyPieces(sections);
    LiteralIndex index;
    for (const auto& piece : pieces) {
        index.parsed(piece);
    }
    const auto all = [&] { return runsOf(pieces); };
    const struct {
        const char* name;
        // The places of its pieces in `pieces`.
        std::vector<std::size_t> found;
    } cases[] = {
        { "h0", { 0 } },
        { "h1999.example.com", { 1999 } },
        { "h7", { 7, sections } },
        { "Twice", { sections } },
        { "twice", {} },
        { "h2000", {} },
        { "web-*", {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index.piecesOf(QString::fromLatin1(c.name), all), piecesAt(pieces, c.found)) << c.name;
    }
    // Two names a section and one piece each, and the two names of the last but one: each name takes its
    // place and its piece's number in 32 bits, the piece found in the run holding it (it took a view of the
    // name and a pointer to its piece, 24 bytes, then an owner of each piece, 16, then a pointer to each
    // piece and 8 bytes a name).
    const qint64 names = 2 * sections + 2;
    const qint64 runs = qint64(runsOf(pieces).front()->size());
    EXPECT_LE(index.recordBytes(), names * qint64(sizeof(quint32)) + runs * qint64(sizeof(void*)) + 256);
}

// A name is held as its piece's number and its place in the piece, in 32 bits where those fit: a piece of
// more than 2^19 names among 65 runs of 64 pieces passes them, and every name is then held in 64 bits and
// found as well.
TEST(LiteralIndexTest, TheNamesOfAPieceOfManyNamesAmongManyRunsAreFound)
{
    constexpr int sections = 64 * 64;
    constexpr int names = (1 << 19) + 1;
    Pieces pieces = manyPieces(sections);
    QString line = QStringLiteral("Host");
    for (int n = 0; n < names; ++n) {
        line += QStringLiteral(" n%1").arg(n);
    }
    pieces.push_back(Parsed::parse(line + QStringLiteral("\n  User w\n")));
    const std::size_t last = pieces.size() - 1;
    LiteralIndex index;
    const auto all = [&] { return runsOf(pieces); };
    const struct {
        const char* name;
        std::vector<std::size_t> found;
    } cases[] = {
        { "n0", { last } },
        { "n524288", { last } },
        { "h0", { 0 } },
        { "h4095.example.com", { 4095 } },
        { "h7", { 7, sections } },
        { "n", {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index.piecesOf(QString::fromLatin1(c.name), all), piecesAt(pieces, c.found)) << c.name;
    }
    EXPECT_GE(index.recordBytes(), qint64(names) * qint64(sizeof(quint64))) << "the names are held in 64 bits";
}

// A reading after an edit, taking over the index of the reading before it before either looked a name up,
// makes the base both share of the pieces of the one before and finds its own pieces over it; the one
// before finds its names in that base.
TEST(LiteralIndexTest, AReadingAfterAnEditSharesTheBaseOfTheOneBefore)
{
    const Pieces pieces = manyPieces(100);
    LiteralIndex before;
    for (const auto& piece : pieces) {
        before.parsed(piece);
    }
    const Parsed::PieceRef edited = Parsed::parse(QStringLiteral("Host h0 fresh\n  User x\n"));
    LiteralIndex after;
    after.parsed(edited);
    after.takeOver(before, [&] { return runsOf(pieces); });
    const auto none = [] { return LiteralIndex::FileRuns(); };
    std::vector<const Parsed::Piece*> h0 { pieces[0].get(), edited.get() };
    std::sort(h0.begin(), h0.end());
    EXPECT_EQ(after.piecesOf(QStringLiteral("h0"), none), h0);
    EXPECT_EQ(after.piecesOf(QStringLiteral("fresh"), none), std::vector<const Parsed::Piece*> { edited.get() });
    EXPECT_EQ(before.piecesOf(QStringLiteral("h5"), none), std::vector<const Parsed::Piece*> { pieces[5].get() });
    EXPECT_TRUE(before.piecesOf(QStringLiteral("fresh"), none).empty());
}

} // namespace
