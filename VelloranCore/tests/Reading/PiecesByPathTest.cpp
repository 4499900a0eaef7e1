#include "VelloranCore/Reading/PiecesByPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// `count` files named f<i>, each of one run of one piece, `tag` and its number.
PiecesByPath numbered(qsizetype count, const QString& tag)
{
    PiecesByPath table;
    for (qsizetype i = 0; i < count; ++i) {
        table.insert(QStringLiteral("f%1").arg(i), { { tag + QString::number(i) } });
    }
    return table;
}

// Each path of `paths` with its pieces joined, as the table holds them.
std::map<std::string, std::string> contents(const PiecesByPath& table, const QStringList& paths)
{
    std::map<std::string, std::string> all;
    for (const QString& path : paths) {
        if (const PiecesByPath::Pieces* pieces = table.find(path)) {
            QString joined;
            for (const QStringList& run : *pieces) {
                joined += run.join(u'|');
            }
            all[path.toStdString()] = joined.toStdString();
        }
    }
    return all;
}

// A copy changed in a few places (files given new pieces, a file added, a path given twice) holds what the
// same changes make of a plain map, and leaves the table it was copied from as it was: a block or the
// places shared and changed in place would hand a reading after an edit the pieces of another, and one
// before it those of the edit. Every file the copy did not change keeps the very lists of the table, which
// ssh's reading passes over whole.
TEST(PiecesByPathTest, ACopyChangesOnlyTheFilesGivenItAndLeavesItsTableAsItWas)
{
    constexpr qsizetype block = PiecesByPath::blockSize;
    const struct {
        const char* what;
        qsizetype size;
        std::vector<qsizetype> replaced;
        bool added;
    } cases[] = {
        { "nothing changed", 2 * block + 5, {}, false },
        { "the first file", 2 * block + 5, { 0 }, false },
        { "files of two blocks, one given twice", 2 * block + 5, { 5, 2 * block + 1, 5 }, false },
        { "the last of a block and the first of the next", 2 * block + 5, { block - 1, block }, false },
        { "a file added to a full block", 2 * block, {}, true },
        { "a file added to a block not full, and one changed", block + 3, { 1 }, true },
        { "a table of one block not full", 7, { 6 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PiecesByPath original = numbered(c.size, QStringLiteral("a"));
        QStringList paths;
        for (qsizetype i = 0; i < c.size; ++i) {
            paths.append(QStringLiteral("f%1").arg(i));
        }
        paths.append(QStringLiteral("added"));
        const std::map<std::string, std::string> before = contents(original, paths);
        std::map<std::string, std::string> plain = before;
        PiecesByPath copy = original;
        int given = 0;
        for (const qsizetype i : c.replaced) {
            const QString piece = QStringLiteral("b%1-%2").arg(i).arg(++given);
            copy.insert(paths[i], { { piece, QStringLiteral("c") } });
            plain[paths[i].toStdString()] = (piece + QStringLiteral("|c")).toStdString();
        }
        if (c.added) {
            copy[QStringLiteral("added")].append({ QStringLiteral("new") });
            plain["added"] = "new";
        }
        EXPECT_EQ(contents(copy, paths), plain);
        EXPECT_EQ(copy.size(), qsizetype(plain.size()));
        EXPECT_EQ(contents(original, paths), before);
        EXPECT_EQ(original.size(), c.size);
        EXPECT_FALSE(original.contains(QStringLiteral("added")));
        for (qsizetype i = 0; i < c.size; ++i) {
            if (std::find(c.replaced.begin(), c.replaced.end(), i) == c.replaced.end()) {
                EXPECT_TRUE(copy.find(paths[i])->isSharedWith(*original.find(paths[i]))) << paths[i].toStdString();
            }
        }
    }
}

} // namespace
