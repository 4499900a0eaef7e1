/*
 * Checks GlobParser against the .ssh folder of a temporary home. The fixture writes a few config
 * files there, one of them literally named "{a,b}.conf", and adds an empty subfolder. Each test
 * builds a parser from a pattern, a working directory and a flag, then checks the kept pattern,
 * the sorted matches and the bound on matches. With the flag true, folders are left out; with it
 * false, folders are listed with a trailing slash.
 */
#include "VelloranCore/Foundation/GlobParser.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class GlobParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // b.conf is written before a.conf in both places, so the a-then-b order the tests expect
        // must come from sorting.
        ssh = home.filePath(QStringLiteral(".ssh"));
        for (const char* name : { "config.d/b.conf", "config.d/a.conf", "a.conf", "b.conf", "{a,b}.conf" }) {
            ASSERT_TRUE(TestSupport::writeFile(ssh + u'/' + QString::fromLatin1(name), "Host x\n"));
        }
        ASSERT_TRUE(QDir(ssh).mkpath(QStringLiteral("config.d/sub")));
    }

    TestSupport::TempHome home;
    QString ssh;
};

TEST_F(GlobParserTest, RelativePatternsAreSortedAndSkipFolders)
{
    // The working directory has no trailing slash here and a relative pattern is joined to it with
    // one slash.
    const GlobParser parser(QStringLiteral("config.d/*"), ssh, true);
    EXPECT_EQ(parser.glob(), QStringLiteral("config.d/*"));
    EXPECT_EQ(parser.urls(),
        QStringList({ ssh + QStringLiteral("/config.d/a.conf"), ssh + QStringLiteral("/config.d/b.conf") }));
    // A working directory ending in a slash gives the same joined paths with no doubled slash; the
    // folder comes last among the three matches, marked by its trailing slash.
    const GlobParser withFolders(QStringLiteral("config.d/*"), ssh + u'/', false);
    EXPECT_EQ(withFolders.urls().size(), 3);
    EXPECT_EQ(withFolders.urls().last(), ssh + QStringLiteral("/config.d/sub/"));
}

TEST_F(GlobParserTest, TildeAndAbsolutePatternsIgnoreTheWorkingDirectory)
{
    // "~" resolves against the temporary home and an absolute path stands as it is, so the
    // nonexistent "/nowhere" is never consulted.
    EXPECT_EQ(GlobParser(QStringLiteral("~/.ssh/a.conf"), QStringLiteral("/nowhere"), true).urls(),
        QStringList({ ssh + QStringLiteral("/a.conf") }));
    EXPECT_EQ(GlobParser(ssh + QStringLiteral("/b.conf"), QStringLiteral("/nowhere"), true).urls(),
        QStringList({ ssh + QStringLiteral("/b.conf") }));
}

TEST_F(GlobParserTest, BracesAreNotExpandedAsSshDoesNot)
{
    // ssh reads the file literally named "{a,b}.conf", never a.conf and b.conf.
    EXPECT_EQ(GlobParser(QStringLiteral("{a,b}.conf"), ssh, true).urls(),
        QStringList({ ssh + QStringLiteral("/{a,b}.conf") }));
}

TEST_F(GlobParserTest, NoMatchGivesNothing)
{
    // A pattern that reaches nothing still keeps its text in glob().
    const GlobParser parser(QStringLiteral("missing/*.conf"), ssh, true);
    EXPECT_TRUE(parser.urls().isEmpty());
    EXPECT_EQ(parser.glob(), QStringLiteral("missing/*.conf"));
}

// A link to a folder is a folder, as for glob: left out with the folders, or marked as one.
TEST_F(GlobParserTest, LinksToFoldersAreFolders)
{
    const QString folder = ssh + QStringLiteral("/config.d/");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("sub"), folder + QStringLiteral("to-sub")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("a.conf"), folder + QStringLiteral("to-a.conf")));
    // With folders left out, to-sub goes with sub, while to-a.conf stays as a file.
    EXPECT_EQ(GlobParser(QStringLiteral("config.d/*"), ssh, true).urls(),
        QStringList({ folder + QStringLiteral("a.conf"), folder + QStringLiteral("b.conf"),
            folder + QStringLiteral("to-a.conf") }));
    EXPECT_EQ(GlobParser(QStringLiteral("config.d/*"), ssh, false).urls(),
        QStringList(
            { folder + QStringLiteral("a.conf"), folder + QStringLiteral("b.conf"), folder + QStringLiteral("sub/"),
                folder + QStringLiteral("to-a.conf"), folder + QStringLiteral("to-sub/") }));
}

// Folders of empty files: `folders` of them with `files` files each.
void makeTree(const QString& root, int folders, int files)
{
    for (int folder = 0; folder < folders; ++folder) {
        // Folders are named d0, d1, … and files f0, f1, …, which the patterns below count on.
        const QString path = root + QStringLiteral("/d%1").arg(folder);
        ASSERT_TRUE(QDir().mkpath(path));
        for (int file = 0; file < files; ++file) {
            // Opening for writing creates the empty file, and the temporary QFile closes it at the
            // end of the statement.
            QFile(path + QStringLiteral("/f%1").arg(file)).open(QIODevice::WriteOnly);
        }
    }
}

TEST_F(GlobParserTest, PatternsReachingMoreThanTheBoundAreNotExpanded)
{
    // 10,001 files: one over the bound at the last step; the same number of folders on the way to
    // files stops before their files are listed.
    makeTree(ssh + QStringLiteral("/wide"), 1, GlobParser::maxMatches + 1);
    // The deep tree has maxMatches + 1 folders, d0 to d10000, and no files.
    makeTree(ssh + QStringLiteral("/deep"), int(GlobParser::maxMatches) + 1, 0);
    struct Case {
        const char* pattern;
        bool tooMany;
        qsizetype matches;
    };
    for (const Case& test : { Case { "wide/d0/*", true, 0 }, Case { "~/.ssh/wide/*/*", true, 0 },
             Case { "deep/*/*", true, 0 }, Case { "deep/*/nothing", true, 0 }, Case { "wide/d0/f100?", false, 10 },
             Case { "wide/d0/f1", false, 1 }, Case { "deep/d1*", false, 1112 } }) {
        SCOPED_TRACE(test.pattern);
        const GlobParser parser(QString::fromLatin1(test.pattern), ssh, false);
        EXPECT_EQ(parser.tooManyMatches(), test.tooMany);
        // Going over the bound yields no matches at all, not a truncated list.
        EXPECT_EQ(parser.urls().size(), test.matches);
    }
}

} // namespace
