#include "VelloranCore/Files/AtomicFileSet.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

class AtomicFileSetTest : public ::testing::Test {
protected:
    void TearDown() override { AtomicFileSet::setFailureInjection({}); }
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(AtomicFileSetTest, WritesModesAndFollowsLinks)
{
    ASSERT_TRUE(TestSupport::writeFile(path("kept"), "old"));
    ::chmod(QFile::encodeName(path("kept")).constData(), 0640);
    ASSERT_TRUE(QFile::link(path("kept"), path("link")));

    AtomicFileSet files;
    files.add(path("own"), "own", 0600);
    files.add(path("link"), "through the link", std::nullopt);
    files.add(path("new"), "new", std::nullopt);
    files.commit();

    EXPECT_EQ(TestSupport::readFile(path("own")), "own");
    EXPECT_EQ(modeOf(path("own")), 0600u);
    EXPECT_TRUE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(TestSupport::readFile(path("kept")), "through the link");
    EXPECT_EQ(modeOf(path("kept")), 0640u);
    EXPECT_EQ(modeOf(path("new")), 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size(), 4);
}

TEST_F(AtomicFileSetTest, AFailureHalfwayLeavesEveryFileOld)
{
    ASSERT_TRUE(TestSupport::writeFile(path("a"), "old a"));
    ASSERT_TRUE(TestSupport::writeFile(path("b"), "old b"));
    AtomicFileSet::setFailureInjection([&](const QString& target) { return target.endsWith(u"/b"); });

    AtomicFileSet files;
    files.add(path("a"), "new a", 0600);
    files.add(path("b"), "new b", std::nullopt);
    EXPECT_THROW(files.commit(), AtomicFileSet::Error);

    EXPECT_EQ(TestSupport::readFile(path("a")), "old a");
    EXPECT_EQ(TestSupport::readFile(path("b")), "old b");
    // No temporary is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size(), 2);
}

TEST_F(AtomicFileSetTest, DanglingLinkResolvesToItsTarget)
{
    ASSERT_TRUE(QFile::link(path("target"), path("dangling")));
    EXPECT_EQ(AtomicFileSet::resolvedPath(path("dangling")), path("target"));
}

} // namespace
