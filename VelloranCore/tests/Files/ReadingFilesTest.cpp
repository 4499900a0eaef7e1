#include "VelloranCore/Files/ReadingFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// `count` files named f<i>, each text's first piece `tag` and its number.
ReadingFiles numbered(qsizetype count, const QString& tag)
{
    ReadingFiles files;
    for (qsizetype i = 0; i < count; ++i) {
        EntryRenderings::FileText text;
        text.first = tag + QString::number(i);
        files.append({ QStringLiteral("f%1").arg(i), text });
    }
    return files;
}

// The path and first piece of each file, in order.
std::vector<std::string> names(const ReadingFiles& files)
{
    std::vector<std::string> all;
    for (const auto& [path, text] : files) {
        all.push_back((path + u':' + text.first).toStdString());
    }
    return all;
}

// A copy changed in a few places (files replaced, one appended) holds what the same changes make of a
// plain list and leaves the list it was copied from as it was; compared with that list it gives the files
// of the blocks it changed and no other (of every file where a file was added): a block changed and passed
// over would hide an edit from the readings that compare files block by block.
TEST(ReadingFilesTest, ACopyDiffersFromItsListOnlyInTheBlocksItChanged)
{
    constexpr qsizetype block = ReadingFiles::blockSize;
    const struct {
        const char* what;
        qsizetype size;
        std::vector<qsizetype> replaced;
        bool appended;
    } cases[] = {
        { "nothing changed", 3 * block + 5, {}, false },
        { "the first file", 3 * block + 5, { 0 }, false },
        { "files of two blocks", 3 * block + 5, { 5, 2 * block + 1 }, false },
        { "the last of a block and the first of the next", 3 * block + 5, { block - 1, block }, false },
        { "the last file, of a block not full", 3 * block + 5, { 3 * block + 4 }, false },
        { "a file appended to a full block", 2 * block, {}, true },
        { "a file appended to a block not full", block + 3, {}, true },
        { "a list of one block not full", 7, { 6 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadingFiles original = numbered(c.size, QStringLiteral("a"));
        const std::vector<std::string> before = names(original);
        std::vector<std::string> plain = before;
        ReadingFiles copy = original;
        for (const qsizetype i : c.replaced) {
            EntryRenderings::FileText text;
            text.first = QStringLiteral("b%1").arg(i);
            copy.replace(i, { QStringLiteral("f%1").arg(i), text });
            plain[std::size_t(i)] = QStringLiteral("f%1:b%1").arg(i).toStdString();
        }
        if (c.appended) {
            EntryRenderings::FileText text;
            text.first = QStringLiteral("new");
            copy.append({ QStringLiteral("added"), text });
            plain.push_back("added:new");
        }
        EXPECT_EQ(names(copy), plain);
        EXPECT_EQ(names(original), before);
        ASSERT_EQ(copy.size(), qsizetype(plain.size()));

        std::set<qsizetype> expected;
        for (qsizetype i = 0; i < copy.size(); ++i) {
            const bool reached = std::any_of(
                c.replaced.begin(), c.replaced.end(), [&](qsizetype r) { return r / block == i / block; });
            if (c.appended || reached) {
                expected.insert(i);
            }
        }
        std::set<qsizetype> visited;
        EXPECT_TRUE(copy.forEachUnshared(original, [&](qsizetype i) { return visited.insert(i).second; }));
        EXPECT_EQ(visited, expected);
        // Stopped at the first file its visitor refuses.
        int calls = 0;
        EXPECT_EQ(copy.forEachUnshared(original, [&](qsizetype) { return ++calls > 1; }), expected.empty());
        EXPECT_EQ(calls, expected.empty() ? 0 : 1);
    }
}

} // namespace
