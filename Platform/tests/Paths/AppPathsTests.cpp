/*
 * Checks, each time under a temporary home folder, where the agent's files are placed and how data
 * folders are made. The agent's socket and pid file go in a data folder of its own, which is
 * created with no group or other permissions. A relative XDG_DATA_HOME is ignored, and a file that
 * stands where a data folder should be makes ensureDataFolder fail with a message.
 */
#include "Platform/Foundation/AppPaths.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(AppPaths, AgentFilesLiveInItsOwnPrivateDataFolder)
{
    TestSupport::TempHome home;
    const QString folder = home.filePath(QStringLiteral(".local/share/org.quorvex.osx.velloran.agent"));
    EXPECT_EQ(AppPaths::agentSocketPath(), folder + QStringLiteral("/socket.ssh"));
    EXPECT_EQ(AppPaths::agentPidFilePath(), folder + QStringLiteral("/agent.pid"));

    ASSERT_TRUE(AppPaths::ensureDataFolder(QString::fromLatin1(AppPaths::agentId)));
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    // Masking with every group and other bit must leave nothing, so only the owner can read, write
    // or enter the folder.
    EXPECT_EQ(info.permissions()
            & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther | QFile::ExeGroup
                | QFile::ExeOther),
        QFile::Permissions());
}

TEST(AppPaths, RelativeXdgDataHomeIsIgnored)
{
    TestSupport::TempHome home;
    qputenv("XDG_DATA_HOME", "relative/place");
    // A relative value is ignored, and dataHome falls back to .local/share under HOME.
    EXPECT_EQ(AppPaths::dataHome(), home.filePath(QStringLiteral(".local/share")));
}

TEST(AppPaths, DataFolderThatIsAFileIsReported)
{
    TestSupport::TempHome home;
    // A file is written where folder "x" should be, so ensureDataFolder cannot create the folder
    // and must fail with a non-empty message.
    ASSERT_TRUE(TestSupport::writeFile(AppPaths::dataFolder(QStringLiteral("x")), "not a folder"));
    QString error;
    EXPECT_FALSE(AppPaths::ensureDataFolder(QStringLiteral("x"), &error));
    EXPECT_FALSE(error.isEmpty());
}
