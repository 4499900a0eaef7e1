#include "VelloranCore/Files/GlobParser.h"

#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class GlobParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    const GlobParser parser(QStringLiteral("config.d/*"), ssh, true);
    EXPECT_EQ(parser.glob(), QStringLiteral("config.d/*"));
    EXPECT_EQ(parser.urls(),
        QStringList({ ssh + QStringLiteral("/config.d/a.conf"), ssh + QStringLiteral("/config.d/b.conf") }));
    const GlobParser withFolders(QStringLiteral("config.d/*"), ssh + u'/', false);
    EXPECT_EQ(withFolders.urls().size(), 3);
    EXPECT_EQ(withFolders.urls().last(), ssh + QStringLiteral("/config.d/sub/"));
}

TEST_F(GlobParserTest, TildeAndAbsolutePatternsIgnoreTheWorkingDirectory)
{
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
    const GlobParser parser(QStringLiteral("missing/*.conf"), ssh, true);
    EXPECT_TRUE(parser.urls().isEmpty());
    EXPECT_EQ(parser.glob(), QStringLiteral("missing/*.conf"));
}

} // namespace
